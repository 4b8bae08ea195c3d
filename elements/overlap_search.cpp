// The overlap search over the element table and the built-in N lines.
#include "elements/overlap_search.h"

#include "app/text_helpers.h"
#include "engine/n_shell_tables.h"

#include <QRegularExpression>

#include <algorithm>
#include <charconv>
#include <array>
#include <climits>
#include <cmath>
#include <cstdlib>

namespace orvane::overlap {

namespace {

enum class Source { Field, N4N6, N5N6 };

// The lines tested per record, in the order they are listed.
struct LineRow {
    const char* field;  // table field, or nullptr for a built-in N line
    const char* name;   // the line name as the element window captions it (UTF-8)
    bool mainSet;       // tested with the main lines too; otherwise only with all lines
    int zMin, zMax;     // the line is tested only for these atomic numbers
    bool mainLine;      // its silicon escape peak is tested as well
    int colour;
    Source source;
};

constexpr int kAnyZ = INT_MAX;
constexpr std::array<LineRow, 28> kLineRows{{
    {"K_ALPHA1", "Ka1", true, -kAnyZ, kAnyZ, true, kColourK, Source::Field},
    {"K_ALPHA2", "Ka2", false, -kAnyZ, kAnyZ, false, kColourK, Source::Field},
    {"K_BETA1", "Kß1", false, -kAnyZ, kAnyZ, false, kColourK, Source::Field},
    {"K_BETA2", "Kß2", false, -kAnyZ, kAnyZ, false, kColourK, Source::Field},
    {"K_BETA3", "Kß3", false, -kAnyZ, kAnyZ, false, kColourK, Source::Field},
    // Ll is the strongest L line of the light elements, where Lα is weak or missing.
    {"L_L", "Ll", true, -kAnyZ, 26, false, kColourL, Source::Field},
    {"L_ALPHA1", "La1", true, 23, kAnyZ, true, kColourL, Source::Field},
    {"L_ALPHA2", "La2", false, -kAnyZ, kAnyZ, false, kColourL, Source::Field},
    {"L_BETA2_15", "Lß2/15", false, -kAnyZ, kAnyZ, false, kColourL, Source::Field},
    {"L_BETA6", "Lß6", false, -kAnyZ, kAnyZ, false, kColourL, Source::Field},
    {"L_BETA1", "Lß1", false, -kAnyZ, kAnyZ, false, kColourL, Source::Field},
    {"L_GAMMA1", "Lg1", false, -kAnyZ, kAnyZ, false, kColourL, Source::Field},
    {"L_ETA", "Leta", false, -kAnyZ, kAnyZ, false, kColourL, Source::Field},
    {"L_BETA3", "Lß3", false, -kAnyZ, kAnyZ, false, kColourL, Source::Field},
    {"L_BETA4", "Lß4", false, -kAnyZ, kAnyZ, false, kColourL, Source::Field},
    {"L_GAMMA2", "Lg2", false, -kAnyZ, kAnyZ, false, kColourL, Source::Field},
    {"L_GAMMA3", "Lg3", false, -kAnyZ, kAnyZ, false, kColourL, Source::Field},
    // Below cerium the M-zeta line is the main M line; from cerium on M-alpha.
    {"M_Z", "Mz1", true, -kAnyZ, 57, false, kColourMN, Source::Field},
    {"M_ALPHA1_2", "Ma1/2", true, 58, kAnyZ, true, kColourMN, Source::Field},
    {"M_Z2", "Mz2", false, -kAnyZ, kAnyZ, false, kColourMN, Source::Field},
    {"M_BETA", "Mß", false, -kAnyZ, kAnyZ, false, kColourMN, Source::Field},
    {"M_N4_M2", "M(N4-M2)", false, -kAnyZ, kAnyZ, false, kColourMN, Source::Field},
    {"M_GAMMA", "Mg", false, -kAnyZ, kAnyZ, false, kColourMN, Source::Field},
    {"M_N3_M1", "M(N3-M1)", false, -kAnyZ, kAnyZ, false, kColourMN, Source::Field},
    {"M_O4_M3", "M(O4-M3)", false, -kAnyZ, kAnyZ, false, kColourMN, Source::Field},
    {"M_N1_M3", "M(N1-M3)", false, -kAnyZ, kAnyZ, false, kColourMN, Source::Field},
    {nullptr, "N4-N6", true, 58, 95, false, kColourMN, Source::N4N6},
    {nullptr, "N5-N6", false, 70, 95, false, kColourMN, Source::N5N6},
}};

const std::array<QString, kLineRows.size()>& lineNames()
{
    static const std::array<QString, kLineRows.size()> names = [] {
        std::array<QString, kLineRows.size()> n;
        for (size_t i = 0; i < kLineRows.size(); ++i)
            n[i] = QString::fromUtf8(kLineRows[i].name);
        return n;
    }();
    return names;
}

// Plain decimal texts ("6.404", "0,11", "26"), which make up the tables, read directly:
// the search parses a few thousand of them per keystroke in the tolerance edit.
std::optional<double> plainDecimal(const QString& text)
{
    const qsizetype n = text.size();
    if (n == 0 || n > 15)
        return std::nullopt;
    char buffer[16];
    int separators = 0;
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = text[i].unicode();
        if (c >= u'0' && c <= u'9') {
            buffer[i] = static_cast<char>(c);
        } else if ((c == u'.' || c == u',') && i > 0 && i < n - 1 && separators++ == 0) {
            buffer[i] = '.';
        } else {
            return std::nullopt;
        }
    }
    double value = 0.0;
    const auto [end, error] = std::from_chars(buffer, buffer + n, value);
    if (error != std::errc() || end != buffer + n)
        return std::nullopt;
    return value;
}

// A value in the table that is not a number: a data failure like an unreadable file.
struct BadValue {
    QString detail;
};

// Energies in the tables have at most a few decimals; rounding the difference to the
// micro-electronvolt first keeps binary noise (6.391 - 6.404 = -0.0130000000000008) from
// moving the truncated electronvolt.
QString differenceText(double differenceKeV)
{
    double ev = std::round(differenceKeV * 1e9) / 1e6;
    ev = std::clamp(ev, -1e9, 1e9);
    const long long d = static_cast<long long>(std::trunc(ev));
    const QString magnitude = QString::number(std::llabs(d)).rightJustified(3, QLatin1Char(' '));
    return (d > 0 ? QStringLiteral("+") : QStringLiteral("-")) + magnitude;
}

QString numberColumn(const QString& number, const QString& symbol)
{
    QString text = number;
    if (text.size() < 2)
        text.prepend(QStringLiteral("  "));
    return text + QStringLiteral("   ") + symbol;
}

class Search {
public:
    Search(const SearchInput& input, SearchResult& result, double target, double bound)
        : in(input), r(result), e0(target), bound(bound),
          typed(input.searchedCaption == TypedEnergyCaption())
    {
    }

