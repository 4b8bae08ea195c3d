// The text pad: line tables to print, save and copy.
#pragma once

#include <QWidget>

class TScratchPad : public QWidget {
    Q_OBJECT
public:
    explicit TScratchPad(QWidget* parent = nullptr);
    void FormActivate(QObject* Sender = nullptr);
};
