// The periodic chart's geometry and result display.
#include "chart/chart_results.h"

#include "app/text_helpers.h"

#include <cmath>

namespace orvane::chart {

namespace {

// Maps atomic numbers to symbols and pixel rectangles on the periodic chart, and turns result
// texts into points, colours, pie angles, mark texts and an axis range. The functions keep no
// state between calls, so their order is free. Layout starts in ElementCell, from which the
// button, number and result-label positions are derived. MakeResultPoint builds the points that
// PieSlices and AutomaticBarMaximum take as a list.
constexpr const char* kSymbols[kButtonCount + 1] = {
    "",   "H",  "He", "Li", "Be", "B",  "C",  "N",  "O",  "F",  "Ne", "Na", "Mg", "Al",
    "Si", "P",  "S",  "Cl", "Ar", "K",  "Ca", "Sc", "Ti", "V",  "Cr", "Mn", "Fe", "Co",
    "Ni", "Cu", "Zn", "Ga", "Ge", "As", "Se", "Br", "Kr", "Rb", "Sr", "Y",  "Zr", "Nb",
    "Mo", "Tc", "Ru", "Rh", "Pd", "Ag", "Cd", "In", "Sn", "Sb", "Te", "I",  "Xe", "Cs",
    "Ba", "La", "Ce", "Pr", "Nd", "Pm", "Sm", "Eu", "Gd", "Tb", "Dy", "Ho", "Er", "Tm",
    "Yb", "Lu", "Hf", "Ta", "W",  "Re", "Os", "Ir", "Pt", "Au", "Hg", "Tl", "Pb", "Bi",
    "Po", "At", "Rn", "Fr", "Ra", "Ac", "Th", "Pa", "U",  "Np", "Pu", "Am", "Cm", "Bk",
    "Cf", "Es", "Fm", "Md", "No", "Lr", "Ku", "Bo"};

// Red first; no white (the chart's back) and no black (the marks' text).
constexpr int kPalette[] = {
    0x0000FF, 0x008000, 0x00C0FF, 0xFF0000, 0x808080, 0xFF00FF, 0x808000, 0x800000,
    0x000080, 0x00FF00, 0x008080, 0x800080, 0xC0C0C0, 0xFFFF00, 0x4080FF, 0x408000};

// Group (1..18) and period (1..7) of the elements in the main body of the table.
void groupAndPeriod(int z, int& group, int& period)
{
    if (z <= 2) {
        period = 1;
        group = z == 1 ? 1 : 18;
    } else if (z <= 18) {
        period = z <= 10 ? 2 : 3;
        // Al (13) gives k = 2 and so group 13: the jump of 11 skips the ten groups these short
        // periods leave empty.
        const int k = z - (period == 2 ? 3 : 11);  // 0..7
        group = k < 2 ? k + 1 : k + 11;
    } else if (z <= 54) {
        period = z <= 36 ? 4 : 5;
        group = z - (period == 4 ? 18 : 36);
    } else {
        period = z <= 86 ? 6 : 7;
        const int k = z - (period == 6 ? 55 : 87);
        // Cs Ba La / Fr Ra Ac, then Hf / Ku in group 4 onwards.
        group = k <= 2 ? k + 1 : z - (period == 6 ? 68 : 100);
    }
}

}  // namespace

QString ElementSymbol(int z)
{
    return z >= 1 && z <= kButtonCount ? QString::fromLatin1(kSymbols[z]) : QString();
}

QRect ElementCell(int z)
{
    if (z < 1 || z > kButtonCount)
        return {};
    // Both detached rows must be handled before groupAndPeriod, whose formula does not fit them:
    // 58 would come out as group -10.
    if (z >= 58 && z <= 71)
        return {168 + kCellSize * (z - 58), 304, kCellSize, kCellSize};
    if (z >= 90 && z <= 103)
        return {168 + kCellSize * (z - 90), 344, kCellSize, kCellSize};
    int group = 0;
    int period = 0;
    groupAndPeriod(z, group, period);
    // Fe (26) is group 8, period 4, so its cell starts at 8 + 40 * 7 = 288, 8 + 40 * 3 = 128.
    return {8 + kCellSize * (group - 1), 8 + kCellSize * (period - 1), kCellSize, kCellSize};
}

QRect ElementButtonRect(int z)
{
    QRect r = ElementCell(z);
    // The regular cell starts at 128; starting at 130 with width 38 keeps the right edge at 168.
    if (z == 72 || z == 104)
        r = QRect(130, r.top(), 38, kCellSize);
    return r;
}

QPoint NumberLabelPos(int z)
{
    return ElementButtonRect(z).topLeft() + QPoint(2, 2);
}

QRect ResultLabelRect(int z)
{
    const QRect cell = ElementCell(z);
    return cell.isEmpty() ? QRect() : QRect(cell.left() + 8, cell.top() + 28, 23, 10);
}

int ClickableElement(const QString& key)
{
    // The two-character limit also keeps toInt below from overflowing.
    if (key.isEmpty() || key.size() > 2 || key.startsWith(QLatin1Char('0')))
        return 0;
    // An explicit ASCII range, because QChar::isDigit would also accept digits of other scripts.
    for (QChar c : key)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return 0;
    const int z = key.toInt();
    return z >= 3 && z <= 95 ? z : 0;
}

ResultPoint MakeResultPoint(const QString& key, const QString& valueText, int index)
{
    ResultPoint p;
    p.x = index;
    p.value = static_cast<double>(StrToFloatTolerant(valueText));
    // A key that names no clickable element still yields a point with its value; only the label
    // stays empty.
    const int z = ClickableElement(key);
    if (z != 0)
        p.label = ElementSymbol(z);
    return p;
}

int AutomaticPointColour(int index)
{
    constexpr int n = static_cast<int>(sizeof kPalette / sizeof kPalette[0]);
    // The second modulo keeps negative indexes inside the table: -1 gives 15, and 16 wraps to 0.
    return kPalette[((index % n) + n) % n];
}

std::vector<PieSlice> PieSlices(const std::vector<ResultPoint>& points)
{
    double total = 0;
    for (const ResultPoint& p : points)
        total += std::fabs(p.value);
    std::vector<PieSlice> slices;
    // Written as a negation so that a NaN total is caught too; one non-finite value therefore
    // leaves the whole pie without slices.
    if (!(total > 0) || !std::isfinite(total))
        return slices;
    double start = 0;
    for (const ResultPoint& p : points) {
        PieSlice s;
        s.startDeg = start;
        // Values 1 and 3 give spans of 90 and 270 degrees with middles at 45 and 225.
        s.spanDeg = 360.0 * std::fabs(p.value) / total;
        s.midDeg = start + s.spanDeg / 2;
        start += s.spanDeg;
        slices.push_back(s);
    }
    return slices;
}

QString ValueMarkText(double value)
{
    if (!std::isfinite(value))
        return QStringLiteral("0");
    // Rounding once to whole thousandths lets a carry reach the integer part: 1.9996 becomes 2000
    // and prints "2". Testing for zero afterwards keeps -0.0004 from printing as "-0".
    const long long thousandths = std::llround(std::fabs(value) * 1000.0);
    if (thousandths == 0)
        return QStringLiteral("0");
    const long long whole = thousandths / 1000;
    int frac = static_cast<int>(thousandths % 1000);
    QString digits = QString::number(whole);
    // Working from the right keeps the remaining insert positions valid: 1234567 becomes
    // "1234,567", then "1,234,567".
    for (int i = static_cast<int>(digits.size()) - 3; i > 0; i -= 3)
        digits.insert(i, QLatin1Char(','));
    QString text = value < 0 ? QStringLiteral("-") + digits : digits;
    if (frac != 0) {
        // Padding to three digits keeps leading zeros: 12.05 has frac 50, becomes "050" and is
        // trimmed to "05".
        QString f = QStringLiteral("%1").arg(frac, 3, 10, QLatin1Char('0'));
        while (f.endsWith(QLatin1Char('0')))
            f.chop(1);
        text += QLatin1Char('.') + f;
    }
    return text;
}

double AutomaticBarMaximum(const std::vector<ResultPoint>& points)
{
    double top = 0;
    for (const ResultPoint& p : points)
        if (std::isfinite(p.value) && p.value > top)
            top = p.value;
    // The 1.0 stands in only when no finite positive value exists: 50 gives 55, 0.5 gives 0.55, an
    // empty list 1.1.
    return (top > 0 ? top : 1.0) * 1.1;
}

BarAxis ScaleBarAxis(double currentMaximum, double factor)
{
    // Clearing the automatic flag marks the scaled maximum as fixed: 55 with factor 0.5 gives
    // 27.5.
    return BarAxis{false, currentMaximum * factor};
}

QRect CaptureRect(const QRect& client, bool barsVisible, const QRect& bars, bool pieVisible,
                  const QRect& pie)
{
    if (barsVisible)
        return bars;
    if (pieVisible)
        return pie;
    return client;
}

}  // namespace orvane::chart