    void testLine(const QString& energyText, const QString& number, const QString& name,
                  const QString& symbol, int colour, bool mainLine)
    {
        if (energyText.isEmpty())
            return;
        if (r.labelEnergy.isEmpty())
            r.labelEnergy = in.selectedLineEnergyText + QStringLiteral(" keV +- ");
        const std::optional<double> e = NumberFromText(energyText);
        if (!e)
            throw BadValue{QStringLiteral("Z %1, line %2: \"%3\" is not a number").arg(number, name, energyText)};
        const bool direct = std::fabs(*e - e0) <= bound;
        const double escape = *e - kSiliconEscapeKeV;
        const bool escapeHit = mainLine && in.escapePeaks && std::fabs(escape - e0) <= bound;
        if ((!direct && !escapeHit) || isSearchedLine(symbol, name))
            return;
        if (direct)
            appendRow(number, symbol, name, *e, colour);
        if (escapeHit)
            appendRow(number, symbol, name + QStringLiteral("-Esc"), escape, colour);
    }

private:
    // symbol + " " + name equals SelectedLineName
    bool isSearchedLine(const QString& symbol, const QString& name) const
    {
        const QString& target = in.selectedLineName;
        return target.size() == symbol.size() + 1 + name.size() && target.startsWith(symbol) &&
               target.at(symbol.size()) == QLatin1Char(' ') && target.endsWith(name);
    }

