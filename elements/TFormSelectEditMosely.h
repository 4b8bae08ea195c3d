// The data-base launcher: Moseley plot, editing of the two tables, and the rebuild of the
// engine data file.
#pragma once

#include <QWidget>

class QLabel;
class QFrame;

class TFormSelectEditMosely : public QWidget {
    Q_OBJECT
public:
    explicit TFormSelectEditMosely(QWidget* parent = nullptr);

    QLabel* LabelChanged = nullptr;   // red "***" when the tables were changed
    QLabel* LabelStoreDat = nullptr;  // rebuilds the engine data file
    QLabel* PanelWait = nullptr;      // shown over the whole window during the rebuild

    void FormActivate(QObject* Sender = nullptr);
    // Rebuilds OrvaneData3.dat: wait panel, build, close the launcher, load on success.
    void LabelStoreDatClick(QObject* Sender = nullptr);

protected:
    void resizeEvent(QResizeEvent* event) override;
};
