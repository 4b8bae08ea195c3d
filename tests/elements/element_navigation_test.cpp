// Spin steps, the grid row of an element, picking a line, the overlap window's place and
// the edge numbers of the element data window.
#include "elements/element_navigation.h"

#include <gtest/gtest.h>

#include <QHash>

using namespace orvane::elements;

void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

TEST(ElementNavigation, SpinStepsStayWithin3And95)
{
    struct Case { const char* caption; bool up; int expected; };
    const Case cases[] = {
        {"26", true, 27}, {"26", false, 25},
        {"3", false, 3},  {"4", false, 3},   // the lowest element of the tables
        {"95", true, 95}, {"94", true, 95},  // the highest
        {"0", false, 3},  {"", true, 3},     // no number yet
        {"120", true, 95}, {"2147483647", true, 95}, {"-2147483648", false, 3},
        {"26.6", true, 28},                   // read rounded
    };
    for (const Case& c : cases)
        EXPECT_EQ(SteppedAtomicNumber(QString::fromLatin1(c.caption), c.up), c.expected)
            << c.caption << (c.up ? " up" : " down");
}

TEST(ElementNavigation, GridRowIsFoundByAtomicNumberNotByPosition)
{
    // A table whose records are not in atomic-number order, with a gap.
    const QStringList column = {"3", "4", "6", " 26", "5", "", "95"};
    EXPECT_EQ(RowOfAtomicNumber(column, 26), 3);
    EXPECT_EQ(RowOfAtomicNumber(column, 5), 4);
    EXPECT_EQ(RowOfAtomicNumber(column, 95), 6);
    EXPECT_EQ(RowOfAtomicNumber(column, 7), std::nullopt);
    EXPECT_EQ(RowOfAtomicNumber(column, 0), std::nullopt);  // the empty row is no element
}

namespace {
// Captions of the element window for iron, with the N lines of thorium beside them.
QHash<QString, QString> IronCaptions()
{
    QHash<QString, QString> c;
    const char* const names[] = {"Ka1", "Ka2", "Kß1", "Kß2", "Kß3"};
    const char* const values[] = {"6.404", "6.391", "7.058", "", "7.058"};
    const char* const fields[] = {"K_ALPHA1", "K_ALPHA2", "K_BETA1", "K_BETA2", "K_BETA3"};
    for (int i = 0; i < 5; ++i) {
        c.insert(QStringLiteral("Label%1").arg(i + 1), QString::fromUtf8(names[i]));
        c.insert(QString::fromLatin1(fields[i]), QString::fromLatin1(values[i]));
    }
    c.insert(QStringLiteral("Label6"), QStringLiteral("La1"));
    c.insert(QStringLiteral("L_ALPHA1"), QStringLiteral("0.705"));
    c.insert(QStringLiteral("Label9"), QStringLiteral("Ll"));
    c.insert(QStringLiteral("L_L"), QStringLiteral("0.615"));
    c.insert(QStringLiteral("Label18"), QStringLiteral("Ma1/2"));
    c.insert(QStringLiteral("M_ALPHA1_2"), QStringLiteral(""));
    c.insert(QStringLiteral("Label2N"), QStringLiteral("M(O4-M3)"));
    c.insert(QStringLiteral("M_O4_M3"), QStringLiteral("0.123"));
    const char* const n[] = {"N6-O4", "N6-O5", "N5-N6", "N4-N6"};
    const char* const nv[] = {"0.248", "0.257", "0.341", "0.369"};
    for (int i = 0; i < 4; ++i) {
        c.insert(QStringLiteral("LabelN0%1").arg(i + 1), QString::fromLatin1(n[i]));
        c.insert(QStringLiteral("LabelN%1").arg(i + 1), QString::fromLatin1(nv[i]));
    }
    return c;
}
}  // namespace

TEST(ElementNavigation, PickedLineTakesTheEnergyOfItsNameLabel)
{
    const QHash<QString, QString> captions = IronCaptions();
    const auto caption = [&](const QString& name) { return captions.value(name); };
    struct Case { int picker; const char* text; const char* energy; float keV; };
    const Case cases[] = {
        {1, "Kß1", "7.058", 7.058f},
        {1, "Ka1", "6.404", 6.404f},
        {1, "N6-O4", "0.248", 0.248f},   // N lines are offered by the K picker
        {1, "N4-N6", "0.369", 0.369f},
        {2, "Ll", "0.615", 0.615f},
        {3, "M(O4-M3)", "0.123", 0.123f},
        {3, "Ma1/2", "", 0.0f},          // a blanked main line: energy 0
        {2, "Kß1", "", 0.0f},            // another picker's line: no match
        {1, "Kß2", "", 0.0f},            // a line the element lacks
    };
    for (const Case& c : cases) {
        const PickedLine p = PickLine(c.picker, QString::fromUtf8(c.text), QStringLiteral("Fe"), caption);
        EXPECT_EQ(p.energyText, QString::fromLatin1(c.energy)) << c.text;
        EXPECT_FLOAT_EQ(p.energy, c.keV) << c.text;
    }
    const PickedLine p = PickLine(1, QString::fromUtf8("Kß1"), QStringLiteral("Fe"), caption);
    EXPECT_EQ(p.selectedName, QString::fromUtf8("Fe Kß1"));
    EXPECT_EQ(p.overlapCaption, QString::fromUtf8("Fe    Kß1"));
    EXPECT_EQ(p.macLabel, QString::fromUtf8("Fe  Kß1"));
}

TEST(ElementNavigation, PickerPairsCoverEveryLineOnce)
{
    EXPECT_EQ(PickerPairs(1).size(), 9);   // 5 K lines and 4 N lines
    EXPECT_EQ(PickerPairs(2).size(), 12);
    EXPECT_EQ(PickerPairs(3).size(), 9);
    EXPECT_TRUE(PickerPairs(0).isEmpty());
    EXPECT_TRUE(PickerPairs(4).isEmpty());
    QStringList values;
    for (int p = 1; p <= 3; ++p)
        for (const PickerPair& pair : PickerPairs(p))
            values << pair.valueLabel;
    values.removeDuplicates();
    EXPECT_EQ(values.size(), 30);
}

TEST(ElementNavigation, OverlapWindowBesideTheElementWindow)
{
    EXPECT_EQ(OverlapWindowBeside(QPoint(2, 180), 1.0f), QPoint(415, 180));
    // 413 * 1.25 / 1.02 = 506.127..., truncated
    EXPECT_EQ(OverlapWindowBeside(QPoint(2, 180), 1.25f), QPoint(508, 180));
    // 413 * 1.5 / 1.02 = 607.35...
    EXPECT_EQ(OverlapWindowBeside(QPoint(-10, 7), 1.5f), QPoint(597, 7));
}

TEST(ElementNavigation, EdgeTextsToNumbers)
{
    std::array<QString, 16> texts;
    texts[0] = QStringLiteral("7.112");
    texts[1] = QStringLiteral("0,708");  // either separator
    texts[9] = QStringLiteral("0");
    texts[15] = QStringLiteral("x");     // not a number: 0
    const std::array<float, 16> e = EdgeEnergiesOf(texts);
    EXPECT_FLOAT_EQ(e[0], 7.112f);
    EXPECT_FLOAT_EQ(e[1], 0.708f);
    for (int i = 2; i < 16; ++i)
        EXPECT_EQ(e[i], 0.0f) << i;
}
