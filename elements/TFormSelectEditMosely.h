// The data-base launcher ("Data base access"): the Moseley plot for checking the line
// energies, a two-step walk through the edit grids of the two atomic-data tables in the
// main window, and the rebuild of the engine data file from the edited tables.
#pragma once

#include <QWidget>

class QFrame;
class QLabel;
class QToolButton;

class TFormSelectEditMosely : public QWidget {
    Q_OBJECT
public:
    explicit TFormSelectEditMosely(QWidget* parent = nullptr);

    QLabel* LabelMoseley = nullptr;       // "  Moseley-Plot..."
    QFrame* Bevel1 = nullptr;
    QLabel* LabelEdit = nullptr;          // "  Edit data base...": starts and advances the walk
    QFrame* Bevel2 = nullptr;
    QToolButton* SpeedButtonNext = nullptr;  // advances the walk; shown during it
    QLabel* LabelStep = nullptr;          // step of the walk, or the wait text while plotting
    QLabel* LabelStoreDat = nullptr;      // "Restore: OrvaneData3.dat": rebuilds the data file
    QFrame* Bevel3 = nullptr;
    QLabel* LabelChanged = nullptr;       // marks tables changed since installation
    QLabel* PanelWait = nullptr;          // over the whole window during the rebuild

    // Step of the editing walk: 0 at rest, 1 restore link offered, 2 first table in the
    // edit grid, 3 second table; the next click returns to 0.
    int Tag = 0;

    void FormCreate(QObject* Sender = nullptr);
    // Hints and wait text by language; a non-empty LabelChanged becomes the "changed after
    // installation" text and is shown.
    void FormActivate(QObject* Sender = nullptr);
    // Shows the Moseley plot; the restore link stays hidden until the walk offers it again.
    void LabelMoseleyClick(QObject* Sender = nullptr);
    // One step of the editing walk (see Tag). Every step marks the engine data as not
    // loaded and the data file as stale.
    void LabelEditClick(QObject* Sender = nullptr);
    void SpeedButtonNextClick(QObject* Sender = nullptr);  // the same as LabelEditClick
    // Rebuilds OrvaneData3.dat: wait panel, build, close the launcher, load on success.
    void LabelStoreDatClick(QObject* Sender = nullptr);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool plotting_ = false;  // LabelMoseleyClick lets messages through while it runs
};
