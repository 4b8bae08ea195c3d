// Tests of the dBase table and query layer: display texts, cursor, the two select texts,
// edits written in place, and damaged files taking the error path.
// Fixture tables are written with shapelib directly, so the expected texts come from
// what was put into the file, not from the reader under test.
#include "platform/dbase.h"
#include "support/program_folder.h"

#include <gtest/gtest.h>
#include <shapefil.h>
#include <xraylib/xraylib.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cmath>
#include <functional>
#include <set>

using namespace orvane::dbase;

namespace {

// Checks a dBase table and query layer against small files whose content is fixed in advance. For
// each fixture test a table of six records, one of them deleted, is built in a temporary folder of
// its own; the test then drives a Table or a Query over it and compares display texts, cursor
// state and error types with constants. Tests that change the file judge the result through a
// fresh query or through shapelib, so a value that is only buffered does not pass as stored. The
// last test leaves the fixture aside and reads tables produced by the build. Column order and
// widths are shared knowledge: field indices, byte offsets and record lengths in several tests are
// worked out from them.
struct Column {
    const char* name;
    char type;
    int width;
    int decimals;
};

// Writes a table with shapelib. Cells are raw Latin-1 bytes; nullptr is a NULL number
// ('*' filled). Numbers are stored right-aligned as dBase writers do.
void writeTable(const QString& path, const std::vector<Column>& columns,
                const std::vector<std::vector<const char*>>& rows, const std::set<int>& deleted = {})
{
    // shapelib names what it creates "<base>.dbf"; build there, then move to the name wanted.
    const QString scratch = QFileInfo(path).absolutePath() + QStringLiteral("/scratch_build.dbf");
    QFile::remove(scratch);
    // The helper returns void because gtest's fatal ASSERT macros leave the enclosing function
    // with a plain return. Each row must supply one cell per column, since cells are read by
    // column index.
    DBFHandle h = DBFCreate(QFile::encodeName(scratch).constData());
    ASSERT_NE(h, nullptr);
    for (const Column& c : columns)
        ASSERT_GE(DBFAddNativeFieldType(h, c.name, c.type, c.width, c.decimals), 0);
    // Record numbers are 0-based and count the deleted records too, which is also how `deleted`
    // names them.
    for (size_t r = 0; r < rows.size(); ++r) {
        for (size_t c = 0; c < columns.size(); ++c) {
            const char* cell = rows[r][c];
            const int row = int(r);
            const int col = int(c);
            if (!cell) {
                ASSERT_TRUE(DBFWriteNULLAttribute(h, row, col));
                continue;
            }
            QByteArray bytes(cell);
            const int width = columns[c].width;
            // Shapelib copies the bytes from the left edge of the field, so numbers get their
            // leading blanks here: "3" in a field of width 3 becomes two blanks and "3". Text
            // cells stay left-aligned.
            if (columns[c].type == 'N' && bytes.size() < width)
                bytes = QByteArray(width - bytes.size(), ' ') + bytes;
            ASSERT_TRUE(DBFWriteAttributeDirectly(h, row, col, bytes.data()));
        }
        // The deletion only sets a flag on the record. Its cells stay in the file, so a reader has
        // to look at the flag to skip it.
        if (deleted.count(int(r))) {
            ASSERT_TRUE(DBFMarkRecordDeleted(h, int(r), 1));
        }
    }
    // Closing brings the header, with its record count, up to date on disk, so it has to come
    // before the file is moved.
    DBFClose(h);
    // QFile::rename does not overwrite an existing file. Tests that write a second table over the
    // fixture depend on this removal.
    QFile::remove(path);
    ASSERT_TRUE(QFile::rename(scratch, path));
}

// The widths add up to 3 + 2 + 16 + 16 + 7 + 12 = 56 bytes, and the deletion flag makes a record
// 57 bytes long. The damage tests compute offsets from this layout, and many tests address fields
// by position, such as 4 for K_ALPHA1, so a change here has to be carried through to them.
const std::vector<Column> kElementColumns = {
    {"ATOMIC_NR", 'N', 3, 0},  {"EL_SYMB", 'C', 2, 0},  {"EL_NAME_GE", 'C', 16, 0},
    {"EL_NAME_EN", 'C', 16, 0}, {"K_ALPHA1", 'N', 7, 3}, {"EL_OVERKL", 'C', 12, 0},
};

// Record 1 (He) is deleted. Latin-1 bytes: \xDF = ß, \xFC = ü, \xE4 = ä.
const std::vector<std::vector<const char*>> kElementRows = {
    {"3", "Li", "Lithium", "Lithium", "0.052", ""},
    {"2", "He", "Helium", "Helium", "", ""},
    {"13", "Al", "Aluminium", "Aluminium", "1.487", " Br L"},
    {"26", "Fe", "Eisen", "Iron", "6.404", "K\xDF" "1 Mn"},
    {"82", "Pb", "Blei", "Lead", nullptr, "\xFC" "ber S K"},
    {"74", "W", "Wolfram", "Tungsten", "59.318", "L\xE4nge"},
};

// What each live record reads, field by field, in record order.
const std::vector<QStringList> kExpectedTexts = {
    {"3", "Li", "Lithium", "Lithium", "0.052", ""},
    {"13", "Al", "Aluminium", "Aluminium", "1.487", " Br L"},
    {"26", "Fe", "Eisen", "Iron", "6.404", QString::fromUtf8("Kß1 Mn")},
    {"82", "Pb", "Blei", "Lead", "", QString::fromUtf8("über S K")},
    {"74", "W", "Wolfram", "Tungsten", "59.318", QString::fromUtf8("Länge")},
};

// Gives each test a fresh copy of the table, so edits, damage and permission changes cannot reach
// another test.
class DbaseTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        path = dir.filePath(QStringLiteral("EdxData1.DBF"));
        // Index 1 is the He row, which leaves five live records. It lies near the front on purpose
        // of the numbering: live record 2 is then Al, physical index 2, and a reader that ignored
        // the flag would show He there.
        writeTable(path, kElementColumns, kElementRows, {1});
    }

    // Serves Table and Query alike, as both offer fieldText by index. The six indices match
    // kElementColumns, so the reader must be open on a table of that layout.
    template <class Reader>
    static QStringList recordTexts(const Reader& reader)
    {
        QStringList texts;
        for (int i = 0; i < 6; ++i)
            texts << reader.fieldText(i);
        return texts;
    }

    // Every live record of the file as a fresh full-table query reads it.
    std::vector<QStringList> allRecords(const QString& file = QStringLiteral("EdxData1.DBF"))
    {
        // A new Query opens the file again, so the result shows what is on disk and not what some
        // open Table still holds in its edit buffer.
        Query q;
        q.setFolder(dir.path());
        q.addSql(QStringLiteral("select * from ") + file);
        q.open();
        std::vector<QStringList> out;
        for (q.first(); !q.eof(); q.next())
            out.push_back(recordTexts(q));
        return out;
    }

    // Removes the folder when the fixture is destroyed, which is after the tables and queries
    // local to the test body are gone.
    QTemporaryDir dir;
    QString path;
};

