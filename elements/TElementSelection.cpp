// The element data window. What it shows is built by element_view and line_intensities,
// the navigation decisions by element_navigation and the engine data file by
// engine_data_file; this file lays out the controls and applies the results.
#include "elements/TElementSelection.h"

#include "app/TORVANE.h"
#include "app/TStartForm.h"
#include "app/data_probe.h"
#include "app/element_grid_model.h"
#include "app/program_state.h"
#include "app/text_helpers.h"
#include "app/window_common.h"
#include "app/windows.h"
#include "chart/TElementChart.h"
#include "demo/TFormDemo.h"
#include "elements/TFormMasco.h"
#include "elements/TFormSelectEditMosely.h"
#include "elements/TLineIntensities.h"
#include "elements/TOverlapShow.h"
#include "elements/current_element.h"
#include "elements/element_navigation.h"
#include "engine/engine.h"
#include "platform/dialogs.h"
#include "platform/registry.h"
#include "app/TFormSettings.h"
#include "simulation/TFormDetails.h"
#include "simulation/TSpecComposer.h"
#include "simulation/TSpecSetting.h"
#include "simulation/TSpectDisplay.h"
#include "simulation/program_random.h"
#include "simulation/simulation_driver.h"
#include "simulation/simulation_state.h"

#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QEvent>
#include <QFrame>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QProgressBar>
#include <QTableView>
#include <QToolButton>

#include <algorithm>
#include <exception>

using namespace orvane::ui;
using namespace orvane::elements;

namespace {

// Layout of the window (pixels): three columns of boxes below the element header.
constexpr int kMargin = 6;
constexpr int kColumnWidth = 126;
constexpr int kColumnGap = 6;
// Two margins, three columns and two gaps: 12 + 378 + 12 = 402 pixels. The header buttons are
// placed by their own offsets, so a narrower window could cut off the last of them.
constexpr int kWindowWidth = kMargin * 2 + kColumnWidth * 3 + kColumnGap * 2;
constexpr int kBoxTop = 62;
constexpr int kRowPitch = 17;
constexpr int kBoxPadding = 5;
constexpr int kNameWidth = 58;
constexpr int kValueWidth = 56;

// Columns count from 0, so the three left edges are 6, 138 and 270.
int columnX(int column) { return kMargin + column * (kColumnWidth + kColumnGap); }
// Height of a box for the given number of rows at the normal pitch, padding included: 4 rows give
// 78, 7 give 129, 9 give 163 and 12 give 214 pixels.
int boxHeight(int rows) { return rows * kRowPitch + 2 * kBoxPadding; }

const QColor kRed(255, 0, 0);
const QColor kBlue(0, 0, 255);
const QColor kTeal(0, 128, 128);
const QColor kSilverColour(192, 192, 192);

// Sets three palette roles because widget kinds draw their text with different ones; the same
// helper then serves labels and check boxes. It changes only the widget's own palette copy, so the
// other roles stay as they were.
void setTextColour(QWidget* w, const QColor& colour)
{
    QPalette p = w->palette();
    p.setColor(QPalette::WindowText, colour);
    p.setColor(QPalette::Text, colour);
    p.setColor(QPalette::ButtonText, colour);
    w->setPalette(p);
}

// Makes the white sunken frame that holds a group of rows. The geometry is set here and not left
// to the caller because boxRow reads the frame's height to spread its rows.
QFrame* dataBox(QWidget* parent, const QString& name, QRect geometry)
{
    auto* f = named<QFrame>(parent, name);
    f->setFrameShape(QFrame::StyledPanel);
    f->setFrameShadow(QFrame::Sunken);
    // A child widget does not paint its own background unless this is on; without it the white set
    // below would not show.
    f->setAutoFillBackground(true);
    QPalette p = f->palette();
    p.setColor(QPalette::Window, Qt::white);
    f->setPalette(p);
    f->setGeometry(geometry);
    return f;
}

// One line of a box: the name caption on the left, the value right-aligned beside it.
void boxRow(QFrame* box, int row, int rows, const QString& captionName, const QString& valueName,
            const QColor& valueColour)
{
    // Rows spread evenly over the box, so a box of fewer rows may share a taller frame.
    const int inner = box->height() - 2 * kBoxPadding;
    // The product is taken before the division, so rounding does not add up from row to row. For
    // five rows in a box 129 high, inner is 119: row 0 lands at 5 + 0 + 3 = 8 and row 4 at 5 + 95
    // + 3 = 103, while four steps of the rounded 23 would give only 92 in place of 95. The last
    // term centres the 17 pixel label in its share.
    const int y = kBoxPadding + (inner * row) / rows + (inner / rows - kRowPitch) / 2;
    QLabel* caption = label(box, captionName);
    caption->setGeometry(8, y, kNameWidth, kRowPitch);
    QLabel* value = label(box, valueName);
    value->setGeometry(8 + kNameWidth, y, kValueWidth, kRowPitch);
    value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    setTextColour(value, valueColour);
}

// Small pictures for the intensity and mass absorption buttons.
QIcon barsIcon()
{
    // Relative line heights: a short list of bars of falling length.
    QPixmap pm(20, 20);
    // A new pixmap holds undefined pixels, so it is cleared before anything is drawn.
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setPen(Qt::NoPen);
    const int lengths[] = {16, 11, 7, 4};
    for (int i = 0; i < 4; ++i) {
        p.setBrush(i == 0 ? QColor(200, 0, 0) : QColor(0, 0, 200));
        // The term i / 2 adds one pixel from the third bar on, which gives tops at 2, 6, 11 and
        // 15. With a height of 3 the last bar still ends inside the 20 pixel picture.
        p.drawRect(3, 2 + i * 4 + i / 2, lengths[i], 3);
    }
    p.setPen(QColor(80, 80, 80));
    p.drawLine(2, 1, 2, 19);
    return QIcon(pm);
}

QIcon absorptionIcon()
{
    QPixmap pm(20, 20);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    QPen pen(QColor(200, 0, 0));
    pen.setWidthF(1.6);
    p.setPen(pen);
    QPainterPath path;
    path.moveTo(2, 4);
    path.quadTo(5, 13, 9, 15);
    path.lineTo(9, 6);
    path.quadTo(12, 14, 18, 17);
    p.drawPath(path);
    p.setPen(QColor(80, 80, 80));
    p.drawLine(1, 18, 19, 18);
    p.drawLine(1, 1, 1, 18);
    return QIcon(pm);
}

// The main line of each family (K alpha1, L alpha1, M alpha1,2) is shown in red, the
// others in blue.
QColor lineValueColour(const QString& field)
{
    // The test uses the database field names, which are also the object names of the value labels,
    // so field and label cannot drift apart.
    const bool mainLine = field == QLatin1String("K_ALPHA1") || field == QLatin1String("L_ALPHA1")
                          || field == QLatin1String("M_ALPHA1_2");
    return mainLine ? kRed : kBlue;
}

QToolButton* iconButton(QWidget* parent, const QString& name, const QIcon& icon, QRect geometry)
{
    auto* b = speedButton(parent, name, QString());
    b->setIcon(icon);
    b->setIconSize(QSize(20, 20));
    b->setGeometry(geometry);
    return b;
}

// Hands a tag to the main window's timer and starts it. The tag is written first, so the timer
// cannot fire with the tag of an earlier cause. Without a main window nothing happens.
void armWatchdog(int tag)
{
    if (!ORVANE)
        return;
    ORVANE->TimerTestDataHandling->Tag = tag;
    ORVANE->TimerTestDataHandling->setEnabled(true);
}

}  // namespace

