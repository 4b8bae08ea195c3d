// The periodic chart window. Marking lives only in the buttons' font colours, so any window
// may mark elements while the chart is hidden. Results, fonts options, the simulation
// shortcut and clicks on the buttons come with the rest of the chart.
#include "chart/TElementChart.h"

#include "app/TORVANE.h"
#include "app/program_state.h"
#include "app/window_common.h"
#include "app/windows.h"
#include "demo/TFormDemo.h"
#include "elements/TElementSelection.h"
#include "elements/TFormMasco.h"
#include "elements/current_element.h"
#include "platform/ini.h"
#include "simulation/simulation_state.h"

#include <QColor>
#include <QDebug>
#include <QEvent>
#include <QFont>
#include <QPalette>

using namespace orvane::ui;

namespace {

constexpr const char* kSymbols[TElementChart::kElementCount + 1] = {
    "",   "H",  "He", "Li", "Be", "B",  "C",  "N",  "O",  "F",  "Ne", "Na", "Mg", "Al",
    "Si", "P",  "S",  "Cl", "Ar", "K",  "Ca", "Sc", "Ti", "V",  "Cr", "Mn", "Fe", "Co",
    "Ni", "Cu", "Zn", "Ga", "Ge", "As", "Se", "Br", "Kr", "Rb", "Sr", "Y",  "Zr", "Nb",
    "Mo", "Tc", "Ru", "Rh", "Pd", "Ag", "Cd", "In", "Sn", "Sb", "Te", "I",  "Xe", "Cs",
    "Ba", "La", "Ce", "Pr", "Nd", "Pm", "Sm", "Eu", "Gd", "Tb", "Dy", "Ho", "Er", "Tm",
    "Yb", "Lu", "Hf", "Ta", "W",  "Re", "Os", "Ir", "Pt", "Au", "Hg", "Tl", "Pb", "Bi",
    "Po", "At", "Rn", "Fr", "Ra", "Ac", "Th", "Pa", "U",  "Np", "Pu", "Am"};

constexpr int kCell = 40;

// Top-left corner of an element's button: groups and periods of the table, the
// lanthanides and actinides in two rows below it.
QPoint cellOf(int z)
{
    if (z >= 58 && z <= 71)
        return {168 + kCell * (z - 58), 304};
    if (z >= 90)
        return {168 + kCell * (z - 90), 344};
    int group = 0;
    int period = 0;
    if (z <= 2) {
        period = 1;
        group = z == 1 ? 1 : 18;
    } else if (z <= 18) {
        period = z <= 10 ? 2 : 3;
        const int first = period == 2 ? 3 : 11;
        const int k = z - first;  // 0..7
        group = k < 2 ? k + 1 : k + 11;
    } else if (z <= 54) {
        period = z <= 36 ? 4 : 5;
        group = z - (period == 4 ? 18 : 36);
    } else {
        period = z <= 86 ? 6 : 7;
        const int first = period == 6 ? 55 : 87;
        const int k = z - first;
        group = k <= 2 ? k + 1 : z - (period == 6 ? 68 : 100);
    }
    return {8 + kCell * (group - 1), 8 + kCell * (period - 1)};
}

QColor toQColor(int colour)
{
    return QColor(colour & 0xFF, (colour >> 8) & 0xFF, (colour >> 16) & 0xFF);
}

QFont arialBold(int pixelSize, bool italic = false)
{
    QFont f(QStringLiteral("Arial"));
    f.setPixelSize(pixelSize);
    f.setBold(true);
    f.setItalic(italic);
    return f;
}

void setFontColour(QWidget* w, int colour)
{
    QPalette p = w->palette();
    p.setColor(QPalette::ButtonText, toQColor(colour));
    p.setColor(QPalette::WindowText, toQColor(colour));
    w->setPalette(p);
}

}  // namespace

