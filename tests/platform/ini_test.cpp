// INI files: Windows INI reading rules, edits that keep every other line, Latin-1 text,
// and writes that either replace the file completely or leave it as it was.
#include "platform/ini.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>

using orvane::ini::IniFile;

namespace {

class IniTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString path(const QString& name = QStringLiteral("orvane.ctr")) const
    {
        return dir.filePath(name);
    }
    void put(const QByteArray& bytes, const QString& name = QStringLiteral("orvane.ctr")) const
    {
        QFile f(path(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    QByteArray get(const QString& name = QStringLiteral("orvane.ctr")) const
    {
        QFile f(path(name));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }
};

TEST_F(IniTest, ReadsCaseInsensitiveNamesAndTrimmedValuesFromCrlfFile)
{
    put("; written by the host\r\n"
        "[Handles]\r\n"
        "  Start =  new  \r\n"
        "Function=PSE2\r\n"
        "Empty=\r\n"
        "\r\n"
        "[ Flags ]\r\n"
        "Running=yes\r\n");
    IniFile ini(path());
    EXPECT_EQ(ini.readString("handles", "START", "x"), "new");
    EXPECT_EQ(ini.readString("HANDLES", "function", "x"), "PSE2");
    EXPECT_EQ(ini.readString("Handles", "Empty", "x"), "");
    EXPECT_TRUE(ini.valueExists("handles", "empty"));
    EXPECT_EQ(ini.readString("flags", "running", "x"), "yes");
    EXPECT_EQ(ini.readString("Flags", "Start", "dflt"), "dflt");  // other section
    EXPECT_EQ(ini.readString("Nowhere", "Start", "dflt"), "dflt");
    EXPECT_TRUE(ini.sectionExists("FLAGS"));
    EXPECT_FALSE(ini.sectionExists("PSESet"));
    EXPECT_EQ(ini.readSections(), QStringList({"Handles", "Flags"}));
    EXPECT_EQ(ini.readSection("handles"), QStringList({"Start", "Function", "Empty"}));
}

TEST_F(IniTest, EveryReadSeesTheFileAsItIsNow)
{
    IniFile ini(path());
    EXPECT_EQ(ini.readString("Handles", "Start", "none"), "none");
    put("[Handles]\nStart=new\n");
    EXPECT_EQ(ini.readString("Handles", "Start", "none"), "new");
    put("[Handles]\nStart=no\n");
    EXPECT_EQ(ini.readString("Handles", "Start", "none"), "no");
    QFile::remove(path());
    EXPECT_EQ(ini.readString("Handles", "Start", "none"), "none");
}

TEST_F(IniTest, WriteChangesOnlyItsLineAndKeepsEverythingElse)
{
    const QByteArray before =
        "; control file\r\n"
        "[Handles]\r\n"
        "  start = new\r\n"
        "not a key line\r\n"
        "[broken header\r\n"
        "Function=PSE\r\n"
        "\r\n"
        "[Flags]\r\n"
        "Running=yes\r\n"
        "# trailing comment\r\n";
    put(before);
    IniFile ini(path());
    ASSERT_TRUE(ini.writeString("HANDLES", "Start", "no"));
    QByteArray expected = before;
    expected.replace("  start = new\r\n", "start=no\r\n");
    EXPECT_EQ(get(), expected);
    // The unclosed header is an ordinary line: Function still belongs to Handles.
    EXPECT_EQ(ini.readString("Handles", "Function", ""), "PSE");
}

TEST_F(IniTest, NewKeysGoAfterTheSectionsLastKeyAndNewSectionsAtTheEnd)
{
    put("[Data]\n"
        "CompName=Steel\n"
        "\n"
        "; notes\n"
        "[Other]\n"
        "a=1\n");
    IniFile ini(path());
    ASSERT_TRUE(ini.writeString("data", "CompElements", "2"));
    ASSERT_TRUE(ini.writeString("PSESet", "New", "yes"));
    ASSERT_TRUE(ini.writeString("PSESet", "Element", "26"));
    EXPECT_EQ(get(),
              "[Data]\n"
              "CompName=Steel\n"
              "CompElements=2\n"
              "\n"
              "; notes\n"
              "[Other]\n"
              "a=1\n"
              "\n"
              "[PSESet]\n"
              "New=yes\n"
              "Element=26\n");
}

TEST_F(IniTest, FirstWriteCreatesFileAndSection)
{
    IniFile ini(path("composer.ini"));
    ASSERT_TRUE(ini.writeInteger("ROOT", "NrComposed", 1));
    ASSERT_TRUE(ini.writeString("COMPOSED1", "ComposeName", "Brass"));
    ASSERT_TRUE(ini.writeFloat("COMPOSED1", "C1", 0.65));
    ASSERT_TRUE(ini.writeBool("COMPOSED1", "Flag", true));
    EXPECT_EQ(get("composer.ini"),
              "[ROOT]\nNrComposed=1\n\n[COMPOSED1]\nComposeName=Brass\nC1=0.65\nFlag=1\n");
    EXPECT_EQ(ini.readInteger("root", "nrcomposed", 0), 1);
    EXPECT_DOUBLE_EQ(ini.readFloat("composed1", "c1", 0), 0.65);
    EXPECT_TRUE(ini.readBool("composed1", "flag", false));
}

TEST_F(IniTest, TextIsLatin1BothWays)
{
    IniFile ini(path());
    ASSERT_TRUE(ini.writeString("Data", "CompName", QStringLiteral("Legierung ä°µ")));
    EXPECT_EQ(get(), "[Data]\nCompName=Legierung \xE4\xB0\xB5\n");
    EXPECT_EQ(ini.readString("Data", "CompName", ""), QStringLiteral("Legierung ä°µ"));

    put("[Daten]\nName=Gr\xF6\xDF" "e\n");
    EXPECT_EQ(ini.readString("daten", "name", ""), QStringLiteral("Größe"));
}

TEST_F(IniTest, FileWithUtf8MarkStaysUtf8)
{
    put("\xEF\xBB\xBF[Data]\nName=\xC3\xA4\n");
    IniFile ini(path());
    EXPECT_EQ(ini.readString("Data", "Name", ""), QStringLiteral("ä"));
    ASSERT_TRUE(ini.writeString("Data", "Other", QStringLiteral("ö")));
    EXPECT_EQ(get(), "\xEF\xBB\xBF[Data]\nName=\xC3\xA4\nOther=\xC3\xB6\n");
}

TEST_F(IniTest, NumbersAndFlagsFallBackToTheDefault)
{
    struct Case {
        const char* text;
        int asInt;      // default 99
        double asFloat; // default -1
        bool asBool;    // default true
    };
    const Case cases[] = {
        {"12", 12, 12.0, true},
        {"-7", -7, -7.0, true},
        {"0", 0, 0.0, false},
        {"3.5", 99, 3.5, true},
        {"3,5", 99, 3.5, true},
        {"1.234,5", 99, -1, true},  // no thousands separator
        {"2147483648", 99, 2147483648.0, true},
        {"abc", 99, -1, true},
        {"", 99, -1, true},
        {"nan", 99, -1, true},
        {"1e3", 99, 1000.0, true},
    };
    for (const Case& c : cases) {
        put(QByteArray("[S]\nk=") + c.text + "\n");
        IniFile ini(path());
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ini.readInteger("S", "k", 99), c.asInt);
        EXPECT_DOUBLE_EQ(ini.readFloat("S", "k", -1), c.asFloat);
        EXPECT_EQ(ini.readBool("S", "k", true), c.asBool);
    }
}

TEST(IniFloatFormat, GeneralFormatWith15Digits)
{
    // The program's general float format: 15 significant digits, fixed notation from
    // 0.00001 up to 15 integer digits, otherwise mantissa and "E" exponent.
    struct Case {
        double value;
        const char* text;
    };
    const Case cases[] = {
        {0.0, "0"},
        {0.65, "0.65"},
        {20.0, "20"},
        {-2.25, "-2.25"},
        {0.1, "0.1"},
        {1.0 / 3.0, "0.333333333333333"},
        {0.00001, "0.00001"},
        {0.0000015, "1.5E-6"},
        {1e20, "1E20"},
        {123456789012345.0, "123456789012345"},
        {1234567890123456.0, "1.23456789012346E15"},
        {99.99999999999999, "100"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(orvane::ini::formatIniFloat(c.value), QString::fromLatin1(c.text)) << c.text;
}

TEST_F(IniTest, RepeatedKeysAndSections)
{
    put("[A]\nk=first\nk=second\n[B]\nx=1\n[a]\nj=third\n");
    IniFile ini(path());
    EXPECT_EQ(ini.readString("A", "k", ""), "first");
    EXPECT_EQ(ini.readString("A", "j", ""), "third");  // the repeated section reads as one
    EXPECT_EQ(ini.readSections(), QStringList({"A", "B"}));
    EXPECT_EQ(ini.readSection("A"), QStringList({"k", "j"}));
    ASSERT_TRUE(ini.writeString("A", "k", "new"));
    EXPECT_EQ(get(), "[A]\nk=new\nk=second\n[B]\nx=1\n[a]\nj=third\n");
    ASSERT_TRUE(ini.deleteKey("a", "K"));  // every copy goes, so no old value shows up
    EXPECT_FALSE(ini.valueExists("A", "k"));
    ASSERT_TRUE(ini.eraseSection("a"));
    EXPECT_EQ(get(), "[B]\nx=1\n");
}

TEST_F(IniTest, DeletingWhatIsNotThereChangesNothing)
{
    IniFile missing(path("none.ini"));
    EXPECT_TRUE(missing.deleteKey("A", "k"));
    EXPECT_TRUE(missing.eraseSection("A"));
    EXPECT_FALSE(QFile::exists(path("none.ini")));
}

TEST_F(IniTest, NamesAndValuesCannotBreakTheLayout)
{
    put("[Data]\nCompName=x\n");
    IniFile ini(path());
    EXPECT_FALSE(ini.writeString("Data", "a=b", "1"));
    EXPECT_FALSE(ini.writeString("Data", "", "1"));
    EXPECT_FALSE(ini.writeString("Data", "[x", "1"));
    EXPECT_FALSE(ini.writeString("Da]ta", "k", "1"));
    EXPECT_FALSE(ini.writeString("", "k", "1"));
    EXPECT_EQ(get(), "[Data]\nCompName=x\n");
    // A name typed with line breaks must not smuggle a request into the control file.
    ASSERT_TRUE(ini.writeString("Data", "CompName", "a\r\n[Handles]\nStart=new"));
    EXPECT_FALSE(ini.sectionExists("Handles"));
    EXPECT_EQ(ini.readString("Data", "CompName", ""), "a  [Handles] Start=new");
}

TEST_F(IniTest, WriteIntoMissingFolderFails)
{
    IniFile ini(dir.filePath("gone/orvane.cmp"));
    EXPECT_FALSE(ini.writeString("Data", "Simul", "no"));
    EXPECT_FALSE(QFile::exists(dir.filePath("gone")));
}

TEST_F(IniTest, WriteOverAFolderFailsAndLeavesIt)
{
    ASSERT_TRUE(QDir(dir.path()).mkdir("orvane.ctr"));
    IniFile ini(path());
    EXPECT_EQ(ini.readString("Handles", "Start", "d"), "d");
    EXPECT_FALSE(ini.writeString("Handles", "Start", "no"));
    EXPECT_TRUE(QFileInfo(path()).isDir());
}

TEST_F(IniTest, FailedWriteKeepsTheOldFile)
{
    // The file-size limit stops the write half way, for root as for anyone.
    const QByteArray before = "[Data]\nCompName=Steel\n";
    put(before);
    IniFile ini(path());
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit old{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    rlimit small = old;
    small.rlim_cur = 64;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const bool ok = ini.writeString("Data", "Notes", QString(500, u'x'));
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);

    EXPECT_FALSE(ok);
    EXPECT_EQ(get(), before);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList({"orvane.ctr"}));
}

TEST_F(IniTest, GarbageIsReadWithoutHarmAndKeptByteForByte)
{
    QByteArray junk;
    for (int i = 0; i < 4096; ++i)
        junk += char((i * 7919 + 13) % 256);
    junk += "\r\n=\n[\n]]]\r\n[]\n==x\n";
    junk += QByteArray("[S]\nkey=\0value\n", 15);
    junk += QByteArray(100000, 'A');  // one very long line without a line end
    put(junk);
    IniFile ini(path());
    EXPECT_EQ(ini.readString("S", "key", "d"), QString(QChar(0)) + "value");
    EXPECT_EQ(ini.readInteger("Nope", "x", 5), 5);
    (void)ini.readSections();
    (void)ini.readSection("S");
    ASSERT_TRUE(ini.writeString("Added", "k", "v"));
    const QByteArray after = get();
    EXPECT_TRUE(after.startsWith(junk));
    EXPECT_EQ(after.mid(junk.size()), "\n\n[Added]\nk=v\n");
    EXPECT_EQ(ini.readString("added", "K", ""), "v");
}

TEST_F(IniTest, OversizedFileIsNeitherReadNorReplaced)
{
    QByteArray big = "[S]\nk=1\n";
    big += QByteArray(17 * 1024 * 1024, ';');
    put(big);
    IniFile ini(path());
    EXPECT_EQ(ini.readInteger("S", "k", 0), 0);
    EXPECT_FALSE(ini.writeString("S", "k", "2"));
    EXPECT_EQ(QFileInfo(path()).size(), big.size());
}

}  // namespace