TElementSelection::TElementSelection(QWidget* parent) : QWidget(parent)
{
    // The height of 390 is provisional: lineColumnLayout replaces it with a fixed size once the
    // boxes are in place.
    initWindow(this, QStringLiteral("ElementSelection"), QStringLiteral("Orvane (all lines)"),
               kWindowWidth, 390);
    orvane::ui::fillOnActivation(this, [this] { FormActivate(this); });
    buildControls();
    // FormCreate comes last so that the window already has its fixed size when it is put at its
    // stored position.
    FormCreate(this);
}

// Builds the controls in dependency order. The static captions are found by object name, so the
// labels must exist before the loop, and lineColumnLayout reads boxes from several builders.
// Signals are connected last, so the initial settings run no handlers.
void TElementSelection::buildControls()
{
    QFont base(QStringLiteral("Liberation Sans"));
    base.setPointSize(9);
    setFont(base);
    buildHeader(base);
    buildLineBoxes();
    buildPickers(base);
    buildDisplaySwitches(base);
    for (const ControlText& c : ElementWindowStaticCaptions())
        if (auto* l = qobject_cast<QLabel*>(control(c.control)))
            l->setText(c.text);
    lineColumnLayout();
    connectSignals();
}

// The element's number, symbol and name, its up/down spin and the tool buttons.
void TElementSelection::buildHeader(const QFont& base)
{
    QFont big = base;
    big.setPointSize(20);
    big.setBold(true);
    // This label is more than display: Refresh sends its text as the element to look up, and
    // stepElement and pickLine read the current number from it. It therefore starts with a valid
    // number and must hold nothing else.
    AtNumber = label(this, QStringLiteral("AtNumber"), QStringLiteral("26"));
    AtNumber->setFont(big);
    AtNumber->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    AtNumber->setGeometry(kMargin, 6, 46, 34);
    ElementSymbol = label(this, QStringLiteral("ElementSymbol"));
    ElementSymbol->setFont(big);
    setTextColour(ElementSymbol, QColor(0, 0, 128));
    ElementSymbol->setGeometry(kMargin + 54, 6, 52, 34);
    ElementName = label(this, QStringLiteral("ElementName"));
    QFont nameFont = base;
    nameFont.setPointSize(11);
    ElementName->setFont(nameFont);
    ElementName->setGeometry(kMargin + 108, 12, 112, 24);
    AtNumber2 = label(this, QStringLiteral("AtNumber2"));
    AtNumber2->hide();
    ElementName2 = label(this, QStringLiteral("ElementName2"));
    ElementName2->hide();

    // A plain container that joins two arrow buttons into one spin control; each takes 17 of its
    // 34 pixels.
    CSpinButton1 = named<QWidget>(this, QStringLiteral("CSpinButton1"));
    CSpinButton1->setGeometry(kMargin + 222, 7, 20, 34);
    CSpinButton1Up = speedButton(CSpinButton1, QStringLiteral("CSpinButton1Up"), QString());
    CSpinButton1Up->setArrowType(Qt::UpArrow);
    CSpinButton1Up->setAutoRaise(false);
    CSpinButton1Up->setGeometry(0, 0, 20, 17);
    CSpinButton1Down = speedButton(CSpinButton1, QStringLiteral("CSpinButton1Down"), QString());
    CSpinButton1Down->setArrowType(Qt::DownArrow);
    CSpinButton1Down->setAutoRaise(false);
    CSpinButton1Down->setGeometry(0, 17, 20, 17);

    // Running left edge of the tool buttons. Each call of nextButton returns a place 28 pixels
    // wide and moves on by 29, so the first four buttons start at 256, 285, 314 and 343. The
    // manual button then takes 372 and ends at 400, just inside the window width of 402.
    int bx = kMargin + 250;
    auto nextButton = [&bx]() {
        const QRect r(bx, 9, 28, 28);
        bx += 29;
        return r;
    };
    SpeedButtonTable = iconButton(this, QStringLiteral("SpeedButtonTable"),
                                  QIcon(QStringLiteral(":/icons/chart.png")), nextButton());
    SpeedButtonInten = iconButton(this, QStringLiteral("SpeedButtonInten"), barsIcon(), nextButton());
    SpeedButtonMAC = iconButton(this, QStringLiteral("SpeedButtonMAC"), absorptionIcon(), nextButton());
    SpeedButtonSpectrum = iconButton(this, QStringLiteral("SpeedButtonSpectrum"),
                                     QIcon(QStringLiteral(":/icons/spectrum.png")), nextButton());
    SpeedButtonManual = iconButton(this, QStringLiteral("SpeedButtonManual"),
                                   QIcon(QStringLiteral(":/icons/manual.png")), QRect(bx, 9, 28, 28));
    // Picture stores of the manual button: never shown, never used as buttons.
    SpeedButtonManual2 = speedButton(this, QStringLiteral("SpeedButtonManual2"), QString());
    SpeedButtonManual2->setIcon(QIcon(QStringLiteral(":/icons/manual.png")));
    SpeedButtonManual3 = speedButton(this, QStringLiteral("SpeedButtonManual3"), QString());
    SpeedButtonManual3->setIcon(QIcon(QStringLiteral(":/icons/manual.png")));
    for (QToolButton* b : {SpeedButtonManual2, SpeedButtonManual3}) {
        b->hide();
        b->setEnabled(false);
    }
}

