// The Moseley plot window.
#pragma once

#include <QWidget>

class TFormMoseleyPlot : public QWidget {
    Q_OBJECT
public:
    explicit TFormMoseleyPlot(QWidget* parent = nullptr);
    void FormActivate(QObject* Sender = nullptr);
};