    void appendRow(const QString& number, const QString& symbol, const QString& name,
                   double energy, int colour)
    {
        r.numbers << numberColumn(number, symbol);
        r.names << name;
        r.energies << FloatToStrF(energy, FloatFormat::Fixed, 6, 3) + QStringLiteral(" keV");
        // The element of the searched line stays red; a typed energy marks no element red,
        // so there every hit is coloured.
        if (typed || number != in.currentAtomicNumber)
            r.chart.colours.push_back({number, colour});
        r.differences << differenceText(energy - e0);
        if (++rowsInBlock == kRowsPerSeparator) {
            rowsInBlock = 0;
            const QString sep = SeparatorRow();
            r.numbers << sep;
            r.names << sep;
            r.energies << sep;
            r.differences << sep;
        }
    }

    const SearchInput& in;
    SearchResult& r;
    const double e0;
    const double bound;
    const bool typed;
    int rowsInBlock = 0;
};

int fieldIndex(const QStringList& names, const QString& name)
{
    for (int i = 0; i < names.size(); ++i)
        if (names[i].compare(name, Qt::CaseInsensitive) == 0)
            return i;
    throw dbase::DbfFieldError(QStringLiteral("The table EdxData1.DBF has no field %1").arg(name));
}

}  // namespace

QString SeparatorRow() { return QStringLiteral("-----"); }
QString TypedEnergyCaption() { return QStringLiteral(" ?"); }
QString DataErrorText() { return QStringLiteral("*** Data Error #4b *** "); }

std::optional<double> NumberFromText(const QString& text)
{
    if (const std::optional<double> plain = plainDecimal(text))
        return plain;
    // Otherwise the program's own conversion decides what is a number; the value is then
    // read at full precision, since the single-precision result moves 3-decimal energies
    // by up to a quarter of an electronvolt.
    if (!StrToFloatChecked(text))
        return std::nullopt;
    bool ok = false;
    const double value = CommaToPoint(text).toDouble(&ok);  // locale-independent
    return ok ? value : 0.0;  // the placeholder texts
}

WindowTexts OverlapWindowTexts(int languageGerman)
{
    if (languageGerman != 0)
        return {QStringLiteral("Überlagerung"), QStringLiteral("alle"), QStringLiteral("Haupt"),
                QStringLiteral("Orvane (Überlagerungsuche)")};
    return {QStringLiteral("Overlap"), QStringLiteral("all"), QStringLiteral("main"),
            QStringLiteral("Orvane (overlap query)")};
}

LegendLabel LegendK() { return {QStringLiteral("K-overlaps"), kColourK}; }
LegendLabel LegendL() { return {QStringLiteral("L-overlaps"), kColourL}; }
LegendLabel LegendM() { return {QStringLiteral("M-overlaps"), kColourMN}; }
QString LabelAllText() { return QStringLiteral("with all lines"); }
QString LabelAlphaText() { return QStringLiteral("with alpha lines"); }

std::optional<QString> RowAtomicNumber(const QString& numberColumnText)
{
    if (numberColumnText.trimmed() == SeparatorRow())
        return std::nullopt;
    static const QRegularExpression leadingNumber(QStringLiteral("^\\s*(\\d+)"));
    const QRegularExpressionMatch m = leadingNumber.match(numberColumnText);
    if (!m.hasMatch())
        return std::nullopt;
    return m.captured(1);
}

