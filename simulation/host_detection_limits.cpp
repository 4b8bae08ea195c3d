/*
 * Computes detection limits and analysis depths, or overvoltages, for a list of elements and lays
 * them out as grid cells, row texts and memo lines. ComputeHostDetectionLimits works in phases
 * that build on each other: limits first, then tilt and density, then the depths that need both,
 * and last the text lines joined from the finished row texts. The two loops that fill rows skip
 * the same entries, so the row counter r stands for the same element in both.
 * HostMdlEnvironmentFromState supplies the inputs from program state, and the updated EPMA stores
 * travel back in the result.
 */
#include "simulation/host_detection_limits.h"
#include "simulation/detection_limit_report.h"

#include "app/program_state.h"
#include "app/text_helpers.h"
#include "elements/engine_data_file.h"
#include "engine/engine.h"
#include "simulation/simulation_state.h"
#include "simulation/specimen_composer.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace orvane::sim {

namespace {

// Phase 1 writes this into column 1 of a series 0 row, and phase 3 finds such rows again by
// comparing that cell with it.
const QString kKeno = QStringLiteral("keno");
constexpr int kNormalChannels = 6000;
constexpr int kHighResolutionChannels = 12000;

// Gaussian of area A and full width w at half maximum, in counts per channel of width cw:
// A · 0.93957 / (w / cw) · exp(-x² / (0.3606 · w²)).
constexpr double kGaussHeight = 0.93957;
// About 1 / (4 ln 2): at x = w / 2 the exponent is -0.25 / 0.3606 = -0.693, which gives half the
// height.
constexpr double kGaussWidth = 0.3606;

// The highest Gaussian sample of a line at energy e over its channels; 0 when the line
// has no usable width or lies wholly outside the channels.
double PeakHeight(double e, double w, double cw, double area, int channels)
{
    if (!std::isfinite(w) || w <= 0.0 || !std::isfinite(e))
        return 0.0;
    // Channels as doubles first: a huge energy must not overflow the conversion.
    const double loD = std::trunc((e - 2.0 * w) / cw);
    const double hiD = std::trunc((e + 2.0 * w) / cw);
    // The limits differ on purpose: a line above the spectrum gets lo = channels and hi = channels
    // - 1, one below it gets lo = 1 and hi = 0, so the loop runs zero times and the height stays
    // 0. With e = 6.005, w = 0.13 and cw = 0.01 the loop covers channels 574 to 626.
    const int lo = static_cast<int>(std::clamp(loD, 1.0, double(channels)));
    const int hi = static_cast<int>(std::clamp(hiD, 0.0, double(channels - 1)));
    double p = 0.0;
    for (int i = lo; i <= hi; ++i) {
        const double x = i * cw - e;
        const double h = area * kGaussHeight / (w / cw) * std::exp(-x * x / (kGaussWidth * w * w));
        if (h > p)
            p = h;
    }
    return p;
}

double DetectionLimit(const HostMdlEntry& entry, const HostMdlRequest& req, double cw, int channels)
{
    // Returns the limit in percent, with 0 meaning "no value", which HostMdlText turns into the
    // placeholder text.
    const double e = entry.lineEnergyKeV;
    if (!(e > 0.0))
        return 0.0;
    // The sum is in eV², so the root is in eV and 0.001 makes it keV: sl = 2.5, e = 6 and sa =
    // 1900 give sqrt(16900) = 130 eV, or 0.13 keV. A negative sum gives NaN, which PeakHeight
    // answers with 0.
    const double w = std::sqrt(req.sl * e * 1000.0 + req.sa) * 0.001;
    const double p = PeakHeight(e, w, cw, entry.alphaCounts, channels);
    if (!(p > 0.0) || !std::isfinite(p))
        return 0.0;
    // Taking the line's own height from the peak channel leaves the counts beneath it; the host's
    // background is the floor, which matters when p exceeds the channel content.
    double b = entry.channelContent - p;
    if (b < entry.backgroundContent)
        b = entry.backgroundContent;
    // For example 10 %, p = 1000, channel content 1100 and background 50 give b = 100 and a limit
    // of 2.8 · 10 · 10 / 1000 = 0.28 %. A negative b makes the root NaN, and the next line returns
    // 0.
    const double mdl = 2.8 * std::sqrt(b) * (100.0 * HostMassFraction(entry.concPercent)) / p;
    return std::isfinite(mdl) ? mdl : 0.0;
}

// Report columns of a series code: the detection limit and the depth.
int MdlColumn(int series)
{
    switch (series) {
    case 1: return 3;
    case 2: return 2;
    case 3: return 1;
    default: return -1;
    }
}

int DepthColumn(int series)
{
    switch (series) {
    case 1: return 6;
    case 2: return 5;
    case 3: return 4;
    default: return 4;
    }
}

// The edge and the line energy of a host series code (1 K, 2 L, 3 M, keV); a series 0 row
// has neither, and any other code counts as K.
void EdgeAndLine(const ReportAtomicRow& a, int series, double& ec, double& el)
{
    ec = 0.0;
    el = 0.0;
    if (series == 0)
        return;
    const int s = series == 2 ? 1 : (series == 3 ? 2 : 0);
    ec = ReportEdge(a, s);
    el = ReportLine(a, s);
}

QString DepthText(double depth)
{
    if (!std::isfinite(depth))
        return kReportNone;
    // Fewer decimals for larger depths: 12.3 shows as 12, 1.26 as 1.3 and 0.25 as 0.25; exactly 3
    // still gets one decimal.
    const int digits = depth > 3.0 ? 0 : (depth > 0.3 ? 1 : 2);
    return FloatToStrF(depth, FloatFormat::Fixed, 5, digits);
}

QString PadRight(const QString& text, int width)
{
    // A longer text is kept whole rather than cut, so it pushes the following column to the right.
    return text.size() < width ? text.leftJustified(width, QLatin1Char(' ')) : text;
}

bool EpmaResult(int rt) { return rt == 1 || rt == 5; }

}  // namespace

