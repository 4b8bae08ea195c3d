// The tour's script: eight topics, steps 1 to 630.
#include "demo/demo_script.h"

#include <initializer_list>

namespace orvane::demo {

namespace {

using A = Action;

// Shorthand for actions without text. An operand left out is 0, which AtomicNumberAt reads as an
// offset, so select(0) would mean the current step number.
constexpr A op(Op o, int a = 0, int b = 0) { return {o, a, b, nullptr, nullptr}; }
constexpr A topic(const char* en, const char* de) { return {Op::Topic, 0, 0, en, de}; }
constexpr A comment(const char* en, const char* de) { return {Op::Comment, 0, 0, en, de}; }
constexpr A picture(Glyph g) { return op(Op::Picture, static_cast<int>(g)); }
// show and hide share one Op; the second operand, 1 or 0, carries the direction. The on/off and
// down/up helpers below follow the same pattern.
constexpr A show(Part p) { return op(Op::Show, static_cast<int>(p), 1); }
constexpr A hide(Part p) { return op(Op::Show, static_cast<int>(p), 0); }
constexpr A close(Win w) { return op(Op::Close, static_cast<int>(w)); }
constexpr A closeIfVisible(Win w) { return op(Op::CloseIfVisible, static_cast<int>(w)); }
constexpr A showWindow(Win w) { return op(Op::ShowWindow, static_cast<int>(w)); }
// A positive z is a fixed atomic number. Zero or a negative z is an offset that AtomicNumberAt
// adds to the step number, which lets one range row select a different element at each step.
constexpr A select(int z) { return op(Op::Select, z); }
// The value goes into the first text slot and the second stays null, so code that reads the second
// slot must allow for null.
constexpr A edit(Edit e, const char* text) { return {Op::SetEdit, static_cast<int>(e), 0, text, nullptr}; }
constexpr A on(Box b) { return op(Op::SetBox, static_cast<int>(b), 1); }
constexpr A off(Box b) { return op(Op::SetBox, static_cast<int>(b), 0); }
constexpr A paint(Paint p, int colour) { return op(Op::SetColour, static_cast<int>(p), colour); }
constexpr A spectra(bool down) { return op(Op::SpectraDown, 0, down ? 1 : 0); }
constexpr A brems(bool down) { return op(Op::BremsDown, 0, down ? 1 : 0); }
// Unlike the one-button helpers above, this sets two states at once: lines in the first operand,
// labels in the second.
constexpr A markers(int lines, int labels) { return op(Op::Markers, lines, labels); }
constexpr A depth(bool down) { return op(Op::DepthDown, 0, down ? 1 : 0); }

constexpr A kUp = op(Op::Up);
constexpr A kDown = op(Op::Down);
constexpr A kSimulate = op(Op::Simulate);
constexpr A kTake = op(Op::Take);
constexpr A kClear = op(Op::ClearComparisons);
constexpr A kRedraw = op(Op::RedrawLines);
constexpr A kLabel = op(Op::ElementLabel);
constexpr A kPump = op(Op::ProcessMessages);
constexpr A kCleared = op(Op::PictureCleared);
constexpr A kBlankComment = {Op::Comment, 0, 0, "     >>>     ", nullptr};

// Collects rows in the order they are added. That order is part of the script: when several rows
// cover one step, ActionsOfStep joins their actions in row order.
struct Builder {
    std::vector<ScriptEntry> rows;
    void at(int step, std::vector<A> actions) { rows.push_back({step, step, std::move(actions)}); }
    // Adds a separate row with its own copy of the actions for each listed step, so {5, 9} covers
    // steps 5 and 9 but nothing between them.
    void at(std::initializer_list<int> steps, const std::vector<A>& actions)
    {
        for (int s : steps)
            rows.push_back({s, s, actions});
    }
    // Adds a single row covering first to last, both ends included. The same actions run at each
    // step, so relative ones such as Up add up over the range.
    void range(int first, int last, std::vector<A> actions)
    {
        rows.push_back({first, last, std::move(actions)});
    }
};

void topic1(Builder& s)
{
    s.at(1, {closeIfVisible(Win::SpectDisplay), closeIfVisible(Win::FormMasco),
             closeIfVisible(Win::LineIntensities)});
    s.at(2, {topic("(1) Table (display options)", "(1) Tabelle (Optionen Ansicht)"),
             comment("... full display or window", "... Vollbild oder Fenster"), op(Op::MainNormal), kPump,
             kCleared, show(Part::ButtonWin), op(Op::Activate)});
    // Together with the next row this alternates the two states: maximised at 5, normal at 7,
    // maximised at 9, normal at 11.
    s.at({5, 9}, {op(Op::MainMaximised), op(Op::Activate)});
    s.at({7, 11}, {op(Op::MainNormal), op(Op::Activate)});
    s.at(13, {hide(Part::ButtonWin), comment("... table or only Icon bar", "... Tabelle oder nur Icon-Bar"),
              op(Op::MainSmallDown), op(Op::MainNormal), kPump, picture(Glyph::SmallDown)});
    // Interleaves with the next row. SmallUp at 15, 20 and 28 undoes the SmallDown of 13, 18 and
    // 22; the one at 31 stays in force until step 34 sets the window state again.
    s.at({15, 20, 28}, {op(Op::MainSmallUp), picture(Glyph::SmallUp)});
    s.at({18, 22, 31}, {op(Op::MainSmallDown), picture(Glyph::SmallDown)});
    s.at(25, {comment("... with full display", "... im Modus Vollbild"), op(Op::MainMaximised), kPump});
    s.at(34, {op(Op::MainNormal), kPump, op(Op::MainMaximised), kPump, op(Op::TopBelowMain)});
}

void topic2(Builder& s)
{
    // Step 35 is covered by this row and by the range after it. This row must stay first so that
    // NaviFirst runs before the first NaviNext.
    s.at(35, {topic("(2) Selection of elements", "(2) Auswahl der Elemente"),
              comment("... via table", "... über Tabelle"), op(Op::NaviFirst), kCleared, show(Part::ButtonNavi)});
    s.range(35, 49, {op(Op::NaviNext), kLabel});
    // Must stay ahead of the range that also starts at 50, so that MainPSE runs before the chart
    // actions of that step.
    s.at(50, {comment("... via Periodic Chart", "... über PSE"), op(Op::MainPSE), hide(Part::ButtonNavi),
              picture(Glyph::PSE)});
    // The offset -31 moves with the step: step 50 gives 50 - 31 = 19 and step 63 gives 32. If this
    // range is moved, both offsets have to change by the same amount.
    s.range(50, 63, {op(Op::ChartResetColours), op(Op::ChartColour, -31, kRed), show(Part::LabelElement),
                     select(-31), kLabel, op(Op::MainFindNext)});
    // Fixes the element at 32, the one step 63 ended on, before the range below counts on. Step 64
    // already runs one Up, so it ends at 33, and the twelve steps to 75 end at 44.
    s.at(64, {close(Win::ElementChart), select(32), comment("... via record sheet", "... über Karteikarte"),
              op(Op::MainSelect), show(Part::ButtonUpDown), picture(Glyph::Select)});
    s.range(64, 75, {kUp, kLabel});
}

void topic3(Builder& s)
{
    s.at(78, {op(Op::ElementLabelEmpty), hide(Part::ButtonUpDown),
              topic("(3) Search element/overlap", "(3) Suche Element/Überlagerung"),
              comment("... via energy", "... über Energie"), op(Op::MainPSE), hide(Part::ButtonWin),
              picture(Glyph::Search), op(Op::EnergyInputBelowDemo)});
    s.at(79, {op(Op::MainSearch)});
    s.at(80, {edit(Edit::InputEnergy, "1.0")});
    // Each search comes one step after the row that fills InputEnergy: 80 before 81, 88 before 89,
    // 97 before 98. Moving one of a pair without the other would search with a different value.
    s.at({81, 89, 98}, {op(Op::EnergySearch)});
    s.at({87, 94}, {close(Win::OverlapShow), edit(Edit::InputEnergy, "")});
    s.at(88, {edit(Edit::InputEnergy, "2.3")});
    s.at(97, {edit(Edit::InputEnergy, "5.0")});
    s.at(105, {close(Win::OverlapShow), close(Win::FormEnergyInput)});
    s.at(106, {select(16), op(Op::MainSelect), comment("... via element line", "... über Elementlinie"),
               picture(Glyph::Select), op(Op::Combo1First)});
    s.at(111, {close(Win::OverlapShow), close(Win::ElementSelection)});
    s.at(114, {select(26), op(Op::MainSelect), op(Op::Combo1First)});
    // From here to step 138 each change of a box is followed by OverlapActivate in the same step.
    // Esc goes off, on, off; then OverlapAll goes on and off.
    s.at(121, {comment("... with/without Esc", "... mit/ohne Esc"), off(Box::OverlapEsc), op(Op::OverlapActivate)});
    s.at(125, {on(Box::OverlapEsc), op(Op::OverlapActivate)});
    s.at(129, {off(Box::OverlapEsc), op(Op::OverlapActivate)});
    s.at(133, {comment("... all/Alpha-lines", "... alle/Alpha-Linien"), on(Box::OverlapAll), op(Op::OverlapActivate)});
    s.at(138, {off(Box::OverlapAll), op(Op::OverlapActivate)});
    s.at(143, {close(Win::OverlapShow)});
}

void topic4(Builder& s)
{
    s.at(144, {close(Win::ElementChart), topic("(4) Display of atomic data", "(4) Anzeige der Atomdaten"),
               comment("... intensity ratios", "... Intensitätsverhältnisse"), kLabel, picture(Glyph::Inten)});
    s.at(145, {op(Op::Intensities)});
    s.at({150, 156}, {close(Win::LineIntensities)});
    // The Up after the selection counts: 41 becomes 42 before Intensities runs. Step 157 likewise
    // goes from 78 to 79.
    s.at(151, {select(41), op(Op::MainSelect), kUp, kLabel, op(Op::Intensities)});
    s.at(157, {select(78), op(Op::MainSelect), kUp, kLabel, op(Op::Intensities)});
    s.at(162, {op(Op::MassAbsorptionSweep)});
    s.at(163, {kCleared});
    s.at(164, {comment("... emission lines", "... Emissionslinien"), kLabel, picture(Glyph::Spectrum),
               hide(Part::LabelElement), show(Part::ButtonUpDown), op(Op::ShowIfHidden, static_cast<int>(Win::SpectDisplay)),
               edit(Edit::PrimEnergy, "20")});
    s.at(165, {kSimulate});
    // The sweep at step 162 leaves the element at 26, and these 22 steps raise it to 48. Topic 5
    // continues from there without a Select of its own, so the length of this range decides its
    // elements.
    s.range(166, 187, {kUp});
}

void topic5(Builder& s)
{
    s.at(188, {op(Op::CountRate, 2000), op(Op::AxisMax, 10000),
               topic("(5) Spectra simulation", "(5) Spektrensimulation"),
               comment("... measured line series", "... gemessene Linienserien"), kLabel, picture(Glyph::BtnSpectra),
               spectra(true), brems(false), show(Part::ButtonUpDown), kRedraw, kUp});
    s.range(189, 203, {kUp});
    s.at(204, {op(Op::ScaleUpIfNotStep1), op(Op::ScaleUpIfNotStep1),
               comment("... complete spectrum", "... komplettes Spektrum"), brems(true), picture(Glyph::BtnBrems), kUp,
               op(Op::AxisMaxFromCountRate)});
    // Steps 188 to 204 have raised the element from 48 to 65; these 14 steps bring it to 79, where
    // it stays until step 291 selects 72.
    s.range(205, 218, {kUp});
    s.at(221, {hide(Part::ButtonUpDown), spectra(true), brems(false), kRedraw, kTake,
               comment("... emission series/mesured only", "... nur Emission/gemessene Serien"), spectra(false),
               brems(false), kRedraw, kCleared});
    // Take comes before the buttons change, so it acts on the state the previous step left. The
    // rows for 237 and 240 keep the same order.
    s.at(232, {kTake, comment("... Bremsstrahlung only", "... nur Bremsstrahlung"), kLabel, spectra(false), brems(true),
               kRedraw, picture(Glyph::BtnBrems)});
    s.at(237, {kTake, comment("... entire spectrum", "... Gesamtspektrum"), kLabel, spectra(true), brems(true), kRedraw,
               picture(Glyph::BtnSpectra)});
    s.at(240, {kTake, comment("... with all artifacts", "... mit allen Artefakten"), kLabel, picture(Glyph::BtnSettings),
               showWindow(Win::SpecSetting), paint(Paint::AllArtefacts, kRed)});
    s.at(243, {on(Box::AllArtefacts), kRedraw});
    s.at(251, {kClear, kClear, kClear, kClear, kClear, kRedraw});
    // The size is saved before the window is maximised; the other way round, the maximised size
    // would be stored. Step 290 returns the window to normal, pumps messages and only then
    // restores the size.
    s.at(252, {op(Op::SpectrumSaveSize), op(Op::SpectrumMaximised), kPump,
               comment("... without artifacts", "... ohne Artefakte"), off(Box::AllArtefacts), kRedraw});
    s.at(255, {kTake, comment("... with Escape", "... mit Escape"), on(Box::Escape), kRedraw,
               paint(Paint::AllArtefacts, kSilver), paint(Paint::Escape, kRed)});
    // From here to step 264 each row turns its own box on and the previous one off, and moves the
    // red mark along with it. A new effect added in between has to take over both parts of the
    // hand-over.
    s.at(258, {comment("... with Shelf", "... mit Shelf"), on(Box::Shelf), off(Box::Escape), kRedraw,
               paint(Paint::Escape, kSilver), paint(Paint::Shelf, kRed)});
    s.at(261, {comment("... with Tail", "... mit Tail"), on(Box::Tail), off(Box::Shelf), kRedraw,
               paint(Paint::Shelf, kSilver), paint(Paint::Tail, kRed)});
    s.at(264, {comment("... with Noise", "... mit Statistik"), on(Box::Noise), off(Box::Tail), kRedraw,
               paint(Paint::Tail, kSilver), paint(Paint::Noise, kRed)});
    s.at(267, {comment("... real measured spectrum", "... reales Mess-Spektrum"), on(Box::AllArtefacts), kRedraw,
               paint(Paint::Noise, kSilver), paint(Paint::AllArtefacts, kRed)});
    // Slows the tour to 2000 ms per tick unless quick play is on; step 290 sets 1000 again under
    // the same condition.
    s.at(274, {kClear, kBlankComment, markers(1, 1), op(Op::ComposerLineMarkers), close(Win::SpecSetting), kCleared,
               kRedraw, paint(Paint::AllArtefacts, kSilver), op(Op::IntervalIfNotQuick, 2000)});
    s.at(275, {showWindow(Win::SpecSetting), paint(Paint::LabelCounts, kRed), paint(Paint::LabelMin, kRed),
               paint(Paint::LabelSek, kRed),
               comment("... scale/variation of acquisition time", "... Skalierung / Variation der Messzeit"),
               picture(Glyph::ScaleDown)});
    // The two ScaleDown steps are balanced by the two ScaleUp steps of the next row. Keep the
    // numbers equal, or the scale is left shifted for what follows.
    s.at({279, 282}, {op(Op::ScaleDown)});
    s.at({285, 288}, {picture(Glyph::ScaleUp), op(Op::ScaleUp)});
    s.at(290, {kBlankComment, show(Part::ButtonUpDown), kCleared, op(Op::SpectrumNormal), kPump,
               op(Op::SpectrumRestoreSize), close(Win::SpecSetting), paint(Paint::LabelCounts, kSilver),
               paint(Paint::LabelMin, kSilver), paint(Paint::LabelSek, kSilver), op(Op::IntervalIfNotQuick, 1000)});
    // Select must run before the range that starts at the same step. Step 291 then goes from 72 to
    // 73, and step 300 ends at 82.
    s.at(291, {select(72), kTake, show(Part::ButtonUpDown)});
    // Each pass simulates with only the Brems button down and takes that, then simulates again
    // with both buttons down. Clear at the start drops comparisons before the next element is
    // shown.
    s.range(291, 300, {kClear, kUp, spectra(false), brems(true), kSimulate, kRedraw, kTake, spectra(true), brems(true),
                       kSimulate, kPump, markers(1, 1)});
    s.at(302, {hide(Part::ButtonUpDown), kClear, comment("... variation Eo", "... Variation Eo"), op(Op::EoDown),
               paint(Paint::EditPrimEnergy, kRed), markers(1, 1)});
    // With step 302 this makes 16 EoDown actions, matched by the 16 EoUp actions of steps 321 to
    // 336.
    s.range(303, 317, {op(Op::EoDown), markers(1, 1)});
    s.range(321, 336, {op(Op::EoUp), markers(1, 1)});
    s.at(340, {markers(1, 0), comment("... variation tilt angle", "... Variation Kippwinkel"),
               paint(Paint::EditPrimEnergy, kPaleYellow), paint(Paint::EditTilt, kRed)});
    s.at(342, {op(Op::IntervalIfNotQuick, 400), off(Box::AllArtefacts), op(Op::AllArtefactsClick), kRedraw, kTake,
               kRedraw, op(Op::TiltDown)});
    s.range(343, 352, {op(Op::TiltDown)});
    // These 33 TiltUp actions outnumber the 11 TiltDown actions of steps 342 to 352, so the sweep
    // does not end where it began. Step 387 writes the tilt back to 0 directly.
    s.range(353, 385, {op(Op::TiltUp)});
    s.at(387, {op(Op::IntervalIfNotQuick, 1000), edit(Edit::Tilt, "0"), paint(Paint::EditTilt, kPaleYellow), kSimulate,
               kClear});
    s.at(390, {comment("... variation resolution", "... Variation Auflösung"), markers(0, 0),
               paint(Paint::EditFWHM, kRed), kTake, kRedraw, kCleared});
    s.at({394, 402}, {edit(Edit::FWHM, "260"), kSimulate});
    s.at(398, {kTake, edit(Edit::FWHM, "130"), kSimulate});
    s.at(407, {edit(Edit::FWHM, "130"), kSimulate});
    s.at(420, {edit(Edit::FWHM, "130"), kBlankComment, show(Part::ButtonUpDown), paint(Paint::EditFWHM, kPaleYellow),
               kClear, on(Box::AllArtefacts), markers(1, 1), op(Op::ComposerLineMarkers)});
    s.at(422, {show(Part::ButtonUpDown)});
    // The element is still 82 from step 300, so these ten steps end at 92. Lengthening this range
    // or the one at 291 would push the number past 92, and ElementAfterStep sets no upper limit.
    s.range(422, 431, {kClear, kUp, spectra(false), kRedraw, spectra(true), kRedraw, markers(1, 1)});
    s.at(433, {hide(Part::ButtonUpDown)});
}

// One row of the tungsten per-cent family (steps 455-470).
std::vector<A> perCentRow(const char* perCent, const char* en, const char* de)
{
    // Take runs with Noise off and Overlap on, the final redraw with Noise on and Overlap off. The
    // comparison and the current spectrum thus differ in both boxes, and the order of the toggles
    // around Take must be kept.
    return {comment(en, de), edit(Edit::PerCent, perCent), kClear, off(Box::Noise), on(Box::Overlap), kTake,
            on(Box::Noise), off(Box::Overlap), spectra(true), brems(true), kRedraw};
}

void topic6(Builder& s)
{
    s.at(438, {select(74), op(Op::MainSelect), kClear, op(Op::SpectrumSaveSize), op(Op::SpectrumMaximised), kPump,
               op(Op::Sleep, 100), topic("(6) Overlap simulation", "(6) Simulation Überlagerungen"),
               comment("... with 50% W", "... mit 50% W"), picture(Glyph::BtnSettings), on(Box::AllArtefacts),
               kSimulate});
    s.at(439, {showWindow(Win::SpecSetting), paint(Paint::Take, kRed), paint(Paint::Overlap, kRed), on(Box::Take),
               op(Op::TakeClick), on(Box::Overlap), kRedraw});
    s.at(440, {edit(Edit::PerCent, "50"), kRedraw, show(Part::ButtonUpDown)});
    // Six steps up from 74 end at 80, the starting point for the way down at step 497.
    s.range(441, 446, {kClear, kUp, kSimulate, kLabel});
    s.at(452, {hide(Part::ButtonUpDown), on(Box::Noise), on(Box::Overlap), kTake, off(Box::Noise), off(Box::Overlap),
               spectra(true), brems(true), kRedraw});
    s.at(455, perCentRow("20", "... with 20% W", "... mit 20% W"));
    s.at(458, perCentRow("10", "... with 10% W", "... mit 10% W"));
    s.at(461, perCentRow("5", "... with 5% W", "... mit 5% W"));
    s.at(464, perCentRow("2", "... with 2% W", "... mit 2% W"));
    s.at(467, perCentRow("1", "... with 1% W", "... mit 1% W"));
    s.at(470, {paint(Paint::DetectionLimitLabels, kYellow)});
    s.at(470, perCentRow("0.5", "... with 0.5% W (-> detection limits)", "... mit 0.5% W (-> Nachweisgrenzen)"));
    s.at(473, {kClear, off(Box::Noise), off(Box::Overlap), kTake, on(Box::Noise), on(Box::Overlap), spectra(true),
               brems(true), kRedraw});
    s.at(480, {kClear, comment("... with 5% W", "... mit 5% W"), edit(Edit::PerCent, "5"), kRedraw});
    // Alternates with the next row: Overlap goes off at 482, on at 484, off at 486 and on at 488.
    // Each Take is followed two steps later by a Clear, so comparisons do not pile up.
    s.at({482, 486}, {kTake, off(Box::Overlap), kRedraw});
    s.at({484, 488}, {kClear, on(Box::Overlap), kRedraw});
    s.at(490, {off(Box::Noise), off(Box::Overlap), kTake, on(Box::Noise), spectra(true), brems(true), on(Box::Overlap),
               kRedraw});
    s.at(496, {kClear, show(Part::ButtonUpDown)});
    s.at(497, {comment("... 5% W + excitation + analysis depth", "... 5% W + Anregung + Analysentiefe"), depth(true)});
    // Counts down 21 times from 80 and ends at 59, praseodymium, which the 70% Pr / 30% W text of
    // topic 7 relies on. Changing the length of this range or of 441 to 446 would make that text
    // wrong. Messages are pumped before the sleep so that pending events are handled before the
    // pause.
    s.range(497, 517, {kClear, kDown, kSimulate, kLabel, op(Op::PanelsBlink), kPump, op(Op::SleepIfNotQuick, 1000)});
    s.at(522, {comment("... with 5% W", "... mit 5% W"), paint(Paint::DetectionLimitLabels, kSilver), depth(false),
               op(Op::PanelsBlink, 1), kPump, op(Op::SleepIfNotQuick, 1000), op(Op::PanelsHide),
               hide(Part::ButtonUpDown), off(Box::Overlap), kRedraw});
    s.at({524, 528, 536}, {on(Box::Overlap), kRedraw});
    s.at({526, 534, 538}, {off(Box::Overlap), kRedraw});
    s.at(532, {depth(false), comment("... with 0.5% W (-> detection limits)", "... mit 0.5% W (-> Nachweisgrenzen)"),
               paint(Paint::DetectionLimitLabels, kYellow), edit(Edit::PerCent, "0.5"), kRedraw});
    s.at(540, {off(Box::Noise), kTake, on(Box::Noise), spectra(true), brems(true), on(Box::Overlap), kRedraw});
    // Interval, unlike IntervalIfNotQuick, carries no quick-play condition.
    s.at(541, {paint(Paint::Take, kSilver), paint(Paint::Overlap, kSilver), kCleared, op(Op::Interval, 1000),
               op(Op::QuickUp)});
}

void topic7(Builder& s)
{
    s.at(547, {paint(Paint::DetectionLimitLabels, kSilver), kClear, kClear, kClear, op(Op::ClearFirstSeries),
               op(Op::ElementLabelEmpty), kPump, op(Op::Sleep, 100),
               topic("(7) Simulation of spectra acquisition", "(7) Simulation Spektrenmessung"),
               comment("... with 70% Pr / 30% W", "... mit 70% Pr / 30% W"), edit(Edit::PerCent, "30"), kRedraw,
               op(Op::ScaleDown), op(Op::ScaleDown), paint(Paint::PanelMeasSim, kRed), markers(1, 0),
               op(Op::CountRate, 10000), op(Op::AxisMax, 5000), kPump, kSimulate});
    // No row covers steps 551 to 583, so those 33 ticks carry out nothing and leave time after
    // Acquire before step 584.
    s.at(550, {op(Op::Acquire)});
    s.at(584, {op(Op::ScaleDown), op(Op::ScaleUp)});
}

void topic8(Builder& s)
{
    s.at(587, {paint(Paint::PanelMeasSim, kSilver), spectra(false), brems(true), kSimulate, kTake, spectra(true),
               brems(true), kSimulate, topic("(8) The end of DEMO", "(8) DEMO Ende"),
               comment("... acquired spectrum with background", "... Messspektrum mit Untergrund"),
               {Op::OfferComposer, 0, 0, "Try Composer", "Composer testen"}});
    s.at(kLastStep, {op(Op::EndOfTour)});
}

std::vector<ScriptEntry> build()
{
    // The topics use separate step ranges, so their order here does not change what a step does;
    // the order of rows inside a topic does.
    Builder s;
    topic1(s);
    topic2(s);
    topic3(s);
    topic4(s);
    topic5(s);
    topic6(s);
    topic7(s);
    topic8(s);
    // rows is a member of a local object, so a plain return would copy the whole vector; the move
    // avoids that.
    return std::move(s.rows);
}

}  // namespace

const std::vector<ScriptEntry>& DemoScript()
{
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid and later calls cost nothing more.
    static const std::vector<ScriptEntry> script = build();
    return script;
}

// Joins the actions of each row whose range includes the step, in script order. Step 64 gets the
// closing and selecting row first, then Up and the label. A step without a row, such as 76 or 77,
// gives an empty list.
std::vector<Action> ActionsOfStep(int step)
{
    std::vector<Action> actions;
    for (const ScriptEntry& row : DemoScript())
        if (step >= row.first && step <= row.last)
            actions.insert(actions.end(), row.actions.begin(), row.actions.end());
    return actions;
}

int AtomicNumberAt(const Action& action, int step)
{
    // With a = 32 the result is 32 at any step; with a = -31 at step 50 it is 19. The result is
    // not checked, so an offset larger than the step would give a negative number.
    return action.a > 0 ? action.a : step + action.a;
}

// Replays the script from step 1 and tracks the element number without touching a window. Up to
// step 49 the result is start, because NaviFirst and NaviNext are not tracked; from step 50 on,
// the Select there makes it independent of start. A step below 1 returns start.
int ElementAfterStep(int step, int start)
{
    int z = start;
    for (int s = 1; s <= step; ++s)
        for (const Action& a : ActionsOfStep(s)) {
            // An action that changes the element needs a case here, or the replayed number drifts
            // from the script. Order inside a step matters too: step 151 selects 41 and then goes
            // up to 42.
            switch (a.op) {
            case Op::Select: z = AtomicNumberAt(a, s); break;
            case Op::Up: ++z; break;
            case Op::Down: --z; break;
            case Op::MassAbsorptionSweep: z = 25 + 1; break;  // 41 + 1 + 42 passes, then 25 + 1
            default: break;
            }
        }
    return z;
}

}  // namespace orvane::demo
