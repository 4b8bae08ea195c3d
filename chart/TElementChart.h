// The periodic chart window: element buttons, the marks other windows put on them (current
// element, overlap hits), the overlap displays and the element selection from the chart.
#pragma once

#include <QString>
#include <QWidget>

#include <array>
#include <vector>

class QEvent;
class QLabel;
class QToolButton;

class TElementChart : public QWidget {
    Q_OBJECT
public:
    explicit TElementChart(QWidget* parent = nullptr);

    static constexpr int kElementCount = 95;  // buttons Element1..Element95
    // Font colours as the program gives them: 0x00BBGGRR (red in the low byte).
    static constexpr int kColourUnmarked = 16711680;  // blue
    static constexpr int kColourSelected = 255;       // red

    // Element buttons, index = atomic number (index 0 unused). Element1 and Element2 are
    // disabled; 3..95 can be marked.
    std::array<QToolButton*, kElementCount + 1> Element{};
    std::array<QLabel*, kElementCount + 1> Number{};  // atomic-number labels

    QLabel* PanelOverlap = nullptr;   // searched line or energy
    QLabel* PanelOverlap2 = nullptr;  // "Overlap (+- n eV)"
    QLabel* LabelK = nullptr;
    QLabel* LabelL = nullptr;
    QLabel* LabelM = nullptr;
    QLabel* LabelAll = nullptr;
    QLabel* LabelAlpha = nullptr;
    QToolButton* SpeedButtonSimulation = nullptr;

    // Hides PanelOverlap, PanelOverlap2, LabelK, LabelL, LabelM, LabelAll, LabelAlpha and
    // gives Element3..Element95 the blue font colour. Element1 and Element2 keep theirs.
    void ResetElementColours();
    // Font colour (0x00BBGGRR) of the element given as "3".."95" (decimal, no blanks or
    // leading zeros); any other text changes nothing.
    void SetElementColour(const QString& atomicNumber, int colour);
    // Font colour of the element given as "3".."95"; any other text gives 0 (black).
    int GetElementColour(const QString& atomicNumber) const;
    // Makes CurrentAtomicNumber the selected element. While ExternalControlMode is set it
    // only reports it to the host (orvane.ctr, section PSESet) and marks it red, giving the
    // element marked before its earlier colour back; otherwise it marks it red alone and
    // brings the element data window and its followers to it.
    void SelectElement();
    void HideConcentrations();
    void SpeedButtonSimulationClick(QObject* Sender = nullptr);
    void ApplyLabelFonts(bool small);
    void FormActivate(QObject* Sender = nullptr);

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

protected:
    void changeEvent(QEvent* event) override;

private:
    void RestoreSelectionWindow();
    static int elementIndex(const QString& atomicNumber);  // 3..95, or 0

    std::array<int, kElementCount + 1> colours_{};
    QString LastMarkedElement;
    int SavedElementColour = 0;
    int resetCount_ = 0;
    std::vector<ColourCall> colourCalls_;
};
