// The read-only model of the main window's element grid: 30 columns of the element table
// (atomic number, symbol, name, main line and edge energies, overlap notes), one row per
// record. The texts are read once from the table (reload() reads again), so that drawing
// never moves the table's cursor, which the other windows follow.
#pragma once

#include <QAbstractTableModel>
#include <QString>
#include <QStringList>
#include <vector>

namespace orvane::dbase { class Table; }

struct GridColumn {
    QString field;  // field name in EdxData1.DBF
    QString title;  // column title
};

// The 30 columns in display order. In English (languageGerman == 0) column 2 shows the
// English name titled "name" and column 27 the German name titled "Name".
std::vector<GridColumn> MainGridColumns(int languageGerman);

class ElementGridModel : public QAbstractTableModel {
public:
    explicit ElementGridModel(QObject* parent = nullptr);

    // Reads all live records of `table` (its cursor is restored afterwards). A table that
    // is not open gives no rows; a field the table lacks gives empty cells.
    void load(orvane::dbase::Table* table, int languageGerman);
    void reload();
    // Shows the name columns for a language: the name beside the symbol in that language.
    // true when the columns changed.
    bool setLanguage(int languageGerman);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    const std::vector<GridColumn>& columns() const { return columns_; }
    QString cellText(int row, int column) const;

private:
    orvane::dbase::Table* table_ = nullptr;
    std::vector<GridColumn> columns_;
    std::vector<QStringList> rows_;
};
