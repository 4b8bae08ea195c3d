// INI files: Windows INI reading rules, edits that keep every other line, Latin-1 text,
// and writes that either replace the file completely or leave it as it was.
#include "platform/ini.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <sys/resource.h>

using orvane::ini::IniFile;

namespace {

// Checks INI reading and writing against real files in a temporary folder that lasts for one test.
// The tests put raw bytes in place, act through IniFile or IniSnapshot and often compare the raw
// bytes afterwards, so line ends, spacing and encoding count as much as values. IniFile consults
// the file anew when asked, whereas IniSnapshot answers from the bytes it was built with. The
// float formatter and parser are also tried without a file. One test lowers the file-size limit of
// the whole process and must restore it before checking results.
class IniTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString path(const QString& name = QStringLiteral("orvane.ctr")) const
    {
        return dir.filePath(name);
    }
    // Replaces the whole file, since WriteOnly truncates, and the bytes are flushed when the QFile
    // is destroyed on return. A failed ASSERT leaves only this helper; the calling test goes on.
    void put(const QByteArray& bytes, const QString& name = QStringLiteral("orvane.ctr")) const
    {
        QFile f(path(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    QByteArray get(const QString& name = QStringLiteral("orvane.ctr")) const
    {
        QFile f(path(name));
        // The marker text tells a file that cannot be opened from an empty one.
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
    // A key with nothing after its equals sign counts as present, so the empty text is returned
    // and not the default.
    EXPECT_EQ(ini.readString("Handles", "Empty", "x"), "");
    EXPECT_TRUE(ini.valueExists("handles", "empty"));
    EXPECT_EQ(ini.readString("flags", "running", "x"), "yes");
    EXPECT_EQ(ini.readString("Flags", "Start", "dflt"), "dflt");  // other section
    EXPECT_EQ(ini.readString("Nowhere", "Start", "dflt"), "dflt");
    EXPECT_TRUE(ini.sectionExists("FLAGS"));
    EXPECT_FALSE(ini.sectionExists("PSESet"));
    // Lists keep the file's order and spelling, less the blanks inside the brackets: "[ Flags ]"
    // is listed as "Flags".
    EXPECT_EQ(ini.readSections(), QStringList({"Handles", "Flags"}));
    EXPECT_EQ(ini.readSection("handles"), QStringList({"Start", "Function", "Empty"}));
}

TEST_F(IniTest, EveryReadSeesTheFileAsItIsNow)
{
    // One object serves the whole test, and it is made before the file exists. Any value
    // remembered between calls would show up as a stale answer below.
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
    // The rewritten line keeps the file's spelling "start" although the caller wrote "Start", but
    // loses its indent and the blanks around the equals sign. The CRLF stays.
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
    // The key belongs directly below CompName, not below the blank line and the comment that stand
    // before the next header.
    ASSERT_TRUE(ini.writeString("data", "CompElements", "2"));
    ASSERT_TRUE(ini.writeString("PSESet", "New", "yes"));
    // The section was created by the write above, so this one must find it and add to it instead
    // of starting a second header.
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
    // The first section of a new file has no blank line above it; a later one does. True is stored
    // as 1, and new files use plain line feeds.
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
    // One byte per character: ä is E4, the degree sign B0 and µ B5.
    EXPECT_EQ(get(), "[Data]\nCompName=Legierung \xE4\xB0\xB5\n");
    EXPECT_EQ(ini.readString("Data", "CompName", ""), QStringLiteral("Legierung ä°µ"));

    // The literal is split after \xDF because a hex escape takes in all hex digits that follow,
    // and the "e" is one.
    put("[Daten]\nName=Gr\xF6\xDF" "e\n");
    EXPECT_EQ(ini.readString("daten", "name", ""), QStringLiteral("Größe"));
}

TEST_F(IniTest, FileWithUtf8MarkStaysUtf8)
{
    // The three leading bytes are the UTF-8 mark, and they decide how the rest is decoded: without
    // them C3 A4 would read as two Latin-1 characters instead of ä.
    put("\xEF\xBB\xBF[Data]\nName=\xC3\xA4\n");
    IniFile ini(path());
    EXPECT_EQ(ini.readString("Data", "Name", ""), QStringLiteral("ä"));
    ASSERT_TRUE(ini.writeString("Data", "Other", QStringLiteral("ö")));
    // The new ö is stored as the two bytes C3 B6, so the file does not end up with two encodings.
    EXPECT_EQ(get(), "\xEF\xBB\xBF[Data]\nName=\xC3\xA4\nOther=\xC3\xB6\n");
}

TEST_F(IniTest, NumbersAndFlagsFallBackToTheDefault)
{
    struct Case {
        const char* text;
        int asInt;      // default 99
        double asFloat; // default -1
        // As the default is true as well, the "0" row is the one that proves the flag is taken
        // from the text.
        bool asBool;    // default true
    };
    // A comma works as the decimal point, so "3,5" is 3.5, but it is no integer and gives 99.
    // 2147483648 is one above the largest 32-bit int: the integer read falls back while the float
    // read succeeds.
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
    // 1234567890123456 has 16 integer digits, so it is rounded to 15 and takes an exponent:
    // 1.23456789012346E15. 99.99999999999999 also has 16 digits and rounds up to 100, with no
    // trailing zeros left. Exponents carry neither a plus sign nor padding.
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
    // Only the first k changes. That is also the copy a read returns, so the new value is seen
    // although the second line stays.
    EXPECT_EQ(get(), "[A]\nk=new\nk=second\n[B]\nx=1\n[a]\nj=third\n");
    ASSERT_TRUE(ini.deleteKey("a", "K"));  // every copy goes, so no old value shows up
    EXPECT_FALSE(ini.valueExists("A", "k"));
    // Both blocks go: the first, which has lost its keys by now, and the later "[a]" with its j.
    ASSERT_TRUE(ini.eraseSection("a"));
    EXPECT_EQ(get(), "[B]\nx=1\n");
}

TEST_F(IniTest, DeletingWhatIsNotThereChangesNothing)
{
    IniFile missing(path("none.ini"));
    // Nothing to delete counts as success, and must not create the file as a side effect.
    EXPECT_TRUE(missing.deleteKey("A", "k"));
    EXPECT_TRUE(missing.eraseSection("A"));
    EXPECT_FALSE(QFile::exists(path("none.ini")));
}

TEST_F(IniTest, NamesAndValuesCannotBreakTheLayout)
{
    put("[Data]\nCompName=x\n");
    IniFile ini(path());
    // Such a line would read back differently: key "a=b" with value 1 becomes key "a" with value
    // "b=1". An empty name or one starting with a bracket has the same trouble, and a closing
    // bracket would end the section header early.
    EXPECT_FALSE(ini.writeString("Data", "a=b", "1"));
    EXPECT_FALSE(ini.writeString("Data", "", "1"));
    EXPECT_FALSE(ini.writeString("Data", "[x", "1"));
    EXPECT_FALSE(ini.writeString("Da]ta", "k", "1"));
    EXPECT_FALSE(ini.writeString("", "k", "1"));
    EXPECT_EQ(get(), "[Data]\nCompName=x\n");
    // A name typed with line breaks must not smuggle a request into the control file.
    ASSERT_TRUE(ini.writeString("Data", "CompName", "a\r\n[Handles]\nStart=new"));
    EXPECT_FALSE(ini.sectionExists("Handles"));
    // Line breaks turn into blanks one for one: the CR LF pair gives two before "[Handles]", the
    // single LF one before "Start".
    EXPECT_EQ(ini.readString("Data", "CompName", ""), "a  [Handles] Start=new");
}

TEST_F(IniTest, WriteIntoMissingFolderFails)
{
    IniFile ini(dir.filePath("gone/orvane.cmp"));
    EXPECT_FALSE(ini.writeString("Data", "Simul", "no"));
    // The failed write must not create the parent folder either.
    EXPECT_FALSE(QFile::exists(dir.filePath("gone")));
}

TEST_F(IniTest, WriteOverAFolderFailsAndLeavesIt)
{
    ASSERT_TRUE(QDir(dir.path()).mkdir("orvane.ctr"));
    IniFile ini(path());
    // A folder in the file's place reads like a missing file, so the default comes back.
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
    // Exceeding the limit raises SIGXFSZ, which by default ends the process. Ignored, it lets the
    // write call return an error that the code under test can handle.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit old{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    rlimit small = old;
    // The old file has 22 bytes and fits within 64, while the new text of over 500 does not. Only
    // the soft limit is lowered, so it can be raised again without privileges.
    small.rlim_cur = 64;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const bool ok = ini.writeString("Data", "Notes", QString(500, u'x'));
    // Restored before the checks, so that the limit cannot cut off files written by the test
    // program itself.
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);

    EXPECT_FALSE(ok);
    EXPECT_EQ(get(), before);
    // The folder holds the old file alone, so the abandoned attempt left no partial file beside
    // it.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList({"orvane.ctr"}));
}

TEST_F(IniTest, GarbageIsReadWithoutHarmAndKeptByteForByte)
{
    QByteArray junk;
    // 7919 is odd, so the sequence passes through all 256 byte values before it repeats, 16 times
    // in 4096 steps, and is the same on each run.
    for (int i = 0; i < 4096; ++i)
        junk += char((i * 7919 + 13) % 256);
    junk += "\r\n=\n[\n]]]\r\n[]\n==x\n";
    // The length is given because the literal contains a zero byte, where a plain char pointer
    // would end. The zero belongs to the value and must be read back.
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
    // The junk ends without a line end, so the first line feed closes that long line and the
    // second makes the blank line before the new header.
    EXPECT_EQ(after.mid(junk.size()), "\n\n[Added]\nk=v\n");
    EXPECT_EQ(ini.readString("added", "K", ""), "v");
}

TEST_F(IniTest, OversizedFileIsNeitherReadNorReplaced)
{
    QByteArray big = "[S]\nk=1\n";
    // 17 MiB of filler takes the file over the size that IniFile accepts. The key stands in the
    // first few bytes, so the 0 read below shows that the file is refused whole, not read in part.
    big += QByteArray(17 * 1024 * 1024, ';');
    put(big);
    IniFile ini(path());
    EXPECT_EQ(ini.readInteger("S", "k", 0), 0);
    // Writing has to fail too, since replacing a file that was not read would lose its content.
    EXPECT_FALSE(ini.writeString("S", "k", "2"));
    EXPECT_EQ(QFileInfo(path()).size(), big.size());
}

// Whatever finite value is written reads back: as the 15-digit text says (the file's
// precision), never as "not a number" and never outside the double range.
TEST_F(IniTest, EveryWrittenFiniteValueReadsBack)
{
    const double max = std::numeric_limits<double>::max();
    // The largest double is the hard case: its 15-digit text 1.79769313486232E308 is rounded up
    // and lies above the double range, so a plain conversion would overflow on reading.
    const double cases[] = {max, -max, std::nextafter(max, 0.0), 1.7976931348623e308,
                            std::numeric_limits<double>::min(),
                            std::numeric_limits<double>::denorm_min(), -4.9e-324, 2.2e-308,
                            1e-300, 0.1 + 0.2, 1.0 / 3.0, -123456.789, 1e15, 9.99999999999999e14,
                            6.02214076e23, 0.0, -0.0};
    IniFile ini(path());
    for (const double v : cases) {
        SCOPED_TRACE(orvane::ini::formatIniFloat(v).toStdString());
        ASSERT_TRUE(ini.writeFloat("S", "k", v));
        // The default is none of the values tried, so a read that fell back to it would fail the
        // comparisons below.
        const double back = ini.readFloat("S", "k", 12345.0);
        ASSERT_TRUE(std::isfinite(back));
        // The text of what was read is the text that was written: a fixed point of the format.
        EXPECT_EQ(orvane::ini::formatIniFloat(back), orvane::ini::formatIniFloat(v));
        // Rounding to 15 significant digits shifts a normal value by at most 5 parts in 10^15,
        // within the 1e-14 allowed. Subnormals carry fewer bits, so for them only zero or nonzero
        // is compared.
        if (std::fabs(v) >= std::numeric_limits<double>::min())
            EXPECT_LE(std::fabs(back - v), std::fabs(v) * 1e-14);
        else
            EXPECT_EQ(back == 0.0, v == 0.0) << "a subnormal stays nonzero";
    }
    // Random doubles over the whole range, both signs.
    std::mt19937_64 rng(18);
    for (int i = 0; i < 2000; ++i) {
        double v = 0;
        do {
            // Random bit patterns spread over all exponents, which random numbers from a range
            // would not. Patterns for infinity and NaN are drawn again, and the fixed seed repeats
            // the same values.
            const std::uint64_t bits = rng();
            std::memcpy(&v, &bits, sizeof v);
        } while (!std::isfinite(v));
        // A refused text becomes NaN, so the check below catches it.
        const double back = orvane::ini::parseIniFloat(orvane::ini::formatIniFloat(v)).value_or(NAN);
        ASSERT_TRUE(std::isfinite(back)) << orvane::ini::formatIniFloat(v).toStdString();
        EXPECT_EQ(orvane::ini::formatIniFloat(back), orvane::ini::formatIniFloat(v));
    }
}

// Texts beyond what the program writes stay "not a number" (the default is read).
TEST(IniFloatParse, OnlyWrittenOverflowIsClamped)
{
    using orvane::ini::parseIniFloat;
    // This is the formatter's own text for the largest double. One more in the last digit, as in
    // the refused list below, is something it never writes.
    EXPECT_EQ(parseIniFloat("1.79769313486232E308"), std::numeric_limits<double>::max());
    EXPECT_EQ(parseIniFloat("-1.79769313486232E308"), -std::numeric_limits<double>::max());
    EXPECT_EQ(parseIniFloat(" 2,5 "), 2.5);
    // 1e-400 is too small for a double and is refused rather than read as zero.
    for (const char* text : {"1.79769313486233E308", "1e309", "1e-400", "inf", "-INF", "NAN", "",
                             "1e", "0x10", "1.0.0", "--1"})
        EXPECT_FALSE(parseIniFloat(QString::fromLatin1(text)).has_value()) << text;
}

// The snapshot answers every read as the file does (the file's reads scan the bytes, the
// snapshot parses lines: both must agree on every oddity).
TEST_F(IniTest, SnapshotReadsAsTheFile)
{
    // The first text carries the UTF-8 mark and CRLF ends; the second is Latin-1 with a zero byte
    // inside, hence its explicit length of 174. Both repeat a section and leave a header unclosed.
    const QByteArray texts[] = {
        QByteArray("\xEF\xBB\xBF; comment\r\nkey=before any section\r\n[Handles]\r\n"
                   "  Start =  new  \r\nStart=second\r\nNr=12\r\nF=3,5\r\nBig=1.79769313486232E308\r\n"
                   "[ Flags ]\r\nRunning=yes\r\n[handles]\r\nLate=1\r\n[broken\r\nx=\xC3\xA4\r\n"),
        QByteArray("[Flags]\n\tRunning\t=\tyes\r\r\n# Start=hidden\n[Handles\n[x=1\n=novalue\n"
                   "Start=\xE4\x00z\n[\xC4rger]\nx=\xFF\n[handles] trailing\nNr= 7 \nF\n[]\nx=empty section\n"
                   "[Flags]\nLate=\rcr\nkey=last line without end", 174),
    };
    // The last two names are Ä and ä in Latin-1, so both readers must also agree on case beyond
    // ASCII.
    const char* sections[] = {"Handles", "HANDLES", "Flags", "flags", "", "Nowhere", "broken", " Flags ",
                              "\xC4rger", "\xE4rger"};
    const char* keys[] = {"Start", "start", "Nr", "F", "Big", "Running", "Late", "x", "key", "none", "[x"};
    for (const QByteArray& text : texts) {
        put(text);
        IniFile file(path());
        const orvane::ini::IniSnapshot snap(text);
        const orvane::ini::IniSnapshot fromFile = orvane::ini::IniSnapshot::fromFile(path(), 1 << 20);
        // No expected values are listed: the answers of IniFile are the yardstick, for a snapshot
        // made from memory and one loaded from disk.
        for (const auto* snapshot : {&snap, &fromFile}) {
            EXPECT_EQ(snapshot->readSections(), file.readSections());
            for (const char* sec : sections) {
                const QString section = QString::fromLatin1(sec);
                SCOPED_TRACE(sec);
                EXPECT_EQ(snapshot->sectionExists(section), file.sectionExists(section));
                EXPECT_EQ(snapshot->readSection(section), file.readSection(section));
                for (const char* key : keys) {
                    SCOPED_TRACE(key);
                    EXPECT_EQ(snapshot->readString(section, key, "dflt"), file.readString(section, key, "dflt"));
                    EXPECT_EQ(snapshot->readInteger(section, key, -9), file.readInteger(section, key, -9));
                    EXPECT_EQ(snapshot->readFloat(section, key, -9), file.readFloat(section, key, -9));
                }
            }
        }
    }
    // The file still holds the second text. These two fixed answers guard against both readers
    // being wrong in the same way: tabs and the extra carriage return are trimmed, and text after
    // a header's closing bracket is ignored.
    EXPECT_EQ(IniFile(path()).readString("Flags", "Running", ""), "yes");
    EXPECT_EQ(IniFile(path()).readString("handles", "Nr", ""), "7");
    // A file over the caller's limit, a missing file: empty.
    EXPECT_TRUE(orvane::ini::IniSnapshot::fromFile(path(), 16).readSections().isEmpty());
    EXPECT_TRUE(orvane::ini::IniSnapshot::fromFile(path("gone.ini"), 1 << 20).readSections().isEmpty());
}

}  // namespace
