// The main window's table views and element picking: the order in which the views cycle,
// the element caption of a row, which atomic number a pick opens, and the editable model
// behind the two edit grids (every field of a table, written record by record).
#pragma once

#include <QAbstractTableModel>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <vector>

namespace orvane::dbase { class Table; }

// Table views of the main window: 0 main grid, 1 edit grid of EdxData1.DBF, 2 edit grid of
// EdxData2.DBF. The cycle runs 0 -> 1 -> 2 -> 0; any other value goes back to 0.
int NextTableView(int state);

// "26  Fe": atomic number, two blanks, symbol.
QString ElementCaption(const QString& number, const QString& symbol);

// Which atomic number (as text) an element pick opens.
struct PickInput {
    bool selectButton = false;     // the select button (not a double click)
    bool demoVisible = false;      // the demonstration runs: CurrentAtomicNumber is used
    QString currentAtomicNumber;
    QString recordNumber;          // first field of the main grid's current record
    bool firstSelection = false;   // FirstSelection
};
struct PickResult {
    QString number;
    bool clearFirstSelection = false;
};
PickResult DecidePick(const PickInput& in);

// An editable view of every field of a table, one row per live record. Rows are copied
// when loaded, so drawing never moves the table's cursor. An edit goes to the record at
// once (edit, set the field, post); an edit the table refuses (text too long, not a
// number, outside Latin-1, file not writable) is cancelled, the cell keeps its old text,
// and the reporter gets a message naming the field and the text. A table opened read-only
// gives cells that cannot be edited.
class TableEditModel : public QAbstractTableModel {
public:
    using Reporter = std::function<void(const QString& message)>;
    explicit TableEditModel(QObject* parent = nullptr);

    // Reads all live records of `table` (not owned; may be closed: no rows). The table's
    // cursor is restored afterwards.
    void load(orvane::dbase::Table* table);
    void setReporter(Reporter reporter) { reporter_ = std::move(reporter); }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;

    QString cellText(int row, int column) const;
    bool readOnly() const { return readOnly_; }

private:
    orvane::dbase::Table* table_ = nullptr;
    QStringList fields_;
    std::vector<QStringList> rows_;
    bool readOnly_ = true;
    Reporter reporter_;
};

// What an edit may store in a field. The names, symbols and overlap notes are free text;
// every other field holds a number read by the program (energies, intensities, yields,
// density, mass): it takes an empty text, a placeholder the program reads as 0 ("-", "--",
// "all", "***") or a number with '.' or ',' (stored with '.'). Blanks around the text are
// dropped. No value: the text is refused, with `reason` saying why.
std::optional<QString> CellTextToStore(const QString& field, const QString& text, QString* reason);

// The message of a refused edit: field, text and the table's reason.
QString EditRefusedText(const QString& field, const QString& text, const QString& reason);
