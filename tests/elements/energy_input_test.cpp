// The energy input: what a typed or written energy text selects, the input error, the
// hits it leads to, and where the overlap window and the input window are placed.
#include "app/text_helpers.h"
#include "elements/energy_input.h"
#include "elements/overlap_search.h"

#include <gtest/gtest.h>

#include <QFileInfo>

#include <string>
#include <vector>

namespace ei = orvane::energyinput;
namespace ov = orvane::overlap;

// Readable failure messages.
inline void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}

namespace {

struct InputCase {
    const char* input;
    const char* energyText;  // SelectedLineEnergyText and SelectedLineName
    float energy;
    bool error;
    bool show;
};

TEST(EnergyInput, TextToSelectedEnergy)
{
    const std::vector<InputCase> cases = {
        {"2,293", "2,293", 2.293f, false, true},
        {"2.293", "2.293", 2.293f, false, true},
        {"2.30 keV", "2.30", 2.30f, false, true},   // as the spectrum window writes it
        {" 2.30keV ", "2.30", 2.30f, false, true},
        {"6.4 KEV", "6.4", 6.4f, false, true},
        {"", "", 0.0f, false, false},               // nothing typed: no message, no search
        {"keV", "", 0.0f, false, false},
        {"0", "0", 0.0f, false, false},
        {"abc", "", 0.0f, true, false},
        {"1.234,5", "", 0.0f, true, false},         // no thousands separator
        {"2.3 eV", "", 0.0f, true, false},
    };
    for (const InputCase& c : cases) {
        SCOPED_TRACE(c.input);
        const ei::SearchDecision d = ei::DecideEnergySearch(QString::fromLatin1(c.input), 0);
        EXPECT_EQ(d.selectedLineEnergyText, QString::fromLatin1(c.energyText));
        EXPECT_EQ(d.selectedLineName, QString::fromLatin1(c.energyText));
        EXPECT_FLOAT_EQ(d.selectedLineEnergy, c.energy);
        EXPECT_EQ(d.labelElementLine, QStringLiteral(" ?"));
        EXPECT_EQ(d.showOverlapWindow, c.show);
        EXPECT_EQ(d.clearInput, c.error);
        EXPECT_EQ(d.errorMessage, c.error ? QStringLiteral("*** Input Error *** ") : QString());
    }
    EXPECT_EQ(ei::DecideEnergySearch(QStringLiteral("abc"), 1).errorMessage, QStringLiteral("*** Eingabefehler *** "));
}

// No line lies below 0 keV: a negative energy is refused with a message that says so (a
// log line under host control), nothing is searched, and the typed text stays.
TEST(EnergyInput, NegativeEnergyIsRefused)
{
    for (const char* text : {"-1", "-0.001", "-6,4 keV", "-1e3"}) {
        for (int german : {0, 1}) {
            SCOPED_TRACE(text);
            const ei::SearchDecision d = ei::DecideEnergySearch(QString::fromLatin1(text), german);
            EXPECT_EQ(d.errorMessage, ei::NegativeEnergyText(german));
            EXPECT_TRUE(d.errorMessage.contains(german ? QStringLiteral("negativ") : QStringLiteral("negative")));
            EXPECT_TRUE(d.selectedLineEnergyText.isEmpty());
            EXPECT_EQ(d.selectedLineEnergy, 0.0f);
            EXPECT_FALSE(d.showOverlapWindow);
            EXPECT_FALSE(d.clearInput);
            const ei::SearchDecision host = ei::DecideEnergySearch(QString::fromLatin1(text), german, true);
            EXPECT_TRUE(host.errorMessage.isEmpty());
            EXPECT_TRUE(host.hostFault.contains(QStringLiteral("negative")));
            EXPECT_FALSE(host.showOverlapWindow);
        }
    }
    EXPECT_TRUE(ei::DecideEnergySearch(QStringLiteral("-0"), 0).errorMessage.isEmpty());
}

// A host's value that is not a number counts as 0 and opens no box (the program runs hidden);
// it is logged instead. A number from the host is searched as typed.
TEST(EnergyInput, HostValuesThatAreNoNumbersCountAsZeroWithoutABox)
{
    const QString hostile[] = {QStringLiteral("1e308"), QStringLiteral("1e39"), QStringLiteral("3.4028236e38"),
                               QStringLiteral("1e-400"), QStringLiteral("inf"), QStringLiteral("-INF"),
                               QStringLiteral("NaN"), QString(300, QLatin1Char('9')),
                               QString::fromLatin1("\x01\x02\xff\xfe", 4), QString(100000, QLatin1Char('7')) + u'x'};
    for (int german : {0, 1}) {
        for (const QString& text : hostile) {
            SCOPED_TRACE(text.left(20).toStdString());
            const ei::SearchDecision d = ei::DecideEnergySearch(text, german, true);
            EXPECT_TRUE(d.errorMessage.isEmpty());
            EXPECT_FALSE(d.hostFault.isEmpty());
            EXPECT_LE(d.hostFault.size(), 120);
            EXPECT_EQ(d.selectedLineEnergy, 0.0f);
            EXPECT_FALSE(d.showOverlapWindow);
            // The same text typed by a user still gets the box.
            EXPECT_FALSE(ei::DecideEnergySearch(text, german, false).errorMessage.isEmpty());
        }
    }
    const ei::SearchDecision ok = ei::DecideEnergySearch(QStringLiteral("6.4"), 0, true);
    EXPECT_FLOAT_EQ(ok.selectedLineEnergy, 6.4f);
    EXPECT_TRUE(ok.hostFault.isEmpty());
    EXPECT_TRUE(ok.showOverlapWindow);
}

TEST(EnergyInput, SearchSetsThePointAsDecimalSeparator)
{
    SetDecimalSeparator(',');
    const ei::SearchDecision d = ei::DecideEnergySearch(QStringLiteral("2,293"), 0);
    EXPECT_EQ(DecimalSeparator(), '.');
    EXPECT_FLOAT_EQ(d.selectedLineEnergy, 2.293f);
}

// The hits of a typed energy, as the overlap window would list them (without the eV
// differences, which depend on the exact target).
QStringList hitsFor(const QString& input, const QString& tolerance)
{
    const ei::SearchDecision d = ei::DecideEnergySearch(input, 0);
    ov::SearchInput in;
    in.tableFolder = QStringLiteral(ORVANE_BIN_DIR);
    in.searchedCaption = d.labelElementLine;
    in.selectedLineName = d.selectedLineName;
    in.selectedLineEnergyText = d.selectedLineEnergyText;
    in.selectedLineEnergy = d.selectedLineEnergy;
    in.currentAtomicNumber = QStringLiteral("26");
    in.toleranceText = tolerance;
    const ov::SearchResult r = ov::RunOverlapSearch(in);
    EXPECT_FALSE(r.dataError) << r.errorDetail.toStdString();
    QStringList hits;
    for (int i = 0; i < r.numbers.size(); ++i)
        hits << r.numbers[i] + QLatin1Char('|') + r.names[i] + QLatin1Char('|') + r.energies[i];
    return hits;
}

TEST(EnergyInput, CommaPointAndUnitGiveTheSameHits)
{
    ASSERT_TRUE(QFileInfo::exists(QStringLiteral(ORVANE_BIN_DIR "/EdxData1.DBF"))) << "build orvane_tables first";
    // Mo La1 (2.293 keV) and S Ka1 (2.308 keV) lie within 20 eV of both 2.293 and 2.30 keV.
    const QStringList reference = hitsFor(QStringLiteral("2.293"), QStringLiteral("20"));
    EXPECT_TRUE(reference.contains(QStringLiteral("42   Mo|La1|2.293 keV")));
    EXPECT_TRUE(reference.contains(QStringLiteral("16   S|Ka1|2.308 keV")));
    EXPECT_EQ(hitsFor(QStringLiteral("2,293"), QStringLiteral("20")), reference);
    EXPECT_EQ(hitsFor(QStringLiteral("2.30 keV"), QStringLiteral("20")), reference);
    // With a wider window the unit text still searches exactly 2.30 keV.
    EXPECT_EQ(hitsFor(QStringLiteral("2.30 keV"), QStringLiteral("100")), hitsFor(QStringLiteral("2.30"), QStringLiteral("100")));
}

TEST(EnergyInput, OverlapWindowGoesBelowTheInput)
{
    EXPECT_EQ(ei::OverlapWindowPlacement(40, 100, 1.0f).top, 172);
    EXPECT_EQ(ei::OverlapWindowPlacement(40, 100, 1.0f).left, 40);
    // 100 + 72 × 1.25 × 1.15 = 203.5
    EXPECT_EQ(ei::OverlapWindowPlacement(40, 100, 1.25f).top, 203);
    EXPECT_EQ(ei::OverlapWindowPlacement(40, 100, 1.25f).left, 40);
}

TEST(EnergyInput, FirstActivationCentresOnTheMainWindow)
{
    // Main window at (100, 50), 801 wide; the input 290 wide: 100 + 400 - 145.
    const auto p = ei::ActivationPlacement(0, 290, 100, 50, 801, 1.25f);
    ASSERT_TRUE(p.has_value());
    EXPECT_EQ(p->left, 355);
    EXPECT_EQ(p->top, 275);  // 50 + 180 × 1.25
    EXPECT_FALSE(ei::ActivationPlacement(20, 290, 100, 50, 801, 1.0f).has_value());
}

}  // namespace
