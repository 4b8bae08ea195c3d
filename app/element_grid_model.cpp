// The element grid's model. Rows are copied from the table at load time: walking the table
// inside data() would move the cursor that marks the current element.
#include "app/element_grid_model.h"

#include "platform/dbase.h"

// Lists the grid's columns and serves a copy of the table's texts to a view. load() walks the
// table once; after that painting reads only rows_ and columns_, which must keep the same column
// order because a cell is found by its position alone. setLanguage() therefore rearranges both
// together instead of reading the table again, while reload() repeats load() with the last table.
std::vector<GridColumn> MainGridColumns(int languageGerman)
{
    std::vector<GridColumn> c = {
        {"ATOMIC_NR", "Z"},      {"EL_SYMB", " "},       {"EL_NAME_GE", "Name"},
        {"K_ALPHA1", "Ka1"},     {"K_ALPHA2", "Ka2"},    {"K_BETA1", "Kß1"},
        {"K_BETA2", "Kß2"},      {"EL_OVERKL", "KL"},    {"EL_OVERKM", "KM"},
        {"K_EC", "Ec(K)"},       {"L_ALPHA1", "La1"},    {"L_BETA1", "Lß1"},
        {"L_BETA2_15", "Lß2"},   {"L_GAMMA1", "Lg1"},    {"L_L", "Ll"},
        {"L_GAMMA3", "Lg3"},     {"EL_OVERLK", "LK"},    {"EL_OVERLM", "LM"},
        {"L3_EC", "Ec(L3)"},     {"M_ALPHA1_2", "Ma12"}, {"M_BETA", "Mß"},
        {"M_Z", "Mz"},           {"M_GAMMA", "Mg"},      {"M_N4_M2", "N4-M2"},
        {"EL_OVERMK", "MK"},     {"EL_OVERML", "ML"},    {"M5_EC", "Ec(M5)"},
        {"EL_NAME_EN", "name"},  {"EL_SYMB", " "},       {"ATOMIC_NR", "Z"},
    };
    // Field and title move as one entry, so each title stays with its data. The indexes 2 and 27
    // are positions in the list above: a column inserted before either of them means changing them
    // here.
    if (languageGerman == 0)
        std::swap(c[2], c[27]);
    return c;
}

ElementGridModel::ElementGridModel(QObject* parent)
    : QAbstractTableModel(parent), columns_(MainGridColumns(0))
{
}

void ElementGridModel::load(orvane::dbase::Table* table, int languageGerman)
{
    table_ = table;
    beginResetModel();
    columns_ = MainGridColumns(languageGerman);
    rows_.clear();
    // With no open table the rows stay empty, but the columns are already set, so the headers
    // still show.
    if (table_ && table_->active()) {
        try {
            std::vector<int> index;
            // The field positions are looked up once, not again for every record. A negative
            // position stays in the list and yields an empty cell, which keeps the later cells
            // under their own headers.
            for (const auto& col : columns_)
                index.push_back(table_->fieldIndex(col.field));
            const int saved = table_->recNo();
            table_->first();
            while (!table_->eof()) {
                QStringList row;
                for (int i : index)
                    row << (i >= 0 ? table_->fieldText(i) : QString());
                rows_.push_back(row);
                table_->next();
            }
            // A position of 0 or less is no record to go back to.
            if (saved > 0)
                table_->moveTo(saved);
        } catch (const std::exception&) {
            // A table that fails while being read shows the rows read so far.
        }
    }
    // Outside the try block, so that the reset begun above is closed even when reading fails; a
    // view would otherwise stay in the middle of a reset.
    endResetModel();
}

void ElementGridModel::reload()
{
    // The language is not stored; it is read off column 2, which holds EL_NAME_GE only in the
    // German order.
    load(table_, columns_[2].field == QLatin1String("EL_NAME_GE") ? 1 : 0);
}

bool ElementGridModel::setLanguage(int languageGerman)
{
    // The two name columns trade places (the name beside the symbol is in the user's
    // language); rows, column widths and the current row stay as they are.
    const std::vector<GridColumn> wanted = MainGridColumns(languageGerman);
    const int n = static_cast<int>(columns_.size());
    if (static_cast<int>(wanted.size()) != n)
        return false;
    int first = -1, last = -1;
    for (int c = 0; c < n; ++c) {
        // From English to German only columns 2 and 27 differ, which gives first = 2 and last =
        // 27.
        if (columns_[c].field == wanted[c].field)
            continue;
        if (first < 0)
            first = c;
        last = c;
    }
    if (first < 0)
        return false;
    // from[c] is the old column whose text moves to c. It starts as c itself and changes only for
    // a pair that trades places: here from[2] = 27 and from[27] = 2, while 3 to 26 keep their own
    // texts.
    std::vector<int> from(n);
    for (int c = 0; c < n; ++c) {
        from[c] = c;
        if (columns_[c].field != wanted[c].field)
            for (int k = 0; k < n; ++k)
                if (columns_[k].field == wanted[c].field && columns_[c].field == wanted[k].field)
                    from[c] = k;
    }
    for (QStringList& row : rows_) {
        // The copy is needed because row[2] is overwritten before row[27] asks for its old text.
        const QStringList old = row;
        for (int c = first; c <= last && c < old.size(); ++c)
            if (from[c] < old.size())
                row[c] = old[from[c]];
    }
    columns_ = wanted;
    // Sent only after rows_ and columns_ are both in the new order, since a view may read them
    // back during the signal.
    emit headerDataChanged(Qt::Horizontal, first, last);
    // With no rows the last row would be -1, which makes no valid index.
    if (!rows_.empty())
        emit dataChanged(index(0, first), index(static_cast<int>(rows_.size()) - 1, last));
    return true;
}

int ElementGridModel::rowCount(const QModelIndex& parent) const
{
    // The model is flat: a valid parent is a cell, and cells have no children.
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int ElementGridModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(columns_.size());
}

QString ElementGridModel::cellText(int row, int column) const
{
    if (row < 0 || row >= static_cast<int>(rows_.size()) || column < 0
        || column >= rows_[row].size())
        return {};
    return rows_[row][column];
}

QVariant ElementGridModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid())
        return {};
    if (role == Qt::DisplayRole)
        return cellText(index.row(), index.column());
    if (role == Qt::TextAlignmentRole) {
        // Symbols, names and overlap notes are text; everything else is a number.
        const QString& field = columns_[index.column()].field;
        // The prefix test decides: EL_OVERKL is set left, while L_ALPHA1 and ATOMIC_NR are set
        // right.
        const bool text = field == QLatin1String("EL_SYMB") || field.startsWith(QLatin1String("EL_"));
        return QVariant::fromValue(Qt::AlignVCenter | (text ? Qt::AlignLeft : Qt::AlignRight));
    }
    return {};
}

QVariant ElementGridModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole)
        return {};
    if (orientation == Qt::Horizontal && section >= 0
        && section < static_cast<int>(columns_.size()))
        return columns_[section].title;
    return {};
}

Qt::ItemFlags ElementGridModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
}
