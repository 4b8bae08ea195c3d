// The periodic chart window: 105 element buttons, the marks other windows put on them
// (current element, overlap hits, host series), the element selection from the chart, the
// overlap and host legends, the two shortcuts (element window, simulation), and the
// results of a quantification: values under the symbols, a pie and a bar chart, and the
// picture of the chart for the host (clipboard or pse.bmp).
#pragma once

#include "chart/chart_results.h"

#include <QString>
#include <QWidget>

#include <array>
#include <vector>

class QCustomPlot;
class QEvent;
class QLabel;
class QToolButton;

// The pie of the result values, painted with a slight tilt, with a mark (element symbol)
// beside every slice and a legend of symbols and values.
class ResultPieChart : public QWidget {
    Q_OBJECT
public:
    explicit ResultPieChart(QWidget* parent = nullptr);
    QString title;
    std::vector<orvane::chart::ResultPoint> points;  // values in the order added

protected:
    void paintEvent(QPaintEvent* event) override;
};

class TElementChart : public QWidget {
    Q_OBJECT
public:
    explicit TElementChart(QWidget* parent = nullptr);

    static constexpr int kElementCount = 95;  // buttons that have a click handler
    static constexpr int kButtonCount = 105;  // Element1..Element105
    // Font colours as the program gives them: 0x00BBGGRR (red in the low byte).
    static constexpr int kColourUnmarked = 16711680;  // blue
    static constexpr int kColourSelected = 255;       // red

    // Element buttons, index = atomic number (index 0 unused). Element1, Element2 and
    // Element96..Element105 are disabled; 3..95 can be clicked and marked.
    std::array<QToolButton*, kButtonCount + 1> Element{};
    std::array<QLabel*, kButtonCount + 1> Number{};  // atomic-number labels
    std::array<QLabel*, kElementCount + 1> Conc{};   // result labels, 3..95 only

    QLabel* PanelOverlap = nullptr;   // searched line or energy
    QLabel* PanelOverlap2 = nullptr;  // "Overlap (+- n eV)"
    QLabel* LabelK = nullptr;
    QLabel* LabelL = nullptr;
    QLabel* LabelM = nullptr;
    QLabel* LabelAll = nullptr;
    QLabel* LabelAlpha = nullptr;
    QLabel* LabelKeno = nullptr;           // element-group legend of a host result
    QLabel* LabelAnalysisType = nullptr;   // kind of a host result
    QLabel* LabelKind = nullptr;           // "concentrations in mass%"
    QLabel* LabelKindO = nullptr;          // "[Oxides]"
    QLabel* Label = nullptr;               // credit line
    QToolButton* SpeedButtonCallList = nullptr;    // to the element window
    QToolButton* SpeedButtonSimulation = nullptr;  // to the spectrum simulation

    // --- results ----------------------------------------------------------------------
    ResultPieChart* ChartPie = nullptr;
    QCustomPlot* ChartBars = nullptr;
    QLabel* LabelKind3 = nullptr;          // inside ChartPie
    QLabel* LabelKind2 = nullptr;          // inside ChartBars
    QWidget* BarsSpinButton = nullptr;     // inside ChartBars: up (larger bars) / down
    QToolButton* BarsSpinButtonUp = nullptr;
    QToolButton* BarsSpinButtonDown = nullptr;
    QToolButton* SpeedButtonBars = nullptr;
    QToolButton* SpeedButtonPie = nullptr;
    QToolButton* SpeedButtonReport = nullptr;  // caption "Copy": picture to the clipboard
    // Points of the pie (Series1) and of the bars (PieSeries1), in the order added.
    std::vector<orvane::chart::ResultPoint> Series1;
    std::vector<orvane::chart::ResultPoint> PieSeries1;
    // Number of points added since the series were last cleared: X of the next point.
    int ResultPointCount = 0;
    // Automatic scaling of the bar chart's value axis, or the maximum the spin button set.
    orvane::chart::BarAxis BarsAxis;

    // Hides PanelOverlap, PanelOverlap2, LabelK, LabelL, LabelM, LabelAll, LabelAlpha and
    // gives Element3..Element95 the blue font colour. The other buttons keep theirs.
    void ResetElementColours();
    // Font colour (0x00BBGGRR) of the element given as "3".."95" (decimal, no blanks or
    // leading zeros); any other text changes nothing.
    void SetElementColour(const QString& atomicNumber, int colour);
    // Font colour of the element given as "3".."95"; any other text gives 0 (black).
    int GetElementColour(const QString& atomicNumber) const;
    // Makes CurrentAtomicNumber the selected element. While ExternalControlMode is set it
    // only reports it to the host (orvane.ctr, section PSESet) and marks it red, giving the
    // element marked before its earlier colour back; otherwise it marks it red alone,
    // brings the element data window and its followers to it and moves the main grid.
    void SelectElement();
    // Brings the element data window up for CurrentAtomicNumber.
    void RestoreSelectionWindow();
    // Nonzero: smaller fonts (12 pt buttons, 7 pt numbers). A positive flag also raises
    // the number labels by 2 px, once per run.
    void ApplyLabelFonts(int flag);

