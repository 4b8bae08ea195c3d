// The icon-bar dialog: moves the right-hand icon-bar controls of the main window in steps
// of 2 pixels; the offset is kept as IconBarAdjust.
#pragma once

#include <QWidget>

class QLabel;
class QToolButton;

class TFormAdjust : public QWidget {
    Q_OBJECT
public:
    explicit TFormAdjust(QWidget* parent = nullptr);

    QToolButton* SpeedButton1 = nullptr;  // left
    QLabel* Label1 = nullptr;             // current offset
    QToolButton* SpeedButton2 = nullptr;  // right

    void FormCreate(QObject* Sender = nullptr);
    void FormActivate(QObject* Sender = nullptr);
    void SpeedButton1Click(QObject* Sender = nullptr);
    void SpeedButton2Click(QObject* Sender = nullptr);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void step(int pixels);
};
