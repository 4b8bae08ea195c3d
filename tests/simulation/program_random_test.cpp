// The program's random source for the simulation draws from the process services: one
// seed fixes every draw, and a service value outside [0, 1) never leaves that range.
#include "simulation/program_random.h"

#include "platform/system.h"

#include <gtest/gtest.h>
#include <vector>

namespace {

std::vector<double> Draws(int n)
{
    std::vector<double> v;
    for (int i = 0; i < n; ++i)
        v.push_back(orvane::sim::ProgramRandomSource().uniform());
    return v;
}

// Services whose generator returns fixed values.
class FixedServices : public orvane::sys::Services {
public:
    FixedServices() { orvane::sys::setServices(this); }
    ~FixedServices() override { orvane::sys::setServices(nullptr); }
    double randomUnit() override { return values[next++ % values.size()]; }
    std::vector<double> values;
    size_t next = 0;
};

}  // namespace

TEST(ProgramRandom, OneSeedFixesTheDraws)
{
    orvane::sys::services().seedRandom(42);
    const std::vector<double> a = Draws(50);
    orvane::sys::services().seedRandom(42);
    const std::vector<double> b = Draws(50);
    orvane::sys::services().seedRandom(43);
    const std::vector<double> c = Draws(50);
    EXPECT_EQ(a, b);
    EXPECT_NE(a, c);
    for (double u : a) {
        EXPECT_GE(u, 0.0);
        EXPECT_LT(u, 1.0);
    }
}

TEST(ProgramRandom, ValuesOutsideTheUnitRangeStayInside)
{
    FixedServices fixed;
    fixed.values = {1.0, -0.5, 0.25, 7.0};
    for (int i = 0; i < 4; ++i) {
        const double u = orvane::sim::ProgramRandomSource().uniform();
        EXPECT_GE(u, 0.0);
        EXPECT_LT(u, 1.0);
    }
    fixed.next = 2;
    EXPECT_EQ(orvane::sim::ProgramRandomSource().uniform(), 0.25);
    // below(n) of the random source uses the same draw.
    fixed.next = 0;
    EXPECT_LT(orvane::sim::ProgramRandomSource().below(10), 10);
}
