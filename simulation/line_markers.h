// Geometry of the line markers and element labels that the spectrum chart draws over its
// series: which lines get a vertical marker, how long it is, which line of each shell
// carries the element symbol and where the symbol goes. Pure computation on the line-mark
// table, the spectra and the chart's pixel mapping; the chart only paints the result.
#pragma once

#include "simulation/simulation_state.h"

#include <array>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

namespace orvane::sim {

using LineMarkRow = std::array<LineMark, 26>;

// Pen and font colour (0xRRGGBB) of marker row `row`: ten colours repeat from row 10, and
// row 20 and every later row are black.
std::uint32_t LineMarkerColour(int row);

// Text drawn for atomic number z and how far left of the marker it starts: a one-letter
// symbol gets a trailing blank and 4 px, a two-letter symbol 8 px. No symbol (z outside
// the table): empty text.
struct MarkerSymbol {
    std::string text;
    double shift = 0.0;
};
MarkerSymbol LineMarkerSymbol(int z);

// Length in pixels of the marker of relative height h in a chart of marker height H:
// H × h, short markers lengthened a third of the way towards 10 px.
double LineMarkerLength(double H, double h);

// The entries of one row that carry the element symbol: the first K line, the strongest of
// L-alpha / L-beta1 / L-gamma1 (entries 5, 8, 13) and of the M lines 17..20, by the order
// rule of the chart. `visible[j]` says whether entry j is drawn at all; entries not drawn
// neither carry a label nor take the shell's label from a later entry.
std::array<bool, 26> LabelledLines(const LineMarkRow& row, const std::array<bool, 26>& visible);

// Channel of energy e in a spectrum of `count` channels of `width` keV starting at
// `offset` keV; -1 when e falls outside channels [first, count-1] or the grid is unusable.
int SpectrumChannel(double e, double width, double offset, int first, int count);

struct MarkerView {
    // Chart: visible energy range, pixel rows of the energy axis and the plot's top edge,
    // marker height H (80 % of the chart height), and the axis mappings.
    double axisMinKeV = 0.0, axisMaxKeV = 20.0;
    double bottomY = 0.0, topY = 0.0;
    double markerHeight = 0.0;
    std::function<double(double)> xOfEnergy;  // pixel column of an energy, keV
    std::function<double(double)> yOfCount;   // pixel row of a count on the left axis

    bool markersOn = false;  // LineMarkersOn
    bool labelsOn = false;   // LineMarkerLabelsOn: markers with labels; clear: labels only
    bool linesUnbroadened = false;  // lines without detector broadening: the off-scale guard

    // Rows drawn, their marks and atomic numbers.
    int rows = 0;
    std::span<const LineMarkRow> marks;
    std::span<const int> z;

    // The simulated spectrum on its own grid (channel = trunc(E / width), 1..N-1) and
    // whether its series is shown.
    std::span<const double> simulated;
    double simulatedWidthKeV = 0.0;
    bool simulatedShown = true;
    // The imported spectrum on its grid: channel = trunc((E - offset) / width), 0..count-1.
    std::span<const double> imported;
    int importedCount = 0;
    double importedWidthKeV = 0.0;
    double importedOffsetKeV = 0.0;
    double importedScale = 1.0;
};

struct MarkerLine {
    double x = 0.0, yTop = 0.0, yBottom = 0.0;
    std::uint32_t rgb = 0;
};
struct MarkerLabel {
    double x = 0.0, y = 0.0;  // top-left corner of the text
    std::string text;
    std::uint32_t rgb = 0;
};
struct MarkerGeometry {
    std::vector<MarkerLine> lines;
    std::vector<MarkerLabel> labels;
    // A visible line of the simulated spectrum lies more than 32760 px above the plot: the
    // count axis should be doubled once.
    bool countAxisTooLow = false;
};

// Everything the chart draws for the line markers in the view's mode. Reads only.
MarkerGeometry ComputeLineMarkers(const MarkerView& view);

}  // namespace orvane::sim