TElementChart::TElementChart(QWidget* parent) : QWidget(parent)
{
    initWindow(this, QStringLiteral("ElementChart"),
               QStringLiteral("Orvane (Periodic System of Elements)"), 735, 390);
    setFixedSize(735, 390);

    QFont buttonFont(QStringLiteral("Arial Narrow"));
    buttonFont.setPointSize(14);
    buttonFont.setBold(true);
    QFont numberFont(QStringLiteral("Arial"));
    numberFont.setPointSize(7);
    for (int z = 1; z <= kElementCount; ++z) {
        const QPoint at = cellOf(z);
        auto* b = named<QToolButton>(this, QStringLiteral("Element%1").arg(z));
        b->setText(QString::fromLatin1(kSymbols[z]));
        b->setFont(buttonFont);
        b->setGeometry(at.x(), at.y(), kCell, kCell);
        b->setCursor(Qt::PointingHandCursor);
        b->setEnabled(z >= 3);
        colours_[z] = kColourUnmarked;
        setFontColour(b, kColourUnmarked);
        Element[z] = b;
        auto* n = label(this, QStringLiteral("Number%1").arg(z), QString::number(z));
        n->setFont(numberFont);
        n->move(at.x() + 2, at.y() + 2);
        n->setAttribute(Qt::WA_TransparentForMouseEvents);
        Number[z] = n;
    }

    PanelOverlap = label(this, QStringLiteral("PanelOverlap"));
    PanelOverlap->setGeometry(144, 48, 185, 33);
    PanelOverlap->setFont(arialBold(16));
    setFontColour(PanelOverlap, kColourSelected);
    PanelOverlap2 = label(this, QStringLiteral("PanelOverlap2"));
    PanelOverlap2->setGeometry(144, 81, 185, 33);
    PanelOverlap2->setFont(arialBold(13, true));
    setFontColour(PanelOverlap2, 8421504);  // grey
    for (QLabel* panel : {PanelOverlap, PanelOverlap2}) {
        panel->setFrameStyle(QFrame::Panel | QFrame::Raised);
        panel->setAlignment(Qt::AlignCenter);
        panel->setAutoFillBackground(true);
    }

    LabelK = label(this, QStringLiteral("LabelK"), QStringLiteral("K-overlaps"));
    LabelL = label(this, QStringLiteral("LabelL"), QStringLiteral("L-overlaps"));
    LabelM = label(this, QStringLiteral("LabelM"), QStringLiteral("M-overlaps"));
    const int legendColours[3] = {57600, 16711935, 4227327};
    int legendTop = 312;
    int i = 0;
    for (QLabel* l : {LabelK, LabelL, LabelM}) {
        l->setFont(arialBold(13));
        l->setGeometry(48, legendTop, 118, 16);
        setFontColour(l, legendColours[i++]);
        legendTop += 16;
    }
    LabelAll = label(this, QStringLiteral("LabelAll"), QStringLiteral("with all lines"));
    LabelAlpha = label(this, QStringLiteral("LabelAlpha"), QStringLiteral("with main lines"));
    for (QLabel* l : {LabelAll, LabelAlpha}) {
        l->setFont(arialBold(13));
        l->setGeometry(352, 88, 130, 16);
        setFontColour(l, 8421504);
    }
    for (QLabel* l : {PanelOverlap, PanelOverlap2, LabelK, LabelL, LabelM, LabelAll})
        l->hide();

    SpeedButtonSimulation = speedButton(this, QStringLiteral("SpeedButtonSimulation"),
                                        QStringLiteral("Simulation"));
    SpeedButtonSimulation->setGeometry(680, 266, 47, 25);
    SpeedButtonSimulation->hide();
    connect(SpeedButtonSimulation, &QToolButton::clicked, this,
            [this] { SpeedButtonSimulationClick(this); });
}

int TElementChart::elementIndex(const QString& atomicNumber)
{
    // Exact decimal text only: "03", " 3" or "3.0" name no element.
    if (atomicNumber.isEmpty() || atomicNumber.size() > 2 || atomicNumber.startsWith(QLatin1Char('0')))
        return 0;
    for (QChar c : atomicNumber)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return 0;
    const int z = atomicNumber.toInt();
    return z >= 3 && z <= kElementCount ? z : 0;
}

void TElementChart::ResetElementColours()
{
    ++resetCount_;
    colourCalls_.clear();  // the log covers the marking since the last reset
    for (QLabel* l : {PanelOverlap, PanelOverlap2, LabelK, LabelL, LabelM, LabelAlpha, LabelAll})
        l->hide();
    for (int z = 3; z <= kElementCount; ++z) {
        colours_[z] = kColourUnmarked;
        setFontColour(Element[z], kColourUnmarked);
    }
}

void TElementChart::SetElementColour(const QString& atomicNumber, int colour)
{
    colourCalls_.push_back({atomicNumber, colour});
    const int z = elementIndex(atomicNumber);
    if (z == 0)
        return;
    colours_[z] = colour;
    setFontColour(Element[z], colour);
}