// Runs f with the working folder set to `folder`, restoring it afterwards.
void inFolder(const QString& folder, const std::function<void()>& f)
{
    // The working folder belongs to the whole process, so it is put back for the tests that
    // follow.
    const QString old = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(folder));
    f();
    QDir::setCurrent(old);
}

}  // namespace

TEST_F(DbaseTest, TableReadsDisplayTextsInRecordOrderSkippingDeletedRecords)
{
    Table t;
    t.setTableName(path);
    t.open();
    ASSERT_TRUE(t.active());
    EXPECT_FALSE(t.readOnly());
    // Six records are in the file and He is deleted, so five count.
    EXPECT_EQ(t.recordCount(), 5);
    EXPECT_EQ(t.fieldNames(),
              QStringList({"ATOMIC_NR", "EL_SYMB", "EL_NAME_GE", "EL_NAME_EN", "K_ALPHA1", "EL_OVERKL"}));
    std::vector<QStringList> seen;
    for (t.first(); !t.eof(); t.next()) {
        seen.push_back(recordTexts(t));
        EXPECT_EQ(t.fieldText(QStringLiteral("el_symb")), t.fieldText(1)) << "names are case-insensitive";
    }
    EXPECT_EQ(seen, kExpectedTexts);
}

TEST_F(DbaseTest, CursorDoesNotMovePastEitherEnd)
{
    Table t;
    t.setTableName(path);
    t.open();
    EXPECT_TRUE(t.bof());
    EXPECT_FALSE(t.eof());
    EXPECT_EQ(t.recNo(), 1);

    t.prior();
    EXPECT_TRUE(t.bof());
    EXPECT_EQ(t.fieldText(QStringLiteral("ATOMIC_NR")), "3");

    // Four steps from record 1 reach record 5, the last one. Standing on it after next() is not
    // yet the end; only the step that finds no further record sets eof, and the cursor then stays
    // on record 5. This is what lets a loop on eof() visit the last record.
    for (int i = 0; i < 4; ++i)
        t.next();
    EXPECT_FALSE(t.eof());
    EXPECT_EQ(t.recNo(), 5);
    t.next();
    EXPECT_TRUE(t.eof());
    EXPECT_EQ(t.recNo(), 5);
    EXPECT_EQ(t.fieldText(QStringLiteral("ATOMIC_NR")), "74");

    // From the end state a step back goes to record 4, not to record 5 again, because the cursor
    // had never left record 5.
    t.prior();
    EXPECT_FALSE(t.eof());
    EXPECT_FALSE(t.bof());
    EXPECT_EQ(t.fieldText(QStringLiteral("ATOMIC_NR")), "82");

    // Unlike arriving at the last record through next(), last() sets eof at once.
    t.last();
    EXPECT_TRUE(t.eof());
    EXPECT_EQ(t.fieldText(QStringLiteral("EL_SYMB")), "W");
    t.first();
    EXPECT_TRUE(t.bof());
    EXPECT_EQ(t.fieldText(QStringLiteral("EL_SYMB")), "Li");

    // Positions are 1-based and count live records only: Li, Al, Fe, so 3 is Fe.
    t.moveTo(3);
    EXPECT_EQ(t.fieldText(QStringLiteral("EL_SYMB")), "Fe");
    t.moveTo(0);
    t.moveTo(6);
    EXPECT_EQ(t.recNo(), 3) << "out of range: no move";

    EXPECT_TRUE(t.locate(QStringLiteral("EL_SYMB"), QStringLiteral("Pb")));
    EXPECT_EQ(t.fieldText(QStringLiteral("ATOMIC_NR")), "82");
    // A failed search leaves the cursor where it was, as the next check shows.
    EXPECT_FALSE(t.locate(QStringLiteral("EL_SYMB"), QStringLiteral("He"))) << "He is deleted";
    EXPECT_EQ(t.fieldText(QStringLiteral("ATOMIC_NR")), "82");
}

