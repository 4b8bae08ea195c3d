// The start window shown for a few seconds after the program starts.
#pragma once

#include <QWidget>

class QLabel;

class TStartForm : public QWidget {
    Q_OBJECT
public:
    explicit TStartForm(QWidget* parent = nullptr);

    // 1 when the watchdog's data probe failed: the start-up sequence then stops.
    int Tag = 0;
    QLabel* LabelChangedDatabase = nullptr;  // red; shown when the tables were changed

    void FormCreate(QObject* Sender = nullptr);
    void FormActivate(QObject* Sender = nullptr);
};
