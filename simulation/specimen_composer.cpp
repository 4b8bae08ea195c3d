/*
 * Turns the grid's typed texts into a specimen composition. CountRows fixes which rows take part,
 * ZOfText and cellValue read them, and Normalise or ConvertAtomMass computes in local arrays
 * before writing cells and record, so a refused row leaves no partial result. Normalise changes
 * the SpecimenRecord it is given, and the program-wide arrays follow when CommitToProgram is
 * called with that record.
 */
#include "simulation/specimen_composer.h"

#include "app/text_helpers.h"

#include <algorithm>
#include <cmath>

namespace orvane::composer {

namespace {

bool validZ(int z) { return z > 0 && z <= kComposerMaxZ; }

// The concentration cell's value; an empty or non-numeric text gives 0.
float cellValue(const QString& text) { return StrToFloatTolerant(text); }

}  // namespace

QString SymbolOfZ(int z, const ElementLookup& elements)
{
    if (z < 3 || z > kComposerMaxZ || !elements.symbol)
        return QStringLiteral("??");
    QString s = elements.symbol(z).trimmed().left(2);
    if (s.isEmpty())
        return QStringLiteral("??");
    // Padding gives a fixed width of two, so "C" becomes "C "; callers trim before comparing.
    while (s.size() < 2)
        s += QLatin1Char(' ');
    return s;
}

int ZOfText(const QString& text, const ElementLookup& elements)
{
    const QString t = text.trimmed();
    if (!t.isEmpty() && elements.symbol) {
        // The search starts at 3, so "H" and "He" match no symbol here; hydrogen and helium can be
        // entered as the numbers 1 and 2.
        for (int z = 3; z <= kComposerMaxZ; ++z) {
            const QString s = elements.symbol(z).trimmed();
            if (!s.isEmpty() && t.compare(s, Qt::CaseInsensitive) == 0)
                return z;
        }
    }
    const double v = StrToFloatTolerant(t);
    // Converting a double outside the int range is undefined, so such values become 0, which
    // validZ rejects.
    if (!std::isfinite(v) || v >= 2147483647.0 || v <= -2147483647.0)
        return 0;
    return static_cast<int>(std::trunc(v));
}

int CountRows(ComposerGrid& grid)
{
    int count = 0;
    while (count < kComposerRows && !grid[count].element.trimmed().isEmpty())
        ++count;
    // The first blank element cell ends the specimen: with rows 1, 2 and 4 filled, the count is 2
    // and row 4 is erased. Normalise and ConvertAtomMass call this first, so the erasure stands
    // even when they refuse.
    for (int i = count; i < kComposerRows; ++i)
        grid[i] = ComposerRow{};
    return count;
}

QString PercentText(double percent, double decimalsBy)
{
    return FloatToStrF(percent, FloatFormat::Fixed, 5, decimalsBy < 10.0 ? 3 : 2);
}

NormResult Normalise(ComposerGrid& grid, SpecimenRecord& record, const NormOptions& options,
                     const ElementLookup& elements)
{
    NormResult result;
    const int count = CountRows(grid);
    if (count == 0)
        return result;

    // Check every row before anything is committed.
    std::array<int, kComposerRows> z{};
    std::array<float, kComposerRows> entered{};
    double sum = 0.0;
    bool carbonPresent = false;
    for (int i = 0; i < count; ++i) {
        z[i] = ZOfText(grid[i].element, elements);
        entered[i] = cellValue(grid[i].concentration);
        if (!validZ(z[i]) || !std::isfinite(entered[i]) || entered[i] < 0.0f) {
            result.status = NormStatus::InvalidRow;
            result.invalidRow = i;
            return result;
        }
        sum += entered[i];
        if (options.coatOn && z[i] == 6)
            carbonPresent = true;
    }

    // Work goes on in a copy, so the NoWeights return further down leaves the caller's record
    // intact. Entries past the count keep their old values.
    SpecimenRecord next = record;
    next.count = count;
    for (int i = 0; i < count; ++i)
        next.z[i] = z[i];

    std::array<QString, kComposerRows> percentTexts;
    // One percent of the sum, so c / s is already a percentage: entries 2 and 6 give s = 0.08 and
    // the results 25 and 75.
    const double s = 0.01 * sum;
    if (s > 0.0) {
        for (int i = 0; i < count; ++i) {
            const bool empty = grid[i].concentration.trimmed().isEmpty();
            // A blank cell added nothing to the sum but is given 0.01 here, so it ends as a small
            // non-zero share; a typed 0 stays 0.
            const double c = empty ? 0.01 : entered[i];
            percentTexts[i] = PercentText(c / s, c);
            // The fraction is read back from the rounded text, so the record holds what the grid
            // shows: entries 1 and 2 give "33.333" and 0.33333 for the first row. The fractions
            // may therefore miss a total of 1 by the rounding.
            const float fraction = StrToFloatTolerant(percentTexts[i]) * 0.01f;
            next.conc[i] = fraction;
            if (options.atomPercent)
                next.concAlt[i] = fraction;
        }
    } else {
        for (int i = 0; i < count; ++i) {
            next.conc[i] = 0.0f;
            next.concAlt[i] = 0.0f;
        }
    }

    // The engine applies a coat only with carbon in the element list.
    if (options.coatOn && !carbonPresent && next.count < kComposerRows) {
        // The carbon row goes into the record alone, with fraction 0, so next.count can exceed the
        // grid's count by one.
        next.z[next.count] = 6;
        next.conc[next.count] = 0.0f;
        next.concAlt[next.count] = 0.0f;
        ++next.count;
    }

    // Here conc still holds atom fractions; weighting by A and dividing by the total t gives mass
    // fractions. With fractions 1/3 and 2/3 and weights 12 and 16, t is 14.667 and the first mass
    // fraction 0.273. An added carbon row needs a weight too, and gets its factor although its
    // fraction is 0.
    if (options.atomPercent) {
        std::array<double, kComposerRows> a{};
        double t = 0.0;
        for (int i = 0; i < next.count; ++i) {
            a[i] = elements.atomicWeight ? elements.atomicWeight(next.z[i]) : 0.0;
            if (!(a[i] > 0.0) || !std::isfinite(a[i])) {
                result.status = NormStatus::NoWeights;
                // The added carbon row has no grid row to point at, hence -1.
                result.invalidRow = i < count ? i : -1;
                return result;
            }
            t += static_cast<double>(next.conc[i]) * a[i];
        }
        if (t > 0.0) {
            for (int i = 0; i < next.count; ++i) {
                next.atomToMass[i] = static_cast<float>(a[i] / t);
                next.conc[i] = static_cast<float>(next.conc[i] * a[i] / t);
            }
        }
    }

    // Commit: the cells and the record.
    for (int i = 0; i < count; ++i) {
        const QString symbol = SymbolOfZ(z[i], elements);
        // An element of the table whose symbol is not known (no engine data) keeps the text
        // it was given.
        const bool known = symbol != QLatin1String("??") || z[i] < 3 || z[i] > kComposerMaxZ;
        // A cell that already holds the symbol gets its standard case and padding; a typed number
        // such as "26" is replaced only with alwaysSymbols.
        if (known && (options.alwaysSymbols
                      || grid[i].element.trimmed().compare(symbol.trimmed(), Qt::CaseInsensitive) == 0))
            grid[i].element = symbol;
        // With a sum of 0 the typed concentrations stay as they are.
        if (s > 0.0)
            grid[i].concentration = percentTexts[i];
    }
    record = next;
    result.status = NormStatus::Done;
    return result;
}

ConvertStatus ConvertAtomMass(ComposerGrid& grid, SpecimenRecord& record, bool atomToMass,
                              const ElementLookup& elements)
{
    const int count = CountRows(grid);
    if (count == 0)
        return ConvertStatus::Empty;
    std::array<double, kComposerRows> w{};
    double sum = 0.0;
    for (int i = 0; i < count; ++i) {
        const int z = ZOfText(grid[i].element, elements);
        const double c = cellValue(grid[i].concentration);
        const double a = validZ(z) && elements.atomicWeight ? elements.atomicWeight(z) : 0.0;
        if (!validZ(z) || !(a > 0.0) || !std::isfinite(a) || !std::isfinite(c) || c < 0.0)
            return ConvertStatus::Refused;
        // Equal atom percentages of 50 with weights 12 and 16 give 600 and 800, thus 42.86 and
        // 57.14 mass %. The way back divides by the weight instead.
        w[i] = atomToMass ? c * a : c / a;
        sum += w[i];
    }
    if (!(sum > 0.0) || !std::isfinite(sum))
        return ConvertStatus::Refused;
    for (int i = 0; i < count; ++i) {
        const double fraction = w[i] / sum;
        // The record's count, z and concAlt are not touched here.
        record.conc[i] = static_cast<float>(fraction);
        grid[i].concentration = PercentText(fraction * 100.0, fraction * 100.0);
    }
    return ConvertStatus::Done;
}

void FillRandomSpecimen(ComposerGrid& grid, int n, bool equalShares, sim::RandomSource& rng)
{
    n = std::clamp(n, 0, kComposerRows);
    std::array<int, kComposerRows> z{};
    for (int k = 0; k < n; ++k)
        z[k] = rng.below(88) + 6;
    // Sorting stops at n; the unused zeros behind it would otherwise move to the front.
    std::sort(z.begin(), z.begin() + n);
    const int m = n == 10 ? 20 : 40;
    for (int k = 0; k < kComposerRows; ++k) {
        if (k < n) {
            grid[k].element = QString::number(z[k]);
            // The shares need not add up to 100, since Normalise scales them: four rows of "10"
            // become 25 each.
            grid[k].concentration = equalShares ? QStringLiteral("10")
                                                : QString::number(rng.below(m) + 0.5);
        } else {
            grid[k] = ComposerRow{};
        }
    }
}

std::optional<GridCell> NextEntryCell(GridCell from, bool backward)
{
    int row = std::clamp(from.row, 0, kComposerRows);
    int column = std::clamp(from.column, 0, 2);
    // Handled before the direction is looked at, so Shift+Tab from a row number also lands on that
    // row's element cell.
    if (row == 0 || column == 0)
        return GridCell{std::max(row, 1), 1};
    // Forward, (3, 2) leads to (4, 1); backward, (3, 1) leads to (2, 2).
    if (!backward) {
        if (column == 1)
            return GridCell{row, 2};
        if (row == kComposerRows)
            return std::nullopt;
        return GridCell{row + 1, 1};
    }
    if (column == 2)
        return GridCell{row, 1};
    if (row == 1)
        return std::nullopt;
    return GridCell{row - 1, 2};
}

float CoatThicknessFromText(const QString& text)
{
    const std::optional<float> v = StrToFloatChecked(text);
    // The finite check comes before the sign check because NaN compares false with 0 and would
    // pass it.
    if (!v || !std::isfinite(*v) || *v < 0.0f)
        return 0.0f;
    return *v;
}

QString CoatLabelText(float thicknessNm)
{
    return FloatToStrF(thicknessNm, FloatFormat::Fixed, 6, 0) + QStringLiteral(" nm Carbon coat");
}

void CommitToProgram(const SpecimenRecord& record)
{
    // Whole arrays are copied, including entries past the count, so readers must stop at
    // SpecimenElementCount.
    SpecimenElementCount = record.count;
    SpecimenZ = record.z;
    SpecimenConc = record.conc;
    SpecimenConcAlt = record.concAlt;
    AtomToMassFactor = record.atomToMass;
}

}  // namespace orvane::composer
