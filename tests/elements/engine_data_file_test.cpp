// The engine data file: image layout, values taken from the tables, the heavy-element
// N lines, refitting of long values, the loader's date rules and safe writing.
#include "app/text_helpers.h"
#include "elements/engine_data_file.h"
#include "support/program_folder.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <shapefil.h>

#include <sys/stat.h>
#include <utime.h>

namespace ed = orvane::enginedata;

namespace {

QString tableFolder()
{
    return QStringLiteral(ORVANE_BIN_DIR);
}

bool tablesPresent()
{
    return QFileInfo::exists(tableFolder() + QStringLiteral("/EdxData1.DBF")) &&
           QFileInfo::exists(tableFolder() + QStringLiteral("/EdxData2.DBF"));
}

// One field of one record read straight from the file with shapelib, as reference.
QString referenceText(const char* table, int z, const char* field)
{
    const QByteArray path = (tableFolder() + QLatin1Char('/') + QLatin1String(table)).toLocal8Bit();
    DBFHandle h = DBFOpen(path.constData(), "rb");
    if (!h)
        return QStringLiteral("<open failed>");
    QString text;
    const int zField = DBFGetFieldIndex(h, "ATOMIC_NR");
    const int f = DBFGetFieldIndex(h, field);
    for (int r = 0; r < DBFGetRecordCount(h); ++r) {
        if (DBFReadIntegerAttribute(h, r, zField) == z) {
            text = QString::fromLatin1(DBFReadStringAttribute(h, r, f)).trimmed();
            break;
        }
    }
    DBFClose(h);
    return text;
}

void setModificationTime(const QString& path, const QDateTime& time)
{
    struct utimbuf times;
    times.actime = times.modtime = static_cast<time_t>(time.toSecsSinceEpoch());
    ASSERT_EQ(utime(QFile::encodeName(path).constData(), &times), 0);
}

TEST(EngineDataImage, BuildsTheFixedLayoutFromTheTables)
{
    ASSERT_TRUE(tablesPresent()) << apptest::MissingTablesMessage().toStdString();
    int errors = 0;
    const ed::BuildResult built = ed::BuildEngineDataImage(tableFolder(), [&](int) { ++errors; });
    ASSERT_TRUE(built.complete);
    EXPECT_EQ(errors, 0);
    ASSERT_EQ(built.image.size(), 48384);

    // Z 0..2 are all NUL; Li starts at byte 1512.
    EXPECT_EQ(built.image.left(1512), QByteArray(1512, '\0'));
    EXPECT_EQ(built.image.mid(1512, 2), QByteArray("Li"));
    EXPECT_EQ(built.image.at(1514), '\0');

    // Every field equals the table's text; spot-check each kind of field on a few elements.
    const struct {
        int field;
        const char* table;
        const char* name;
    } fields[] = {
        {0, "EdxData1.DBF", "EL_SYMB"},   {1, "EdxData1.DBF", "K_EC"},        {2, "EdxData1.DBF", "L3_EC"},
        {9, "EdxData1.DBF", "M1_EC"},     {10, "EdxData1.DBF", "K_ALPHA1"},   {17, "EdxData1.DBF", "L_BETA2_15"},
        {27, "EdxData1.DBF", "M_ALPHA1_2"}, {33, "EdxData1.DBF", "M_O4_M3"},  {35, "EdxData1.DBF", "M_Z2"},
        {36, "EdxData1.DBF", "AT_MASS"},  {37, "EdxData1.DBF", "EL_DENSITY"}, {38, "EdxData2.DBF", "OMEGA_K"},
        {43, "EdxData2.DBF", "COSTER_F13"}, {44, "EdxData2.DBF", "COSTER_F12"}, {46, "EdxData2.DBF", "K_ALPHA1"},
        {51, "EdxData2.DBF", "L_ALPHA1"}, {71, "EdxData2.DBF", "M_Z2"},
    };
    for (int z : {3, 26, 56, 79, 92, 95})
        for (const auto& f : fields)
            EXPECT_EQ(ed::FieldText(built.image, z, f.field), referenceText(f.table, z, f.name))
                << "Z " << z << " field " << f.field << " " << f.name;
    // The file keeps the table's K values for gold; only the loader replaces them.
    EXPECT_EQ(ed::FieldText(built.image, 79, 10), referenceText("EdxData1.DBF", 79, "K_ALPHA1"));
    EXPECT_EQ(DecimalSeparator(), '.');
}

TEST(EngineDataImage, LoadsRecordsWithHeavyElementNLines)
{
    ASSERT_TRUE(tablesPresent()) << apptest::MissingTablesMessage().toStdString();
    const ed::BuildResult built = ed::BuildEngineDataImage(tableFolder(), {});
    const auto parsed = ed::ParseEngineDataImage(built.image);
    ASSERT_TRUE(parsed.has_value());
    for (int z = 0; z <= 2; ++z)
        for (float v : parsed->records[z])
            EXPECT_EQ(v, 0.0f);
    const ed::Record& fe = parsed->records[26];
    EXPECT_EQ(fe[0], 0.0f);
    EXPECT_NEAR(fe[10], 6.404f, 0.002f);  // Fe Ka1, keV
    EXPECT_NEAR(fe[1], 7.112f, 0.002f);   // K edge
    EXPECT_EQ(parsed->symbols[26][0], 'F');
    EXPECT_EQ(parsed->symbols[26][1], 'e');
    EXPECT_EQ(parsed->symbols[6][1], '\0');  // "C"

    const ed::Record& au = parsed->records[79];
    EXPECT_EQ(au[10], 0.265f);
    EXPECT_EQ(au[11], 0.251f);
    EXPECT_EQ(au[12], 0.0f);
    EXPECT_EQ(au[13], 0.0f);
    EXPECT_EQ(au[14], 0.0f);
    for (int slot = 46; slot <= 50; ++slot)
        EXPECT_EQ(au[slot], 1.0f) << slot;
    const ed::Record& th = parsed->records[90];
    EXPECT_EQ(th[12], 0.257f);
    EXPECT_EQ(th[13], 0.248f);
    EXPECT_NE(parsed->records[72][10], 0.0f);  // below 73 the K lines stay
}

TEST(EngineDataImage, ParsesEmptyShortAndBadFields)
{
    QByteArray image(ed::kFileBytes, '\0');
    ed::StoreDataBaseField(QStringLiteral("Fe"), 26, 0, image, true);
    ed::StoreDataBaseField(QStringLiteral("6.404"), 26, 10, image, false);
    ed::StoreDataBaseField(QStringLiteral("7,874"), 26, 37, image, false);
    auto parsed = ed::ParseEngineDataImage(image);
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->records[26][10], 6.404f);
    EXPECT_EQ(parsed->records[26][37], 7.874f);
    EXPECT_EQ(parsed->records[26][11], 0.0f);