// The line, N and edge boxes with their keV labels. Column A: K lines (or the N panels),
// keV, edges. Column B: L lines. Column C: M lines, then the pickers. The K frame is as
// tall as the N-edge panel that replaces it.
void TElementSelection::buildLineBoxes()
{
    Bevel7 = dataBox(this, QStringLiteral("Bevel7"), QRect(columnX(0), kBoxTop, kColumnWidth, boxHeight(7)));
    BevelL = dataBox(this, QStringLiteral("BevelL"), QRect(columnX(1), kBoxTop, kColumnWidth, boxHeight(12)));
    BevelM = dataBox(this, QStringLiteral("BevelM"), QRect(columnX(2), kBoxTop, kColumnWidth, boxHeight(9)));
    // The slot number decides box and row: slots 1 to 5 become rows 0 to 4 of the K box, slots 7
    // to 18 become rows 0 to 11 of the L box. Higher slots get no row here, as the M box has its
    // own table below. Each value label is named after its field, which is how the refreshed view
    // finds it later.
    for (const LineSlot& s : kLineSlots) {
        const QString field = QString::fromLatin1(s.field);
        const QColor colour = lineValueColour(field);
        if (s.slot <= 5)
            boxRow(Bevel7, s.slot - 1, 5, QString::fromLatin1(s.captionControl), field, colour);
        else if (s.slot <= 18)
            boxRow(BevelL, s.slot - 7, 12, QString::fromLatin1(s.captionControl), field, colour);
    }
    // The M box lists its lines in the order of their name labels.
    const char* const mOrder[][2] = {{"Label18", "M_ALPHA1_2"}, {"Label19", "M_Z"},
                                     {"Label20", "M_BETA"},     {"Label21", "M_N4_M2"},
                                     {"Label22", "M_GAMMA"},    {"Label23", "M_N3_M1"},
                                     {"Label1N", "M_Z2"},       {"Label2N", "M_O4_M3"},
                                     {"Label3N", "M_N1_M3"}};
    int row = 0;
    for (const auto& m : mOrder) {
        // Row 0 is M_ALPHA1_2, so this gives the same colour that lineValueColour gives for that
        // field. Moving another line to the top of the table would colour the wrong one red.
        const QColor colour = row == 0 ? kRed : kBlue;
        boxRow(BevelM, row, 9, QString::fromLatin1(m[0]), QString::fromLatin1(m[1]), colour);
        ++row;
    }

    // Has exactly the geometry of Bevel7. CheckBoxNClick swaps the two, and placeKevLabel relies
    // on the match when it measures from this panel even while it is hidden.
    PanelN1 = dataBox(this, QStringLiteral("PanelN1"), QRect(columnX(0), kBoxTop, kColumnWidth, boxHeight(7)));
    for (int k = 1; k <= 7; ++k)
        boxRow(PanelN1, k - 1, 7, QStringLiteral("LabelNEc0%1").arg(k), QStringLiteral("N%1_EC").arg(k), kTeal);
    // Rows run from LabelN4 at the top to LabelN1 at the bottom, since the number is taken as 4 -
    // i.
    PanelN2 = dataBox(this, QStringLiteral("PanelN2"),
                      QRect(columnX(0), StackBelow(kBoxTop, boxHeight(7), 5, 1.0f), kColumnWidth, boxHeight(4)));
    // N lines top down in the order the K picker offers them.
    for (int i = 0; i < 4; ++i)
        boxRow(PanelN2, i, 4, QStringLiteral("LabelN0%1").arg(4 - i), QStringLiteral("LabelN%1").arg(4 - i), kBlue);
    // The explicit hide matters for more than looks: lineColumnLayout reads the hidden flag of
    // PanelN1 to decide whether the K box is shown.
    PanelN1->hide();
    PanelN2->hide();

    LabelKEV1 = label(this, QStringLiteral("LabelKEV1"));
    LabelKEV1->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // The left edge repeats the offset of the value column in boxRow, so the unit stands
    // right-aligned under the values.
    LabelKEV1->setGeometry(columnX(0) + 8 + kNameWidth, StackBelow(kBoxTop, boxHeight(7), 4, 1.0f),
                           kValueWidth, 15);
    LabelKEV2 = label(this, QStringLiteral("LabelKEV2"));
    LabelKEV2->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    LabelKEV2->setGeometry(columnX(1) + 8 + kNameWidth, kBoxTop + boxHeight(12) + 4, kValueWidth, 15);

    // The top of 0 is a placeholder; lineColumnLayout moves the box below the keV label, whose
    // place depends on the N panels.
    BevelEc = dataBox(this, QStringLiteral("BevelEc"), QRect(columnX(0), 0, kColumnWidth, boxHeight(9)));
    const char* const edges[][2] = {{"Label24", "K_EC"},  {"Label25", "L1_EC"}, {"Label26", "L2_EC"},
                                    {"Label27", "L3_EC"}, {"Label28", "M1_EC"}, {"Label29", "M2_EC"},
                                    {"Label30", "M3_EC"}, {"Label31", "M4_EC"}, {"Label32", "M5_EC"}};
    row = 0;
    for (const auto& e : edges)
        boxRow(BevelEc, row++, 9, QString::fromLatin1(e[0]), QString::fromLatin1(e[1]), kTeal);

    // Sits above the right end of the first column, at x 96 and y 42. Silver is the colour of the
    // unchecked state, which CheckBoxNClick restores; the box stays hidden until a view asks for
    // it.
    CheckBoxN = named<QCheckBox>(this, QStringLiteral("CheckBoxN"), QStringLiteral("N"));
    CheckBoxN->setGeometry(columnX(0) + kColumnWidth - 36, kBoxTop - 20, 36, 18);
    setTextColour(CheckBoxN, kSilverColour);
    CheckBoxN->hide();
}

// The three line pickers of the overlap search, below the M box.
void TElementSelection::buildPickers(const QFont& base)
{
    // The M box ends at 62 + 163 = 225, so the caption starts at 231 and the pickers at 249, 276
    // and 303.
    const int pickTop = kBoxTop + boxHeight(9) + 6;
    Label33 = label(this, QStringLiteral("Label33"), QStringLiteral("Overlaps?"));
    QFont bold = base;
    bold.setBold(true);
    Label33->setFont(bold);
    Label33->setGeometry(columnX(2) + 2, pickTop, kColumnWidth, 16);
    ComboBox1 = named<QComboBox>(this, QStringLiteral("ComboBox1"));
    ComboBox2 = named<QComboBox>(this, QStringLiteral("ComboBox2"));
    ComboBox3 = named<QComboBox>(this, QStringLiteral("ComboBox3"));
    // The list lengths equal the row counts of the K, L and M boxes; longer lists scroll.
    const int visibleRows[] = {5, 12, 9};
    int i = 0;
    for (QComboBox* c : {ComboBox1, ComboBox2, ComboBox3}) {
        c->setGeometry(columnX(2), pickTop + 18 + i * 27, kColumnWidth, 24);
        c->setMaxVisibleItems(visibleRows[i]);
        c->setCurrentIndex(-1);
        ++i;
    }
}

// The spectrum display switches, driven by the spectrum simulation.
void TElementSelection::buildDisplaySwitches(const QFont& base)
{
    Panel = named<QFrame>(this, QStringLiteral("Panel"));
    Panel->setFrameShape(QFrame::StyledPanel);
    Panel->setGeometry(columnX(1), kBoxTop + boxHeight(12) + 24, kColumnWidth, 72);
    QFont small = base;
    small.setPointSize(8);
    Panel->setFont(small);
    CheckBoxEc = named<QCheckBox>(Panel, QStringLiteral("CheckBoxEc"), QStringLiteral("Ec"));
    CheckBoxLine = named<QCheckBox>(Panel, QStringLiteral("CheckBoxLine"), QStringLiteral("FWHM"));
    CheckBoxLog = named<QCheckBox>(Panel, QStringLiteral("CheckBoxLog"), QStringLiteral("log"));
    CheckBoxComposer = named<QCheckBox>(Panel, QStringLiteral("CheckBoxComposer"), QStringLiteral("Composer"));
    ButtonReset = named<QPushButton>(Panel, QStringLiteral("ButtonReset"), QStringLiteral("Reset"));
    CheckBoxEc->setGeometry(5, 4, 44, 20);
    CheckBoxLine->setGeometry(49, 4, 74, 20);
    CheckBoxLog->setGeometry(5, 25, 44, 20);
    CheckBoxComposer->setGeometry(49, 25, 76, 20);
    ButtonReset->setGeometry(6, 47, kColumnWidth - 14, 21);
    // The switches have no effect to show before a spectrum exists. SpeedButtonSpectrumClick
    // enables them, with CheckBoxLine on a condition of its own.
    for (QWidget* w : Panel->findChildren<QWidget*>())
        w->setEnabled(false);
}

