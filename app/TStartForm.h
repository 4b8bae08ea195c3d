// The start window shown for a few seconds after the program starts: name, version and,
// in red, the note that the atomic-data tables were changed after installation.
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

protected:
    void showEvent(QShowEvent* event) override;

private:
    QLabel* title_ = nullptr;
    QLabel* version_ = nullptr;
};