TEST_F(DbaseTest, TableWithOnlyDeletedRecordsIsEmpty)
{
    // Replaces the fixture with two records that are both flagged deleted. The file is sound and
    // opens, but has nothing to stand on.
    writeTable(path, kElementColumns, {kElementRows[0], kElementRows[1]}, {0, 1});
    Table t;
    t.setTableName(path);
    t.open();
    EXPECT_EQ(t.recordCount(), 0);
    EXPECT_TRUE(t.eof());
    EXPECT_TRUE(t.bof());
    EXPECT_EQ(t.recNo(), 0);
    // Moving in an open but empty table does nothing and reading gives an empty text, whereas the
    // same calls on a closed table throw. Only edit() is refused, since there is no record to
    // change.
    t.next();
    t.prior();
    EXPECT_EQ(t.fieldText(QStringLiteral("EL_SYMB")), "");
    EXPECT_THROW(t.edit(), DbfAccessError);
}

TEST_F(DbaseTest, UnknownFieldsAndClosedObjectsThrowTypedErrors)
{
    Table t;
    EXPECT_THROW(t.fieldText(0), DbfAccessError);
    EXPECT_THROW(t.next(), DbfAccessError);
    EXPECT_THROW(t.open(), DbfOpenError) << "no file name";
    t.setTableName(path);
    t.open();
    // The error type separates the causes: DbfAccessError for a table in the wrong state,
    // DbfFieldError for a field that does not exist. Six fields have the indices 0 to 5, so -1 and
    // 6 are the nearest wrong ones.
    EXPECT_THROW(t.fieldText(QStringLiteral("NO_FIELD")), DbfFieldError);
    EXPECT_THROW(t.fieldText(-1), DbfFieldError);
    EXPECT_THROW(t.fieldText(6), DbfFieldError);
    EXPECT_THROW(t.fieldName(6), DbfFieldError);
    // fieldIndex is the way to ask whether a field exists: it answers -1 where fieldText would
    // throw.
    EXPECT_EQ(t.fieldIndex(QStringLiteral("NO_FIELD")), -1);
    EXPECT_EQ(t.fieldIndex(QStringLiteral("k_alpha1")), 4);
    t.close();
    EXPECT_FALSE(t.active());
    EXPECT_THROW(t.fieldText(QStringLiteral("EL_SYMB")), DbfAccessError);

    Query q;
    EXPECT_THROW(q.fieldText(0), DbfAccessError);
    q.close();  // closing a query that never ran is harmless
    q.setFolder(dir.path());
    q.addSql(QStringLiteral("select * from EdxData1.DBF where ATOMIC_NR = 26"));
    q.open();
    EXPECT_THROW(q.fieldText(QStringLiteral("NO_FIELD")), DbfFieldError);
    EXPECT_THROW(q.fieldText(6), DbfFieldError);
    // That the call throws is already established above; here only the message is examined, which
    // has to name the missing field.
    try {
        q.fieldText(QStringLiteral("NO_FIELD"));
    } catch (const DbfError& e) {
        EXPECT_NE(QString::fromStdString(e.what()).indexOf(QStringLiteral("NO_FIELD")), -1);
    }
}

