// The detection-limit report: detection limits, analysis depths and excitation per element.
#pragma once

#include <QRect>
#include <QWidget>

#include <array>
#include <functional>

class QCheckBox;
class QFrame;
class QLabel;
class QTableWidget;

class TSpecComposerMDL : public QWidget {
    Q_OBJECT
public:
    explicit TSpecComposerMDL(QWidget* parent = nullptr);

    QTableWidget* Grid = nullptr;  // the report grid ("StringGridSpecimen"), 7 columns × 30 rows
    QLabel* Panel1 = nullptr;      // "MDL [%]" over the limit columns
    QLabel* Panel2 = nullptr;      // name of the third quantity over its columns
    QLabel* ImageMDL = nullptr;
    QLabel* ImageBulp = nullptr;   // depth and lateral resolution
    QLabel* ImageE0 = nullptr;     // overvoltage
    QCheckBox* CheckBoxBestMDL = nullptr;
    QCheckBox* CheckBoxU0 = nullptr;
    QCheckBox* CheckBoxLateral = nullptr;
    QLabel* LabelMethod = nullptr;
    QLabel* LabelMin = nullptr;
    QLabel* LabelSek = nullptr;
    QLabel* LabelCPS = nullptr;
    QLabel* LabelMTime = nullptr;
    QLabel* LabelMassPercent = nullptr;
    QLabel* LabelSpecName = nullptr;
    QFrame* Panel3 = nullptr;      // green separators beside the column groups
    QFrame* Panel4 = nullptr;
    QFrame* Panel5 = nullptr;

    // Runs the report when a check box changes outside plug-in mode. Without it the
    // composer's MDL handler runs (or, with no composer, the report with its last atom %
    // setting).
    std::function<void()> RecomputeRequested;

    // The report grid in 8 pt when `small` is set, else 10 pt.
    void SetSmallGridFont(bool small);
    // Activation and every mouse move over the window: docks to the composer
    // (DockToComposer), the method label, the grid's scroll bar as the composer's.
    void FormActivate(QObject* Sender = nullptr);
    // Beside the composer with its height, when the composer has moved or changed size since
    // the last docking and no mouse button is down.
    void DockToComposer();
    // Caption, colours and image of the third-quantity panel for the check boxes' state.
    void UpdateDepthColumn();
    // Fills the report from the specimen, the driver's limits and the spectrum window's beam
    // energy, copies the acquisition labels from the simulation control and shows the window.
    // In atom % mode each limit is divided by its row's factor.
    void RunReport(bool atomPercent, const std::array<float, 30>& atomToMass);
    // The shared handler of the three check boxes.
    void CheckBoxBestMDLClick(QObject* Sender = nullptr);

    // --- host request ---
    // The report of a host's "MDL" request: its grid rows (row 1..30 = index 0..29, seven
    // columns), "...from spectrum:" with the host's spectrum name, the method ("EPMA" or
    // "uXRF"; empty leaves it), the overvoltage check box hidden; shown in front.
    void ShowHostReport(const std::array<std::array<QString, 7>, 30>& cells, const QString& method,
                        const QString& specName);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    void PlaceSeparators();
    bool lastAtomPercent_ = false;
    bool firstActivation_ = true;
    QRect dockedTo_;  // the composer's frame at the last docking
    std::array<float, 30> lastAtomToMass_{};
};
