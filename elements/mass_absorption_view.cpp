// Mass absorption window content: curve, value and transmission texts, energy steps, axis
// ranges, docking and the layout of the controls on the chart.
#include "elements/mass_absorption_view.h"

#include "app/text_helpers.h"
#include "engine/engine.h"

#include <cmath>

namespace orvane::elements {

// Turns plain inputs into the texts, points, ranges and positions that the window applies, and
// keeps no state between calls. The widened edge vector is the form that both the curve and the
// single computation hand to the engine, together with the atomic number of the same element. The
// curve samples the engine over a fixed energy grid, while the computation parses the edit texts
// and reports which labels change. The energy steps go from text to text, so their result can
// serve as the next energy text.
EdgeVector WidenEdges(const std::array<float, 16>& edgeEnergies)
{
    EdgeVector edges{};
    for (std::size_t i = 0; i < edges.size(); ++i)
        edges[i] = edgeEnergies[i];
    return edges;
}

MascoCurvePoints MascoCurve(int z, const EdgeVector& edges)
{
    MascoCurvePoints curve;
    curve.energies.reserve(kMascoCurvePoints);
    curve.values.reserve(kMascoCurvePoints);
    // The energy is derived from an integer counter, so no rounding error builds up along the
    // curve and the number of points matches the reserved size.
    for (int n = kMascoFirstStep; n <= kMascoLastStep; ++n) {
        // Energies and values go through single precision, as the window has always stored
        // them, so that a curve point lies exactly where an edge of the table lies.
        const double e = static_cast<float>(n * 0.01);
        const double mu = static_cast<float>(orvane::masco_RT_RAA_new(z, edges.data(), e));
        curve.energies.push_back(e);
        curve.values.push_back(mu);
    }
    return curve;
}

QString MascoChartTitle(const QString& elementSymbol)
{
    return QStringLiteral("Masco [MAC]:   ") + elementSymbol;
}

QString MascoDensityText(float density)
{
    return FloatToStrF(density, FloatFormat::Fixed, 6, 2);
}

QString NotANumberMessage(const QString& text)
{
    return QStringLiteral("'%1' is not a valid floating point value").arg(text);
}

// Fills the result in stages and returns at the first stage that cannot go on. Fields set before
// that point stay set, so the order of the stages decides what a failed input still changes.
MascoResult ComputeMasco(const MascoInput& input)
{
    MascoResult r;
    if (input.energyText.isEmpty())
        return r;
    r.ran = true;

    const std::optional<float> energy = StrToFloatChecked(input.energyText);
    if (!energy) {
        r.errorText = NotANumberMessage(input.energyText);
        return r;
    }
    const std::optional<float> density = StrToFloatChecked(input.densityText);
    if (!density) {
        r.errorText = NotANumberMessage(input.densityText);
        return r;
    }
    // Set before the energy is tested for its sign, so an energy of 0 still passes the new density
    // on, while a bad energy text does not.
    r.density = *density;

    // The power law has no value at or below 0 keV; a number there would be invented.
    if (!(*energy > 0.0f)) {
        // An empty string clears the label; leaving the optional unset would keep the old text.
        r.massText = QString();
        r.transText = QString();
        r.cursor = CursorAction::Hide;
        return r;
    }

    const double e = *energy;
    // Narrowed like the curve values, and the label, the 10000 threshold and the transmission all
    // use this one rounded number.
    const float mu = static_cast<float>(orvane::masco_RT_RAA_new(input.z, input.edges.data(), e));
    r.massText = (mu < 10000.0f ? FloatToStrF(mu, FloatFormat::Fixed, 9, 1)
                                : FloatToStrF(mu, FloatFormat::Fixed, 10, 0))
                 + QStringLiteral(" cm2/g");

    if (!input.thicknessText.isEmpty()) {
        const std::optional<float> thickness = StrToFloatChecked(input.thicknessText);
        if (!thickness) {
            // The value text is already set here but the cursor is still Keep, so a bad thickness
            // updates the coefficient and leaves the cursor line alone.
            r.errorText = NotANumberMessage(input.thicknessText);
            return r;
        }
        // Thickness in um; 1e-4 turns it into cm.
        const float t = static_cast<float>(
            100.0 * std::exp(-static_cast<double>(mu) * static_cast<double>(*density)
                             * static_cast<double>(*thickness) * 0.0001));
        r.transText = FloatToStrF(t, FloatFormat::Fixed, 6, 2) + QStringLiteral(" % ")
                      + (input.languageGerman ? QStringLiteral(" T") : QStringLiteral(" t"))
                      + QStringLiteral("ransmission");
    }

    r.cursor = CursorAction::Show;
    r.cursorEnergy = e;
    return r;
}

namespace {

constexpr double kEnergyStep = 0.05;  // keV

QString EnergyText(double e)
{
    return FloatToStrF(e, FloatFormat::Fixed, 5, 2);
}

}  // namespace

QString StepEnergyDown(const QString& energyText)
{
    double e = static_cast<double>(StrToFloatTolerant(energyText)) - kEnergyStep;
    // The step is also the lower limit: 0.12 goes to 0.07, but 0.08 would give 0.03 and is raised
    // to 0.05. This keeps the result above 0, where a coefficient exists.
    if (e < kEnergyStep)
        e = kEnergyStep;
    return EnergyText(e);
}

QString StepEnergyUp(const QString& energyText)
{
    return EnergyText(static_cast<double>(StrToFloatTolerant(energyText)) + kEnergyStep);
}

AxisRange MascoEnergyAxis(bool logarithmic)
{
    // A logarithmic axis cannot start at 0, so it begins just below the first curve point at 0.10.
    // The linear axis ends at 30, so the curve's points above that lie outside it.
    return logarithmic ? AxisRange{0.09, 60.0, true} : AxisRange{0.0, 30.0, false};
}

AxisRange MascoValueAxis()
{
    return {1.0, 400000.0, true};
}

MascoWindowTexts MascoTexts(int languageGerman)
{
    if (languageGerman) {
        // The texts are matched to the struct's members by position and all have the same type, so
        // a swapped pair would still compile and show up under the wrong control.
        return {
            QStringLiteral("Element einfrieren"),
            QStringLiteral("Energie der betrachteten Röntgenstrahlung wechseln oder eine Linie "
                           "im Linienenergien-Window auswählen..."),
            QStringLiteral("Bestimmung der Materialdicke des ausgewählten Elementes für die "
                           "Transmissionsberechnung..."),
            QStringLiteral("Berechnung derTransmission (Materialdickeneingabe ist erforderlich)..."),
            QStringLiteral("Materialdichte für die Transmissionsberechnung (änderbar)..."),
        };
    }
    return {
        QStringLiteral("Freeze element"),
        QStringLiteral("Change energy of considered X-rays or select a line in line energies "
                       "window..."),
        QStringLiteral("Define material thickness of selected pure element for transmission "
                       "calculation..."),
        QStringLiteral("Calculation of transmission (material thickness input required)..."),
        QStringLiteral("Material density for transmission calculation (possible to change)..."),
    };
}

std::optional<QPoint> MascoDockPosition(bool elementWindowVisible, bool multiMonitor,
                                        bool spectrumWindowVisible,
                                        bool intensitiesWindowVisible, int ownHeight,
                                        const QPoint& elementWindowPos,
                                        int elementWindowWidth, int dockingShift)
{
    // The height limit is exclusive: 499 pixels still docks, 500 does not. With the element window
    // at x 100, width 400 and a shift of 5, the result is x 505.
    if (!elementWindowVisible || multiMonitor || spectrumWindowVisible
        || intensitiesWindowVisible || ownHeight >= 500)
        return std::nullopt;
    return QPoint(elementWindowPos.x() + elementWindowWidth + dockingShift,
                  elementWindowPos.y());
}

MascoChartControls MascoResizeLayout(int formWidth, int chartHeight, float screenScale)
{
    const double s = screenScale;
    // Truncation comes after the subtraction: width 800 at scale 1.25 gives 800 - 137.5 = 662.5,
    // so 662. A window narrower than the scaled offset yields a negative position.
    const auto scaled = [s](int base, double px) { return static_cast<int>(base - px * s); };
    return {scaled(formWidth, 110), scaled(formWidth, 110), scaled(formWidth, 45),
            scaled(chartHeight, 16), scaled(chartHeight, 24)};
}

}  // namespace orvane::elements