void TElementSelection::connectSignals()
{
    connect(CSpinButton1Down, &QToolButton::clicked, this, [this] { CSpinButton1DownClick(this); });
    connect(CSpinButton1Up, &QToolButton::clicked, this, [this] { CSpinButton1UpClick(this); });
    // The signal activated comes only from a choice made by the user, so clearing or refilling a
    // picker from code does not run pickLine.
    connect(ComboBox1, &QComboBox::activated, this, [this] { ComboBox1Change(this); });
    connect(ComboBox2, &QComboBox::activated, this, [this] { ComboBox2Change(this); });
    connect(ComboBox3, &QComboBox::activated, this, [this] { ComboBox3Change(this); });
    // Unlike activated, toggled also fires when code changes the box. ButtonResetClick depends on
    // this, and code that sets a box without wanting its handler has to block the signal.
    connect(CheckBoxN, &QCheckBox::toggled, this, [this] { CheckBoxNClick(this); });
    connect(SpeedButtonTable, &QToolButton::clicked, this, [this] { SpeedButtonTableClick(this); });
    connect(SpeedButtonSpectrum, &QToolButton::clicked, this, [this] { SpeedButtonSpectrumClick(this); });
    connect(SpeedButtonInten, &QToolButton::clicked, this, [this] { SpeedButtonIntenClick(this); });
    connect(SpeedButtonMAC, &QToolButton::clicked, this, [this] { SpeedButtonMACClick(this); });
    connect(SpeedButtonManual, &QToolButton::clicked, this, [this] { SpeedButtonManualClick(this); });
    connect(CheckBoxEc, &QCheckBox::toggled, this, [this] { CheckBoxEcClick(this); });
    connect(CheckBoxLine, &QCheckBox::toggled, this, [this] { CheckBoxLineClick(this); });
    connect(CheckBoxLog, &QCheckBox::toggled, this, [this] { CheckBoxLogClick(this); });
    connect(CheckBoxComposer, &QCheckBox::toggled, this, [this] { CheckBoxComposerClick(this); });
    connect(ButtonReset, &QPushButton::clicked, this, [this] { ButtonResetClick(this); });
}

// Finds a control by object name, also inside the boxes. The views address their labels this way,
// so renaming a control silently detaches it from its text: an unknown name gives null, and the
// callers skip it.
QWidget* TElementSelection::control(const QString& name) const
{
    return findChild<QWidget*>(name);
}

// The edge box follows the keV label, and the window is as tall as its longest column;
// while the N panels are shown they take the place of the K lines.
void TElementSelection::lineColumnLayout()
{
    // Asks for the hidden flag and not for isVisible, because children of a window that is not yet
    // shown count as invisible. During construction isVisible would be false for the panel in
    // either state.
    Bevel7->setHidden(!PanelN1->isHidden());
    BevelEc->move(BevelEc->x(), LabelKEV1->y() + LabelKEV1->height() + 4);
    // Takes the lowest edge of the three columns. QRect::bottom() is the last pixel inside, top +
    // height - 1, hence the 1 added below: the switch panel from 300 with height 72 has bottom 371
    // and asks for a window at least 371 + 1 + 8 = 380 high.
    const int bottom = std::max({BevelEc->geometry().bottom(), Panel->geometry().bottom(),
                                 ComboBox3->geometry().bottom()});
    setFixedSize(kWindowWidth, bottom + 1 + 8);
}

// Puts the keV label under the lowest box of the first column. For the K lines it measures from
// PanelN1, which lies in the same place with the same size as Bevel7. The layout must follow at
// once, since the edge box and the window height depend on the label.
void TElementSelection::placeKevLabel(bool belowPanelN2)
{
    const QFrame* above = belowPanelN2 ? PanelN2 : PanelN1;
    LabelKEV1->move(LabelKEV1->x(), StackBelow(above->y(), above->height(), 4, ScreenScale));
    lineColumnLayout();
}

// Probes the element table and on failure only marks the timer and the start window with tag 1.
// Unlike armWatchdog it does not start the timer.
void TElementSelection::TestDataBase()
{
    if (ProbeElementTable(qTableDatabaseEDX, ProgramDir))
        return;
    if (ORVANE)
        ORVANE->TimerTestDataHandling->Tag = 1;
    if (StartForm)
        StartForm->Tag = 1;
}

// ---------------------------------------------------------------------------------------
// Refresh

void TElementSelection::Refresh()
{
    // Keeps a refresh from starting inside another one. Showing an error message can re-activate
    // this window, and FormActivate would otherwise call Refresh again before the first has ended.
    if (refreshing_)
        return;
    refreshing_ = true;
    // RefreshElement works on this copy of the program-wide element data. The results are written
    // back together before the view is applied, so handlers that run later see number, lines,
    // edges and yields of one pass.
    ElementState s{ElementNumberText, ElementDensity, LineTable, EdgeEnergyTexts, YieldTexts,
                   LineIntensitiesLoaded};
    const RefreshRequest request{ProgramDir, AtNumber->text(), CurrentAtomicNumber,
                                 CheckBoxN->isChecked(), LanguageGerman, ExternalControlMode != 0};
    const RefreshOutcome out = RefreshElement(qTableDatabaseEDX, qTableDatabaseEDX2, request, s);
    ElementNumberText = s.ElementNumberText;
    ElementDensity = s.ElementDensity;
    LineTable = s.LineTable;
    EdgeEnergyTexts = s.EdgeEnergyTexts;
    YieldTexts = s.YieldTexts;
    LineIntensitiesLoaded = s.LineIntensitiesLoaded;

    applyView(out.view);
    // Set before the messages appear, so that an activation caused by closing one finds the flag.
    // A later refresh without errors clears it, and so does closing the window.
    DataErrorReportPending = out.elementError.has_value() || out.intensityError.has_value();
    if (out.elementError)
        applyDataError(*out.elementError);
    if (out.intensityError)
        applyDataError(*out.intensityError);
    refreshing_ = false;
}

