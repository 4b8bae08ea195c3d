// Navigation decisions of the element data window.
#include "elements/element_navigation.h"

#include "app/text_helpers.h"

#include <algorithm>
#include <cmath>

namespace orvane::elements {

// Steps stop at the ends and do not wrap round: up from kLastSpinZ stays there. A caption far
// outside the range lands on the nearer end, whichever way the step goes.
int SteppedAtomicNumber(const QString& atNumberCaption, bool up)
{
    const int n = StrToIntRounded(atNumberCaption);
    // Step from a number already outside the range without overflowing at the int limits.
    const long long next = static_cast<long long>(n) + (up ? 1 : -1);
    return static_cast<int>(std::clamp<long long>(next, kFirstSpinZ, kLastSpinZ));
}

std::optional<int> RowOfAtomicNumber(const QStringList& atomicNumberColumn, int z)
{
    for (int row = 0; row < atomicNumberColumn.size(); ++row) {
        const QString& text = atomicNumberColumn[row];
        // Blank cells are passed over before conversion, so they cannot match any z, not even 0.
        // They still count as rows, and the first match wins.
        if (!text.trimmed().isEmpty() && StrToIntRounded(text) == z)
            return row;
    }
    return std::nullopt;
}

// The label numbers run on across the pickers: 1 to 5 for picker 1, 6 to 17 for picker 2, 18 to 23
// for picker 3. The arrays must therefore keep their order; in picker 2, i = 0 pairs Label6 with
// L_ALPHA1 and i = 11 pairs Label17 with L_GAMMA3. Any other picker gives an empty list.
QList<PickerPair> PickerPairs(int picker)
{
    QList<PickerPair> pairs;
    switch (picker) {
    case 1: {
        const char* const k[] = {"K_ALPHA1", "K_ALPHA2", "K_BETA1", "K_BETA2", "K_BETA3"};
        for (int i = 0; i < 5; ++i)
            pairs.append({QStringLiteral("Label%1").arg(i + 1), QString::fromLatin1(k[i])});
        for (int i = 1; i <= 4; ++i)
            pairs.append({QStringLiteral("LabelN0%1").arg(i), QStringLiteral("LabelN%1").arg(i)});
        break;
    }
    case 2: {
        const char* const l[] = {"L_ALPHA1", "L_ALPHA2", "L_BETA2_15", "L_L",     "L_BETA6",
                                 "L_BETA1",  "L_GAMMA1", "L_ETA",      "L_BETA3", "L_BETA4",
                                 "L_GAMMA2", "L_GAMMA3"};
        for (int i = 0; i < 12; ++i)
            pairs.append({QStringLiteral("Label%1").arg(i + 6), QString::fromLatin1(l[i])});
        break;
    }
    case 3: {
        const char* const m[] = {"M_ALPHA1_2", "M_Z", "M_BETA", "M_N4_M2", "M_GAMMA", "M_N3_M1"};
        for (int i = 0; i < 6; ++i)
            pairs.append({QStringLiteral("Label%1").arg(i + 18), QString::fromLatin1(m[i])});
        pairs.append({QStringLiteral("Label1N"), QStringLiteral("M_Z2")});
        pairs.append({QStringLiteral("Label2N"), QStringLiteral("M_O4_M3")});
        pairs.append({QStringLiteral("Label3N"), QStringLiteral("M_N1_M3")});
        break;
    }
    default:
        break;
    }
    return pairs;
}

PickedLine PickLine(int picker, const QString& pickerText, const QString& elementSymbol,
                    const std::function<QString(const QString&)>& caption)
{
    PickedLine p;
    // There is no early exit, so of several equal captions the last one counts. Without a match
    // the energy text stays empty, yet the names below are still built.
    for (const PickerPair& pair : PickerPairs(picker))
        if (caption(pair.nameLabel) == pickerText)
            p.energyText = caption(pair.valueLabel);
    p.energy = StrToFloatTolerant(p.energyText);
    p.selectedName = elementSymbol + QStringLiteral(" ") + pickerText;
    p.overlapCaption = elementSymbol + QStringLiteral("    ") + pickerText;
    p.macLabel = elementSymbol + QStringLiteral("  ") + pickerText;
    return p;
}

QPoint OverlapWindowBeside(const QPoint& elementWindowPos, float screenScale)
{
    // The unscaled case uses the offset as it is; other scales divide by 1.02. Example: x = 100 at
    // scale 1.25 gives 100 + 506.13, cut to 606.
    if (screenScale == 1.0f)
        return QPoint(elementWindowPos.x() + 413, elementWindowPos.y());
    const double left = elementWindowPos.x() + 413.0 * double(screenScale) / 1.02;
    return QPoint(int(std::trunc(left)), elementWindowPos.y());
}

std::array<float, 16> EdgeEnergiesOf(const std::array<QString, 16>& edgeTexts)
{
    std::array<float, 16> e{};
    // An empty text becomes 0, the mark for no edge, and each value keeps the index of its text.
    for (int i = 0; i < 16; ++i)
        e[i] = edgeTexts[i].isEmpty() ? 0.0f : StrToFloatTolerant(edgeTexts[i]);
    return e;
}

}  // namespace orvane::elements