    // Element clicks: CurrentAtomicNumber := z as text, then SelectElement. z 3..95.
    void ElementClick(int z);
    void Element1Click(QObject* = nullptr) { ElementClick(1); }
    void Element2Click(QObject* = nullptr) { ElementClick(2); }
    void Element3Click(QObject* = nullptr) { ElementClick(3); }
    void Element4Click(QObject* = nullptr) { ElementClick(4); }
    void Element5Click(QObject* = nullptr) { ElementClick(5); }
    void Element6Click(QObject* = nullptr) { ElementClick(6); }
    void Element7Click(QObject* = nullptr) { ElementClick(7); }
    void Element8Click(QObject* = nullptr) { ElementClick(8); }
    void Element9Click(QObject* = nullptr) { ElementClick(9); }
    void Element10Click(QObject* = nullptr) { ElementClick(10); }
    void Element11Click(QObject* = nullptr) { ElementClick(11); }
    void Element12Click(QObject* = nullptr) { ElementClick(12); }
    void Element13Click(QObject* = nullptr) { ElementClick(13); }
    void Element14Click(QObject* = nullptr) { ElementClick(14); }
    void Element15Click(QObject* = nullptr) { ElementClick(15); }
    void Element16Click(QObject* = nullptr) { ElementClick(16); }
    void Element17Click(QObject* = nullptr) { ElementClick(17); }
    void Element18Click(QObject* = nullptr) { ElementClick(18); }
    void Element19Click(QObject* = nullptr) { ElementClick(19); }
    void Element20Click(QObject* = nullptr) { ElementClick(20); }
    void Element21Click(QObject* = nullptr) { ElementClick(21); }
    void Element22Click(QObject* = nullptr) { ElementClick(22); }
    void Element23Click(QObject* = nullptr) { ElementClick(23); }
    void Element24Click(QObject* = nullptr) { ElementClick(24); }
    void Element25Click(QObject* = nullptr) { ElementClick(25); }
    void Element26Click(QObject* = nullptr) { ElementClick(26); }
    void Element27Click(QObject* = nullptr) { ElementClick(27); }
    void Element28Click(QObject* = nullptr) { ElementClick(28); }
    void Element29Click(QObject* = nullptr) { ElementClick(29); }
    void Element30Click(QObject* = nullptr) { ElementClick(30); }
    void Element31Click(QObject* = nullptr) { ElementClick(31); }
    void Element32Click(QObject* = nullptr) { ElementClick(32); }
    void Element33Click(QObject* = nullptr) { ElementClick(33); }
    void Element34Click(QObject* = nullptr) { ElementClick(34); }
    void Element35Click(QObject* = nullptr) { ElementClick(35); }
    void Element36Click(QObject* = nullptr) { ElementClick(36); }
    void Element37Click(QObject* = nullptr) { ElementClick(37); }
    void Element38Click(QObject* = nullptr) { ElementClick(38); }
    void Element39Click(QObject* = nullptr) { ElementClick(39); }
    void Element40Click(QObject* = nullptr) { ElementClick(40); }
    void Element41Click(QObject* = nullptr) { ElementClick(41); }
    void Element42Click(QObject* = nullptr) { ElementClick(42); }
    void Element43Click(QObject* = nullptr) { ElementClick(43); }
    void Element44Click(QObject* = nullptr) { ElementClick(44); }
    void Element45Click(QObject* = nullptr) { ElementClick(45); }
    void Element46Click(QObject* = nullptr) { ElementClick(46); }
    void Element47Click(QObject* = nullptr) { ElementClick(47); }
    void Element48Click(QObject* = nullptr) { ElementClick(48); }
    void Element49Click(QObject* = nullptr) { ElementClick(49); }
    void Element50Click(QObject* = nullptr) { ElementClick(50); }
    void Element51Click(QObject* = nullptr) { ElementClick(51); }
    void Element52Click(QObject* = nullptr) { ElementClick(52); }
    void Element53Click(QObject* = nullptr) { ElementClick(53); }
    void Element54Click(QObject* = nullptr) { ElementClick(54); }
    void Element55Click(QObject* = nullptr) { ElementClick(55); }
    void Element56Click(QObject* = nullptr) { ElementClick(56); }
    void Element57Click(QObject* = nullptr) { ElementClick(57); }
    void Element58Click(QObject* = nullptr) { ElementClick(58); }
    void Element59Click(QObject* = nullptr) { ElementClick(59); }
    void Element60Click(QObject* = nullptr) { ElementClick(60); }
    void Element61Click(QObject* = nullptr) { ElementClick(61); }
    void Element62Click(QObject* = nullptr) { ElementClick(62); }
    void Element63Click(QObject* = nullptr) { ElementClick(63); }
    void Element64Click(QObject* = nullptr) { ElementClick(64); }
    void Element65Click(QObject* = nullptr) { ElementClick(65); }
    void Element66Click(QObject* = nullptr) { ElementClick(66); }
    void Element67Click(QObject* = nullptr) { ElementClick(67); }
    void Element68Click(QObject* = nullptr) { ElementClick(68); }
    void Element69Click(QObject* = nullptr) { ElementClick(69); }
    void Element70Click(QObject* = nullptr) { ElementClick(70); }
    void Element71Click(QObject* = nullptr) { ElementClick(71); }
    void Element72Click(QObject* = nullptr) { ElementClick(72); }
    void Element73Click(QObject* = nullptr) { ElementClick(73); }
    void Element74Click(QObject* = nullptr) { ElementClick(74); }
    void Element75Click(QObject* = nullptr) { ElementClick(75); }
    void Element76Click(QObject* = nullptr) { ElementClick(76); }
    void Element77Click(QObject* = nullptr) { ElementClick(77); }
    void Element78Click(QObject* = nullptr) { ElementClick(78); }
    void Element79Click(QObject* = nullptr) { ElementClick(79); }
    void Element80Click(QObject* = nullptr) { ElementClick(80); }
    void Element81Click(QObject* = nullptr) { ElementClick(81); }
    void Element82Click(QObject* = nullptr) { ElementClick(82); }
    void Element83Click(QObject* = nullptr) { ElementClick(83); }
    void Element84Click(QObject* = nullptr) { ElementClick(84); }
    void Element85Click(QObject* = nullptr) { ElementClick(85); }
    void Element86Click(QObject* = nullptr) { ElementClick(86); }
    void Element87Click(QObject* = nullptr) { ElementClick(87); }
    void Element88Click(QObject* = nullptr) { ElementClick(88); }
    void Element89Click(QObject* = nullptr) { ElementClick(89); }
    void Element90Click(QObject* = nullptr) { ElementClick(90); }
    void Element91Click(QObject* = nullptr) { ElementClick(91); }
    void Element92Click(QObject* = nullptr) { ElementClick(92); }
    void Element93Click(QObject* = nullptr) { ElementClick(93); }
    void Element94Click(QObject* = nullptr) { ElementClick(94); }
    void Element95Click(QObject* = nullptr) { ElementClick(95); }