double RequestChannelWidth(double cw)
{
    // PeakHeight divides by this width, so it has to be positive; NaN fails the test as well.
    return (std::isfinite(cw) && cw > 0.0 && cw <= 0.1) ? cw : kDefaultChannelWidthKeV;
}

float HostMassFraction(double percent)
{
    if (!std::isfinite(percent) || percent < 0.0)
        return 0.0f;
    const double f = 0.01 * percent;
    // The range test comes before the cast because a double beyond the float range has no defined
    // conversion. There is no upper limit at 1: 250 % gives 2.5.
    return f <= double(std::numeric_limits<float>::max()) ? static_cast<float>(f) : 0.0f;
}

QString HostMdlText(double mdl)
{
    if (mdl == 0.0 || !std::isfinite(mdl))
        return kReportNone;
    if (mdl > 100.0)
        return QStringLiteral("100");
    const int digits = mdl >= 0.3 ? 1 : (mdl >= 0.03 ? 2 : (mdl >= 0.003 ? 3 : 4));
    return FloatToStrF(mdl, FloatFormat::Fixed, 5, digits);
}

HostMdlResult ComputeHostDetectionLimits(const HostMdlRequest& req, const HostMdlEnvironment& env)
{
    HostMdlResult res;
    res.stored = env.stored;
    // The count indexes fixed arrays of kHostMdlEntries, so it is clamped before any loop uses it.
    const int n = std::clamp(req.count, 0, kHostMdlEntries);
    const double cw = RequestChannelWidth(req.channelWidthKeV);
    res.channelWidthKeV = cw;
    const int channels = env.highResolution ? kHighResolutionChannels : kNormalChannels;
    const bool epma = EpmaResult(req.resultType);

    std::array<int, kHostMdlEntries> series{};
    std::array<ReportAtomicRow, kHostMdlEntries> atomic{};
    std::array<bool, kHostMdlEntries> hasRow{};
    for (int k = 0; k < n; ++k) {
        const HostMdlEntry& entry = req.entries[k];
        const int zRead = StrToIntRounded(entry.elementText);
        // Only atomic numbers the program knows go into the specimen.
        const int z = (zRead >= 0 && zRead <= 95) ? zRead : 0;
        res.z[k] = z;
        res.conc[k] = HostMassFraction(entry.concPercent);
        series[k] = entry.seriesCode;
        if (env.atomic)
            atomic[k] = env.atomic(z);
        // Oxygen in an oxide request loses only its row; its concentration still enters the
        // density and absorption sums of the later phases.
        hasRow[k] = !(req.oxides && z == 8);
    }

    // Phase 1: detection limits.
    int r = 0;
    // r advances only for entries with a row, so the grid has no gaps: with oxides set, elements
    // 14, 8, 26 fill rows 0 and 1, and entry k = 2 lands in row 1.
    for (int k = 0; k < n; ++k) {
        if (!hasRow[k])
            continue;
        const HostMdlEntry& entry = req.entries[k];
        const QString text = HostMdlText(DetectionLimit(entry, req, cw, channels));
        const QString symbol = env.symbol ? env.symbol(res.z[k]) : QStringLiteral("??");
        const QString label = entry.elementText + QStringLiteral(" (") + symbol.left(2) + QStringLiteral(")");
        auto& row = res.cells[r];
        row[0] = label;
        if (series[k] == 0)
            row[1] = kKeno;
        else if (const int col = MdlColumn(series[k]); col > 0)
            row[col] = text;
        res.rowTexts[r] = {label, text, QString()};
        // Only the entries of written rows are replaced; later ones keep what env.stored held.
        if (epma) {
            res.stored.mdlTexts[r] = text;
            res.stored.seriesCodes[r] = series[k];
        }
        ++r;
    }
    res.rows = r;

    // Phase 2: the report head.
    if (req.resultType > 0)
        res.method = epma ? QStringLiteral("EPMA") : QStringLiteral("uXRF");
    double tilt = std::isfinite(req.tiltDegrees) ? req.tiltDegrees : 0.0;
    // The lower bound keeps tilt plus take-off angle at 3 degrees or more: a take-off of 35 allows
    // -32 to 87. NaN was replaced by 0 above because clamp would let it through.
    tilt = std::clamp(tilt, 3.0 - env.takeOffDegrees, 87.0);
    res.specimenTilt = static_cast<float>(tilt);
    // Uses the rounded float from the result, so the depths belong to exactly the tilt that is
    // reported.
    const double theta = res.specimenTilt * kReportDegree;
    const double psi = env.takeOffDegrees * kReportDegree;
    double rho = 0.0;
    if (!env.overvoltage)
        for (int k = 0; k < n; ++k)
            rho += double(atomic[k].density) * res.conc[k];
    res.density = rho;

    // Phase 3: depths or overvoltages.
    std::array<std::array<double, 16>, kHostMdlEntries> edgeVectors{};
    // The absorption function takes 16 edge slots; the nine known edges fill the first ones and
    // the rest stay 0.
    for (int j = 0; j < n; ++j)
        for (int e = 0; e < 9; ++e)
            edgeVectors[j][e] = atomic[j].edges[e];
    const double e0 = env.e0;
    r = 0;
    int q = 0;
    for (int k = 0; k < n; ++k) {
        if (!hasRow[k])
            continue;
        double ec = 0.0, el = 0.0;
        EdgeAndLine(atomic[k], series[k], ec, el);
        QString d = kReportNone;
        if (!env.overvoltage) {
            // The beam must exceed the edge to excite the line; otherwise the depth keeps the
            // placeholder text.
            if (ec > 0.0 && e0 > ec) {
                double de = 0.0;
                if (epma && rho > 0.0)
                    de = ElectronDepthUm(e0, ec, rho, theta);
                if (el != 0.0) {
                    double mu = 0.0;
                    if (env.mu)
                        for (int j = 0; j < n; ++j)
                            mu += double(res.conc[j]) * env.mu(res.z[j], edgeVectors[j].data(), el);
                    const double da = mu * rho > 0.0 ? AbsorptionDepthUm(mu, rho, theta, psi) : 0.0;
                    // In EPMA the shallower process sets the depth: an electron depth of 1.2 um
                    // and an absorption depth of 8 um give 1.2. For uXRF absorption alone counts.
                    d = DepthText(epma ? std::min(de, da) : da);
                }
            }
        } else {
            d = OvervoltageText(e0, ec, el);
        }
        auto& row = res.cells[r];
        row[4].clear();
        row[5].clear();
        row[6].clear();
        if (row[1] != kKeno) {
            row[DepthColumn(series[k])] = d;
            res.rowTexts[r][2] = d;
        } else if (req.resultType == 4) {
            // The q-th known element takes the q-th stored EPMA row; only rows of a series
            // have columns to go into.
            if (q < kHostMdlEntries) {
                // For s = 1, 2, 3 the columns 4 - s and 7 - s match MdlColumn and DepthColumn, so
                // a stored K row goes to columns 3 and 6.
                const int s = env.stored.seriesCodes[q];
                if (s >= 1 && s <= 3) {
                    row[1] = QStringLiteral("EPMA");
                    row[4 - s] = env.stored.mdlTexts[q];
                    row[7 - s] = env.stored.depthTexts[q];
                    res.rowTexts[r][1] = env.stored.mdlTexts[q];
                    res.rowTexts[r][2] = env.stored.depthTexts[q];
                }
            }
            // Advances even when the stored row had no usable series, so later known elements keep
            // their pairing by position.
            ++q;
        } else {
            res.rowTexts[r][2].clear();
        }
        // In overvoltage mode d holds a ratio and not a depth, so the stored depths stay as they
        // were.
        if (epma && !env.overvoltage)
            res.stored.depthTexts[r] = d;
        ++r;
    }

    // Phase 4: one text line per row with a depth.
    for (int i = 0; i < res.rows; ++i) {
        const auto& t = res.rowTexts[i];
        // This drops series 0 rows that received no stored depth; the placeholder text is not
        // empty, so rows showing it still get a line.
        if (t[2].isEmpty())
            continue;
        const QString head = PadRight(PadRight(t[0], 10) + QStringLiteral("MDL: ") + t[1] + QStringLiteral(" %"), 30);
        res.memoLines << head + QStringLiteral("Depth: ") + t[2] + QStringLiteral(" um");
    }
    return res;
}

HostMdlEnvironment HostMdlEnvironmentFromState()
{
    HostMdlEnvironment env;
    env.highResolution = HighResolutionMode != 0;
    env.takeOffDegrees = TakeOffAngle;
    env.atomic = [](int z) { return ReportAtomicRowOf(z); };
    env.symbol = [](int z) { return composer::SymbolOfZ(z, {[](int zz) { return ReportSymbol(zz); }, {}}); };
    env.mu = [](int z, const double edges[16], double e) {
        // Entries with an unknown element carry z = 0 and add nothing to the absorption sum.
        return (z >= 1 && z <= 95) ? orvane::masco_RT_RAA_new(z, edges, e) : 0.0;
    };
    env.stored.mdlTexts = MdlResultTextsA;
    env.stored.depthTexts = MdlResultTextsB;
    env.stored.seriesCodes = MdlColumnShift;
    return env;
}

}  // namespace orvane::sim