TEST_F(DbaseTest, TheTwoSelectTextsAndNothingElse)
{
    struct Case {
        const char* sql;
        QStringList numbers;  // ATOMIC_NR of the result records
    };
    // Keywords and field names match in either case, and blanks may be repeated or left out around
    // the equals sign. The key is compared as a number, so 003 finds record 3. A number without a
    // live record, negative ones included, is a valid query with an empty result, not an error.
    const Case found[] = {
        {"select * from EdxData1.DBF", {"3", "13", "26", "82", "74"}},
        {"select * from EdxData1.DBF where ATOMIC_NR = 26", {"26"}},
        {"SELECT * FROM EdxData1.DBF WHERE ATOMIC_NR = 26", {"26"}},
        {"  select  *  from   EdxData1.DBF   where  atomic_nr=74  ", {"74"}},
        {"select * from EdxData1.DBF where ATOMIC_NR = 003", {"3"}},
        {"select * from EdxData1.DBF where ATOMIC_NR = 2", {}},  // deleted record
        {"select * from EdxData1.DBF where ATOMIC_NR = 99", {}},
        {"select * from EdxData1.DBF where ATOMIC_NR = -26", {}},
    };
    for (const Case& c : found) {
        SCOPED_TRACE(c.sql);
        Query q;
        q.setFolder(dir.path());
        q.clearSql();
        q.addSql(QString::fromLatin1(c.sql));
        q.open();
        ASSERT_TRUE(q.active());
        EXPECT_EQ(q.recordCount(), c.numbers.size());
        QStringList numbers;
        for (q.first(); !q.eof(); q.next())
            numbers << q.fieldText(QStringLiteral("ATOMIC_NR"));
        EXPECT_EQ(numbers, c.numbers);
        // An empty result is still an open one: it knows its six field names and reads empty texts
        // instead of throwing.
        if (c.numbers.isEmpty()) {
            EXPECT_TRUE(q.eof());
            EXPECT_TRUE(q.bof());
            EXPECT_EQ(q.fieldText(QStringLiteral("EL_SYMB")), "");
            EXPECT_EQ(q.fieldText(0), "");
            EXPECT_EQ(q.fieldNames().size(), 6);
        }
    }

    // Near misses of the accepted texts: a column list, another key field, a missing or fractional
    // number, an additional condition or clause, a quoted name, a path in place of a plain file
    // name, and a number too large for 64 bits. Each has to fail as a query error before a result
    // exists.
    const char* rejected[] = {
        "select EL_SYMB from EdxData1.DBF",
        "select * from EdxData1.DBF where EL_SYMB = 26",
        "select * from EdxData1.DBF where ATOMIC_NR = ",
        "select * from EdxData1.DBF where ATOMIC_NR = 2.5",
        "select * from EdxData1.DBF where ATOMIC_NR = 26 or ATOMIC_NR = 3",
        "select * from EdxData1.DBF order by ATOMIC_NR",
        "select * from \"EdxData1.DBF\"",
        "select * from ../EdxData1.DBF",
        "delete from EdxData1.DBF",
        "select * from EdxData1.DBF where ATOMIC_NR = 99999999999999999999",
        "",
    };
    for (const char* sql : rejected) {
        SCOPED_TRACE(sql);
        Query q;
        q.setFolder(dir.path());
        q.addSql(QString::fromLatin1(sql));
        EXPECT_THROW(q.open(), DbfQueryError);
        EXPECT_FALSE(q.active());
    }
}

TEST_F(DbaseTest, QueryWalksBothWaysAndStopsAtTheEnds)
{
    Query q;
    q.setFolder(dir.path());
    q.addSql(QStringLiteral("select * from EdxData1.DBF"));
    q.open();
    q.prior();
    EXPECT_TRUE(q.bof());
    EXPECT_EQ(q.fieldText(0), "3");
    // Ten steps over five records: the surplus ones have no effect, so a single prior() afterwards
    // still leads to the fourth record.
    for (int i = 0; i < 10; ++i)
        q.next();
    EXPECT_TRUE(q.eof());
    EXPECT_EQ(q.fieldText(0), "74");
    q.prior();
    EXPECT_EQ(q.fieldText(0), "82");
    EXPECT_FALSE(q.eof());
}

TEST_F(DbaseTest, QueryResolvesTheTableInItsFolder)
{
    // The folder may be given with or without a closing slash.
    for (const QString& folder : {dir.path(), dir.path() + QLatin1Char('/')}) {
        Query q;
        q.setFolder(folder);
        q.addSql(QStringLiteral("select * from EdxData1.DBF where ATOMIC_NR = 26"));
        q.open();
        EXPECT_EQ(q.fieldText(QStringLiteral("EL_NAME_EN")), "Iron");
    }
    inFolder(dir.path(), [] {
        Query q;  // no folder: the working folder
        q.addSql(QStringLiteral("select * from EdxData1.DBF where ATOMIC_NR = 13"));
        q.open();
        EXPECT_EQ(q.fieldText(QStringLiteral("EL_SYMB")), "Al");
    });

    Query q;
    q.setFolder(dir.path());
    q.addSql(QStringLiteral("select * from EdxData2.DBF"));
    // The text is well formed and only the file is absent, so the error is one of opening and not
    // of the query.
    EXPECT_THROW(q.open(), DbfOpenError);

    // A table without ATOMIC_NR can be read as a whole; the missing field matters only once the
    // condition asks for it. The same Query object serves again after its failed open.
    writeTable(dir.filePath(QStringLiteral("NoKey.DBF")), {{"EL_SYMB", 'C', 2, 0}}, {{"Fe"}});
    q.clearSql();
    q.addSql(QStringLiteral("select * from NoKey.DBF"));
    q.open();
    EXPECT_EQ(q.fieldText(0), "Fe");
    q.clearSql();
    q.addSql(QStringLiteral("select * from NoKey.DBF where ATOMIC_NR = 26"));
    EXPECT_THROW(q.open(), DbfFieldError);
}

