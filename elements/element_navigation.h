// Decisions of the element data window's navigation: stepping the atomic number with the
// spin buttons, finding the main grid's row of an element, turning a picked line into the
// selected line, placing the overlap window beside the element window, and the edge
// numbers the MAC button hands on. No Qt Widgets here; the window applies the results.
#pragma once

#include "elements/line_intensities.h"

#include <QList>
#include <QPoint>
#include <QString>
#include <QStringList>
#include <array>
#include <functional>
#include <optional>

namespace orvane::elements {

// The atomic numbers the spin buttons reach.
inline constexpr int kFirstSpinZ = 3;
inline constexpr int kLastSpinZ = 95;

// The atomic number after one spin step from the AtNumber caption (read with
// StrToIntRounded; a text that is not a number counts as 0): down (up = false) gives
// n - 1, up gives n + 1, held within 3..95.
int SteppedAtomicNumber(const QString& atNumberCaption, bool up);

// The row (0-based) whose atomic-number text (first column of the main grid) is the
// number `z`; nullopt when no row holds it. Texts are read with StrToIntRounded.
std::optional<int> RowOfAtomicNumber(const QStringList& atomicNumberColumn, int z);

// The line pickers: 1 K (or the N lines), 2 L, 3 M. The (name label, value label) pairs a
// picker's text is matched against, in matching order.
struct PickerPair {
    QString nameLabel;   // e.g. "Label3"
    QString valueLabel;  // e.g. "K_BETA1"
};
QList<PickerPair> PickerPairs(int picker);  // empty for another picker number

// A picked line: what goes into the selected-line state and the windows.
struct PickedLine {
    QString energyText;       // SelectedLineEnergyText; "" when no name label matched
    float energy = 0.0f;      // SelectedLineEnergy (keV), StrToFloatTolerant of energyText
    QString selectedName;     // SelectedLineName: symbol + " " + line, e.g. "Fe Ka1"
    QString overlapCaption;   // overlap window's LabelElementLine: symbol + 4 blanks + line
    QString macLabel;         // mass absorption window's LabelElem: symbol + 2 blanks + line
};
// `caption(controlName)` gives the caption of a label of the element window. When several
// name labels carry the picker's text, the last one in matching order wins.
PickedLine PickLine(int picker, const QString& pickerText, const QString& elementSymbol,
                    const std::function<QString(const QString&)>& caption);

// The overlap window beside the element window: left + 413 at screen scale 1.0, otherwise
// left + 413 * screenScale / 1.02 (truncated toward zero); same top.
QPoint OverlapWindowBeside(const QPoint& elementWindowPos, float screenScale);

// The edge numbers of the edge texts: an empty text gives 0, any other StrToFloatTolerant.
std::array<float, 16> EdgeEnergiesOf(const std::array<QString, 16>& edgeTexts);

}  // namespace orvane::elements
