// The overlap search window: all lines near the selected line or a typed energy.
#pragma once

#include "platform/dbase.h"

#include <QWidget>

class QLabel;
class QLineEdit;
class QCheckBox;

class TOverlapShow : public QWidget {
    Q_OBJECT
public:
    explicit TOverlapShow(QWidget* parent = nullptr);

    orvane::dbase::Query qTableDatabaseEDX;
    QLabel* LabelElementLine = nullptr;  // element symbol and line of the search
    QLineEdit* EditRange = nullptr;      // search half-width in eV
    QCheckBox* CheckBoxAll = nullptr;    // all lines
    QCheckBox* CheckBoxEsc = nullptr;    // escape peaks

    void FormActivate(QObject* Sender = nullptr);
};
