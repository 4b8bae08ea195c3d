// The detection-limit report as a host's "MDL" request fills it: the rows come computed
// from the host's data, the head names the host's spectrum.
#include "simulation/TSpecComposerMDL.h"

#include <QCheckBox>
#include <QLabel>
#include <QLayout>
#include <QTableWidget>

#include <algorithm>

void TSpecComposerMDL::ShowHostReport(const std::array<std::array<QString, 7>, 30>& cells, const QString& method,
                                      const QString& specName)
{
    LabelMassPercent->setText(QStringLiteral("...from spectrum:"));
    LabelMassPercent->show();
    LabelSpecName->setText(specName);
    LabelSpecName->show();
    if (!method.isEmpty())
        LabelMethod->setText(method);
    UpdateDepthColumn();
    const int rows = std::min(Grid->rowCount(), static_cast<int>(cells.size()));
    const int columns = std::min(Grid->columnCount(), 7);
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < columns; ++c) {
            QTableWidgetItem* item = Grid->item(r, c);
            if (!item) {
                item = new QTableWidgetItem;
                Grid->setItem(r, c, item);
            }
            item->setText(cells[static_cast<size_t>(r)][static_cast<size_t>(c)]);
        }
    // The host's report has no overvoltage box (the panel above the third quantity switches
    // the mode). The window's activation shows the box again for an EPMA report, so it is
    // taken out of the layout and put at Top 500, below what the window shows.
    for (QLayout* layout : findChildren<QLayout*>())
        if (layout->indexOf(CheckBoxU0) >= 0) {
            layout->removeWidget(CheckBoxU0);
            break;
        }
    CheckBoxU0->move(CheckBoxU0->x(), 500);
    CheckBoxU0->hide();
    show();
    raise();
}
