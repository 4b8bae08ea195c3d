// Carbon coat of the specimen: its thickness estimated from the measured carbon K line,
// the carbon K line the coat itself produces, and the transmission of each element's
// principal line through the coat.
//
// The coat's carbon K intensity is taken as proportional to the thickness, to the
// bremsstrahlung level at a reference energy (which carries the beam current and the
// live time) and to ln(E0 / E_K(C)), and inversely to the specimen's mean atomic number.
#include "engine/engine.h"
#include "engine/engine_internal.h"

#include <algorithm>
#include <cmath>

namespace orvane {

namespace {

constexpr double kCarbonEdgeKeV = 0.284;        // carbon K edge
constexpr double kCarbonDensity = 2.27;         // g/cm3
constexpr double kMicrometreToCm = 0.0001;
constexpr double kCoatScale = 330000.0;
constexpr double kCoatDivisor = 1.7;
constexpr double kBackgroundWidthKeV = 0.02;    // background is compared per 20 eV

// The carbon entry's counts are compared with the background at 5 keV; at low beam
// energies that lies above E0, so half a kV below E0 is used instead.
double net_reference_energy(double e0) { return e0 < 6.0 ? e0 - 0.5 : 5.0; }

// Overvoltage factor of the coat line.
double coat_energy_factor(double e0) { return e0 >= 6.0 ? e0 - 5.0 : 1.0; }

// Nearest channel of E (halves to even), kept as a double: it may lie far outside the
// spectrum, and every read or write checks the channels it touches. Needs gain > 0.
double reference_channel(const Engine& en, double e)
{
    return std::nearbyint((e - en.energy_offset) / static_cast<double>(en.energy_gain));
}

bool in_spectrum(double c) { return c >= 0 && c <= kChannels - 1; }

// Mean of the quantification background over the five channels around E, per 20 eV.
// Channels outside the spectrum count as 0. Needs gain > 0.
double background_per_20ev(const Engine& en, double e)
{
    const double c = reference_channel(en, e);
    double sum = 0;
    for (int k = -2; k <= 2; ++k)
        if (in_spectrum(c + k)) sum += en.spec_background_quant[static_cast<int>(c + k)];
    return sum / 5.0 * kBackgroundWidthKeV / en.energy_gain;
}

}  // namespace

float Engine::GET_CARBON_COAT_THICKNESS_P()
{
    const double e0 = beam_energy;
    if (!(e0 > 9.5)) return 0;

    const int count = detail::clamp_int(element_count, 0, kListSize);
    double carbon_net = 0;
    for (int i = 1; i <= count; ++i)
        if (element_list[i].z == 6) carbon_net = element_list[i].deconv_a[1];

    if (!(energy_gain > 0)) return 0;
    const double b_ref = background_per_20ev(*this, 5.0);

    double z_sum = 0, c_sum = 0;
    for (int i = 1; i <= count; ++i) {
        const ElementEntry& e = element_list[i];
        if (e.z == 6) continue;
        z_sum += static_cast<double>(e.z) * e.conc;
        c_sum += e.conc;
    }
    const double z_mean = c_sum > 0 ? z_sum / c_sum : 0.0;

    if (!(b_ref > 0)) {
        carbon_coat_thickness = 0;
        return 0;
    }
    const double t = carbon_net / b_ref * z_mean * e0 * coat_energy_factor(e0) /
                     std::log(e0 / kCarbonEdgeKeV) / kCoatScale / kCoatDivisor;
    carbon_coat_thickness = static_cast<float>(t);
    return carbon_coat_thickness;
}

float Engine::GET_CARBON_COAT_NET_P() const
{
    if (!(energy_gain > 0)) return 0;
    const double e0 = beam_energy;
    const double t = carbon_coat_thickness;
    double b_ref = background_per_20ev(*this, net_reference_energy(e0));
    if (!(b_ref >= 1)) b_ref = 1;

    double z_sum = 0;
    const int count = detail::clamp_int(element_count, 0, kListSize);
    for (int i = 1; i <= count; ++i)
        z_sum += static_cast<double>(element_list[i].z) * element_list[i].conc;

    // Below the carbon K edge the coat emits no carbon line (and the logarithm would
    // turn negative); without a coat there is nothing to emit.
    if (!(z_sum > 0) || !(e0 > kCarbonEdgeKeV) || !(t > 0)) return 0;
    return static_cast<float>(std::log(e0 / kCarbonEdgeKeV) * kCoatDivisor * t * kCoatScale *
                              b_ref / (z_sum * e0 * coat_energy_factor(e0)));
}

float Engine::GET_CARBON_COAT_NET_calc_P(float level)
{
    if (!(energy_gain > 0)) return 0;
    const double c = reference_channel(*this, net_reference_energy(beam_energy));
    for (int k = -3; k <= 3; ++k)
        if (in_spectrum(c + k)) spec_background_quant[static_cast<int>(c + k)] = level;
    return GET_CARBON_COAT_NET_P();
}

void Engine::GET_CARBON_COAT_TRASM_FACT_P(float t[kListSize]) const
{
    if (!t) return;
    const int count = detail::clamp_int(element_count, 0, kListSize);
    const double thickness = carbon_coat_thickness;
    const double g = geometrie();
    for (int i = 1; i <= count; ++i) {
        if (!(thickness > 0)) {
            t[i - 1] = 1.0f;
            continue;
        }
        const double e = element_list[i].principal_energy;
        const double mu = e > 0.1 ? masco_RT_RAA_new2(6, e) : 0.0;
        // A geometry without a take-off angle has a negative path factor; a coat never
        // transmits more than it receives.
        const double f = std::exp(-g * mu * kCarbonDensity * thickness * kMicrometreToCm);
        t[i - 1] = static_cast<float>(std::min(1.0, f));
    }
}

float GET_CARBON_COAT_THICKNESS_P() { return engine().GET_CARBON_COAT_THICKNESS_P(); }
float GET_CARBON_COAT_NET_P() { return engine().GET_CARBON_COAT_NET_P(); }
float GET_CARBON_COAT_NET_calc_P(float level) { return engine().GET_CARBON_COAT_NET_calc_P(level); }
void GET_CARBON_COAT_TRASM_FACT_P(float t[kListSize]) { engine().GET_CARBON_COAT_TRASM_FACT_P(t); }

}  // namespace orvane
