// The control window's computations: the compound percentage, the acquisition clock,
// the colour schemes and the text export.
#include "simulation/spec_setting_logic.h"

#include <gtest/gtest.h>

#include <QStringList>
#include <limits>
#include <vector>

using namespace orvane::sim;

// The number typed is held to 0..50: "75" becomes "50" and "-10" becomes "0". Text that is no
// finite number ("abc", "nan", "inf") empties the field and counts as 0. A comma is accepted as
// decimal mark, so "2,5" gives 2.5 and stays as typed.
TEST(CompoundPerCent, TypedTextIsClampedOrEmptied)
{
    struct Case {
        const char* typed;
        const char* field;
        float percent;
    };
    const Case cases[] = {
        {"75", "50", 50.0f},   {"50", "50", 50.0f}, {"abc", "", 0.0f}, {"-10", "0", 0.0f},
        {"5", "5", 5.0f},      {"2,5", "2,5", 2.5f}, {"", "", 0.0f},   {"nan", "", 0.0f},
        {"inf", "", 0.0f},     {"0", "0", 0.0f},
    };
    for (const Case& c : cases) {
        const CompoundPerCent r = ParseCompoundPerCent(QString::fromLatin1(c.typed));
        EXPECT_EQ(r.fieldText, QString::fromLatin1(c.field)) << c.typed;
        EXPECT_FLOAT_EQ(r.percent, c.percent) << c.typed;
        // fieldChanged must be set exactly when the text was rewritten: true for "75", false for
        // "5".
        EXPECT_EQ(r.fieldChanged, r.fieldText != QString::fromLatin1(c.typed)) << c.typed;
    }
}

TEST(AcquisitionClock, TenSecondsTickByTick)
{
    AcquisitionClock clock;
    // The length is cut to whole seconds, so 10.7 s runs as 10 s.
    ASSERT_TRUE(StartAcquisitionClock(clock, 10.7f));
    EXPECT_FLOAT_EQ(clock.lengthS, 10.0f);
    // Each second turns the pie by a tenth of a circle, 36 degrees backwards: 53, 17, then -19,
    // which wraps to 341. The tenth tick ends at 89.
    const int angles[] = {53, 17, 341, 305, 269, 233, 197, 161, 125, 89};
    for (int i = 1; i <= 10; ++i) {
        const AcquisitionTick t = TickAcquisitionClock(clock);
        EXPECT_EQ(t.elapsedS, i);
        EXPECT_EQ(t.label, QString::number(i) + QStringLiteral(" s /10 s"));
        EXPECT_EQ(t.progress, 10 * i);
        EXPECT_EQ(t.pieAngle, angles[i - 1]);
        EXPECT_EQ(t.finished, i == 10);
    }
}

TEST(AcquisitionClock, TooShortTimesDoNotStart)
{
    // Exactly 1 s is still too short, and NaN is refused like the rest. The clock starts with
    // other values so that a refused start can be seen to leave its length at 7.
    for (float t : {1.0f, 0.5f, 0.0f, -3.0f, std::numeric_limits<float>::quiet_NaN()}) {
        AcquisitionClock clock{7.0f, 3.0f, 10};
        EXPECT_FALSE(StartAcquisitionClock(clock, t)) << t;
        EXPECT_FLOAT_EQ(clock.lengthS, 7.0f);
    }
}

// A remaining time larger than the length (the acquisition time changed mid-run) or a
// length of 0 never gives a fraction outside 0..1 or a division by zero.
TEST(AcquisitionClock, FractionStaysWithinZeroAndOne)
{
    struct Case {
        float length, remaining;
        double fraction;
    };
    // The fraction is (length - remaining) / length, held to 0..1: 30 s left of 10 would give -2
    // and becomes 0, while -2 s left would give 1.2 and becomes 1. A length of 0 or below gives 0.
    const Case cases[] = {{10, 10, 0.0}, {10, 5, 0.5}, {10, 0, 1.0}, {10, 30, 0.0},
                          {10, -2, 1.0}, {0, 5, 0.0},  {-4, 1, 0.0}};
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(AcquiredFraction(c.length, c.remaining), c.fraction) << c.length << " " << c.remaining;

    AcquisitionClock clock{10.0f, 30.0f, 89};
    const AcquisitionTick t = TickAcquisitionClock(clock);
    EXPECT_EQ(t.progress, 0);
    EXPECT_EQ(t.elapsedS, 0);
}