SearchResult RunOverlapSearch(const SearchInput& input, dbase::Query& query)
{
    SearchResult r;
    const WindowTexts texts = OverlapWindowTexts(input.languageGerman);
    const bool typed = input.searchedCaption == TypedEnergyCaption();

    // An empty edit is never searched as 0 eV: the window puts 100 into it.
    std::optional<float> tolerance;
    if (!input.toleranceText.isEmpty())
        tolerance = StrToFloatChecked(input.toleranceText);
    r.toleranceText = input.toleranceText;
    if (!tolerance) {
        tolerance = static_cast<float>(kDefaultToleranceEv);
        r.toleranceText = QStringLiteral("100");
        r.toleranceReplaced = true;
    }

    ChartMarks& chart = r.chart;
    if (typed) {
        chart.panelOverlap = input.selectedLineEnergyText + QStringLiteral(" keV");
    } else {
        chart.panelOverlap = input.searchedCaption;
        chart.colours.push_back({input.currentAtomicNumber, kColourCurrentElement});
    }
    chart.panelOverlap2 = texts.labelOver + QStringLiteral(" (+- ") + r.toleranceText + QStringLiteral(" eV)");
    chart.withAllLines = input.allLines;

    std::optional<double> target;
    if (!input.selectedLineEnergyText.trimmed().isEmpty())
        target = NumberFromText(input.selectedLineEnergyText);
    const double e0 = target.value_or(static_cast<double>(input.selectedLineEnergy));
    // The bound is inclusive: the allowance keeps a line exactly at the tolerance in the
    // list despite the binary representation of the decimal energies.
    const double bound = 0.001 * static_cast<double>(*tolerance) + 1e-6;

    Search search(input, r, e0, bound);
    const auto& names = lineNames();
    try {
        query.close();
        query.setFolder(input.tableFolder);
        query.clearSql();
        query.addSql(QStringLiteral("select * from EdxData1.DBF"));
        query.open();

        const QStringList fields = query.fieldNames();
        const int numberField = fieldIndex(fields, QStringLiteral("ATOMIC_NR"));
        const int symbolField = fieldIndex(fields, QStringLiteral("EL_SYMB"));
        std::array<int, kLineRows.size()> lineField{};
        for (size_t i = 0; i < kLineRows.size(); ++i)
            lineField[i] = kLineRows[i].field ? fieldIndex(fields, QLatin1String(kLineRows[i].field)) : -1;

        for (query.first(); !query.eof(); query.next()) {
            const QString symbol = query.fieldText(symbolField);
            const QString number = query.fieldText(numberField);
            const std::optional<double> zValue = NumberFromText(number);
            if (!zValue)
                throw BadValue{QStringLiteral("ATOMIC_NR \"%1\" is not a number").arg(number)};
            const int z = static_cast<int>(std::lround(std::clamp(*zValue, -1e6, 1e6)));
            const NLineRow* nLines = nLineRow(z);

            for (size_t i = 0; i < kLineRows.size(); ++i) {
                const LineRow& row = kLineRows[i];
                if ((!row.mainSet && !input.allLines) || z < row.zMin || z > row.zMax)
                    continue;
                QString energyText;
                if (row.source == Source::Field) {
                    energyText = query.fieldText(lineField[i]);
                } else if (nLines) {
                    const double value = row.source == Source::N4N6 ? nLines->n4_n6 : nLines->n5_n6;
                    if (value != 0.0)
                        energyText = FloatToStr(value);
                }
                search.testLine(energyText, number, names[i], symbol, row.colour, row.mainLine);
            }
        }
    } catch (const dbase::DbfError& e) {
        r.dataError = true;
        r.errorDetail = QString::fromUtf8(e.what());
    } catch (const BadValue& e) {
        r.dataError = true;
        r.errorDetail = e.detail;
    }
    query.close();
    return r;
}

SearchResult RunOverlapSearch(const SearchInput& input)
{
    dbase::Query query;
    return RunOverlapSearch(input, query);
}

}  // namespace orvane::overlap
