// Table views, element picking and the edit grids' model: edits reach the file and every
// later query, refused edits leave the record as it was, read-only tables stay read-only.
#include "app/grid_editing.h"
#include "support/program_folder.h"
#include "platform/dbase.h"

#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

using namespace orvane;
using apptest::ProgramFolder;

namespace {

// The tests go from plain decision functions (view cycling, element picking, cell text) to a model
// working on a real table file. The model tests share a fixture that loads the table and collects
// the reported messages; they check an edit in the model and again through a separate query, so a
// value that changed only in memory would fail.
TEST(TableViews, CycleForwardAndBackToTheMainGrid)
{
    EXPECT_EQ(NextTableView(0), 1);
    EXPECT_EQ(NextTableView(1), 2);
    EXPECT_EQ(NextTableView(2), 0);
    // A value outside 0..2 leads back to the main grid rather than being counted on.
    EXPECT_EQ(NextTableView(7), 0);
    EXPECT_EQ(NextTableView(-1), 0);
}

// The record's number wins unless the demo is visible, in which case the current element (79)
// stays. Iron needs both firstSelection and selectButton; only then is the caller told to clear
// the first-selection flag.
TEST(ElementPick, RowDemoAndFirstSelection)
{
    PickInput in;
    in.recordNumber = QStringLiteral("8");
    in.currentAtomicNumber = QStringLiteral("79");
    EXPECT_EQ(DecidePick(in).number, QStringLiteral("8"));
    in.demoVisible = true;
    EXPECT_EQ(DecidePick(in).number, QStringLiteral("79"));
    in.demoVisible = false;
    // The select button before any row change opens iron; a double click takes the row.
    in.firstSelection = true;
    EXPECT_EQ(DecidePick(in).number, QStringLiteral("8"));
    EXPECT_FALSE(DecidePick(in).clearFirstSelection);
    in.selectButton = true;
    const PickResult r = DecidePick(in);
    EXPECT_EQ(r.number, QStringLiteral("26"));
    EXPECT_TRUE(r.clearFirstSelection);
    EXPECT_EQ(ElementCaption(QStringLiteral("8"), QStringLiteral("O")), QStringLiteral("8  O"));
}

// GoogleTest builds a new fixture object for each test. The table is declared before the model
// that is given its address, so it is destroyed after the model.
class EditModel : public ::testing::Test {
protected:
    ProgramFolder folder;
    dbase::Table table;
    TableEditModel model;
    QStringList reports;

