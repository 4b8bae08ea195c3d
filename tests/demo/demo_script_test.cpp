// The tour's script as data: the elements it walks through, the order in which rows of
// one step run, and the steps whose waits and timer changes depend on quick play.
#include "demo/demo_script.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

using namespace orvane::demo;

namespace {

bool has(const std::vector<Action>& actions, Op op)
{
    return std::any_of(actions.begin(), actions.end(), [op](const Action& a) { return a.op == op; });
}

const Action* find(const std::vector<Action>& actions, Op op)
{
    for (const Action& a : actions)
        if (a.op == op)
            return &a;
    return nullptr;
}

}  // namespace

// The tour's own statements about the current element: 22 steps up from 26 end at 48,
// topic 5 climbs from 49 to 79, ten steps up from 72, six from 74, and "79 down to 59"
// ends on praseodymium, atomic number 59, at step 547.
TEST(DemoScript, CurrentElementFollowsTheTour)
{
    struct Case {
        int step;
        int z;
    };
    for (const Case c : {Case{75, 44}, Case{157, 79}, Case{162, 26}, Case{187, 48}, Case{218, 79},
                         Case{300, 82}, Case{446, 80}, Case{517, 59}, Case{547, 59}, Case{630, 59}}) {
        SCOPED_TRACE(c.step);
        EXPECT_EQ(ElementAfterStep(c.step), c.z);
    }
}

TEST(DemoScript, PeriodicChartStepsMarkAtomicNumbers19To32)
{
    for (int step = 50; step <= 63; ++step) {
        const std::vector<Action> actions = ActionsOfStep(step);
        const Action* colour = find(actions, Op::ChartColour);
        const Action* select = find(actions, Op::Select);
        ASSERT_NE(colour, nullptr);
        ASSERT_NE(select, nullptr);
        EXPECT_EQ(AtomicNumberAt(*colour, step), step - 31);
        EXPECT_EQ(colour->b, kRed);
        EXPECT_EQ(AtomicNumberAt(*select, step), step - 31);
    }
}

// A single-step row runs before the range row that also covers the step.
TEST(DemoScript, RowsOfOneStepRunInTableOrder)
{
    const std::vector<Action> s35 = ActionsOfStep(35);
    ASSERT_GE(s35.size(), 3u);
    EXPECT_EQ(s35.front().op, Op::Topic);
    EXPECT_EQ(s35.back().op, Op::ElementLabel);
    const auto first = std::find_if(s35.begin(), s35.end(), [](const Action& a) { return a.op == Op::NaviFirst; });
    const auto next = std::find_if(s35.begin(), s35.end(), [](const Action& a) { return a.op == Op::NaviNext; });
    EXPECT_LT(first, next);

    // Step 470 colours the detection-limit labels before its per-cent row.
    const std::vector<Action> s470 = ActionsOfStep(470);
    ASSERT_FALSE(s470.empty());
    EXPECT_EQ(s470.front().op, Op::SetColour);
    EXPECT_EQ(s470.front().b, kYellow);
    const Action* perCent = find(s470, Op::SetEdit);
    ASSERT_NE(perCent, nullptr);
    EXPECT_STREQ(perCent->en, "0.5");
}

TEST(DemoScript, StepsWithoutEntriesOnlyAdvance)
{
    for (int step : {3, 4, 76, 77, 588, 629, 631, 1000})
        EXPECT_TRUE(ActionsOfStep(step).empty()) << step;
    EXPECT_EQ(ActionsOfStep(kLastStep).size(), 1u);
    EXPECT_EQ(ActionsOfStep(kLastStep).front().op, Op::EndOfTour);
}

// Timer changes of steps 274, 290, 342 and 387 wait for quick play to be off; the one of
// step 541 always applies and ends quick play. No step sleeps unconditionally for more
// than 500 ms, so quick play stays quick.
TEST(DemoScript, QuickPlayGuards)
{
    const struct {
        int step;
        int ms;
    } guarded[] = {{274, 2000}, {290, 1000}, {342, 400}, {387, 1000}};
    for (const auto& g : guarded) {
        const std::vector<Action> actions = ActionsOfStep(g.step);
        const Action* a = find(actions, Op::IntervalIfNotQuick);
        ASSERT_NE(a, nullptr) << g.step;
        EXPECT_EQ(a->a, g.ms);
        EXPECT_FALSE(has(actions, Op::Interval));
    }
    const std::vector<Action> s541 = ActionsOfStep(541);
    const Action* interval = find(s541, Op::Interval);
    ASSERT_NE(interval, nullptr);
    EXPECT_EQ(interval->a, 1000);
    EXPECT_TRUE(has(s541, Op::QuickUp));

    for (int step = 1; step <= kLastStep; ++step)
        for (const Action& a : ActionsOfStep(step)) {
            if (a.op == Op::Sleep) {
                EXPECT_LE(a.a, 100) << step;
            }
        }
    for (int step = 497; step <= 517; ++step) {
        const std::vector<Action> actions = ActionsOfStep(step);
        const Action* sleep = find(actions, Op::SleepIfNotQuick);
        ASSERT_NE(sleep, nullptr) << step;
        EXPECT_EQ(sleep->a, 1000);
    }
}

// Every topic and comment exists in both languages (the blank comment exists once), and
// the count rate is only ever set through its own action.
TEST(DemoScript, TextsInBothLanguages)
{
    int topics = 0;
    for (const ScriptEntry& row : DemoScript())
        for (const Action& a : row.actions) {
            if (a.op == Op::Topic)
                ++topics;
            if (a.op != Op::Topic && a.op != Op::Comment && a.op != Op::OfferComposer)
                continue;
            ASSERT_NE(a.en, nullptr);
            if (std::strcmp(a.en, "     >>>     ") == 0) {
                EXPECT_EQ(a.de, nullptr);
            } else {
                EXPECT_NE(a.de, nullptr) << a.en;
            }
        }
    EXPECT_EQ(topics, 8);
    const std::vector<Action> s188 = ActionsOfStep(188);
    const Action* topic5 = find(s188, Op::Topic);
    ASSERT_NE(topic5, nullptr);
    EXPECT_STREQ(topic5->en, "(5) Spectra simulation");
    EXPECT_STREQ(topic5->de, "(5) Spektrensimulation");
    const std::vector<Action> s547 = ActionsOfStep(547);
    const Action* rate = find(s547, Op::CountRate);
    ASSERT_NE(rate, nullptr);
    EXPECT_EQ(rate->a, 10000);
}