    // Results: hides the result labels and both charts (the series keep their points).
    void HideConcentrations();
    // Shows the value text under element "3".."95" and adds the value (',' or '.' as
    // decimal separator; not a number: 0) to both charts; another key adds a point with an
    // empty label.
    void ShowConcentration(const QString& atomicNumber, const QString& valueText);
    // Empties both series and sets ResultPointCount to 0 (before a new host result).
    void ClearResults();
    void SpeedButtonPieClick(QObject* Sender = nullptr);
    void SpeedButtonBarsClick(QObject* Sender = nullptr);
    void BarsSpinButtonDownClick(QObject* Sender = nullptr);  // axis maximum x 2
    void BarsSpinButtonUpClick(QObject* Sender = nullptr);    // axis maximum x 0.5
    // Picture of the shown result chart (or of the whole window) to the clipboard when the
    // report button's caption is "Copy", else to ProgramDir + "pse.bmp" (replaced whole).
    void SpeedButtonReportClick(QObject* Sender = nullptr);

    void SpeedButtonCallListClick(QObject* Sender = nullptr);
    void SpeedButtonSimulationClick(QObject* Sender = nullptr);
    void FormCreate(QObject* Sender = nullptr);
    void FormActivate(QObject* Sender = nullptr);
    void FormClose(QObject* Sender = nullptr);

    // How often the marks were reset, and the SetElementColour calls since the last reset,
    // in order (for checking the marking).
    struct ColourCall {
        QString atomicNumber;
        int colour = 0;
        bool operator==(const ColourCall&) const = default;
    };
    int resetCount() const { return resetCount_; }
    const std::vector<ColourCall>& colourCalls() const { return colourCalls_; }
    void clearCallLog();
    // Forgets the element a user clicked last in plug-in mode (with its earlier colour): a
    // host's new marks make that colour stale, and the next click must not paint over them.
    void ForgetLastMarkedElement() { LastMarkedElement.clear(); }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void updateBars();
    static int elementIndex(const QString& atomicNumber);  // 3..95, or 0

    std::array<int, kButtonCount + 1> colours_{};
    QString LastMarkedElement;
    int SavedElementColour = 0;
    bool NumberLabelsRaised = false;
    int resetCount_ = 0;
    static constexpr std::size_t kColourLogLimit = 4096;
    std::vector<ColourCall> colourCalls_;
};