// Puts a finished view on the controls. Without a shown record the texts, pickers and panels stay
// as they are, and just the colours and the blanked labels are applied.
void TElementSelection::applyView(const ElementWindowView& view)
{
    if (view.recordShown) {
        for (const ControlText& c : view.labels)
            if (auto* l = qobject_cast<QLabel*>(control(c.control)))
                l->setText(c.text);
        if (ORVANE) {
            ORVANE->LabelElementMainForm->setText(view.mainFormElementLabel);
            // The label does not grow with its text by itself, so a longer element caption would
            // be cut off.
            ORVANE->LabelElementMainForm->adjustSize();
            UpdateManualButtonVisibility();
        }
        if (SpecSetting) {
            SpecSetting->LabelElement->setText(view.elementSymbol);
            SpecSetting->AtNumber->setText(AtNumber->text());
        }
        // The order of this list must match the order of the boxes in the loop, because items are
        // paired with pickers by position.
        const QStringList* items[] = {&view.comboBox1, &view.comboBox2, &view.comboBox3};
        int i = 0;
        for (QComboBox* c : {ComboBox1, ComboBox2, ComboBox3}) {
            const QSignalBlocker block(c);
            c->clear();
            c->addItems(*items[i++]);
            // A combo box that was empty selects its first entry when it is filled. Without this
            // line the picker would look as if a line had been chosen.
            c->setCurrentIndex(-1);
        }
        {
            const QSignalBlocker block(CheckBoxN);
            CheckBoxN->setVisible(view.checkBoxNVisible);
        }
        PanelN1->setVisible(view.nPanelsVisible);
        PanelN2->setVisible(view.nPanelsVisible);
        // Must come after the panels are shown or hidden, because the layout it triggers reads
        // that state to show or hide the K box.
        placeKevLabel(view.kevLabel == KevLabelPlace::BelowPanelN2);
    }
    // Colours other than Red are shown in blue, so a label named here loses a teal colour given at
    // construction.
    for (const ControlColour& c : view.colours)
        if (QWidget* w = control(c.control))
            setTextColour(w, c.colour == LabelColour::Red ? kRed : kBlue);
    // Comes last so that a label which got a text above and is also listed here ends up empty.
    for (const QString& name : view.blankedLabels)
        if (auto* l = qobject_cast<QLabel*>(control(name)))
            l->clear();
}

// Message and watchdog are independent: an error may ask for one, both or neither. When both are
// wanted, the message is started first.
void TElementSelection::applyDataError(const DataErrorAction& error)
{
    if (error.showMessage)
        orvane::dialogs::showMessage(error.message);
    if (error.armWatchdog)
        armWatchdog(error.watchdogTag);
}

// Loads the intensities for the element in ElementNumberText into the shared line and yield
// tables. Callers test LineIntensitiesLoaded for 0 first, so the second database is read when a
// view needs it. Unlike Refresh it can only raise the pending error flag, not clear it.
void TElementSelection::GetLineIntensities()
{
    const std::optional<DataErrorAction> error =
        LoadLineIntensities(qTableDatabaseEDX2, ProgramDir, ElementNumberText,
                            ExternalControlMode != 0, LineTable, YieldTexts, LineIntensitiesLoaded);
    if (error) {
        DataErrorReportPending = true;
        applyDataError(*error);
    }
}

// Turns the edge texts of the last refresh into numbers. The numbers are not renewed by Refresh,
// so this has to run before EdgeEnergies is used for a new element.
void TElementSelection::ConvertEdgeEnergies()
{
    EdgeEnergies = EdgeEnergiesOf(EdgeEnergyTexts);
}

// ---------------------------------------------------------------------------------------
// Window events

void TElementSelection::FormCreate(QObject*)
{
    const auto stored = orvane::registry::readWindowPosition(kElSelectPrefix);
    // A stored position may lie outside the present screen, for example after a monitor was
    // removed, so it passes through the same placement as the default.
    orvane::ui::placeInsideScreen(this, stored ? QPoint(stored->first, stored->second)
                                               : QPoint(kElSelectDefaultLeft, kElSelectDefaultTop));
    if (ORVANE)
        setWindowIcon(ORVANE->windowIcon());
}

void TElementSelection::FormActivate(QObject*)
{
    ActiveFormCode = 3;
    const QString spectHint = ORVANE ? ORVANE->SpeedButtonSpect->toolTip() : QString();
    // Texts are built anew at each activation, so a change of language or of the mass absorption
    // window's visibility shows as soon as the user returns here.
    const ElementWindowTexts texts =
        BuildElementWindowTexts(LanguageGerman, FormMasco && FormMasco->isVisible(), spectHint);
    setWindowTitle(texts.formCaption);
    for (const ControlText& c : texts.captions)
        if (auto* l = qobject_cast<QLabel*>(control(c.control)))
            l->setText(c.text);
    for (const ControlText& h : texts.hints)
        if (QWidget* w = control(h.control))
            w->setToolTip(h.text);
    // A data error of the last refresh is being reported: querying again would only
    // report it again (and re-activate the window after the report).
    if (DataErrorReportPending)
        return;
    Refresh();
}

void TElementSelection::closeEvent(QCloseEvent* event)
{
    FormClose(this);
    event->accept();
}

void TElementSelection::FormClose(QObject*)
{
    ActiveFormCode = 0;
    // Without this reset, FormActivate would still skip the query when the window is opened again
    // after a data error.
    DataErrorReportPending = false;
    orvane::registry::writeWindowPosition(kElSelectPrefix, x(), y());
    // These two windows show data of the element chosen here, so they close along with it.
    if (LineIntensities)
        LineIntensities->close();
    if (OverlapShow)
        OverlapShow->close();
}

void TElementSelection::CheckBoxNClick(QObject*)
{
    if (CheckBoxN->isChecked()) {
        // Both panels are moved before the keV label is placed, because each position is measured
        // from the box above: PanelN1 from the K box, PanelN2 from PanelN1, and the label from
        // PanelN2.
        PanelN1->move(PanelN1->x(), Bevel7->y());
        PanelN1->show();
        PanelN2->move(PanelN2->x(), StackBelow(PanelN1->y(), PanelN1->height(), 5, ScreenScale));
        PanelN2->show();
        setTextColour(CheckBoxN, Qt::black);
        placeKevLabel(true);
    } else {
        PanelN1->hide();
        PanelN2->hide();
        setTextColour(CheckBoxN, kSilverColour);
        placeKevLabel(false);
    }
    // The state of the box is part of the refresh request, so the view is built again to match it.
    // That view also sets the visibility of the box and of the N panels once more.
    Refresh();
}

void TElementSelection::SpeedButtonManualClick(QObject*)
{
    // Changes the button's picture to the stored one before the main window opens the manual.
    SpeedButtonManual->setIcon(SpeedButtonManual2->icon());
    if (ORVANE)
        ORVANE->SpeedButtonManualClick(this);
}

// ---------------------------------------------------------------------------------------
// Navigation: spin buttons, pickers, follow-up buttons

// Stepping the element by hand switches the line markers and their labels off.
void TElementSelection::CSpinButton1DownClick(QObject*)
{
    stepElement(false);
    if (SpectDisplay)
        SpectDisplay->LineMarkersOff();
}

void TElementSelection::CSpinButton1UpClick(QObject*)
{
    stepElement(true);
    if (SpectDisplay)
        SpectDisplay->LineMarkersOff();
}

