// The specimen composer: up to 30 elements with their concentrations.
#pragma once

#include <QWidget>

class QTableWidget;

class TSpecComposer : public QWidget {
    Q_OBJECT
public:
    explicit TSpecComposer(QWidget* parent = nullptr);

    QTableWidget* Grid = nullptr;  // the composition grid

    // The composition grid in 8 pt when `small` is set, else 10 pt.
    void SetSmallGridFont(bool small);
    void FormActivate(QObject* Sender = nullptr);
};