int TElementChart::GetElementColour(const QString& atomicNumber) const
{
    const int z = elementIndex(atomicNumber);
    return z == 0 ? 0 : colours_[z];
}

void TElementChart::clearCallLog()
{
    resetCount_ = 0;
    colourCalls_.clear();
}

void TElementChart::SelectElement()
{
    if (ExternalControlMode != 0) {
        orvane::ini::IniFile ctr(ProgramDir + QStringLiteral("orvane.ctr"));
        if (!ctr.writeString(QStringLiteral("PSESet"), QStringLiteral("New"), QStringLiteral("yes"))
            || !ctr.writeString(QStringLiteral("PSESet"), QStringLiteral("Element"), CurrentAtomicNumber))
            qWarning("orvane.ctr could not be written: the host does not learn the element");
        if (!LastMarkedElement.isEmpty())
            SetElementColour(LastMarkedElement, SavedElementColour);
        SavedElementColour = GetElementColour(CurrentAtomicNumber);
        SetElementColour(CurrentAtomicNumber, kColourSelected);
        LastMarkedElement = CurrentAtomicNumber;
        return;
    }

    const bool selectionVisible = ElementSelection && ElementSelection->isVisible();
    if (ElementSelection && !selectionVisible && SpectrumViewActive == 0
        && !(FormDemo && FormDemo->isVisible())) {
        ElementSelection->AtNumber->setText(CurrentAtomicNumber);
        ElementSelection->AtNumber2->setText(CurrentAtomicNumber);
        ElementSelection->show();
    }
    FirstSelection = 0;
    ResetElementColours();
    SetElementColour(CurrentAtomicNumber, kColourSelected);

    if (ElementSelection && (ElementSelection->isVisible() || SpectrumViewActive != 0)) {
        RestoreSelectionWindow();
        if (IntensityViewActive != 0) {
            if (LineIntensitiesLoaded == 0)
                ElementSelection->GetLineIntensities();
            ElementSelection->SpeedButtonIntenClick(this);
        }
        if (SpectrumViewActive != 0) {
            if (LineIntensitiesLoaded == 0)
                ElementSelection->GetLineIntensities();
            ElementSelection->SpeedButtonSpectrumClick(this);
        }
        if (MacViewActive != 0) {
            ElementSelection->SpeedButtonMACClick(this);
            if (FormMasco)
                FormMasco->ButtonEqualClick(this);
        }
    }
}

void TElementChart::RestoreSelectionWindow()
{
    LineIntensitiesLoaded = 0;
    ElementSelection->AtNumber->setText(CurrentAtomicNumber);
    ElementSelection->AtNumber2->setText(CurrentAtomicNumber);
    ElementSelection->show();
    if (ElementSelection->isMinimized())
        ElementSelection->showNormal();
}

void TElementChart::HideConcentrations() {}
void TElementChart::SpeedButtonSimulationClick(QObject*) {}
void TElementChart::ApplyLabelFonts(bool) {}

void TElementChart::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::ActivationChange && isActiveWindow())
        FormActivate(this);
}

void TElementChart::FormActivate(QObject*)
{
    ActiveFormCode = 2;
    const bool german = LanguageGerman != 0;
    setWindowTitle(german ? QStringLiteral("Orvane (Periodensystem der Elemente)")
                          : QStringLiteral("Orvane (Periodic System of Elements)"));
    LabelAlpha->setText(german ? QStringLiteral("mit den Hauptlinien") : QStringLiteral("with main lines"));
    LabelAll->setText(german ? QStringLiteral(" mit allen Linien") : QStringLiteral("with all lines"));
    if (ExternalControlMode != 0) {
        LabelK->setText(QStringLiteral("K-shell quantif."));
        LabelL->setText(QStringLiteral("L-shell quantif."));
        LabelM->setText(QStringLiteral("M-shell quantif."));
    } else {
        LabelK->setText(german ? QStringLiteral("K-Überlagerung") : QStringLiteral("K-overlaps"));
        LabelL->setText(german ? QStringLiteral("L-Überlagerung") : QStringLiteral("L-overlaps"));
        LabelM->setText(german ? QStringLiteral("M-Überlagerung") : QStringLiteral("M-overlaps"));
    }
}