TEST_F(DbaseTest, TableOpensExactlyTheNamedFile)
{
    // A lower-case twin must not be taken for the named file, and any extension works.
    writeTable(dir.filePath(QStringLiteral("EdxData1.dbf")), kElementColumns, {kElementRows[5]});
    // The twin holds one record and the named file five, so the count tells which one was opened.
    // Two names that differ only in case need a file system that keeps them apart.
    QFile::copy(path, dir.filePath(QStringLiteral("elements.dat")));
    for (const char* name : {"EdxData1.DBF", "elements.dat"}) {
        Table t;
        t.setTableName(dir.filePath(QString::fromLatin1(name)));
        t.open();
        EXPECT_EQ(t.recordCount(), 5) << name;
    }
}

TEST_F(DbaseTest, ExistsLooksUpBareNamesInTheWorkingFolder)
{
    Table t;
    EXPECT_FALSE(t.exists());
    t.setTableName(QStringLiteral("EdxData1.DBF"));
    // The table lies in the temporary folder, so the bare name finds nothing until the working
    // folder is moved there.
    EXPECT_FALSE(t.exists());
    inFolder(dir.path(), [&] {
        EXPECT_TRUE(t.exists());
        t.open();
        EXPECT_EQ(t.recordCount(), 5);
    });
    // Opened by a bare name, the table keeps to that file when the working folder changes.
    t.refresh();
    EXPECT_EQ(t.recordCount(), 5);
    t.setTableName(path);
    EXPECT_TRUE(t.exists());
    t.setTableName(dir.path());
    EXPECT_FALSE(t.exists()) << "a folder is not a table";
    EXPECT_THROW(t.open(), DbfOpenError);
    t.setTableName(dir.filePath(QStringLiteral("Missing.DBF")));
    EXPECT_THROW(t.open(), DbfOpenError);
    // A failed open leaves the object closed, even though it had been reading another table
    // before.
    EXPECT_FALSE(t.active());
}

TEST_F(DbaseTest, PostedEditIsSeenByANewQueryAndKeepsEverythingElse)
{
    Table t;
    t.setTableName(path);
    t.open();
    ASSERT_TRUE(t.locate(QStringLiteral("ATOMIC_NR"), QStringLiteral("26")));
    t.edit();
    EXPECT_TRUE(t.editing());
    t.setFieldText(QStringLiteral("EL_NAME_GE"), QString::fromUtf8("Eisenerzß"));
    // A decimal comma is accepted and turned into a point, so "6,405" is held as "6.405" before
    // the record is posted.
    t.setFieldText(QStringLiteral("k_alpha1"), QStringLiteral("6,405"));
    EXPECT_EQ(t.fieldText(QStringLiteral("K_ALPHA1")), "6.405") << "the edit buffer reads back";
    const qint64 sizeBefore = QFileInfo(path).size();
    t.post();
    EXPECT_FALSE(t.editing());
    EXPECT_EQ(QFileInfo(path).size(), sizeBefore) << "written in place";
    EXPECT_EQ(t.fieldText(QStringLiteral("EL_NAME_GE")), QString::fromUtf8("Eisenerzß"));

    // Fe has three numbers here: index 2 in this list of live records, position 3 for moveTo, and
    // physical index 3 for shapelib, which counts the deleted He as well.
    std::vector<QStringList> expected = kExpectedTexts;
    expected[2][2] = QString::fromUtf8("Eisenerzß");
    expected[2][4] = "6.405";
    EXPECT_EQ(allRecords(), expected);

    // shapelib, reading the file on its own, sees a proper number and the Latin-1 text.
    DBFHandle h = DBFOpen(QFile::encodeName(path).constData(), "rb");
    ASSERT_NE(h, nullptr);
    EXPECT_DOUBLE_EQ(DBFReadDoubleAttribute(h, 3, 4), 6.405);
    EXPECT_STREQ(DBFReadStringAttribute(h, 3, 2), "Eisenerz\xDF");
    EXPECT_TRUE(DBFIsRecordDeleted(h, 1)) << "the deleted record stays deleted";
    DBFClose(h);

    // A second table on the file sees it too; blanking a number makes it empty.
    Table other;
    other.setTableName(path);
    other.open();
    other.moveTo(3);
    EXPECT_EQ(other.fieldText(QStringLiteral("K_ALPHA1")), "6.405");
    // Second edit of the same record through another Table, this time with a null text for a
    // numeric field. It has to be stored as blanks and not as a zero.
    other.edit();
    other.setFieldText(QStringLiteral("K_ALPHA1"), QString());
    other.post();
    expected[2][4] = "";
    EXPECT_EQ(allRecords(), expected);
}

