// Tables and queries over the program's dBase (.DBF) files.
//
// A Table is one open file with a cursor in record order that skips deleted records;
// fields are read by index or name as display text (character fields right-trimmed,
// numeric fields trimmed, blank = ""). A Query runs one of the two select texts the
// program uses against a file in its folder and holds the result records.
// Every failure is a DbfError (or a subclass); nothing here crashes on a bad file: the
// header is checked against the file size before any record is read, so a truncated or
// garbled file fails to open with DbfOpenError. Text is Latin-1 in the file.
#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <stdexcept>
#include <vector>

namespace orvane::dbase {

// what() is the message in UTF-8; it names the file and the field or text at fault.
class DbfError : public std::runtime_error {
public:
    explicit DbfError(const QString& message);
};
// The file is missing, unreadable, truncated or not a dBase table.
class DbfOpenError : public DbfError { using DbfError::DbfError; };
// A field name that the table does not have, or a field index out of range.
class DbfFieldError : public DbfError { using DbfError::DbfError; };
// A select text other than the ones the program uses.
class DbfQueryError : public DbfError { using DbfError::DbfError; };
// Reading or writing a record failed, or the call is not allowed in this state
// (no open table, no current record, read-only table, not in edit mode).
class DbfAccessError : public DbfError { using DbfError::DbfError; };

// One table file with a cursor.
class Table {
public:
    Table();
    ~Table();
    Table(const Table&) = delete;
    Table& operator=(const Table&) = delete;

    // The file name the table object holds (a bare name or a full path); takes effect at
    // the next open().
    void setTableName(const QString& name);
    QString tableName() const;
    // Whether a file of that name exists (a bare name is looked up in the working folder).
    bool exists() const;

    // Opens the file named by tableName(): read-write, or read-only when the file is not
    // writable. Throws DbfOpenError. Leaves the cursor on the first live record (bof()).
    // An open table is closed and opened again. A bare name is resolved in the working
    // folder at this moment; the table keeps to that file afterwards.
    void open();
    void close();  // drops an unposted edit
    bool active() const;
    bool readOnly() const;

    // Cursor over live (not deleted) records in record order. On a closed table the moves
    // throw DbfAccessError; during an edit a move posts the edit first (and throws what
    // post() throws).
    void first();  // bof() becomes true
    void last();   // eof() becomes true
    void next();   // at the last record: eof() becomes true, the cursor stays
    void prior();  // at the first record: bof() becomes true, the cursor stays
    bool eof() const;
    bool bof() const;
    int recordCount() const;  // live records
    int recNo() const;        // 1-based position among live records, 0 when empty
    void moveTo(int recNo);   // 1-based position among live records; out of range: no move
    // Moves to the first record whose field `name` reads `text`; false (no move) if none.
    bool locate(const QString& name, const QString& text);

    int fieldCount() const;
    QString fieldName(int index) const;                 // throws DbfFieldError
    int fieldIndex(const QString& name) const;          // -1 when unknown (case-insensitive)
    QStringList fieldNames() const;
    // "" on an empty table; the edited text during an edit. Closed table: DbfAccessError;
    // a record that cannot be read (file cut short meanwhile): DbfAccessError.
    QString fieldText(int index) const;                 // throws DbfFieldError
    QString fieldText(const QString& name) const;       // throws DbfFieldError

    // Edit buffer of the current record.
    void edit();                                        // throws DbfAccessError when read-only
                                                        // or without a current record
    bool editing() const;
    // Only while editing. Throws DbfAccessError when the text does not fit: longer than
    // the field, a character outside Latin-1, or not a number for a numeric field (blank
    // is allowed; ',' is taken as the decimal point). Numbers are stored right-aligned.
    void setFieldText(int index, const QString& text);
    void setFieldText(const QString& name, const QString& text);
    // Writes the edited fields into the record in place and flushes the file to disk;
    // the other fields keep what the file holds. Throws DbfAccessError (not editing,
    // file changed in structure by another program, write failed: the edit stays open).
    void post();
    void cancel();  // drops the edit buffer

    // Opens the file again and re-reads it (after another writer changed it); the cursor
    // stays on the same record, or the next live one when that was deleted.
    void refresh();

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

// A read-only result of a select text. Table names in the text are resolved in the folder
// given to the query; other select texts than
//     select * from T
//     select * from T where ATOMIC_NR = n
// throw DbfQueryError (case and blanks do not matter; n is an integer, compared with the
// number in ATOMIC_NR). A missing record gives an empty result: eof(), every field "".
// The result is read whole at open(); changes to the file afterwards are not seen.
class Query {
public:
    Query();
    ~Query();
    Query(const Query&) = delete;
    Query& operator=(const Query&) = delete;

    void setFolder(const QString& folder);  // with or without trailing separator; "" = working folder
    QString folder() const;

    // The SQL lines, as the program builds them: clear, then add one line. Changing the
    // SQL closes the query.
    void clearSql();
    void addSql(const QString& line);
    QString sql() const;

    // Runs the SQL (closing a previous result); throws DbfQueryError, DbfOpenError,
    // DbfFieldError (no ATOMIC_NR field).
    void open();
    void close();  // no effect on a closed query
    bool active() const;

    // Cursor as in Table; on a closed query the moves and field reads throw DbfAccessError.
    void first();
    void next();
    void prior();
    bool eof() const;
    bool bof() const;
    int recordCount() const;

    QStringList fieldNames() const;
    QString fieldText(int index) const;            // "" on an empty result; throws DbfFieldError
    QString fieldText(const QString& name) const;  // unknown name throws DbfFieldError

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

// Test hook: while set, opening a table file for writing is refused with "permission
// denied" whenever `refused(absolute path)` answers true, as for a file whose permissions
// forbid writing. Tests use it to reach the read-only paths also under the root account,
// which file permissions do not stop. An empty function (the default) refuses nothing.
void setWriteRefusalForTesting(std::function<bool(const QString& path)> refused);

}  // namespace orvane::dbase
