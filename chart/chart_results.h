// The periodic chart's geometry and its result display without a window: where each
// element's button, number and result label sit, the element symbols, the points of the
// pie and bar charts (labels, values, colours, pie angles, value-mark texts), the scaling
// of the bar chart's value axis and the rectangle of the chart picture.
// Pixel values are client coordinates of the chart window at its design size (735 x 390).
#pragma once

#include <QRect>
#include <QString>

#include <vector>

namespace orvane::chart {

inline constexpr int kButtonCount = 105;  // Element1..Element105
inline constexpr int kCellSize = 40;      // pixels

// Standard symbol of atomic number 1..103, "Ku" for 104 and "Bo" for 105; "" otherwise.
QString ElementSymbol(int z);

// The regular cell of element z (1..105) in the table: groups and periods, the
// lanthanides 58..71 in the row at top 304 and the actinides 90..103 at top 344.
// An empty rectangle for any other z.
QRect ElementCell(int z);
// The button inside the cell: the cell itself, except Hf (72) and Ku (104), which are
// 38 pixels wide at left 130.
QRect ElementButtonRect(int z);
// Top-left corner of the atomic-number label: 2 px right of and below the button corner.
QPoint NumberLabelPos(int z);
// The result label below the symbol: cell left + 8, cell top + 28, 23 x 10 pixels.
QRect ResultLabelRect(int z);

// Elements that can be clicked and marked: 3..95 given as plain decimal text ("3".."95",
// no blanks, signs or leading zeros). 0 for any other text.
int ClickableElement(const QString& key);

// One point of the result charts.
struct ResultPoint {
    double x = 0;      // ResultPointCount when it was added
    double value = 0;  // the value text as a single-precision number; 0 when not a number
    QString label;     // element symbol; "" for a key that names no element 3..95
};
// The point a ShowConcentration(key, valueText) adds at position `index`.
ResultPoint MakeResultPoint(const QString& key, const QString& valueText, int index);

// Automatic colour of point `index` (0x00BBGGRR, red in the low byte): a fixed palette of
// colours that stand out on white, starting with red, repeated after its end.
int AutomaticPointColour(int index);

// Slices of the pie, angles in degrees counter-clockwise from 3 o'clock, in point order.
// Each slice spans 360 x |value| / sum of |values|. No slices when every value is 0.
struct PieSlice {
    double startDeg = 0;
    double spanDeg = 0;
    double midDeg = 0;
};
std::vector<PieSlice> PieSlices(const std::vector<ResultPoint>& points);

// The text of a value mark: up to three decimals without trailing zeros, thousands
// grouped with ',' and '.' as decimal point ("12.5", "87.5", "1,234.568", "0").
QString ValueMarkText(double value);

// The bar chart's value axis: automatic (largest value, at least 1, plus a tenth for the
// marks) or a fixed maximum set by the spin button.
struct BarAxis {
    bool automatic = true;
    double maximum = 0;
};
double AutomaticBarMaximum(const std::vector<ResultPoint>& points);
// The spin button: fixed maximum = current maximum x factor (2.0 down, 0.5 up).
BarAxis ScaleBarAxis(double currentMaximum, double factor);

// The picture of the report button, in client coordinates: the bar chart's area when it is
// shown, else the pie chart's area when it is shown, else the whole client area.
QRect CaptureRect(const QRect& client, bool barsVisible, const QRect& bars, bool pieVisible,
                  const QRect& pie);

}  // namespace orvane::chart