TEST_F(DbaseTest, EditsThatDoNotFitAreRejectedAndCancelDropsTheEdit)
{
    Table t;
    t.setTableName(path);
    t.open();
    EXPECT_THROW(t.setFieldText(1, QStringLiteral("Fe")), DbfAccessError) << "not editing";
    EXPECT_THROW(t.post(), DbfAccessError) << "not editing";

    t.moveTo(3);  // Fe
    t.edit();
    struct Bad {
        const char* field;
        QString text;
    };
    // One entry for each reason to refuse a text: too long for the field, not representable in
    // Latin-1, or not a number. Refusal comes when the text is set, not when the record is posted.
    const Bad bad[] = {
        {"EL_SYMB", QStringLiteral("Fex")},                         // 3 characters in 2
        {"EL_NAME_GE", QString::fromUtf8("Eisen€")},                // not Latin-1
        {"EL_NAME_GE", QString::fromUtf8("Kβ")},                    // not Latin-1
        {"K_ALPHA1", QStringLiteral("abc")},                        // not a number
        {"K_ALPHA1", QStringLiteral("6.4.04")},                     // not a number
        {"K_ALPHA1", QStringLiteral("12345.678")},                  // 9 characters in 7
    };
    for (const Bad& b : bad) {
        SCOPED_TRACE(b.field);
        // A refused text does not end the edit, which is why the valid text below can still be set
        // and posted in the same edit.
        EXPECT_THROW(t.setFieldText(QString::fromLatin1(b.field), b.text), DbfAccessError);
    }
    EXPECT_THROW(t.setFieldText(QStringLiteral("NO_FIELD"), QString()), DbfFieldError);
    t.setFieldText(QStringLiteral("EL_SYMB"), QStringLiteral("Fe   "));  // trailing blanks fit
    t.post();
    EXPECT_EQ(allRecords(), kExpectedTexts) << "rejected texts changed nothing";

    t.edit();
    t.setFieldText(QStringLiteral("EL_NAME_EN"), QStringLiteral("Ferrum"));
    t.cancel();
    EXPECT_FALSE(t.editing());
    EXPECT_EQ(t.fieldText(QStringLiteral("EL_NAME_EN")), "Iron");
    EXPECT_EQ(allRecords(), kExpectedTexts);

    // Moving on during an edit stores it, as the edit grids rely on.
    t.edit();
    t.setFieldText(QStringLiteral("EL_NAME_EN"), QStringLiteral("Ferrum"));
    // next() posts the pending edit before it moves, so Ferrum is in the file although post() was
    // never called. The cursor is then on Pb, the record that the next edit changes.
    t.next();
    EXPECT_FALSE(t.editing());
    EXPECT_EQ(t.fieldText(QStringLiteral("EL_SYMB")), "Pb");
    std::vector<QStringList> expected = kExpectedTexts;
    expected[2][3] = "Ferrum";
    EXPECT_EQ(allRecords(), expected);

    // Closing drops an edit that was not posted.
    t.edit();
    t.setFieldText(QStringLiteral("EL_NAME_EN"), QStringLiteral("Plumbum"));
    // In contrast to moving on, close() discards the edit: Plumbum must not appear in the file.
    t.close();
    EXPECT_EQ(allRecords(), expected);
}

