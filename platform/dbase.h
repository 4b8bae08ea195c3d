// Tables and queries over the program's dBase (.DBF) files.
//
// A Table is one open file with a cursor in record order that skips deleted records;
// fields are read by index or name as display text (character fields right-trimmed,
// numeric fields trimmed, blank = ""). A Query runs one of the two select texts the
// program uses against a file in its folder and holds the result records.
// Every failure is a DbfError (or a subclass); nothing here crashes on a bad file.
#pragma once

#include <QString>
#include <QStringList>
#include <memory>
#include <stdexcept>
#include <vector>

namespace orvane::dbase {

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

    // The file name the table object holds (a bare name or a full path).
    void setTableName(const QString& name);
    QString tableName() const;
    // Whether a file of that name exists (a bare name is looked up in the working folder).
    bool exists() const;

    // Opens the file named by tableName(): read-write, or read-only when the file is not
    // writable. Throws DbfOpenError. Leaves the cursor on the first live record.
    void open();
    void close();
    bool active() const;
    bool readOnly() const;

    // Cursor over live (not deleted) records in record order.
    void first();
    void last();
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
    QString fieldText(int index) const;                 // throws DbfFieldError
    QString fieldText(const QString& name) const;       // throws DbfFieldError

    // Edit buffer of the current record.
    void edit();                                        // throws DbfAccessError when read-only
    bool editing() const;
    void setFieldText(int index, const QString& text);  // only while editing
    void setFieldText(const QString& name, const QString& text);
    void post();    // writes the record in place and flushes; throws DbfAccessError
    void cancel();  // drops the edit buffer

    // Re-reads the current record from the file (after another writer changed it).
    void refresh();

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

// A read-only result of a select text. Table names in the text are resolved in the folder
// given to the query; other select texts than
//     select * from T
//     select * from T where ATOMIC_NR = n
// throw DbfQueryError. A missing record gives an empty result: eof(), every field "".
class Query {
public:
    Query();
    ~Query();
    Query(const Query&) = delete;
    Query& operator=(const Query&) = delete;

    void setFolder(const QString& folder);  // with or without trailing separator
    QString folder() const;

    // The SQL lines, as the program builds them: clear, then add one line.
    void clearSql();
    void addSql(const QString& line);
    QString sql() const;

    void open();   // runs the SQL; throws DbfQueryError, DbfOpenError, DbfFieldError
    void close();
    bool active() const;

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

}  // namespace orvane::dbase
