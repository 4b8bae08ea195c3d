// Content of the element data window and the current-element state after a refresh.
#include "elements/element_view.h"

#include "app/text_helpers.h"
#include "engine/n_shell_tables.h"
#include "platform/dbase.h"
#include "platform/ini.h"

#include <cmath>
#include <exception>

namespace orvane::elements {

namespace {

// Links an edge field of the element record to its slot in EdgeEnergyTexts and to two labels of
// the window: the value label, which shares the field's name, and captionControl, which takes the
// fixed caption.
struct Edge {
    const char* field;  // also the value label's name
    int index;          // in EdgeEnergyTexts
    const char* caption;
    const char* captionControl;
};
// The rows follow the subshell order, while the indices run backwards within a shell as
// EdgeTextArray demands: L1 goes to 3, L2 to 2, L3 to 1. ElementRecordFields, fillElementPart and
// ElementWindowStaticCaptions all walk this table, so a row added here is queried, shown and
// captioned together.
const Edge kEdges[] = {
    {"K_EC", 0, "Ec-K", "Label24"},   {"L1_EC", 3, "Ec-L1", "Label25"},
    {"L2_EC", 2, "Ec-L2", "Label26"}, {"L3_EC", 1, "Ec-L3", "Label27"},
    {"M1_EC", 8, "Ec-M1", "Label28"}, {"M2_EC", 7, "Ec-M2", "Label29"},
    {"M3_EC", 6, "Ec-M3", "Label30"}, {"M4_EC", 5, "Ec-M4", "Label31"},
    {"M5_EC", 4, "Ec-M5", "Label32"},
};

// The M picker has its own order, not the order of the M box.
const char* const kMPickerFields[] = {"M_ALPHA1_2", "M_Z", "M_Z2", "M_BETA", "M_O4_M3",
                                      "M_N1_M3", "M_N4_M2", "M_GAMMA", "M_N3_M1"};

// N lines: value label, caption control, name (also the K picker's entry while N is shown).
struct NLine {
    // The entries must stay in the order in which fillElementPart fills nLineTexts, because the
    // two arrays are paired by position.
    const char* label;
    const char* captionControl;
    const char* name;
};
const NLine kNLines[] = {
    {"LabelN4", "LabelN04", "N4-N6"},
    {"LabelN3", "LabelN03", "N5-N6"},
    {"LabelN2", "LabelN02", "N6-O5"},
    {"LabelN1", "LabelN01", "N6-O4"},
};

QString Latin(const char* s) { return QString::fromLatin1(s); }

// The comparisons of the marking rules are plain text comparisons (code unit order).
bool TextGreater(const QString& a, const QString& b)
{
    // An empty text sorts before any other, so a line without an intensity text never beats one
    // that has a text.
    return QString::compare(a, b, Qt::CaseSensitive) > 0;
}

bool NoIntensity(const QString& text)
{
    // Only these two spellings count as no intensity; a text such as "0.0" would pass as an
    // intensity.
    return text.isEmpty() || text == QLatin1StringView("0");
}

// A value of the built-in N tables as the program prints it; 0 is an empty table cell
// for the N lines.
QString NLineText(double keV)
{
    // The empty text matters to the caller: it leaves the label blank and keeps the line out of
    // the K picker.
    return keV == 0.0 ? QString() : FloatToStr(keV);
}

// These two ranges decide which picker a LineTable slot feeds: 1 to 5 the K picker, 7 to 18 the L
// picker. Slots outside both, such as the M lines from 20 on, get no picker entry through them.
bool isKSlot(int slot) { return slot >= 1 && slot <= 5; }
bool isLSlot(int slot) { return slot >= 7 && slot <= 18; }

// Fills the labels and pickers of the view and the density, energies and edges of the state;
// intensities are not touched here. It has to run before markMainLines, which tests the energy
// texts stored here and clears some of the labels added here.
void fillElementPart(const FieldTexts& rec, const QString& atNumberCaption,
                     const QString& currentAtomicNumber, bool nTicked, int languageGerman,
                     ElementWindowView& v, ElementState& state)
{
    v.recordShown = true;
    v.elementSymbol = rec.value(QStringLiteral("EL_SYMB"));
    v.mainFormElementLabel = atNumberCaption + QStringLiteral("  ") + v.elementSymbol;
    v.labels.append({QStringLiteral("ElementSymbol"), v.elementSymbol});
    const QString name = languageGerman == 1 ? rec.value(QStringLiteral("EL_NAME_GE"))
                                             : rec.value(QStringLiteral("EL_NAME_EN"));
    v.labels.append({QStringLiteral("ElementName"), name});

    state.ElementDensity = StrToFloatTolerant(rec.value(QStringLiteral("EL_DENSITY")));
    if (state.ElementDensity == 0.0f)
        state.ElementDensity = 10.0f;

    // Line labels, the K and L pickers in box order, and the energy slots.
    for (const LineSlot& s : kLineSlots) {
        const QString text = rec.value(Latin(s.field));
        v.labels.append({Latin(s.field), text});
        // Stored before the check for an empty text, so that a line the new element lacks also
        // overwrites the energy left by the previous element.
        state.LineTable[s.slot].EnergyText = text;
        if (text.isEmpty())
            continue;
        if (isKSlot(s.slot))
            v.comboBox1.append(QString::fromUtf8(s.caption));
        else if (isLSlot(s.slot))
            v.comboBox2.append(QString::fromUtf8(s.caption));
    }
    // The M entries get a pass of their own because their order differs from kLineSlots. The
    // result of LineSlotOfField is dereferenced unchecked, so each name in kMPickerFields must be
    // a field of kLineSlots.
    for (const char* f : kMPickerFields) {
        if (!rec.value(Latin(f)).isEmpty())
            v.comboBox3.append(QString::fromUtf8(LineSlotOfField(Latin(f))->caption));
    }

    for (const Edge& e : kEdges) {
        const QString text = rec.value(Latin(e.field));
        v.labels.append({Latin(e.field), text});
        state.EdgeEnergyTexts[e.index] = text;
    }

    // The N edges go into the edge vector whether or not they are shown, so that the mass
    // absorption always sees them.
    const int z = StrToIntRounded(currentAtomicNumber);
    // All seven N slots are reset first; otherwise an element without a row in the N table would
    // keep the N edges of the element shown before.
    for (int i = 9; i <= 15; ++i)
        state.EdgeEnergyTexts[i] = QStringLiteral("0");
    // Edge Nk belongs in slot 16 - k, hence N1 in 15 and N7 in 9. The row is chosen by
    // currentAtomicNumber, not by the caption that selected the database record.
    if (const orvane::NEdgeRow* row = orvane::nEdgeRow(z)) {
        state.EdgeEnergyTexts[15] = FloatToStr(row->n1);
        state.EdgeEnergyTexts[14] = FloatToStr(row->n2);
        state.EdgeEnergyTexts[13] = FloatToStr(row->n3);
        state.EdgeEnergyTexts[12] = FloatToStr(row->n4);
        state.EdgeEnergyTexts[11] = FloatToStr(row->n5);
        state.EdgeEnergyTexts[10] = FloatToStr(row->n6);
        state.EdgeEnergyTexts[9] = FloatToStr(row->n7);
    }

    v.checkBoxNVisible = z >= 40;
    // The tick alone is not enough: with N ticked, atomic number 39 still hides the panels and 40
    // shows them.
    v.nPanelsVisible = v.checkBoxNVisible && nTicked;
    v.kevLabel = v.nPanelsVisible ? KevLabelPlace::BelowPanelN2 : KevLabelPlace::BelowPanelN1;
    // Leaving here keeps the K lines in comboBox1 and adds no N labels to the view, although the N
    // edges are already in the state.
    if (!v.nPanelsVisible)
        return;

    for (int k = 1; k <= 7; ++k) {
        // Same mapping as above: k = 1 reads slot 15, k = 7 reads slot 9.
        const QString& text = state.EdgeEnergyTexts[16 - k];
        // The reset value "0" is not greater than "0" and gives an empty label, while "0.05" is
        // greater because it is longer with the same start.
        v.labels.append({QStringLiteral("N%1_EC").arg(k),
                         TextGreater(text, QStringLiteral("0")) ? text : QString()});
    }
    // Without a row for this element the four texts stay empty, and the K picker, cleared below,
    // ends up with no entries.
    QString nLineTexts[4];
    if (const orvane::NLineRow* row = orvane::nLineRow(z)) {
        nLineTexts[0] = NLineText(row->n4_n6);
        nLineTexts[1] = NLineText(row->n5_n6);
        nLineTexts[2] = NLineText(row->n6_o5);
        nLineTexts[3] = NLineText(row->n6_o4);
    }
    // While the N lines are shown the K picker offers them instead of the K lines.
    v.comboBox1.clear();
    for (int i = 0; i < 4; ++i) {
        v.labels.append({Latin(kNLines[i].label), nLineTexts[i]});
        if (!nLineTexts[i].isEmpty())
            v.comboBox1.append(Latin(kNLines[i].name));
    }
}

// Works on the state as it stands, so it also gives a result when one or both records are missing.
// The colours depend on intensity texts only and the blanking changes energy texts only, so
// blanking a line does not alter its colour.
void markMainLines(ElementWindowView& v, ElementState& state)
{
    auto& lt = state.LineTable;
    const auto colour = [&v](const char* control, bool red) {
        v.colours.append({Latin(control), red ? LabelColour::Red : LabelColour::Blue});
    };

    // L_ALPHA1 stays red on a tie, including two empty intensities; L_L has to be strictly greater
    // to take over.
    const bool llStrongest = TextGreater(lt[10].IntensityText, lt[7].IntensityText);
    colour("L_L", llStrongest);
    colour("L_ALPHA1", !llStrongest);

    const QString& i20 = lt[20].IntensityText;
    const QString& i21 = lt[21].IntensityText;
    const QString& i22 = lt[22].IntensityText;
    // Slot 20 wins unless another is strictly greater. Slot 21 must beat both others, so with 20
    // at "50" and both 21 and 22 at "80" the first test fails and 22 is chosen.
    int strongest = 20;
    if (TextGreater(i21, i20) && TextGreater(i21, i22))
        strongest = 21;
    else if (TextGreater(i22, i20))
        strongest = 22;
    colour("M_ALPHA1_2", strongest == 20);
    colour("M_Z", strongest == 21);
    colour("M_BETA", strongest == 22);

    // A main line with an energy but no intensity is not shown and counts as absent; the
    // picker entries stay.
    if (!lt[7].EnergyText.isEmpty() && NoIntensity(lt[7].IntensityText)) {
        // Both alpha lines go together: the intensity of slot 7 alone decides, and slot 8 is not
        // asked for its own.
        v.blankedLabels << QStringLiteral("L_ALPHA1") << QStringLiteral("L_ALPHA2");
        // Being "0" and not empty, the energy still passes the test above if a later refresh
        // cannot read the element record, so the labels are blanked again as long as the intensity
        // is missing.
        lt[7].EnergyText = QStringLiteral("0");
        lt[8].EnergyText = QStringLiteral("0");
    }
    if (!lt[20].EnergyText.isEmpty() && NoIntensity(lt[20].IntensityText)) {
        v.blankedLabels << QStringLiteral("M_ALPHA1_2");
        lt[20].EnergyText = QStringLiteral("0");
    }
    // Labels added by fillElementPart still carry the energy. Clearing them here keeps labels and
    // blankedLabels in agreement; when no element record was read, the list is empty and
    // blankedLabels alone carries the instruction.
    for (ControlText& l : v.labels)
        if (v.blankedLabels.contains(l.control))
            l.text.clear();
}

}  // namespace

// Built from the same tables that fillElementPart reads. The language must be the one later given
// to BuildElementView, or the name field looked up there is not among those requested.
QStringList ElementRecordFields(int languageGerman)
{
    QStringList f;
    f << QStringLiteral("EL_SYMB")
      << (languageGerman == 1 ? QStringLiteral("EL_NAME_GE") : QStringLiteral("EL_NAME_EN"))
      << QStringLiteral("EL_DENSITY");
    for (const LineSlot& s : kLineSlots)
        f << Latin(s.field);
    for (const Edge& e : kEdges)
        f << Latin(e.field);
    return f;
}

ElementWindowView BuildElementView(const std::optional<FieldTexts>& elementRecord,
                                   const std::optional<FieldTexts>& intensityRecord,
                                   const QString& atNumberCaption,
                                   const QString& currentAtomicNumber, bool nTicked,
                                   int languageGerman, ElementState& state)
{
    ElementWindowView v;
    state.ElementNumberText = atNumberCaption;
    if (elementRecord)
        fillElementPart(*elementRecord, atNumberCaption, currentAtomicNumber, nTicked,
                        languageGerman, v, state);
    if (intensityRecord) {
        ApplyIntensityRecord(*intensityRecord, state.LineTable, state.YieldTexts);
        state.LineIntensitiesLoaded = 1;
    }
    // Has to come last: it compares the intensities just applied and edits labels that the element
    // part has added.
    markMainLines(v, state);
    return v;
}

bool WriteElementToControlFile(const QString& programDir, const QString& atomicNumber)
{
    // The host owns the file: one that it has removed is not brought back, and both keys
    // change together so that the host never reads "New=yes" with the old element.
    orvane::ini::IniFile ini(programDir + QStringLiteral("orvane.ctr"));
    return ini.writeStrings(QStringLiteral("PSESet"),
                            {{QStringLiteral("New"), QStringLiteral("yes")},
                             {QStringLiteral("Element"), atomicNumber}},
                            /*onlyIfPresent=*/true);
}

// The two reads fail independently: an exception from one is turned into its error action and
// leaves that record as nullopt, and the refresh goes on with whatever was read.
RefreshOutcome RefreshElement(orvane::dbase::Query& elementQuery,
                              orvane::dbase::Query& intensityQuery,
                              const RefreshRequest& request, ElementState& state)
{
    RefreshOutcome out;
    // The element query uses the caption as it stands at the start of the refresh.
    const QString numberText = request.atNumberCaption;

    std::optional<FieldTexts> elementRecord;
    try {
        elementRecord = ReadAtomicRecord(elementQuery, request.tableFolder,
                                         ElementSelectText(numberText),
                                         ElementRecordFields(request.languageGerman));
    } catch (const std::exception&) {
        out.elementError = DecideDataError(kDataError2b, request.externalControlMode);
    }

    std::optional<FieldTexts> intensityRecord;
    try {
        intensityRecord = ReadAtomicRecord(intensityQuery, request.tableFolder,
                                           IntensitySelectText(numberText),
                                           IntensityRecordFields());
    } catch (const std::exception&) {
        out.intensityError = DecideDataError(kDataError3, request.externalControlMode);
    }

    out.view = BuildElementView(elementRecord, intensityRecord, numberText,
                                request.currentAtomicNumber, request.nTicked,
                                request.languageGerman, state);

    if (request.externalControlMode) {
        out.controlFileWritten =
            WriteElementToControlFile(request.tableFolder, request.currentAtomicNumber);
        // Outside external control both flags stay false, which tells "not due" from "failed".
        out.controlFileFailed = !out.controlFileWritten;
    }
    return out;
}

ElementWindowTexts BuildElementWindowTexts(int languageGerman, bool macWindowVisible,
                                           const QString& spectrumButtonHint)
{
    // Any value other than 0 gives German here, while the element name turns German only for 1.
    const bool de = languageGerman != 0;
    // Takes the English text first. Both are decoded as UTF-8 because the German literals contain
    // umlauts.
    const auto t = [de](const char* en, const char* ge) {
        return de ? QString::fromUtf8(ge) : QString::fromUtf8(en);
    };
    ElementWindowTexts x;
    x.formCaption = t("Orvane (all lines)", "Orvane (alle Linien)");
    x.captions.append({QStringLiteral("Label33"), t("Overlaps?", "Überlagerungen?")});

    // All three pickers share one hint, chosen by whether the mass absorption window is visible.
    const QString pickerHint =
        macWindowVisible ? t("Selection of a line energy for Masco (MAC-Display)...",
                             "Auswahl einer Linienenergie für Masco (MAC-Display)...")
                         : t("Searching for line Overlaps...", "Suche nach überlagerten Linien...");
    x.hints = {
        {QStringLiteral("SpeedButtonSpectrum"), spectrumButtonHint},
        {QStringLiteral("CSpinButton1"),
         t("Increment/decrement atomic number", "Erhöhung/Verringerung der Ordnungszahl")},
        {QStringLiteral("SpeedButtonTable"),
         t("Selection of element via periodic chart", "Elementauswahl über Periodensystem")},
        {QStringLiteral("SpeedButtonInten"), t("Relative line heights", "Relative Linienhöhen")},
        {QStringLiteral("SpeedButtonMAC"),
         t("Mass absorption coefficients", "Massenschächngskoeffizienten")},
        {QStringLiteral("ComboBox1"), pickerHint},
        {QStringLiteral("ComboBox2"), pickerHint},
        {QStringLiteral("ComboBox3"), pickerHint},
        {QStringLiteral("CheckBoxLog"), t("logarithmic on/off", "logarithmisch an/aus")},
        {QStringLiteral("CheckBoxLine"), t("FWHM off/on", "FWHM aus/an")},
        {QStringLiteral("CheckBoxEc"), t("Ec on/off", "Ec an/aus")},
        {QStringLiteral("CheckBoxComposer"),
         t("Specimen composer on/off", "Proben-Composer an/aus")},
        {QStringLiteral("ButtonReset"), t("spectrum display reset", "Spektrum-Display Reset")},
        {QStringLiteral("Panel"), spectrumButtonHint + t(" (settings)", " (Einstellungen)")},
        {QStringLiteral("CheckBoxN"), t("N-shells and lines", "N-Schalen und Energien")},
    };
    return x;
}

QList<ControlText> ElementWindowStaticCaptions()
{
    QList<ControlText> c;
    for (const LineSlot& s : kLineSlots)
        c.append({Latin(s.captionControl), QString::fromUtf8(s.caption)});
    for (const Edge& e : kEdges)
        c.append({Latin(e.captionControl), Latin(e.caption)});
    // The 0 is a fixed part of the control name, so this pattern suits single digits only: k = 3
    // gives "LabelNEc03" with "Ec-N3".
    for (int k = 1; k <= 7; ++k)
        c.append({QStringLiteral("LabelNEc0%1").arg(k), QStringLiteral("Ec-N%1").arg(k)});
    for (const NLine& n : kNLines)
        c.append({Latin(n.captionControl), Latin(n.name)});
    c.append({QStringLiteral("LabelKEV1"), QStringLiteral("keV")});
    c.append({QStringLiteral("LabelKEV2"), QStringLiteral("keV")});
    c.append({QStringLiteral("CheckBoxN"), QStringLiteral("N")});
    return c;
}

int StackBelow(int top, int height, int gap, float screenScale)
{
    // Truncation is applied once, to the whole sum: top 100, height 50 and gap 4 at scale 1.1 give
    // 154.4, hence 154.
    return int(std::trunc(double(top) + double(height) + double(gap) * double(screenScale)));
}

}  // namespace orvane::elements
