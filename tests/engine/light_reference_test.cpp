// Light elements quantified against a heavier reference element converge to the
// composition that produced the net intensities.
#include "quant_support.h"

#include <gtest/gtest.h>

using quant_test::Specimen;

TEST(LightByReference, ConvergesToTheTrueComposition)
{
    // Thin polymer window (type 2), 3 mm crystal, aluminium contact.
    const float thin_window[8] = {0, 13, 3, 0, 0, 2, 1, 0};
    struct Case {
        const char* name;
        Specimen s;
        float e0;
    };
    const Case cases[] = {
        {"B N Ti", {{5, 7, 22}, {1, 1, 1}, {0.10f, 0.20f, 0.70f}}, 15.0f},
        {"C O Si Fe", {{6, 8, 14, 26}, {1, 1, 1, 1}, {0.05f, 0.35f, 0.30f, 0.30f}}, 15.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto e = engine_test::makeXraylibEngine();
        // P/B x c of every entry; the light entries' values come in light_out.
        std::int32_t z[30] = {}, series[30] = {};
        float conc[30] = {}, bg[30] = {}, light[30] = {}, pbv[30] = {};
        for (size_t i = 0; i < c.s.z.size(); ++i) {
            z[i] = c.s.z[i];
            series[i] = 1;
            conc[i] = c.s.conc[i];
            bg[i] = 1;
        }
        e->PU_ZAF_PBCalc_P(static_cast<int>(c.s.z.size()), z, series, conc, bg, c.e0, 0, quant_test::kElevation, 0,
                           thin_window, light, pbv, 0);
        std::vector<float> pb(pbv, pbv + c.s.z.size());
        for (size_t i = 0; i < c.s.z.size(); ++i)
            if (c.s.z[i] < 11 && light[i] > 0) pb[i] = light[i];
        quant_test::prepare_evaluation(*e, c.s, pb, c.e0, thin_window);
        e->PU_ZAF_P(false, false);
        for (size_t i = 0; i < c.s.z.size(); ++i)
            EXPECT_NEAR(e->result_conc[i + 1], c.s.conc[i], 0.002) << "Z " << c.s.z[i];
        EXPECT_LT(e->result_iterations, 50);
    }
}
