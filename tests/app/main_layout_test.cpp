// Main-window layout rules: icon-bar positions at several widths, scales and offsets, the
// heights after a resize, the layout check after a resize and the manual button.
#include "app/main_layout.h"

#include <gtest/gtest.h>

namespace {

// The layout rules are plain functions from numbers and flags to positions or optional changes, so
// these tests need no window. An optional without a value means that the window is left as it is.
// The tests change one input at a time around each limit, often reusing the same input object, so
// the order of the assignments matters.
struct PositionCase {
    const char* name;
    int width;
    float scale;
    int adjust;
    IconBarPositions expected;  // navigator, web strip, manual, spect, select, label
};

// The extra is the width beyond 596 times the scale, and never negative: 500 wide gives the design
// positions. Fractions are dropped (506 * 1.25 = 632.5 gives 632), and the offset is added to
// every position unscaled. In the last row the navigator is 632 + 255 + 2 = 889.
const PositionCase kPositionCases[] = {
    {"design width", 596, 1.0f, 0, {506, 165, 428, 460, 483, 419}},
    // extra 204: the web strip follows by half, the manual button moves 40 left (> 700).
    {"800 wide", 800, 1.0f, 0, {710, 267, 592, 664, 687, 623}},
    {"offset -4", 596, 1.0f, -4, {502, 161, 424, 456, 479, 415}},
    {"narrower than design", 500, 1.0f, 0, {506, 165, 428, 460, 483, 419}},
    {"700 is not wider than 700", 700, 1.0f, 0, {610, 217, 532, 564, 587, 523}},
    // Scale 1.25 at 745 wide: 596 * 1.25 = 745, no extra; 428 * 1.25 = 535.
    {"scale 1.25", 745, 1.25f, 0, {632, 206, 535, 575, 603, 523}},
    // 1000 wide at 1.25: extra 255, wider than 875: manual 535 + 255 - 50.
    {"scale 1.25 wide", 1000, 1.25f, 2, {889, 335, 742, 832, 860, 780}},
};

TEST(IconBar, PositionsFollowWidthScaleAndOffset)
{
    for (const PositionCase& c : kPositionCases) {
        const IconBarPositions p = ComputeIconBarPositions(c.width, c.scale, c.adjust);
        EXPECT_EQ(p.navigator, c.expected.navigator) << c.name;
        EXPECT_EQ(p.webStrip, c.expected.webStrip) << c.name;
        EXPECT_EQ(p.manual, c.expected.manual) << c.name;
        EXPECT_EQ(p.spect, c.expected.spect) << c.name;
        EXPECT_EQ(p.select, c.expected.select) << c.name;
        EXPECT_EQ(p.elementLabel, c.expected.elementLabel) << c.name;
    }
}

// The spectrum icon is at 460 and the label at 419, so 460 - 2 - 419 = 39 is the widest caption
// that fits. A caption of 50 starts at 460 - 52 = 408.
TEST(IconBar, ElementCaptionEndsBeforeTheSpectrumIcon)
{
    const IconBarPositions p = ComputeIconBarPositions(596, 1.0f, 0);
    EXPECT_EQ(ElementLabelLeft(p, 30), p.elementLabel);  // fits at its design place
    EXPECT_EQ(ElementLabelLeft(p, 39), p.elementLabel);
    EXPECT_EQ(ElementLabelLeft(p, 50), p.spect - 52);    // moved left to end 2 px before
}

// A height of 40 is below the bar's 60 and gets corrected: to 424 on the first activation, to the
// bar height later.
TEST(Resize, FullWindowNotLowerThanTheBar)
{
    ResizeInput in;
    in.height = 40;
    in.smallBarHeight = 60;
    in.firstActivation = true;
    EXPECT_EQ(DecideResizeHeights(in).windowHeight, 26 + 398);
    in.firstActivation = false;
    EXPECT_EQ(DecideResizeHeights(in).windowHeight, 60);
    // Each flag is set alone and taken back before the next, so every missing correction has a
    // single cause.
    in.layoutChanging = true;
    EXPECT_FALSE(DecideResizeHeights(in).windowHeight);
    in.layoutChanging = false;
    in.externControl = true;
    EXPECT_FALSE(DecideResizeHeights(in).windowHeight);
    in.externControl = false;
    in.compact = true;
    EXPECT_FALSE(DecideResizeHeights(in).windowHeight);
    in.compact = false;
    // A height equal to the bar needs no correction.
    in.height = 60;
    EXPECT_FALSE(DecideResizeHeights(in).windowHeight);
}

// In compact mode without the grid, a height of 52 becomes the new bar height, while 100 does not.
// During a layout change even 52 is left alone.
TEST(Resize, CompactHeightFollowsTheUser)
{
    ResizeInput in;
    in.compact = true;
    in.gridVisible = false;
    in.height = 52;
    in.smallBarHeight = 60;
    EXPECT_EQ(DecideResizeHeights(in).smallBarHeight, 52);
    in.height = 100;
    EXPECT_FALSE(DecideResizeHeights(in).smallBarHeight);
    in.height = 52;
    in.layoutChanging = true;
    EXPECT_FALSE(DecideResizeHeights(in).smallBarHeight);
}

// The full height is remembered only in the normal state, outside compact mode and above 200.
TEST(VisualControl, RemembersFullHeightAndReactsToStateChanges)
{
    VisualControlInput in;
    in.state = kStateNormal;
    in.lastState = kStateNormal;
    in.width = 596;
    in.height = 453;
    VisualControlDecision d = DecideVisualControl(in);
    EXPECT_EQ(d.fullWindowHeight, 453);
    EXPECT_FALSE(d.stateChanged);

    in.height = 200;  // not above 200
    EXPECT_FALSE(DecideVisualControl(in).fullWindowHeight);
    in.height = 453;
    in.compact = true;
    EXPECT_FALSE(DecideVisualControl(in).fullWindowHeight);

    // Maximised on a 1280-wide screen: held to 1100 wide at left (1280 - 1100 - 9) / 2.
    in.state = kStateMaximised;
    // While still compact, the decision is to leave that mode first; no width is given yet.
    d = DecideVisualControl(in);
    EXPECT_TRUE(d.stateChanged && d.leaveCompact);
    EXPECT_FALSE(d.width);
    // With compact off the width is held: (1280 - 1100 - 9) / 2 = 85.5, cut to 85.
    in.compact = false;
    in.width = 1280;
    d = DecideVisualControl(in);
    EXPECT_FALSE(d.fullWindowHeight);
    EXPECT_EQ(d.width, 1100);
    EXPECT_EQ(d.left, 85);
    in.fullSizeLogic = 0;
    EXPECT_FALSE(DecideVisualControl(in).width);
    in.fullSizeLogic = 1;
    // A window already 1100 wide gets no new width, so applying the result does not trigger
    // another one.
    in.width = 1100;
    EXPECT_FALSE(DecideVisualControl(in).width);
    // The state counts as changed only when it differs from lastState.
    in.lastState = kStateMaximised;
    in.width = 1280;
    EXPECT_FALSE(DecideVisualControl(in).stateChanged);
}

// The client top is the frame top, raised to the area's top if needed, plus the upper border: the
// panel case gives 24 + 20 = 44. The height is cut only when the frame would pass the area's
// bottom, as in 1000 - 20 - 5 = 975.
TEST(VisualControl, HeldMaximisedFrameStaysOnTheScreen)
{
    struct Case {
        const char* what;
        int frameTop, clientHeight, extentTop, extentBottom, areaTop, areaHeight;
        int clientTop, height;
    };
    const Case cases[] = {
        // The maximised frame sits at the area's top: the client goes below the title bar,
        // the frame no higher than the area (981 + 20 + 5 > 1000).
        {"maximised under a title bar", 0, 981, 20, 5, 0, 1000, 20, 975},
        {"frame above the screen", -20, 975, 20, 5, 0, 1000, 20, 975},
        {"panel at the top", 0, 900, 20, 5, 24, 976, 44, 900},
        {"no border (offscreen)", 0, 1000, 0, 0, 0, 1000, 0, 1000},
        {"lower frame keeps its place", 100, 400, 20, 5, 0, 1000, 120, 400},
    };
    for (const Case& c : cases) {
        const ClientSpan s = KeepFrameOnScreen(c.frameTop, c.clientHeight, c.extentTop, c.extentBottom,
                                               c.areaTop, c.areaHeight);
        EXPECT_EQ(s.top, c.clientTop) << c.what;
        EXPECT_EQ(s.height, c.height) << c.what;
        // These two hold for any case added to the table, whatever numbers it expects: the frame
        // with its borders stays inside the area.
        EXPECT_GE(s.top - c.extentTop, c.areaTop) << c.what;
        EXPECT_LE(s.top + s.height + c.extentBottom, c.areaTop + c.areaHeight) << c.what;
    }
    // The stored top is the larger of the window's top and the area's top.
    EXPECT_EQ(TopToStore(-20, 0), 0);
    EXPECT_EQ(TopToStore(-20, 24), 24);
    EXPECT_EQ(TopToStore(300, 0), 300);
}

// The limit is 700 times the scale and still counts as narrow: 700 * 1.25 = 875 hides the button.
// An empty caption keeps it visible at any of these widths.
TEST(ManualButton, HiddenOnlyWhenNameAndNarrowWindow)
{
    EXPECT_TRUE(ManualButtonHidden(QStringLiteral("26  Fe"), 596, 1.0f));
    EXPECT_TRUE(ManualButtonHidden(QStringLiteral("26  Fe"), 700, 1.0f));
    EXPECT_FALSE(ManualButtonHidden(QStringLiteral("26  Fe"), 701, 1.0f));
    EXPECT_FALSE(ManualButtonHidden(QString(), 596, 1.0f));
    EXPECT_TRUE(ManualButtonHidden(QStringLiteral("26  Fe"), 875, 1.25f));
}

// The bar height is the window height less the second argument, 453 - 393 = 60. Leaving from top
// 500 saves that place and moves the window to 100, or to 0 when the flag is set; from 400 nothing
// moves and 0 is saved.
TEST(Compact, BarHeightAndTopWhenLeaving)
{
    EXPECT_EQ(CompactBarHeight(453, 393), 60);
    LeaveCompactPlacement p = DecideLeaveCompactPlacement(500, false);
    EXPECT_EQ(p.savedTop, 500);
    EXPECT_EQ(p.newTop, 100);
    p = DecideLeaveCompactPlacement(500, true);
    EXPECT_EQ(p.newTop, 0);
    p = DecideLeaveCompactPlacement(400, false);
    EXPECT_EQ(p.savedTop, 0);
    EXPECT_FALSE(p.newTop);
}

}  // namespace
