// The detection-limit report: detection limits, analysis depths and excitation per element.
#pragma once

#include <QWidget>

class QTableWidget;

class TSpecComposerMDL : public QWidget {
    Q_OBJECT
public:
    explicit TSpecComposerMDL(QWidget* parent = nullptr);

    QTableWidget* Grid = nullptr;  // the report grid

    // The report grid in 8 pt when `small` is set, else 10 pt.
    void SetSmallGridFont(bool small);
    void FormActivate(QObject* Sender = nullptr);
};
