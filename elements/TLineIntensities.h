// The line intensities window: relative intensities of the current element's K, L and M
// lines, its fluorescence yields and Coster-Kronig factors, docked beside the element data
// window and following the element while IntensityViewActive is set.
#pragma once

#include "platform/dbase.h"

#include <QWidget>

class QLabel;

class TLineIntensities : public QWidget {
    Q_OBJECT
public:
    explicit TLineIntensities(QWidget* parent = nullptr);

    orvane::dbase::Query qTableDatabaseEDX2;  // only closed on an error

    QLabel* ElementSymbol = nullptr;
    QLabel* AtNumber = nullptr;

    // A value label by object name (the EdxData2.DBF field names, OMEGA_M5 ... OMEGA_M1,
    // ElementSymbol, AtNumber); nullptr if none.
    QLabel* valueLabel(const QString& name) const;

    void FormCreate(QObject* Sender = nullptr);
    void FormActivate(QObject* Sender = nullptr);
    void FormClose(QObject* Sender = nullptr);

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void fill();
    void dock();
};