TEST_F(DbaseTest, DamagedFilesFailToOpenWithoutReadingPastTheData)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray good = f.readAll();
    f.close();
    const int fields = int(kElementColumns.size());
    // A dBase header is 32 bytes, then 32 per field, then one end mark: 32 + 32 * 6 + 1 = 225.
    const int headerLength = 32 + 32 * fields + 1;
    const int recordLength = 1 + 3 + 2 + 16 + 16 + 7 + 12;
    // 225 + 6 * 57 + 1 = 568 bytes, the last being the end-of-file mark. If the fixture changed,
    // the offsets below would hit other bytes than their labels say, so the test stops here.
    ASSERT_EQ(good.size(), headerLength + 6 * recordLength + 1) << "fixture layout";

    // Header numbers are stored low byte first: 60000 is 0xEA60 and is written as 0x60, 0xEA. The
    // array is taken by value, so `good` stays intact for the next case.
    auto patch16 = [](QByteArray b, int at, int v) {
        b[at] = char(v & 0xFF);
        b[at + 1] = char(v >> 8);
        return b;
    };
    auto patch = [](QByteArray b, int at, char v) {
        b[at] = v;
        return b;
    };
    QByteArray garbage;
    // A fixed pattern, so a failure can be repeated. The odd factor makes it run through all 256
    // byte values before it repeats.
    for (int i = 0; i < 700; ++i)
        garbage.append(char((i * 37 + 11) & 0xFF));
    QByteArray huge = good;
    // Bytes 4 to 7 are the record count, low byte first: FF FF FF 7F reads as 2147483647.
    // Multiplying that by the record length overflows 32 bits.
    huge[4] = huge[5] = huge[6] = char(0xFF);
    huge[7] = char(0x7F);

    // Each case breaks one thing in a good file or is no table at all. Bytes 4, 8 and 10 start the
    // record count, header length and record length. A field description begins at 32 + 32 *
    // index, with its type at +11 and its width at +16, so 32 + 32 + 16 = 80 is the width of
    // EL_SYMB. The cut at 225 + 2 * 57 + 17 = 356 falls inside the third record.
    const std::vector<std::pair<const char*, QByteArray>> damaged = {
        {"zero length", QByteArray()},
        {"text file", QByteArray("Z;Symbol;Name\n26;Fe;Iron\n").repeated(10)},
        {"garbage", garbage},
        {"cut inside the header", good.left(20)},
        {"cut inside the field descriptions", good.left(100)},
        {"cut inside a record", good.left(headerLength + 2 * recordLength + 17)},
        {"header announces more records", patch16(good, 4, 7)},
        {"header announces 2^31-1 records", huge},
        {"header length past the end", patch16(good, 8, 60000)},
        {"header length without fields", patch16(good, 8, 32)},
        {"record length shorter than the fields", patch16(good, 10, 20)},
        {"record length zero", patch16(good, 10, 0)},
        {"no fields", patch(good, 32, 0x0D)},
        {"field width zero", patch(good, 32 + 32 + 16, 0)},
        {"last field wider than the record", patch(good, 32 + 32 * 5 + 16, char(200))},
        {"unknown field type", patch(good, 32 + 11, 'X')},
        {"no end of field descriptions", patch(good, headerLength - 1, ' ')},
        {"not a dBase version", patch(good, 0, char(0x00))},
    };
    for (const auto& [what, bytes] : damaged) {
        SCOPED_TRACE(what);
        const QString file = dir.filePath(QStringLiteral("Damaged.DBF"));
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write(bytes);
        out.close();

        Table t;
        t.setTableName(file);
        EXPECT_THROW(t.open(), DbfOpenError);
        EXPECT_FALSE(t.active());
        Query q;
        q.setFolder(dir.path());
        q.addSql(QStringLiteral("select * from Damaged.DBF where ATOMIC_NR = 26"));
        // The query text is valid, so the error has to come from the file; both readers must
        // refuse the same damage.
        EXPECT_THROW(q.open(), DbfOpenError);
        EXPECT_FALSE(q.active());
    }

    // Extra bytes after the last record (an end-of-file mark or more) are no damage.
    QFile out(path);
    ASSERT_TRUE(out.open(QIODevice::Append));
    out.write("\x1A\x1A\x1A");
    out.close();
    EXPECT_EQ(allRecords(), kExpectedTexts);
}

TEST_F(DbaseTest, FileCutShortWhileOpenGivesErrorsNotStaleRecords)
{
    Table t;
    t.setTableName(path);
    t.open();
    const int headerLength = 32 + 32 * 6 + 1;
    // Leaves the header whole but only 10 of the 57 bytes of the first record, so a complete
    // record can no longer be read.
    ASSERT_TRUE(QFile::resize(path, headerLength + 10));
    EXPECT_THROW(t.fieldText(0), DbfAccessError);
    EXPECT_THROW(t.fieldText(0), DbfAccessError) << "a half-read record is not served later";
    EXPECT_THROW(t.locate(QStringLiteral("EL_SYMB"), QStringLiteral("W")), DbfAccessError);
    // Moving only sets the position and does not throw; the error appears when a field of that
    // record is read.
    t.moveTo(5);
    EXPECT_THROW(t.fieldText(QStringLiteral("EL_SYMB")), DbfAccessError);
    // Refreshing examines the file anew and refuses it as open() would. Afterwards reading still
    // fails, so no old text comes back.
    EXPECT_THROW(t.refresh(), DbfOpenError);
    EXPECT_THROW(t.fieldText(0), DbfAccessError);
}

TEST_F(DbaseTest, PostRefusesAFileWhoseLayoutChangedMeanwhile)
{
    Table t;
    t.setTableName(path);
    t.open();
    t.moveTo(3);
    t.edit();
    t.setFieldText(QStringLiteral("EL_SYMB"), QStringLiteral("Xx"));
    // Another program rewrites the table with a different layout.
    writeTable(path, {{"ATOMIC_NR", 'N', 3, 0}, {"EL_SYMB", 'C', 4, 0}}, {{"26", "Fe"}});
    // Post has to compare the layout before writing. By the old layout Fe starts at byte 225 + 3 *
    // 57 = 396, while the new file has a header of 32 + 2 * 32 + 1 = 97 bytes and one record of 8,
    // so a write there would land past its end.
    EXPECT_THROW(t.post(), DbfAccessError);
    EXPECT_TRUE(t.editing()) << "the edit is kept for another try or a cancel";
    Query q;
    q.setFolder(dir.path());
    q.addSql(QStringLiteral("select * from EdxData1.DBF"));
    q.open();
    // The other program's record is untouched: Fe, not the Xx of the refused edit.
    EXPECT_EQ(q.fieldText(QStringLiteral("EL_SYMB")), "Fe");
}

