/*
 * Works out where element line markers and their symbols go on a spectrum plot, as plain pixel
 * geometry with colours for the caller to draw. ComputeLineMarkers filters each row's 26 entries
 * by the visible energy axis, lets LabelledLines pick the entries that carry a symbol, and places
 * them through the caller's xOfEnergy and yOfCount functions. Spectrum values come from
 * SpectrumChannel lookups that yield 0 outside the data. Pixel y grows downwards, so "above" means
 * a smaller y throughout.
 */
#include "simulation/line_markers.h"

#include "data/element_names.h"

#include <algorithm>
#include <cmath>

namespace orvane::sim {

namespace {

// Red is the highest of the three bytes, as maroon and navy show.
constexpr std::uint32_t kRowColours[11] = {
    0xFF00FF,  // fuchsia
    0x008000,  // green
    0x800080,  // purple
    0x800000,  // maroon
    0x000080,  // navy
    0x008080,  // teal
    0x808000,  // olive
    0x808080,  // grey
    0x00FFFF,  // aqua
    0x00FF00,  // lime
    0x000000,  // black
};

constexpr float kEmptyMarkKeV = 0.05f;     // an entry at or below this energy is empty
                                           // (compared as stored, in float)
constexpr double kLabelGapPx = 20.0;       // symbol above the marker's top
constexpr double kValueGapPx = 40.0;       // labels-only: symbol above the spectrum value
constexpr double kTopMarginPx = 40.0;      // no symbol above the plot's top + this
constexpr double kOffScalePx = 32760.0;    // off-scale guard: pixel this far above the plot

}  // namespace

std::uint32_t LineMarkerColour(int row)
{
    if (row < 0)
        row = 0;
    // Rows 10 to 19 repeat the first ten colours, and black is left for row 20 onwards: row 12
    // gives index 2 (purple), row 20 gives 10, and row 25 gives 15, which min cuts to 10.
    const int c = row >= 10 ? row - 10 : row;
    return kRowColours[std::min(c, 10)];
}

MarkerSymbol LineMarkerSymbol(int z)
{
    for (const auto& e : orvane_data::kElementNames) {
        if (e.z != z)
            continue;
        std::string s = e.symbol;
        // The second value is the shift to the left of the line's x, smaller for a one-letter
        // symbol.
        if (s.size() == 1)
            return {s + " ", 4.0};
        return {s, 8.0};
    }
    // An element without a table entry gets an empty text, which ComputeLineMarkers takes as "no
    // label".
    return {};
}

double LineMarkerLength(double H, double h)
{
    double len = H * h;
    // Short markers gain 30 % of what they lack to 10 pixels, so weak lines stay visible: 0
    // becomes 3 and 2 becomes 4.4. At 10 the gain is 0, so there is no jump.
    if (len < 10.0)
        len += (10.0 - len) * 0.3;
    return len;
}

std::array<bool, 26> LabelledLines(const LineMarkRow& row, const std::array<bool, 26>& visible)
{
    // Entries 5, 8, 13 share at most one label, and so do 17 to 20. The flags carry the decision
    // forward, so the entries must be visited in ascending order.
    std::array<bool, 26> out{};
    bool lDone = false;
    bool mDone = false;
    auto h = [&](int j) { return row[static_cast<size_t>(j)].height; };
    for (int j = 0; j < 26; ++j) {
        if (!visible[static_cast<size_t>(j)])
            continue;
        bool lab = false;
        switch (j) {
        case 0:
            lab = true;
            break;
        case 5:
            // The comparison uses heights even of entries that are not visible. With heights 40,
            // 60 and 10 for 5, 8 and 13, entry 5 loses to 8, and 8 takes the label if it is
            // visible.
            lab = h(5) > h(8);
            lDone = lDone || lab;
            break;
        case 8:
            lab = !lDone && h(8) > h(13);
            lDone = lDone || lab;
            break;
        case 13:
            lab = !lDone;
            lDone = true;
            break;
        case 17:
            // The tests are strict, so a tie passes the label on: four equal heights leave it to
            // entry 20, which needs no comparison.
            lab = h(17) > h(18) && h(17) > h(19) && h(17) > h(20);
            mDone = mDone || lab;
            break;
        case 18:
            lab = !mDone && h(18) > h(19) && h(18) > h(20);
            mDone = mDone || lab;
            break;
        case 19:
            lab = !mDone && h(19) > h(20);
            mDone = mDone || lab;
            break;
        case 20:
            lab = !mDone;
            mDone = true;
            break;
        default:
            break;
        }
        out[static_cast<size_t>(j)] = lab;
    }
    return out;
}

int SpectrumChannel(double e, double width, double offset, int first, int count)
{
    if (!(width > 0.0) || !std::isfinite(width) || !std::isfinite(e) || !std::isfinite(offset))
        return -1;
    const double c = std::trunc((e - offset) / width);
    // The negated comparisons also reject NaN, and the cast below runs only on a value within
    // range. Since trunc rounds towards zero, an energy less than one channel below the offset
    // still counts as channel 0 when first is 0.
    if (!(c >= first) || !(c <= count - 1))
        return -1;
    return static_cast<int>(c);
}

MarkerGeometry ComputeLineMarkers(const MarkerView& v)
{
    MarkerGeometry g;
    // marks and z are read with the same index, so the shorter of them limits the rows.
    const int rows = std::clamp(v.rows, 0, static_cast<int>(std::min(v.marks.size(), v.z.size())));
    if (rows == 0 || !(v.simulatedWidthKeV > 0.0) || !v.xOfEnergy || !v.yOfCount)
        return g;
    const int simCount = static_cast<int>(v.simulated.size());
    const int impCount = std::clamp(v.importedCount, 0, static_cast<int>(v.imported.size()));
    auto simulatedAt = [&](double e) {
        // Channel 0 of the simulated spectrum is not read, while the imported one starts at 0.
        const int ch = SpectrumChannel(e, v.simulatedWidthKeV, 0.0, 1, simCount);
        return ch < 0 ? 0.0 : v.simulated[static_cast<size_t>(ch)];
    };
    auto importedAt = [&](double e) {
        const int ch = SpectrumChannel(e, v.importedWidthKeV, v.importedOffsetKeV, 0, impCount);
        return ch < 0 ? 0.0 : v.imported[static_cast<size_t>(ch)];
    };
    auto visibleEntries = [&](const LineMarkRow& row) {
        std::array<bool, 26> vis{};
        for (size_t j = 0; j < 26; ++j) {
            const double e = row[j].energy;
            // The axis limits are exclusive: a line exactly on either end is left out.
            vis[j] = row[j].energy > kEmptyMarkKeV && e > v.axisMinKeV && e < v.axisMaxKeV;
        }
        return vis;
    };

    // This check comes before the markersOn test, so the flag is reported even with markers
    // switched off. One hit is enough to end both loops.
    if (v.linesUnbroadened) {
        const double limit = v.topY - kOffScalePx;
        for (int i = 0; i < rows && !g.countAxisTooLow; ++i) {
            const auto& row = v.marks[static_cast<size_t>(i)];
            const auto vis = visibleEntries(row);
            for (size_t j = 0; j < 26; ++j) {
                if (!vis[j])
                    continue;
                const double y = v.yOfCount(simulatedAt(row[j].energy));
                if (std::isfinite(y) && y < limit) {
                    g.countAxisTooLow = true;
                    break;
                }
            }
        }
    }
    if (!v.markersOn)
        return g;

    const double H = v.markerHeight;
    const double labelTop = v.topY + kTopMarginPx;
    for (int i = 0; i < rows; ++i) {
        const auto& row = v.marks[static_cast<size_t>(i)];
        const auto vis = visibleEntries(row);
        const auto labelled = LabelledLines(row, vis);
        const MarkerSymbol sym = LineMarkerSymbol(v.z[static_cast<size_t>(i)]);
        const std::uint32_t rgb = LineMarkerColour(i);
        for (size_t j = 0; j < 26; ++j) {
            if (!vis[j])
                continue;
            const double e = row[j].energy;
            const double x = v.xOfEnergy(e);
            if (!std::isfinite(x))
                continue;
            // A height that is not finite counts as 0 and so draws the 3-pixel minimum.
            const double h = std::isfinite(row[j].height) ? row[j].height : 0.0;
            // With labelsOn set, each visible entry gets a vertical line and the chosen ones a
            // symbol; without it only the symbols appear, placed by the spectrum value.
            if (v.labelsOn) {
                const double len = LineMarkerLength(H, h);
                g.lines.push_back({x, v.bottomY - len, v.bottomY, rgb});
                if (labelled[j] && !sym.text.empty()) {
                    // Uses the plain height H · h, not the lengthened one: bottomY = 500 and H · h
                    // = 100 give y = 380. The max keeps symbols of tall lines from rising above
                    // labelTop.
                    const double y = std::max(v.bottomY - H * h - kLabelGapPx, labelTop);
                    g.labels.push_back({x - sym.shift, y, sym.text, rgb});
                }
            } else if (labelled[j] && !sym.text.empty()) {
                // The symbol sits over the higher of the two curves at this energy, with the
                // imported value scaled first.
                double value = v.simulatedShown ? simulatedAt(e) : 0.0;
                const double imp = importedAt(e) * v.importedScale;
                if (imp > value)
                    value = imp;
                double y = v.yOfCount(value);
                // A value the axis cannot place (0 on a logarithmic axis) or one below the
                // axis puts the symbol at the axis.
                if (!std::isfinite(y) || y > v.bottomY)
                    y = v.bottomY;
                // The gap is subtracted after the axis correction, so with bottomY = 500 a value
                // that cannot be placed puts the symbol at 460, unless labelTop is lower on the
                // plot.
                g.labels.push_back({x - sym.shift, std::max(y - kValueGapPx, labelTop), sym.text, rgb});
            }
        }
    }
    return g;
}

}  // namespace orvane::sim
