// The main grid's model: the 30 columns with their titles, the English name swap, and
// rows read without moving the table's cursor.
#include "app/element_grid_model.h"
#include "support/program_folder.h"
#include "platform/dbase.h"

#include <gtest/gtest.h>

using apptest::ProgramFolder;

// Checks the column list by itself first, then a model loaded from the program's table. The column
// test pins position, title and field name, because the cell checks of the second test address
// columns by number and depend on that order.
TEST(ElementGridModel, ColumnsInDesignOrderWithEnglishSwap)
{
    const QStringList germanTitles = {
        "Z", " ", "Name", "Ka1", "Ka2", "Kß1", "Kß2", "KL", "KM", "Ec(K)",
        "La1", "Lß1", "Lß2", "Lg1", "Ll", "Lg3", "LK", "LM", "Ec(L3)", "Ma12",
        "Mß", "Mz", "Mg", "N4-M2", "MK", "ML", "Ec(M5)", "name", " ", "Z"};
    const auto german = MainGridColumns(1);
    // Stops the test on a wrong count, since the loop below would index past a shorter list.
    ASSERT_EQ(german.size(), 30u);
    for (int i = 0; i < 30; ++i)
        EXPECT_EQ(german[i].title, germanTitles[i]) << i;
    EXPECT_EQ(german[2].field, QStringLiteral("EL_NAME_GE"));
    EXPECT_EQ(german[27].field, QStringLiteral("EL_NAME_EN"));
    EXPECT_EQ(german[12].field, QStringLiteral("L_BETA2_15"));
    EXPECT_EQ(german[26].field, QStringLiteral("M5_EC"));

    // Title and field move together: positions 2 and 27 trade both.
    const auto english = MainGridColumns(0);
    EXPECT_EQ(english[2].field, QStringLiteral("EL_NAME_EN"));
    EXPECT_EQ(english[2].title, QStringLiteral("name"));
    EXPECT_EQ(english[27].field, QStringLiteral("EL_NAME_GE"));
    EXPECT_EQ(english[27].title, QStringLiteral("Name"));
}

TEST(ElementGridModel, ReadsEveryRecordAndKeepsTheCursor)
{
    ProgramFolder folder;
    orvane::dbase::Table table;
    table.setTableName(folder.path("EdxData1.DBF"));
    table.open();
    // Record numbers start at 1 and rows at 0, so record 24 is row 23. Starting away from the
    // first record makes a cursor moved by load() visible.
    table.moveTo(24);  // Z 26
    ElementGridModel model;
    model.load(&table, 0);
    // Z 3 to Z 95 gives 93 rows.
    EXPECT_EQ(model.rowCount(), 93);
    EXPECT_EQ(model.columnCount(), 30);
    EXPECT_EQ(table.recNo(), 24);
    EXPECT_EQ(model.cellText(0, 0), QStringLiteral("3"));
    EXPECT_EQ(model.cellText(92, 29), QStringLiteral("95"));
    EXPECT_EQ(model.cellText(23, 1), QStringLiteral("Fe"));
    EXPECT_EQ(model.cellText(23, 2), QStringLiteral("Iron"));
    EXPECT_EQ(model.cellText(23, 3), QStringLiteral("6.404"));
    EXPECT_EQ(model.cellText(23, 9), QStringLiteral("7.112"));
    EXPECT_EQ(model.headerData(5, Qt::Horizontal).toString(), QStringLiteral("Kß1"));
    EXPECT_FALSE(model.flags(model.index(0, 0)).testFlag(Qt::ItemIsEditable));

    // The names change places without another load().
    model.setLanguage(1);
    EXPECT_EQ(model.cellText(23, 2), QStringLiteral("Eisen"));
    EXPECT_EQ(model.cellText(23, 27), QStringLiteral("Iron"));

    // A table that was never opened must replace the 93 rows with none.
    orvane::dbase::Table closed;
    model.load(&closed, 0);
    EXPECT_EQ(model.rowCount(), 0);
}