// Moves to the neighbouring element and brings the dependent windows along. Label and
// CurrentAtomicNumber must both hold the new number before Refresh, which sends both. The three
// view flags then decide which windows are recomputed; a view that was not opened costs nothing.
void TElementSelection::stepElement(bool up)
{
    // A step turns the overlap of spectra on if that box is available but off. As setChecked emits
    // toggled, a handler connected to the box runs before the element changes.
    if (SpecSetting && SpecSetting->CheckBoxOverlap->isEnabled()
        && !SpecSetting->CheckBoxOverlap->isChecked())
        SpecSetting->CheckBoxOverlap->setChecked(true);
    const int n = SteppedAtomicNumber(AtNumber->text(), up);
    AtNumber->setText(QString::number(n));
    CurrentAtomicNumber = AtNumber->text();
    Refresh();
    // Intensities belong to one element. Setting 0 after the refresh makes the views below, or the
    // next one opened, fetch them for the new number.
    LineIntensitiesLoaded = 0;

    if (SpectrumViewActive) {
        if (LineIntensitiesLoaded == 0)
            GetLineIntensities();
        SpeedButtonSpectrumClick(this);
        if (SpectDisplay && SpectDisplay->isMinimized())
            SpectDisplay->showNormal();
    }
    if (ElementChart) {
        // The colours are cleared first so that only the new element is marked; 255 is pure red in
        // the 0x00BBGGRR order.
        ElementChart->ResetElementColours();
        ElementChart->SetElementColour(CurrentAtomicNumber, 255);
        if (ElementChart->isVisible()) {
            ElementChart->show();
            ElementChart->raise();
        }
    }
    if (IntensityViewActive) {
        if (LineIntensitiesLoaded == 0)
            GetLineIntensities();
        SpeedButtonIntenClick(this);
        if (LineIntensities) {
            LineIntensities->FormActivate(this);
            if (LineIntensities->isMinimized())
                LineIntensities->showNormal();
        }
    }
    if (MacViewActive) {
        // With a frozen element this call leaves the curve as it is, yet the evaluation below
        // still runs for the energy entered.
        SpeedButtonMACClick(this);
        if (FormMasco)
            FormMasco->ButtonEqualClick(this);
    }
    // The main grid shows the element's own row, found by its atomic number, so grid and
    // element window always agree (also at the ends of the range).
    selectGridRow(n);

    // Emptied on each step, so the number is set only while automatic import is on and a number of
    // an earlier element cannot remain.
    ImportElementNumber.clear();
    if (SpectDisplay && SpectDisplay->AutoImport->isChecked()) {
        ImportElementNumber = CurrentAtomicNumber;
        SpectDisplay->ImportSpectrumClick(this);
    }
    // With the spectra button up, the shared marker flags are cleared too, so later drawing does
    // not bring the markers back.
    if (SpectDisplay && !SpectDisplay->BtnSpectra->isChecked()) {
        LineMarkersOn = 0;
        LineMarkerLabelsOn = 0;
    }
}

void TElementSelection::selectGridRow(int atomicNumber)
{
    if (!ORVANE || !ORVANE->GridModel)
        return;
    ElementGridModel* model = ORVANE->GridModel;
    QStringList numbers;
    // The first column holds the atomic numbers. The row is looked up and not computed from the
    // number, so gaps or another order in the table do no harm; a number that is not found leaves
    // both grids unchanged.
    for (int r = 0; r < model->rowCount(); ++r)
        numbers << model->cellText(r, 0);
    const std::optional<int> row = RowOfAtomicNumber(numbers, atomicNumber);
    if (!row)
        return;
    for (QTableView* grid : {ORVANE->DBGrid2, ORVANE->DBGrid2a}) {
        grid->setCurrentIndex(model->index(*row, 0));
        grid->selectRow(*row);
        grid->scrollTo(model->index(*row, 0));
    }
    try {
        // Grid rows count from 0 and table records from 1, so row 25 is record 26. A cursor that
        // is not open is left alone.
        if (ORVANE->Table1.active())
            ORVANE->Table1.moveTo(*row + 1);
    } catch (const std::exception&) {
        // The grid shows the row; the table cursor is only a convenience for the grid.
    }
}

void TElementSelection::ComboBox1Change(QObject*) { pickLine(1); }
void TElementSelection::ComboBox2Change(QObject*) { pickLine(2); }
void TElementSelection::ComboBox3Change(QObject*) { pickLine(3); }

// Common handler of the three pickers, numbered from 1. It publishes the chosen line in the shared
// SelectedLine variables and passes it on to the window that uses it.
void TElementSelection::pickLine(int picker)
{
    QComboBox* pickers[] = {ComboBox1, ComboBox2, ComboBox3};
    QComboBox* chosen = pickers[picker - 1];
    CurrentAtomicNumber = AtNumber->text();
    const QString text = chosen->currentText();
    for (QComboBox* c : pickers) {
        if (c == chosen)
            continue;
        // One line is selected at a time, so the other two pickers are emptied; blocking keeps
        // listeners from seeing that as a choice.
        const QSignalBlocker block(c);
        c->setCurrentIndex(-1);
    }
    // The energies come from the labels on display: PickLine asks for a label by control name
    // through this callback and gets an empty text if there is none.
    const PickedLine line = PickLine(picker, text, ElementSymbol->text(), [this](const QString& name) {
        auto* l = qobject_cast<QLabel*>(control(name));
        return l ? l->text() : QString();
    });
    SelectedLineEnergy = line.energy;
    SelectedLineName = line.selectedName;
    if (OverlapShow) {
        OverlapShow->LabelElementLine->setText(line.overlapCaption);
        if (OverlapShow->isMinimized())
            OverlapShow->showNormal();
    }
    // Has to be set before EnergyTransfer, which reads this variable and receives just the line
    // name.
    SelectedLineEnergyText = line.energyText;
    EnergyTransfer(text);
}

// Sends the picked line to one of two places. While the mass absorption view is active its energy
// field gets the value and is evaluated at once, and the overlap window is not opened. Otherwise
// the overlap window is shown beside this one.
void TElementSelection::EnergyTransfer(const QString& lineName)
{
    if (MacViewActive) {
        if (FormMasco) {
            FormMasco->EditEnergy->setText(SelectedLineEnergyText);
            FormMasco->LabelElem->setText(ElementSymbol->text() + QStringLiteral("  ") + lineName);
            FormMasco->LabelElem->setVisible(true);
            FormMasco->ButtonEqualClick(this);
        }
        return;
    }
    if (!OverlapShow)
        return;
    OverlapShow->show();
    OverlapShow->raise();
    OverlapShow->activateWindow();
    orvane::ui::placeInsideScreen(OverlapShow, OverlapWindowBeside(pos(), ScreenScale));
}

void TElementSelection::SpeedButtonTableClick(QObject*)
{
    if (!ElementChart)
        return;
    ElementChart->HideConcentrations();
    ElementChart->show();
    // show() keeps a minimised window minimised, so it has to be restored separately.
    if (ElementChart->isMinimized())
        ElementChart->showNormal();
}

void TElementSelection::SpeedButtonIntenClick(QObject*)
{
    if (LineIntensitiesLoaded == 0)
        GetLineIntensities();
    if (LineIntensities) {
        LineIntensities->show();
        LineIntensities->raise();
        // A window that is already shown gets no activation, so it is filled here.
        LineIntensities->FormActivate(this);
    }
    // From now on stepElement reloads the intensities and refills that window at each step.
    IntensityViewActive = 1;
}