TEST(SpecColor, SchemesAndStoredValues)
{
    EXPECT_FALSE(SpecColorGradient(2).on);
    EXPECT_EQ(SpecColorGradient(0).start, 0xFFFFFFu);
    EXPECT_EQ(SpecColorGradient(0).end, 0x80FFFFu);
    EXPECT_EQ(SpecColorGradient(3).end, 0x95BDFFu);
    EXPECT_EQ(SpecColorGradient(4).start, 0xBBD5FFu);
    EXPECT_EQ(SpecColorGradient(6).start, 0xFFFF80u);
    struct Case {
        int stored, read, next;
    };
    // The next scheme is counted from the value as read, not as stored: 99 reads as 3, so 4
    // follows. Scheme 6 wraps to 0.
    const Case cases[] = {{0, 0, 1}, {6, 6, 0}, {3, 3, 4}, {-5, 3, 4}, {99, 3, 4}, {7, 3, 4}};
    for (const Case& c : cases) {
        EXPECT_EQ(StoredSpecColor(c.stored), c.read) << c.stored;
        EXPECT_EQ(NextSpecColor(c.stored), c.next) << c.stored;
    }
    // An out-of-range index never reads outside the table.
    EXPECT_EQ(SpecColorGradient(-5).end, SpecColorGradient(3).end);
}

TEST(SpectrumTextExport, LinesOfTwentyCharactersWithAPoint)
{
    // Channel 0 is not exported, so line n holds channel n + 1: 5999 lines on the normal grid and
    // 11999 on the fine one.
    std::vector<double> spectrum(12000, 0.0);
    spectrum[1] = 1234.56;
    spectrum[2] = -3.25;
    spectrum[5999] = 7.0;
    spectrum[11999] = 9.0;
    for (bool hi : {false, true}) {
        const QStringList lines = SpectrumTextExport(spectrum, hi).split(QLatin1Char('\n'));
        // These counts also show that no line break follows the last line, since split would then
        // return one more, empty entry.
        ASSERT_EQ(lines.size(), hi ? 11999 : 5999);
        for (const QString& l : lines)
            ASSERT_EQ(l.size(), 20) << l.toStdString();
        EXPECT_EQ(lines[0], QString(14, QLatin1Char(' ')) + QStringLiteral("1234.6"));
        // -3.25 lies exactly halfway between two texts; the expected one ends in the even digit.
        EXPECT_EQ(lines[1].trimmed(), QStringLiteral("-3.2"));
        EXPECT_EQ(lines[5998].trimmed(), QStringLiteral("7.0"));
        if (hi) {
            EXPECT_EQ(lines.back().trimmed(), QStringLiteral("9.0"));
        }
    }
    // A short array exports zeros beyond its end.
    const std::vector<double> shortOne(10, 1.0);
    const QStringList lines = SpectrumTextExport(shortOne, false).split(QLatin1Char('\n'));
    ASSERT_EQ(lines.size(), 5999);
    EXPECT_EQ(lines[8].trimmed(), QStringLiteral("1.0"));
    EXPECT_EQ(lines[9].trimmed(), QStringLiteral("0.0"));
}

TEST(SpecimenConcentrationText, PercentWithThreeDecimalsBelowThreeTenths)
{
    // The limit is a fraction of 0.003, that is 0.3 %: at the limit there are two decimals
    // ("0.30"), just below it three ("0.290").
    const std::pair<float, const char*> cases[] = {
        {0.998f, "99.80"}, {1.0f, "100.00"}, {0.5f, "50.00"}, {0.003f, "0.30"},
        {0.0029f, "0.290"}, {0.002f, "0.200"}, {0.0f, "0.000"}, {0.00001f, "0.001"},
    };
    for (const auto& [fraction, text] : cases)
        EXPECT_EQ(SpecimenConcentrationText(fraction), QString::fromLatin1(text)) << fraction;
}