    void SetUp() override
    {
        table.setTableName(folder.path(QStringLiteral("EdxData1.DBF")));
        table.open();
        // The reporter is set before load(), so a message from loading would be collected too.
        model.setReporter([this](const QString& m) { reports << m; });
        model.load(&table);
    }
    // Looks columns up by field name, so the tests do not depend on the field order in the file.
    int column(const char* field) const { return table.fieldIndex(QString::fromLatin1(field)); }
    // Reads iron (Z 26, row 23 of the model) through a query of its own, bypassing both the model
    // and the fixture's open table.
    QString queried(const char* field)
    {
        dbase::Query q;
        q.setFolder(folder.dir());
        q.addSql(QStringLiteral("select * from EdxData1.DBF where ATOMIC_NR = 26"));
        q.open();
        return q.fieldText(QString::fromLatin1(field));
    }
};

TEST_F(EditModel, ShowsEveryFieldOfEveryRecord)
{
    EXPECT_EQ(model.rowCount(), 93);
    EXPECT_EQ(model.columnCount(), table.fieldCount());
    EXPECT_EQ(model.headerData(column("K_ALPHA1"), Qt::Horizontal).toString(), QStringLiteral("K_ALPHA1"));
    EXPECT_EQ(model.cellText(23, column("K_ALPHA1")), QStringLiteral("6.404"));
    EXPECT_TRUE(model.flags(model.index(0, 0)) & Qt::ItemIsEditable);
}

TEST_F(EditModel, EditIsPostedAndSeenByANewQuery)
{
    // The decimal comma is typed, the point is stored: "6,405" must come back as "6.405" from the
    // model and from the file.
    const QModelIndex cell = model.index(23, column("K_ALPHA1"));
    EXPECT_TRUE(model.setData(cell, QStringLiteral("6,405")));
    EXPECT_EQ(model.cellText(23, column("K_ALPHA1")), QStringLiteral("6.405"));
    EXPECT_EQ(queried("K_ALPHA1"), QStringLiteral("6.405"));
    EXPECT_TRUE(reports.isEmpty());
    // The table must not remain in edit mode after the value is posted.
    EXPECT_FALSE(table.editing());
}

TEST_F(EditModel, RefusedEditKeepsTheRecord)
{
    const QModelIndex cell = model.index(23, column("K_ALPHA1"));
    EXPECT_FALSE(model.setData(cell, QStringLiteral("abc")));
    // A refusal has to end the edit as well; the old value is then checked in the model and in the
    // file.
    EXPECT_FALSE(table.editing());
    EXPECT_EQ(model.cellText(23, column("K_ALPHA1")), QStringLiteral("6.404"));
    EXPECT_EQ(queried("K_ALPHA1"), QStringLiteral("6.404"));
    // Guards the access to reports[0]. Only the start of the message is pinned, so text may follow
    // it.
    ASSERT_EQ(reports.size(), 1);
    EXPECT_TRUE(reports[0].startsWith(QStringLiteral("'abc' cannot be stored in field K_ALPHA1.")));

    // A text longer than the field is refused as well.
    EXPECT_FALSE(model.setData(model.index(23, column("EL_SYMB")), QString(40, QLatin1Char('x'))));
    EXPECT_EQ(queried("EL_SYMB"), QStringLiteral("Fe"));
}

// The permission bits make the table read-only for an ordinary account; the refusal hook
// does the same under root, which the bits do not stop.
TEST_F(EditModel, ReadOnlyTableCannotBeEdited)
{
    // SetUp opened the table while it was writable, so it is closed here and opened again once the
    // permissions and the hook are in place.
    table.close();
    const QString file = folder.path(QStringLiteral("EdxData1.DBF"));
    QFile::setPermissions(file, QFileDevice::ReadOwner | QFileDevice::ReadGroup);
    const QString refusedPath = QFileInfo(file).absoluteFilePath();
    dbase::setWriteRefusalForTesting([&](const QString& p) { return p == refusedPath; });
    // The destructor removes the hook even when the ASSERT below leaves the test early. The hook
    // holds refusedPath by reference, and restore, declared later, is destroyed before that
    // string.
    struct Restore {
        ~Restore() { dbase::setWriteRefusalForTesting({}); }
    } restore;
    table.open();
    ASSERT_TRUE(table.readOnly());
    // The model was loaded from the writable table and is loaded again to take over the read-only
    // state.
    model.load(&table);
    EXPECT_TRUE(model.readOnly());
    EXPECT_FALSE(model.flags(model.index(23, 3)) & Qt::ItemIsEditable);
    EXPECT_FALSE(model.setData(model.index(23, column("K_ALPHA1")), QStringLiteral("1")));
    // Reading by query still works on the refused file.
    EXPECT_EQ(queried("K_ALPHA1"), QStringLiteral("6.404"));
}

TEST_F(EditModel, ClosedTableGivesNoRows)
{
    table.close();
    model.load(&table);
    EXPECT_EQ(model.rowCount(), 0);
    EXPECT_FALSE(model.setData(model.index(0, 0), QStringLiteral("1")));
}

}  // namespace

namespace {

// The field decides how a text is treated: "7,87" becomes "7.87" in a numeric field, even with its
// name in lower case, while "Iron, pure" keeps its comma in a name field. Numeric fields also
// accept an empty text and the placeholders, and lose surrounding blanks; "1.2.3" is no number and
// is refused.
TEST(CellText, NumbersPlaceholdersAndFreeText)
{
    struct Case { const char* field; const char* text; const char* stored; };  // stored nullptr: refused
    const Case cases[] = {
        {"K_ALPHA1", "6,405", "6.405"},
        {"K_ALPHA1", " 6.4 ", "6.4"},
        {"K_ALPHA1", "", ""},
        {"K_ALPHA1", "***", "***"},
        {"OMEGA_K", "-", "-"},
        {"K_ALPHA1", "abc", nullptr},
        {"K_ALPHA1", "1.2.3", nullptr},
        {"el_density", "7,87", "7.87"},
        {"EL_NAME_EN", "Iron, pure", "Iron, pure"},
        {"EL_OVERKL", "Mn Kb", "Mn Kb"},
        {"EL_SYMB", "Fe", "Fe"},
    };
    for (const Case& c : cases) {
        QString reason;
        const std::optional<QString> r =
            CellTextToStore(QString::fromLatin1(c.field), QString::fromLatin1(c.text), &reason);
        if (c.stored) {
            // Must stop the test here, since the next line dereferences the optional.
            ASSERT_TRUE(r.has_value()) << c.field << " " << c.text;
            EXPECT_EQ(*r, QString::fromLatin1(c.stored)) << c.field << " " << c.text;
        } else {
            EXPECT_FALSE(r.has_value()) << c.field << " " << c.text;
            // A refusal has to come with a reason.
            EXPECT_FALSE(reason.isEmpty());
        }
    }
}

}  // namespace