void TElementSelection::SpeedButtonMACClick(QObject*)
{
    if (!FormMasco)
        return;
    // A frozen curve must survive changes of element, so the window is at most shown again and no
    // new curve is set. This path also leaves MacViewActive as it was.
    if (FormMasco->CheckBoxFreezeElement->isChecked()) {
        if (FormMasco->isHidden())
            FormMasco->show();
        return;
    }
    const int z = StrToIntRounded(ElementNumberText);
    // Must run before the copy below, which would otherwise hand over the edges of an earlier
    // element. The 16 values equal the nine rows of the edge box plus the seven of PanelN1.
    ConvertEdgeEnergies();
    std::array<double, 16> edges{};
    for (int i = 0; i < 16; ++i)
        edges[i] = EdgeEnergies[i];
    FormMasco->SetElementCurve(z, edges, ElementSymbol->text(), ElementDensity);
    FormMasco->show();
    FormMasco->raise();
    // Once this is set, picked lines go to the mass absorption window and element steps redraw its
    // curve.
    MacViewActive = 1;
}

// ---------------------------------------------------------------------------------------
// The simulation run and the spectrum window's display switches

// The one recompute of the program: gathers the controls of the spectrum, control,
// detector, settings and composer windows and the program-wide state, runs the
// simulation and shows the result.
void TElementSelection::SpeedButtonSpectrumClick(QObject*)
{
    namespace sim = orvane::sim;
    // Under external control the run is left out altogether, so callers cannot count on fresh
    // results after this call.
    if (ExternalControlMode)
        return;
    if (!SpectDisplay)
        return;
    // A handler the run depends on goes before the input is gathered, never inside it.
    // The composer switch itself computes while it sets its boxes: it is not run again.
    // Nor while the composer window is shown: a specimen is being composed there (the
    // requested start computes once before its normalisation).
    if (!SpectDisplay->ComposerSwitching() && !(SpecComposer && SpecComposer->isVisible())
        && sim::SpecimenComposerSwitchDue(SpectDisplay->Specimencomposer->isChecked(),
                                          SpectDisplay->BtnSpectra->isChecked(),
                                          SpectDisplay->BtnBrems->isChecked(), SpecimenElementCount))
        SpectDisplay->SpecimencomposerClick(this);

    for (QWidget* w : std::initializer_list<QWidget*>{CheckBoxEc, CheckBoxComposer, CheckBoxLog, ButtonReset})
        w->setEnabled(true);
    // The line display is offered for a single element only; with elements in the specimen the box
    // is greyed but keeps its check mark.
    CheckBoxLine->setEnabled(SpecimenElementCount == 0);
    // While a measurement runs, its time and progress belong to that measurement and must not be
    // wiped by a recompute.
    if (SpecSetting && !SpecSetting->TimerMeas->isActive()) {
        SpecSetting->LabelMTime->clear();
        SpecSetting->ProgressBar->setValue(0);
    }

    sim::DriverInput in;
    SpectDisplay->GatherDriverInput(in);
    in.atNumberText = AtNumber->text();
    in.elementSymbol = ElementSymbol->text();
    in.edgeMarkers = CheckBoxEc->isChecked();
    in.lineMode = CheckBoxLine->isChecked();
    // Without the control window these fields keep the defaults of DriverInput, and the run still
    // takes place.
    if (SpecSetting) {
        in.take = SpecSetting->CheckBoxTake->isChecked();
        in.overlap = SpecSetting->CheckBoxOverlap->isChecked();
        in.overlapEnabled = SpecSetting->CheckBoxOverlap->isEnabled();
        in.overlapText = SpecSetting->EditOverlap->text();
        in.perCentText = SpecSetting->EditPerCent->text();
        in.escape = SpecSetting->CheckBoxEscape->isChecked();
        in.tail = SpecSetting->CheckBoxTail->isChecked();
        in.shelf = SpecSetting->CheckBoxShelf->isChecked();
        in.noise = SpecSetting->CheckBoxNoise->isChecked();
        in.allArtefacts = SpecSetting->CheckBoxAllArtefacts->isChecked();
        in.fixCountRate = SpecSetting->SpeedButtonFixCR->isChecked();
        in.depthPanels = SpecSetting->SpeedButtonDepth->isChecked();
        in.acquisitionRunning = SpecSetting->TimerMeas->isActive();
        // The hidden flag is used because isVisible would also be false whenever the control
        // window itself is closed.
        in.panelComposerVisible = !SpecSetting->PanelComposer->isHidden();
    }
    in.pileUpChecked = FormDetails && FormDetails->CheckBoxPileUp->isChecked();
    // Without a settings window the take-off angle is 35.
    in.takeOffSpin = FormSettings ? FormSettings->CSpinEditTakeOff->value() : 35;
    in.withAbsorption = SpecComposer && SpecComposer->CheckBoxWithAbsorption->isChecked();
    sim::FillDriverInputFromState(in);
    // The engine data are loaded or built only if the run asks for them. Both callbacks are
    // therefore called inside the run, where a composer switch is put off and not carried out.
    in.loadDataForEngine = [this] { return LoadDataForEngine(); };
    in.createEngineDataBase = [this] {
        // The composer window is closed before its data are rebuilt.
        if (SpecComposer && SpecComposer->isVisible())
            SpecComposer->close();
        return CreateEngineDataBase(true);
    };

    composerOnDeferred_ = false;
    composerOffDeferred_ = false;
    sim::DriverOutput out;
    {
        // Marks the run so that the callbacks of EngineEnvironment note a composer switch in the
        // deferred flags. Carrying it out at once could start a second run inside this one. The
        // small guard object clears the mark even if the run throws, and before the results are
        // stored.
        inRun_ = true;
        const struct Done {
            bool& flag;
            ~Done() { flag = false; }
        } done{inRun_};
        out = sim::RunSimulation(in, sim::ProgramRandomSource());
    }
    sim::StoreDriverOutput(out);
    SpectDisplay->ApplyDriverOutput(out);

    // Switches asked for during the run act now, on the stored state.
    if (composerOffDeferred_ && SpectDisplay->Specimencomposer->isChecked())
        SpectDisplay->SpecimencomposerClick(this);
    // Copied because the members are cleared now while the queued call runs later; it must carry
    // the request of this run.
    const bool switchOn = composerOnDeferred_;
    composerOnDeferred_ = false;
    composerOffDeferred_ = false;
    if (switchOn || out.composerFollowUp) {
        // After the handler that asked for this run (a composer computation) has finished.
        const bool rebuilt = out.composerFollowUp;
        // The queued call runs from the event loop after the present handlers have returned. With
        // this window as its context it is dropped if the window is destroyed first.
        QMetaObject::invokeMethod(
            this, [this, switchOn, rebuilt] { ComposerFollowUp(switchOn, rebuilt); }, Qt::QueuedConnection);
    }
}

