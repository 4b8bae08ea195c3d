// The data-base launcher: Moseley plot or editing of the two tables.
#pragma once

#include <QWidget>

class QLabel;

class TFormSelectEditMosely : public QWidget {
    Q_OBJECT
public:
    explicit TFormSelectEditMosely(QWidget* parent = nullptr);

    QLabel* LabelChanged = nullptr;  // red "***" when the tables were changed

    void FormActivate(QObject* Sender = nullptr);
};
