/*
 * Builds a text table with one row per specimen element, giving detection limits and either
 * analysis depth, lateral resolution or overvoltage for the K, L and M series.
 * DetectionLimitInputFromState gathers specimen, geometry and atomic data from the program state,
 * and BuildDetectionLimitReport turns such an input into cell texts and the best series of each
 * row. The calculation takes its specimen data from the input alone, so it can run on any filled
 * input. Separate helpers place the report window beside another one and choose the caption and
 * colours of the depth columns.
 */
#include "simulation/detection_limit_report.h"

#include "app/program_state.h"
#include "app/text_helpers.h"
#include "elements/engine_data_file.h"
#include "engine/engine.h"
#include "simulation/simulation_state.h"

#include <algorithm>
#include <cmath>

namespace orvane::sim {

// Columns 1 to 3 hold the detection limits and 4 to 6 the depth or overvoltage. Series 0, 1, 2
// stand for K, L, M and run from right to left, so the code addresses them as 3 - s and 6 - s.
const std::array<QString, kReportColumns> kReportHeaders = {
    QStringLiteral("elem."), QStringLiteral("  M"), QStringLiteral("  L"), QStringLiteral("  K"),
    QStringLiteral("  M"),   QStringLiteral("  L"), QStringLiteral("  K")};

namespace {

// Fewer decimals as the length grows: two up to 0.3, one up to 3, none above.
QString LengthText(double r) {
    if (!std::isfinite(r) || r < 0.0) return kReportNone;
    const int digits = r <= 0.3 ? 2 : (r <= 3.0 ? 1 : 0);
    return FloatToStrF(r, FloatFormat::Fixed, 5, digits);
}

}  // namespace

// Depth from which a tenth of the radiation still gets out; 0.0001 converts um to cm. A mu of 1000
// and a density of 10 at 40 degrees in total give 2.30 * 0.643, about 1.48 um. With mu 0 the
// result is infinite for a positive angle.
double AbsorptionDepthUm(double mu, double rho, double tiltRad, double takeOffRad) {
    return std::log(0.1) / (-mu * rho * 0.0001) * std::sin(tiltRad + takeOffRad);
}

// For 15 keV, an edge at 7.11 keV and a density of 7.87 this gives about 0.73 um. The density must
// not be 0.
double ElectronRangeUm(double e0, double ec, double rho) {
    return 0.033 * (e0 * e0 - ec * ec) / rho;
}

// The sine of a right angle less the tilt is the cosine of the tilt, so a tilted specimen is
// penetrated less deeply.
double ElectronDepthUm(double e0, double ec, double rho, double tiltRad) {
    return ElectronRangeUm(e0, ec, rho) * std::sin(1.570795 - tiltRad);
}

float ReportEdge(const ReportAtomicRow& a, int series) {
    return series == 0 ? a.edges[0] : (series == 1 ? a.edges[1] : a.edges[4]);
}

// L and M fall back to a second line when the first is 0; K has no substitute. A final 0 makes the
// report show no value.
float ReportLine(const ReportAtomicRow& a, int series) {
    if (series == 0) return a.kLine;
    if (series == 1) return a.lLine != 0.0f ? a.lLine : a.lFallback;
    return a.mLine != 0.0f ? a.mLine : a.mFallback;
}

// With an edge at 7.11 keV, 15 keV gives 2.1, while 10 keV gives 1.4 and is marked as too low for
// good excitation.
QString OvervoltageText(double e0, double ec, double el) {
    if (!(ec > 0.0 && e0 > ec && el > 0.0)) return kReportNone;
    const double u = e0 / ec;
    if (!std::isfinite(u)) return kReportNone;
    if (u > 20.0) return QStringLiteral("> 20");
    QString text = FloatToStrF(u, FloatFormat::Fixed, 5, 1);
    if (u < 1.5) text += QStringLiteral("  !!!");
    return text;
}

QString MdlText(double v) {
    if (v == 0.0 || !std::isfinite(v)) return kReportNone;
    if (v > 100.0) return QStringLiteral("100");
    return FloatToStrF(v, FloatFormat::Fixed, 5, v < 0.3 ? 2 : 1);
}

DetectionLimitReport BuildDetectionLimitReport(const DetectionLimitInput& in) {
    DetectionLimitReport rep;
    rep.best.fill(-1);
    const int count = std::clamp(in.count, 0, kReportRows);

    double rho = 0.0;
    // Mean density weighted by concentration. Overvoltage needs none, and in the other modes a
    // density of 0 leaves the depth cells without a value.
    if (!in.overvoltage)
        for (int j = 0; j < count; ++j) rho += double(in.conc[j]) * in.atomic[j].density;
    const double tilt = kReportDegree * in.tiltDegrees;
    const double psi = kReportDegree * in.takeOffDegrees;
    const double e0 = in.e0;

    // The edge vectors of every row for the absorption sum: nine edges and seven zeros.
    std::array<std::array<double, 16>, kReportRows> edgeVectors{};
    for (int j = 0; j < count; ++j)
        for (int k = 0; k < 9; ++k) edgeVectors[j][k] = in.atomic[j].edges[k];

    for (int i = 0; i < count; ++i) {
        auto& row = rep.cells[i];
        for (int s = 0; s < 3; ++s) {
            const double ec = ReportEdge(in.atomic[i], s);
            const double el = ReportLine(in.atomic[i], s);
            QString& cell = row[6 - s];
            if (in.overvoltage) {
                cell = OvervoltageText(e0, ec, el);
                continue;
            }
            // The beam must exceed the edge energy to excite the series; the negated form also
            // rejects NaN.
            if (!(ec > 0.0 && e0 > ec) || !(rho > 0.0)) {
                cell = kReportNone;
                continue;
            }
            // The lateral resolution is the electron range itself.
            double r = in.lateral ? ElectronRangeUm(e0, ec, rho) : ElectronDepthUm(e0, ec, rho, tilt);
            if (el == 0.0) {
                cell = kReportNone;
                continue;
            }
            double mu = 0.0;
            // The absorption coefficient of the mixture is the sum of the elements' coefficients
            // weighted by concentration. Without a callback it stays 0 and the electron depth
            // alone decides.
            if (in.mu)
                for (int j = 0; j < count; ++j)
                    mu += double(in.conc[j]) * in.mu(in.z[j], edgeVectors[j].data(), el);
            if (!in.lateral) {
                // The analysis depth is the smaller of the electron depth and the depth the
                // radiation can escape from.
                const double t = AbsorptionDepthUm(mu, rho, tilt, psi);
                if (t < r) r = t;
            }
            cell = LengthText(r);
        }

        row[0] = in.symbol[i] + QStringLiteral(" (") + QString::number(in.z[i]) + QStringLiteral(")");
        std::array<double, 3> v{};
        for (int s = 0; s < 3; ++s) {
            // Fractions become percent. For tube excitation the limits are 0, which MdlText shows
            // as no value.
            v[s] = in.electronExcitation ? double(in.mdl[i][s]) * 100.0 : 0.0;
            if (in.atomPercent) v[s] /= in.atomToMass[i];
            row[3 - s] = MdlText(v[s]);
        }
        int best = -1;
        // The lowest limit strictly between 0 and 100 wins; on a tie the earlier series stays, K
        // before L before M.
        for (int s = 0; s < 3; ++s)
            if (std::isfinite(v[s]) && v[s] > 0.0 && v[s] < 100.0 && (best < 0 || v[s] < v[best]))
                best = s;
        rep.best[i] = best;
        // Clears both cells of each other series but leaves the marker for no value. If no series
        // qualified, best is -1 and every limit shown is cleared.
        if (in.bestOnly)
            for (int s = 0; s < 3; ++s)
                if (s != best && row[3 - s] != kReportNone) {
                    row[3 - s].clear();
                    row[6 - s].clear();
                }
    }
    return rep;
}

// Prefers the right side, then the left, then the right end of the area. With a composer at x 500,
// width 400, shift 10, report width 300 and an area from 0 to 1000, the right side would end at
// 1210, so x becomes 190.
QPoint DockBeside(const QRect& composer, const QSize& report, int shift, const QRect& area) {
    const int right = composer.x() + composer.width() + shift;
    const int left = composer.x() - shift - report.width();
    int x = right;
    if (area.isValid() && right + report.width() > area.x() + area.width()) {
        if (left >= area.x()) x = left;
        else x = std::max(area.x(), area.x() + area.width() - report.width());
    }
    int y = composer.y();
    // If the report is taller than the area, its top edge is kept visible.
    if (area.isValid()) y = std::max(area.y(), std::min(y, area.y() + area.height() - report.height()));
    return {x, y};
}

// Overvoltage takes precedence when both flags are set.
DepthColumnStyle DepthColumnStyleFor(bool overvoltage, bool lateral, bool german) {
    DepthColumnStyle st;
    if (overvoltage) {
        st.caption = QStringLiteral("Uo (Eo/Ec)");
        st.panel = QColor(255, 217, 217);
        st.lateralColourSet = true;
        st.lateralFont = QColor(128, 128, 128);
        st.showOvervoltageImage = true;
    } else if (lateral) {
        st.caption = german ? QStringLiteral("Laterale Auflösung [um]")
                            : QStringLiteral("lateral resolution [um]");
        st.panel = QColor(255, 255, 0);
    } else {
        st.caption = german ? QStringLiteral("Analysentiefe [um]")
                            : QStringLiteral("analysis depth [um]");
        st.panel = QColor(248, 249, 198);
        st.lateralColourSet = true;
        st.lateralFont = QColor(81, 81, 255);
    }
    return st;
}

ReportAtomicRow ReportAtomicRowOf(int z) {
    ReportAtomicRow a;
    if (z < 1 || z > 95) return a;
    float rec[orvane::kAtomicValues] = {};
    orvane::DATA_TRANSFER_BACK_P(rec, z);
    for (int k = 0; k < 9; ++k) a.edges[k] = rec[1 + k];
    a.kLine = rec[10];
    a.lLine = rec[15];
    a.lFallback = rec[18];
    a.mLine = rec[27];
    a.mFallback = rec[28];
    a.density = rec[37];
    return a;
}

QString ReportSymbol(int z) {
    if (z < 0 || z > 95) return QStringLiteral("  ");
    QString s;
    // Null characters become spaces, so the symbol keeps its width in the table.
    for (char c : ::ElementSymbols[z]) s += c == '\0' ? QChar(' ') : QChar(c);
    return s;
}

// Leaves the primary energy, the atomToMass factors and the mode flags at their defaults; a caller
// has to set those it needs before building the report.
DetectionLimitInput DetectionLimitInputFromState() {
    DetectionLimitInput in;
    in.count = std::clamp(SpecimenElementCount, 0, kReportRows);
    for (int i = 0; i < in.count; ++i) {
        in.z[i] = SpecimenZ[i];
        in.conc[i] = SpecimenConc[i];
        in.mdl[i] = SpecimenMdl[i];
        in.symbol[i] = ReportSymbol(SpecimenZ[i]);
        in.atomic[i] = ReportAtomicRowOf(SpecimenZ[i]);
    }
    in.electronExcitation = MethodEpma != 0;
    in.tiltDegrees = SpecimenTilt;
    in.takeOffDegrees = TakeOffAngle;
    // Elements outside 1..95 add nothing to the absorption, the same range that ReportAtomicRowOf
    // accepts.
    in.mu = [](int z, const double edges[16], double e) {
        return (z >= 1 && z <= 95) ? orvane::masco_RT_RAA_new(z, edges, e) : 0.0;
    };
    return in;
}

}  // namespace orvane::sim
