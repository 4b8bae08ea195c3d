// The re-entry guard of timer ticks: a tick that falls due while one runs is skipped, and
// the guard is free again after a tick, also one that left by an exception.
#include "app/tick_guard.h"

#include <gtest/gtest.h>
#include <stdexcept>

namespace {

// A tick that lets messages through: `nested` ticks of the same timer fall due inside it.
int Tick(TickGuard& guard, int nested, int& ran)
{
    const TickGuard::Scope tick(guard);
    if (!tick)
        return 0;
    ++ran;
    int skipped = 0;
    for (int i = 0; i < nested; ++i)
        skipped += Tick(guard, 0, ran) == 0 ? 1 : 0;
    EXPECT_EQ(skipped, nested);
    return 1;
}

}  // namespace

TEST(TickGuard, TicksDueWhileOneRunsAreSkipped)
{
    TickGuard guard;
    int ran = 0;
    EXPECT_EQ(Tick(guard, 3, ran), 1);
    EXPECT_EQ(ran, 1);
    EXPECT_FALSE(guard.running());
    EXPECT_EQ(Tick(guard, 0, ran), 1);  // the next tick runs again
    EXPECT_EQ(ran, 2);
}

TEST(TickGuard, IsFreeAgainAfterATickThatThrew)
{
    TickGuard guard;
    EXPECT_THROW(
        {
            const TickGuard::Scope tick(guard);
            ASSERT_TRUE(static_cast<bool>(tick));
            throw std::runtime_error("tick failed");
        },
        std::runtime_error);
    EXPECT_FALSE(guard.running());
    const TickGuard::Scope again(guard);
    EXPECT_TRUE(static_cast<bool>(again));
}

TEST(TickGuard, GuardsOfDifferentTimersAreIndependent)
{
    TickGuard a, b;
    const TickGuard::Scope ta(a);
    const TickGuard::Scope tb(b);
    EXPECT_TRUE(static_cast<bool>(ta));
    EXPECT_TRUE(static_cast<bool>(tb));
    const TickGuard::Scope nested(a);
    EXPECT_FALSE(static_cast<bool>(nested));
    EXPECT_TRUE(a.running());  // a refused entry does not free the running tick's guard
}
