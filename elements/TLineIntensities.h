// The line intensities window of the current element.
#pragma once

#include <QWidget>

class TLineIntensities : public QWidget {
    Q_OBJECT
public:
    explicit TLineIntensities(QWidget* parent = nullptr);
    void FormActivate(QObject* Sender = nullptr);
};
