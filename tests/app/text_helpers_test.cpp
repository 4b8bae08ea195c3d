// The tolerant number conversions, file extensions, version texts and number formats.
#include "app/program_state.h"
#include "app/text_helpers.h"

#include <gtest/gtest.h>

#include <climits>
#include <clocale>
#include <string>

namespace {

// Sets the program-wide decimal separator for as long as the object lives and puts the previous
// one back in the destructor. The restore therefore also runs when a fatal assertion leaves the
// test early, and later tests do not inherit the changed separator.
class SeparatorScope {
public:
    // The initialiser list runs before the body, so saved_ takes the old separator before it is
    // replaced.
    explicit SeparatorScope(char sep) : saved_(DecimalSeparator()) { SetDecimalSeparator(sep); }
    ~SeparatorScope() { SetDecimalSeparator(saved_); }

private:
    char saved_;
};

struct FloatCase {
    const char* text;
    float expected;
};

TEST(StrToFloatTolerant, ReadsBothSeparatorsUnderEitherLocale)
{
    // A comma counts as a decimal separator and not as grouping, so "1.234,5" has two separators
    // and gives 0 instead of 1234.5. Hexadecimal, nan and inf texts, which the C library's strtod
    // would accept, give 0 too, as does "1e999", which no float can hold.
    const FloatCase cases[] = {
        {"3.5", 3.5f},   {"3,5", 3.5f},     {"-2.25", -2.25f}, {"+7", 7.0f},   {"1e3", 1000.0f},
        {"2,5E-1", 0.25f}, {"5.", 5.0f},    {".5", 0.5f},      {" 3.5 ", 3.5f}, {"6.404", 6.404f},
        // placeholders and texts that are no numbers
        {"", 0.0f},      {"-", 0.0f},       {"--", 0.0f},      {" ", 0.0f},    {"  ", 0.0f},
        {"all", 0.0f},   {"***", 0.0f},     {"abc", 0.0f},     {"1.234,5", 0.0f}, {"1.2.3", 0.0f},
        {"12abc", 0.0f}, {"e5", 0.0f},      {"1e", 0.0f},      {".", 0.0f},    {"0x10", 0.0f},
        {"1e999", 0.0f}, {"nan", 0.0f},     {"inf", 0.0f},
    };
    // The expected values are the same in both rounds: the separator chosen for output must not
    // change what is read.
    for (char sep : {'.', ','}) {
        SeparatorScope scope(sep);
        for (const auto& c : cases)
            EXPECT_FLOAT_EQ(StrToFloatTolerant(QString::fromLatin1(c.text)), c.expected)
                << "text '" << c.text << "' separator '" << sep << "'";
    }
}

TEST(StrToFloatChecked, ReportsTextsThatAreNoNumbers)
{
    // The checked conversion returns nullopt where the tolerant one would hide a bad text behind
    // 0. Empty texts and placeholders are still a valid 0 here, so a caller can tell "no value"
    // from "unreadable".
    SeparatorScope scope('.');
    EXPECT_EQ(StrToFloatChecked(QStringLiteral("abc")), std::nullopt);
    EXPECT_EQ(StrToFloatChecked(QStringLiteral("1.234,5")), std::nullopt);
    EXPECT_EQ(StrToFloatChecked(QStringLiteral("1e999")), std::nullopt);
    EXPECT_EQ(StrToFloatChecked(QStringLiteral("")), 0.0f);
    EXPECT_EQ(StrToFloatChecked(QStringLiteral("***")), 0.0f);
    // An exact comparison: the comma is read as a decimal point, giving 8.048 and not 8048.
    EXPECT_EQ(StrToFloatChecked(QStringLiteral("8,048")), 8.048f);
}

// What a host or a data file has to write for a number: the placeholders that the tolerant
// conversion reads as 0 are none, nor is anything without a finite float value.
TEST(IsNumberText, TakesOnlyFiniteNumbers)
{
    SeparatorScope scope('.');
    // Digits on one side of the separator are enough, and surrounding blanks are allowed.
    for (const char* yes : {"0", "20", "20.", "-2.5", "+3", "2,5", " 7 ", "1e3", "1.5E-3", ".5"})
        EXPECT_TRUE(IsNumberText(QString::fromLatin1(yes))) << yes;
    // "1e39" fits a double but exceeds the largest float, about 3.4e38, so the range that counts
    // is that of float. "." is refused because it has no digit at all.
    for (const char* no : {"", " ", "-", "--", "all", "***", "abc", "12abc", "nan", "NaN", "nan(0x7ff)",
                           "inf", "-INF", "infinity", "1e39", "-1e39", "1e999", "0x1A", "1.2.3", "e5", "."})
        EXPECT_FALSE(IsNumberText(QString::fromLatin1(no))) << no;
}

TEST(StrToIntRounded, RoundsToNearestWithHalvesUp)
{
    // Halves go towards positive infinity, as in floor(x + 0.5): 2.5 gives 3, but -2.5 gives
    // floor(-2.0) = -2, where std::round would give -3. Values beyond the range of int are clamped
    // to its limits, and texts that are no numbers give 0.
    const struct {
        const char* text;
        int expected;
    } cases[] = {
        {"2.5", 3},     {"2.49", 2},   {"-0.4", 0},  {"-1.7", -2},       {"-2.5", -2},
        {"12,5", 13},   {"-1000", -1000}, {"", 0},   {"abc", 0},         {"7", 7},
        {"1e12", INT_MAX}, {"-1e12", INT_MIN},
    };
    SeparatorScope scope('.');
    for (const auto& c : cases)
        EXPECT_EQ(StrToIntRounded(QString::fromLatin1(c.text)), c.expected) << c.text;
}

TEST(CommaToPoint, ReplacesEveryComma)
{
    EXPECT_EQ(CommaToPoint(QStringLiteral("1,2,3")), QStringLiteral("1.2.3"));
    EXPECT_EQ(CommaToPoint(QStringLiteral("abc")), QStringLiteral("abc"));
}

TEST(FileExtension, TakesUpToThreeCharactersAfterTheLastPointOfTheFileName)
{
    const struct {
        const char* name;
        const char* expected;
    } cases[] = {
        {"spectrum.spc", "spc"}, {"SPEC.Spc", "Spc"},     {"a.msa1", "msa"},   {"x.tar.gz", "gz"},
        {"noext", ""},           {"name.", ""},           {"", ""},            {"D:\\dir.x\\file", ""},
        {"/home/u/dir.x/file", ""}, {"/a/b.c/d.emsa", "ems"}, {"C:\\data\\fe.MCA", "MCA"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FileExtension(QString::fromLatin1(c.name)), QString::fromLatin1(c.expected)) << c.name;
}

TEST(SetVersionTexts, FollowsTheLanguage)
{
    // The language flag is a program-wide global. The checks below are non-fatal, so a failed one
    // still reaches the line that puts it back.
    const int saved = LanguageGerman;
    LanguageGerman = 0;
    SetVersionTexts();
    EXPECT_EQ(VersionText, QStringLiteral("Version 2.10"));
    EXPECT_EQ(VersionDateText, QStringLiteral("   (2015/01/17)"));
    EXPECT_EQ(ReleaseMonth, 1);
    EXPECT_EQ(ReleaseYear, 2015);
    LanguageGerman = 1;
    // The texts are built from the flag at the time of the call, so a change of language shows
    // only after calling again.
    SetVersionTexts();
    EXPECT_EQ(VersionDateText, QStringLiteral("   (17.01.2015)"));
    LanguageGerman = saved;
}

TEST(FloatToStrF, MatchesTheProgramsFormats)
{
    // precision counts significant digits and is applied before digits, the number of decimals in
    // Fixed: 3.14159 with precision 3 becomes 3.14 and is then padded to "3.14000". 1234567 has
    // more integer digits than precision 4 allows, hence "1.235E6". In Exponent, digits is the
    // least number of exponent digits: 2 gives "E+03", 0 gives "E-4". General drops trailing zeros
    // and turns to exponent form below 0.0001.
    const struct {
        double value;
        FloatFormat format;
        int precision;
        int digits;
        const char* expected;
    } cases[] = {
        {static_cast<double>(6.404f), FloatFormat::Fixed, 7, 3, "6.404"},
        {3.14159265358979, FloatFormat::Fixed, 15, 2, "3.14"},
        {3.14159265358979, FloatFormat::Fixed, 3, 5, "3.14000"},  // precision limits digits
        {0.125, FloatFormat::Fixed, 15, 2, "0.13"},               // halves away from zero
        {-0.125, FloatFormat::Fixed, 15, 2, "-0.13"},
        {-0.001, FloatFormat::Fixed, 15, 2, "0.00"},              // no "-0.00"
        {0.0, FloatFormat::Fixed, 15, 3, "0.000"},
        {2.5, FloatFormat::Fixed, 15, 0, "3"},
        {0.96, FloatFormat::Fixed, 15, 1, "1.0"},
        {99.96, FloatFormat::Fixed, 15, 1, "100.0"},
        {12345.678, FloatFormat::Fixed, 7, 2, "12345.68"},
        {0.0123, FloatFormat::Fixed, 15, 3, "0.012"},
        {1234567.0, FloatFormat::Fixed, 4, 2, "1.235E6"},         // too many digits: exponent form
        {0.1, FloatFormat::General, 15, 0, "0.1"},
        {100.0, FloatFormat::General, 15, 0, "100"},
        {-2.5, FloatFormat::General, 15, 0, "-2.5"},
        {0.0001, FloatFormat::General, 15, 0, "0.0001"},
        {0.00001, FloatFormat::General, 15, 0, "1E-5"},
        {1.5e-7, FloatFormat::General, 15, 0, "1.5E-7"},
        {1e20, FloatFormat::General, 15, 0, "1E20"},
        {static_cast<double>(6.404f), FloatFormat::General, 15, 0, "6.40399980545044"},
        {static_cast<double>(6.404f), FloatFormat::General, 7, 0, "6.404"},
        {1.0 / 3.0, FloatFormat::General, 4, 0, "0.3333"},
        {1234.5, FloatFormat::Exponent, 4, 2, "1.235E+03"},
        {-0.00012, FloatFormat::Exponent, 3, 0, "-1.20E-4"},
    };
    SeparatorScope scope('.');
    for (const auto& c : cases)
        EXPECT_EQ(FloatToStrF(c.value, c.format, c.precision, c.digits), QString::fromLatin1(c.expected))
            << c.value << " precision " << c.precision << " digits " << c.digits;
}

TEST(FloatToStrF, UsesTheProgramsDecimalSeparator)
{
    SeparatorScope scope(',');
    EXPECT_EQ(FloatToStrF(2.5, FloatFormat::Fixed, 15, 1), QStringLiteral("2,5"));
    EXPECT_EQ(FloatToStr(0.25), QStringLiteral("0,25"));
}

TEST(FloatToStr, IsGeneralWithFifteenDigits)
{
    SeparatorScope scope('.');
    // The value has 18 integer digits, more than the fifteen kept, so it is rounded and written
    // with an exponent.
    EXPECT_EQ(FloatToStr(123456789012345678.0), QStringLiteral("1.23456789012346E17"));
    EXPECT_EQ(FloatToStr(0.0), QStringLiteral("0"));
    EXPECT_EQ(FloatToStr(std::numeric_limits<double>::quiet_NaN()), QStringLiteral("NAN"));
}

}  // namespace

namespace {

// With a comma locale active in the C library (as Qt sets it from the user's settings),
// the conversion must still read '.' texts and the formats must still write the
// program's separator. scripts/setup.sh generates de_DE.UTF-8 for this test.
TEST(StrToFloatTolerant, IgnoresTheCLibraryLocale)
{
    // Systems spell the same locale differently. A name that is not installed makes setlocale
    // return null and leaves the locale as it was, so the loop stops at the first one that works.
    const char* candidates[] = {"de_DE.UTF-8", "de_DE.utf8", "de_DE", "fr_FR.UTF-8", "fr_FR.utf8"};
    struct RestoreLocale {
        // Copied into a string because a later setlocale call may overwrite the buffer behind the
        // returned pointer. The null argument only queries the locale.
        std::string saved = std::setlocale(LC_NUMERIC, nullptr);
        ~RestoreLocale() { std::setlocale(LC_NUMERIC, saved.c_str()); }
    } restore;
    const char* active = nullptr;
    for (const char* name : candidates)
        if (std::setlocale(LC_NUMERIC, name)) {
            active = name;
            break;
        }
    // Without a comma locale the checks below would pass without proving anything, so its absence
    // is a failure and not a skip.
    ASSERT_NE(active, nullptr) << "no comma-decimal locale is installed: run scripts/setup.sh as root "
                                  "(it generates de_DE.UTF-8), or `localedef -i de_DE -f UTF-8 de_DE.UTF-8`";
    ASSERT_STREQ(std::localeconv()->decimal_point, ",") << active;
    // The opposite of the C library's separator, so the output shows which of the two was used.
    SeparatorScope scope('.');
    // A conversion that followed the C locale would stop at the point and return 6.
    EXPECT_FLOAT_EQ(StrToFloatTolerant(QStringLiteral("6.404")), 6.404f);
    EXPECT_FLOAT_EQ(StrToFloatTolerant(QStringLiteral("6,404")), 6.404f);
    EXPECT_EQ(FloatToStrF(6.404, FloatFormat::Fixed, 7, 3), QStringLiteral("6.404"));
}

}  // namespace
