// Table views and edit grids. An edit is posted at once so that every query opened after
// it sees the new value; a refused edit is cancelled so that no half-edited record stays
// in the table's edit buffer.
#include "app/grid_editing.h"

#include "app/text_helpers.h"
#include "platform/dbase.h"
#include "platform/dialogs.h"

// Chooses the next table view and the element to open, and lets a view edit a table through a
// copied set of rows. An edit enters at setData(), is checked by CellTextToStore(), is written to
// the table and is read back into the copy before the view is told. A refusal by the check or by
// the table goes to the reporter as an EditRefusedText() message and leaves the copied cell as it
// was. load() must have run on an open, writable table before any edit is accepted.
int NextTableView(int state)
{
    switch (state) {
    case 0: return 1;
    case 1: return 2;
    default: return 0;
    }
}

QString ElementCaption(const QString& number, const QString& symbol)
{
    return number + QStringLiteral("  ") + symbol;
}

PickResult DecidePick(const PickInput& in)
{
    PickResult r;
    r.number = in.demoVisible ? in.currentAtomicNumber : in.recordNumber;
    // The first use of the select button opens 26 whatever the current record or demonstration
    // says. The input is const, so the caller is asked through clearFirstSelection to drop its
    // flag. A double click leaves the flag set.
    if (in.selectButton && in.firstSelection) {
        r.number = QStringLiteral("26");
        r.clearFirstSelection = true;
    }
    return r;
}

std::optional<QString> CellTextToStore(const QString& field, const QString& text, QString* reason)
{
    // Upper case serves the comparison only, so "el_symb" counts as free text too.
    const QString f = field.toUpper();
    const bool freeText = f == QLatin1String("EL_SYMB") || f == QLatin1String("EL_NAME_GE")
                       || f == QLatin1String("EL_NAME_EN") || f.startsWith(QLatin1String("EL_OVER"));
    // Free text goes back exactly as typed, with its blanks; trimming starts below and concerns
    // number fields.
    if (freeText)
        return text;
    const QString t = text.trimmed();
    // The placeholders are compared exactly, case included, and must pass before the number check,
    // which is not meant for them.
    if (t.isEmpty() || t == QLatin1String("-") || t == QLatin1String("--")
        || t == QLatin1String("all") || t == QLatin1String("***"))
        return t;
    if (!StrToFloatChecked(t)) {
        if (reason)
            *reason = QStringLiteral("The field holds a number (decimal separator '.' or ','), or nothing.");
        return std::nullopt;
    }
    // " 6,404 " is stored as "6.404".
    return CommaToPoint(t);
}

QString EditRefusedText(const QString& field, const QString& text, const QString& reason)
{
    // The two-argument arg() fills both places in one pass, so a "%2" typed by the user is not
    // replaced by the field name.
    return QStringLiteral("'%1' cannot be stored in field %2.").arg(text, field)
         + QLatin1Char('\r') + reason;
}

TableEditModel::TableEditModel(QObject* parent)
    : QAbstractTableModel(parent),
      reporter_([](const QString& m) { orvane::dialogs::showMessage(m); })
{
}

void TableEditModel::load(orvane::dbase::Table* table)
{
    beginResetModel();
    table_ = table;
    fields_.clear();
    rows_.clear();
    // Read-only until an open table says otherwise, so a model without a table offers no editable
    // cell.
    readOnly_ = true;
    if (table_ && table_->active()) {
        try {
            fields_ = table_->fieldNames();
            readOnly_ = table_->readOnly();
            const int saved = table_->recNo();
            table_->first();
            while (!table_->eof()) {
                QStringList row;
                for (int i = 0; i < fields_.size(); ++i)
                    row << table_->fieldText(i);
                rows_.push_back(row);
                table_->next();
            }
            if (saved > 0)
                table_->moveTo(saved);
        } catch (const std::exception&) {
            // A table that fails while being read shows the rows read so far, read-only.
            readOnly_ = true;
        }
    }
    endResetModel();
}

int TableEditModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int TableEditModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(fields_.size());
}

QString TableEditModel::cellText(int row, int column) const
{
    if (row < 0 || row >= static_cast<int>(rows_.size()) || column < 0
        || column >= rows_[row].size())
        return {};
    return rows_[row][column];
}

QVariant TableEditModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid())
        return {};
    if (role == Qt::DisplayRole || role == Qt::EditRole)
        return cellText(index.row(), index.column());
    return {};
}

QVariant TableEditModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole)
        return {};
    if (orientation == Qt::Horizontal && section >= 0 && section < fields_.size())
        return fields_[section];
    // Row headers count from 1.
    if (orientation == Qt::Vertical)
        return section + 1;
    return {};
}

Qt::ItemFlags TableEditModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (!readOnly_)
        f |= Qt::ItemIsEditable;
    return f;
}

bool TableEditModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (role != Qt::EditRole || !index.isValid() || readOnly_ || !table_
        || index.row() >= static_cast<int>(rows_.size()) || index.column() >= fields_.size())
        return false;
    const QString text = value.toString();
    // Leaving a cell unchanged counts as success and does not touch the table.
    if (text == rows_[index.row()][index.column()])
        return true;
    QString reason;
    const std::optional<QString> stored = CellTextToStore(fields_[index.column()], text, &reason);
    if (!stored) {
        if (reporter_)
            reporter_(EditRefusedText(fields_[index.column()], text, reason));
        return false;
    }
    try {
        // Rows count from 0 and the table's positions from 1: row 25 goes to moveTo(26). The order
        // matters: the record is chosen first, then put into edit mode, changed and posted.
        table_->moveTo(index.row() + 1);
        table_->edit();
        table_->setFieldText(index.column(), *stored);
        table_->post();
        // The cell shows what the table holds now (numbers as stored, trimmed).
        rows_[index.row()][index.column()] = table_->fieldText(index.column());
    } catch (const std::exception& e) {
        try {
            // The failure may have come before edit() took effect, so there may be nothing to
            // cancel. An error from the cancel itself is swallowed, so that the message below
            // still gives the first cause.
            if (table_->editing())
                table_->cancel();
        } catch (const std::exception&) {
        }
        if (reporter_)
            reporter_(EditRefusedText(fields_[index.column()], text, QString::fromUtf8(e.what())));
        return false;
    }
    emit dataChanged(index, index, {Qt::DisplayRole, Qt::EditRole});
    return true;
}
