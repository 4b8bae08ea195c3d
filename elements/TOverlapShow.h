// The overlap search window: every X-ray line of any element near the selected line or a
// typed energy, in four side-by-side lists, with the hits marked on the periodic chart.
#pragma once

#include "platform/dbase.h"

#include <QWidget>

class QCheckBox;
class QCloseEvent;
class QEvent;
class QLabel;
class QLineEdit;
class QListWidget;
class QToolButton;

class TOverlapShow : public QWidget {
    Q_OBJECT
public:
    explicit TOverlapShow(QWidget* parent = nullptr);

    orvane::dbase::Query qTableDatabaseEDX;
    QLabel* LabelElementLine = nullptr;  // searched line ("Fe Ka1"); " ?" for a typed energy
    QLabel* LabelOver = nullptr;         // "Overlap"
    QLabel* LabelEnergy = nullptr;       // target energy: "6.404 keV +- "
    QLineEdit* EditRange = nullptr;      // tolerance in eV
    QLabel* LabelRangeHint = nullptr;   // shown while EditRange holds no tolerance
    QLabel* Label2 = nullptr;            // "eV"
    QCheckBox* CheckBoxAlpha = nullptr;  // main lines only; always the opposite of CheckBoxAll
    QCheckBox* CheckBoxAll = nullptr;    // all lines
    QCheckBox* CheckBoxEsc = nullptr;    // also the Si escape peaks of the main lines
    QToolButton* SpeedButtonPSE = nullptr;  // shows the periodic chart
    // The hits, row i of each list belonging to the same line: atomic number and symbol,
    // line name, energy, difference to the target in eV.
    QListWidget* ListBox1 = nullptr;
    QListWidget* ListBox2 = nullptr;
    QListWidget* ListBox3 = nullptr;
    QListWidget* ListBox4 = nullptr;

    // Runs the search for the selected line (SelectedLineEnergy, SelectedLineEnergyText,
    // SelectedLineName, CurrentAtomicNumber) and fills the lists and the chart marks.
    void FormActivate(QObject* Sender = nullptr);
    void FormCreate(QObject* Sender = nullptr);
    void FormClose(QObject* Sender = nullptr);
    void EditRangeChange(QObject* Sender = nullptr);
    void CheckBoxAlphaClick(QObject* Sender = nullptr);
    void CheckBoxAllClick(QObject* Sender = nullptr);
    void CheckBoxEscClick(QObject* Sender = nullptr);
    void SpeedButtonPSEClick(QObject* Sender = nullptr);
    void ListBox1MouseUp(QObject* Sender = nullptr);
    void ListBox2MouseUp(QObject* Sender = nullptr);
    void ListBox3MouseUp(QObject* Sender = nullptr);
    void ListBox4MouseUp(QObject* Sender = nullptr);
    // In plug-in mode: makes the element of row `row` current and reports it (a separator
    // row or no row selects nothing).
    void SelectRow(int row);

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void mouseUpIn(QListWidget* list);
    void syncRow(int row);
    void syncScroll(int value);

    bool editRangeGuard_ = false;  // EditRange written by the window itself
    bool syncing_ = false;         // the lists follow each other's row and scrolling
};