    // A short file reads as NUL-padded.
    parsed = ed::ParseEngineDataImage(image.left(26 * 504 + 80));
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->records[26][10], 6.404f);
    EXPECT_EQ(parsed->records[26][37], 0.0f);

    // A field that is not a number makes the file invalid.
    ed::StoreDataBaseField(QStringLiteral("x.y"), 40, 12, image, false);
    EXPECT_FALSE(ed::ParseEngineDataImage(image).has_value());
}

TEST(EngineDataImage, LongValuesAreRefittedNotCut)
{
    QByteArray image(ed::kFileBytes, '\0');
    const struct {
        const char* text;
        const char* stored;
    } cases[] = {
        {"0.000123456", "0.00012"},
        {"123.45678", "123.457"},
        {"1234567.8", "1234568"},
        {"6.404", "6.404"},
        {"Element", "Element"},
        {"Elements!", "Element"},  // a text that is no number cannot be refitted
    };
    for (const auto& c : cases) {
        image.fill('\0');
        ed::StoreDataBaseField(QString::fromLatin1(c.text), 50, 20, image, false);
        EXPECT_EQ(ed::FieldText(image, 50, 20), QString::fromLatin1(c.stored)) << c.text;
        EXPECT_EQ(image.at(50 * 504 + 21 * 7), '\0') << "wrote past the field for " << c.text;
    }
    // Out-of-range positions write nothing.
    image.fill('\0');
    ed::StoreDataBaseField(QStringLiteral("1"), 96, 0, image, false);
    ed::StoreDataBaseField(QStringLiteral("1"), -1, 0, image, false);
    ed::StoreDataBaseField(QStringLiteral("1"), 5, 72, image, false);
    EXPECT_EQ(image, QByteArray(ed::kFileBytes, '\0'));
}

TEST(EngineDataFile, WriteReplacesOnlyWhenComplete)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("OrvaneData3.dat"));
    QByteArray image(ed::kFileBytes, 'a');
    ASSERT_TRUE(ed::WriteEngineDataFile(path, image));
    EXPECT_EQ(QFileInfo(path).size(), 48384);

    // A wrong-sized image never replaces the file.
    EXPECT_FALSE(ed::WriteEngineDataFile(path, QByteArray(100, 'b')));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), image);
    f.close();

    // A folder that cannot take the file: failure reported.
    EXPECT_FALSE(ed::WriteEngineDataFile(dir.filePath(QStringLiteral("missing/OrvaneData3.dat")), image));
}

TEST(EngineDataFile, DateRules)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString data = dir.filePath(QStringLiteral("OrvaneData3.dat"));
    const QString t1 = dir.filePath(QStringLiteral("EdxData1.DBF"));
    const QString t2 = dir.filePath(QStringLiteral("EdxData2.DBF"));
    for (const QString& p : {t1, t2}) {
        QFile f(p);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    const QDateTime tables(QDate(2012, 10, 7), QTime(12, 0), Qt::LocalTime);
    setModificationTime(t1, tables);
    setModificationTime(t2, tables);

    ed::DateCheck check = ed::CheckEngineDataDates(dir.path());
    EXPECT_FALSE(check.fileExists);
    EXPECT_FALSE(check.tableNewer);  // no file: nothing to compare, the caller builds it
    EXPECT_FALSE(check.tooOld);

    ASSERT_TRUE(ed::WriteEngineDataFile(data, QByteArray(ed::kFileBytes, '\0')));
    check = ed::CheckEngineDataDates(dir.path());
    EXPECT_TRUE(check.fileExists);
    EXPECT_FALSE(check.tableNewer);
    EXPECT_FALSE(check.tooOld);

    // A file written before the cut-off date is too old, and older than the tables.
    setModificationTime(data, ed::DataFileCutoffDate().addSecs(-1));
    check = ed::CheckEngineDataDates(dir.path());
    EXPECT_TRUE(check.tooOld);
    EXPECT_TRUE(check.tableNewer);

    // Exactly at the cut-off it is not too old.
    setModificationTime(data, ed::DataFileCutoffDate());
    EXPECT_FALSE(ed::CheckEngineDataDates(dir.path()).tooOld);

    // One edited table after the file.
    setModificationTime(data, tables.addDays(1));
    setModificationTime(t2, tables.addDays(2));
    check = ed::CheckEngineDataDates(dir.path());
    EXPECT_TRUE(check.tableNewer);
    EXPECT_FALSE(check.tooOld);
}

}  // namespace