TEST_F(DbaseTest, RefreshSeesChangesOfAnotherWriter)
{
    Table t;
    t.setTableName(path);
    t.open();
    t.moveTo(3);  // Fe
    Table other;
    other.setTableName(path);
    other.open();
    other.moveTo(3);
    other.edit();
    other.setFieldText(QStringLiteral("EL_NAME_EN"), QStringLiteral("Ferrum"));
    other.post();
    // Takes over the change made through the other Table and keeps the cursor on the same record.
    t.refresh();
    EXPECT_EQ(t.recNo(), 3);
    EXPECT_EQ(t.fieldText(QStringLiteral("EL_NAME_EN")), "Ferrum");

    // The record under the cursor deleted meanwhile: the cursor goes to the next one.
    DBFHandle h = DBFOpen(QFile::encodeName(path).constData(), "rb+");
    ASSERT_NE(h, nullptr);
    // Physical index 3 is Fe, the record on which `t` stands.
    ASSERT_TRUE(DBFMarkRecordDeleted(h, 3, 1));
    DBFClose(h);
    t.refresh();
    EXPECT_EQ(t.recordCount(), 4);
    EXPECT_EQ(t.fieldText(QStringLiteral("EL_SYMB")), "Pb");
}

// A file that may not be written: the permission bits stop an ordinary account, the
// refusal hook stands in for them under root (which the bits do not stop), so the same
// read-only path runs whoever runs the test.
TEST_F(DbaseTest, ReadOnlyFileOpensReadOnly)
{
    ASSERT_TRUE(QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther));
    // The hook compares paths as text, so the absolute form is prepared here.
    const QString refusedPath = QFileInfo(path).absoluteFilePath();
    setWriteRefusalForTesting([&](const QString& p) { return p == refusedPath; });
    // Clears the hook when the test ends, also when an assertion leaves it early. The hook refers
    // to the local `refusedPath`, which is declared earlier and therefore outlives this guard.
    struct Restore {
        ~Restore() { setWriteRefusalForTesting({}); }
    } restore;
    Table t;
    t.setTableName(path);
    t.open();
    EXPECT_EQ(t.recordCount(), 5);
    Query q;
    q.setFolder(dir.path());
    q.addSql(QStringLiteral("select * from EdxData1.DBF where ATOMIC_NR = 82"));
    q.open();
    EXPECT_EQ(q.fieldText(QStringLiteral("EL_NAME_EN")), "Lead");
    EXPECT_TRUE(t.readOnly());
    // The refusal comes at edit(), before a user could type changes that cannot be stored; reading
    // goes on as before.
    EXPECT_THROW(t.edit(), DbfAccessError);
    EXPECT_EQ(t.fieldText(QStringLiteral("EL_SYMB")), "Li");
}

// The generated tables of the build.
TEST(DbaseGeneratedTables, ReadBackThroughTablesAndQueries)
{
    const QString folder = QStringLiteral(ORVANE_BIN_DIR);
    const QString first = folder + QStringLiteral("/EdxData1.DBF");
    ASSERT_TRUE(QFileInfo::exists(first)) << apptest::MissingTablesMessage().toStdString();

    Table t;
    t.setTableName(first);
    t.open();
    EXPECT_EQ(t.recordCount(), 93);
    EXPECT_EQ(t.fieldText(QStringLiteral("ATOMIC_NR")), "3");
    // The records must run without a gap from 3 upwards: 93 of them end at 95, and the counter
    // stops one past that, at 96.
    int z = 3;
    for (t.first(); !t.eof(); t.next())
        EXPECT_EQ(t.fieldText(QStringLiteral("ATOMIC_NR")), QString::number(z++));
    EXPECT_EQ(z, 96);

    Query q;
    q.setFolder(folder);
    q.addSql(QStringLiteral("select * from EdxData1.DBF where ATOMIC_NR = 26"));
    q.open();
    ASSERT_EQ(q.recordCount(), 1);
    EXPECT_EQ(q.fieldText(QStringLiteral("EL_SYMB")), "Fe");
    const double kAlpha1 = q.fieldText(QStringLiteral("K_ALPHA1")).toDouble();
    // The expected energy comes from xraylib, in keV, and not from the table. The tolerance allows
    // for a value stored to three decimals.
    EXPECT_NEAR(kAlpha1, LineEnergy(26, KL3_LINE, nullptr), 0.001);

    Table t2;
    t2.setTableName(folder + QStringLiteral("/EdxData2.DBF"));
    t2.open();
    EXPECT_EQ(t2.recordCount(), 93);
}