// Finishes what a run could not do itself: switches the composer on if that was asked for, and
// after a rebuild makes sure the engine data are loaded and lets the composer compute again.
void TElementSelection::ComposerFollowUp(bool switchOn, bool rebuilt)
{
    // A rebuild asks for the composer to be switched on: only a composer that is off is.
    if (switchOn && SpectDisplay && !SpectDisplay->Specimencomposer->isChecked() && PluginMode == 0
        && !(SpecComposer && SpecComposer->isVisible()))
        SpectDisplay->SpecimencomposerClick(this);
    if (!rebuilt)
        return;
    // A load result other than 0 means failure and leads to a build. The argument false keeps that
    // build from asking for the composer again, as the switch was dealt with above.
    if (!EngineDataLoaded && LoadDataForEngine() != 0)
        CreateEngineDataBase(false);
    // Tested again because loading and building can both fail; the composer is then neither shown
    // nor computed.
    if (EngineDataLoaded && SpecComposer) {
        SpecComposer->show();
        SpecComposer->BitBtnCalcClick(this);
    }
}

// Recomputes only for a spectrum view already in use, so a changed setting does not open the
// window by itself.
void TElementSelection::SpectUpdate(QObject*)
{
    if (!SpectrumViewActive)
        return;
    SpeedButtonSpectrumClick(this);
    if (SpectDisplay && SpectDisplay->isMinimized())
        SpectDisplay->showNormal();
}

void TElementSelection::CheckBoxEcClick(QObject*)
{
    if (!SpectDisplay)
        return;
    // Switching off needs no run: the markers are removed from their series and the chart is
    // redrawn. Switching on does need one, because the run gets the state of this box and supplies
    // the markers.
    if (!CheckBoxEc->isChecked()) {
        SpectDisplay->Series[10]->data()->clear();
        // Keeps the spectrum window's own switch in step. setChecked emits toggled only on a real
        // change, so two switches that set each other come to rest.
        SpectDisplay->PUSEc->setChecked(false);
        SpectDisplay->SpectraDisplay->replot();
        return;
    }
    if (SpectrumViewActive)
        SpeedButtonSpectrumClick(this);
    SpectDisplay->PUSEc->setChecked(true);
}

void TElementSelection::CheckBoxLineClick(QObject*)
{
    if (!SpectDisplay)
        return;
    const bool on = CheckBoxLine->isChecked();
    QFont f = SpectDisplay->EditFWHM->font();
    // The struck-out entry shows that the peak width is not in use while lines are displayed.
    f.setStrikeOut(on);
    SpectDisplay->EditFWHM->setFont(f);
    SpectDisplay->PUSFWHMonoff->setChecked(on);
    if (on)
        SpectDisplay->SpectraDisplay->replot();
    // Runs in both directions, because the line mode is an input of the simulation and not just a
    // way of drawing.
    SpeedButtonSpectrumClick(this);
}

void TElementSelection::CheckBoxLogClick(QObject*)
{
    if (SpectDisplay)
        SpectDisplay->SetLogarithmic(CheckBoxLog->isChecked());
}

void TElementSelection::ButtonResetClick(QObject*)
{
    if (!SpectDisplay)
        return;
    // The zoom is undone first, so that the axis range read further down is not that of a zoomed
    // section.
    SpectDisplay->SpectraDisplay->undoZoom();
    // Unchecking runs each box's handler (toggled).
    for (QCheckBox* b : {CheckBoxLog, CheckBoxLine, CheckBoxEc})
        if (b->isChecked())
            b->setChecked(false);
    PlotWidget* chart = SpectDisplay->SpectraDisplay;
    // Only the lower end is reset; upper end and scale are read after the boxes have run their
    // handlers. An axis from 50 to 2000 becomes 0 to 2000.
    chart->setValueAxis(0.0, chart->yAxis->range().upper, chart->valueAxisLogarithmic());
    chart->replot();
}

// SpecimencomposerClick flips the composer, so it is called only if the two states differ. This
// also ends the loop when the composer switch itself sets this box.
void TElementSelection::CheckBoxComposerClick(QObject*)
{
    if (SpectDisplay && CheckBoxComposer->isChecked() != SpectDisplay->Specimencomposer->isChecked())
        SpectDisplay->SpecimencomposerClick(this);
}

// ---------------------------------------------------------------------------------------
// Engine data file

orvane::enginedata::Environment TElementSelection::EngineEnvironment()
{
    // The engine data code knows no windows; it gets them through these callbacks. Modes and
    // visibility are read when a callback is called, not when it is built, since they can change
    // during a rebuild. Some callbacks hold this window, so the environment must not outlive it.
    orvane::enginedata::Environment env;
    env.programDir = ProgramDir;
    env.pluginMode = [] { return PluginMode != 0; };
    env.externalControlMode = [] { return ExternalControlMode != 0; };
    env.demoVisible = [] { return FormDemo && FormDemo->isVisible(); };
    env.composerVisible = [] { return SpecComposer && SpecComposer->isVisible(); };
    env.languageGerman = [] { return LanguageGerman; };
    // During a run the wish is only noted, and SpeedButtonSpectrumClick acts on it afterwards.
    // Outside a run it takes effect at once, with a test of the present state because the click
    // handler flips it.
    env.switchComposerOn = [this] {
        if (inRun_)
            composerOnDeferred_ = true;
        else if (SpectDisplay && !SpectDisplay->Specimencomposer->isChecked())
            SpectDisplay->SpecimencomposerClick(this);
    };
    env.switchComposerOff = [this] {
        if (inRun_)
            composerOffDeferred_ = true;
        else if (SpectDisplay && SpectDisplay->Specimencomposer->isChecked())
            SpectDisplay->SpecimencomposerClick(this);
    };
    env.armWatchdog = [] { armWatchdog(2); };
    // The wait panel serves as the sign of a running rebuild; its own hidden flag is tested, so
    // the answer holds even if the form around it is not shown.
    env.rebuildRunning = [] {
        return FormSelectEditMosely && !FormSelectEditMosely->PanelWait->isHidden();
    };
    // The rebuild is run through the handler of the line editor window, which is shown first;
    // without that window the request has no effect.
    env.runRebuild = [this] {
        if (!FormSelectEditMosely)
            return;
        FormSelectEditMosely->show();
        FormSelectEditMosely->LabelStoreDatClick(this);
    };
    env.transfer = [](const float* record, int z) { orvane::DATA_TRANSFER_P(record, z); };
    return env;
}

int TElementSelection::WriteEngineDataBase()
{
    return orvane::enginedata::WriteEngineDataBase(EngineEnvironment());
}

int TElementSelection::LoadDataForEngine()
{
    return orvane::enginedata::LoadDataForEngine(EngineEnvironment());
}

int TElementSelection::CreateEngineDataBase(bool switchComposerOn)
{
    return orvane::enginedata::CreateEngineDataBase(switchComposerOn, EngineEnvironment());
}

// Returns 0 if the data were loaded already or could be loaded, -1 if the build failed, and
// otherwise the result of the build.
int TElementSelection::LoadOrBuildEngineData()
{
    // The flag is tested first, so data already in memory are not read from the file again.
    if (EngineDataLoaded || LoadDataForEngine() == 0)
        return 0;
    const int built = CreateEngineDataBase(false);
    if (built < 0)
        return -1;
    // A build does not have to leave the data loaded, so they are read from the new file if
    // needed. The value returned remains that of the build.
    if (!EngineDataLoaded)
        LoadDataForEngine();
    return built;
}
