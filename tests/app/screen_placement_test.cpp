// Windows pulled inside the screen's available area: stored corners off every edge, frames
// larger than the area, an area that does not start at 0 (a panel on the left or top), and
// the centred place of a window without a stored position.
#include "app/screen_placement.h"

#include <gtest/gtest.h>

using orvane::app::CentreInside;
using orvane::app::FrameSize;
using orvane::app::PullInside;

namespace {

struct PullCase {
    const char* what;
    QPoint wanted;
    QSize frame;
    QRect area;
    QPoint expected;
};

// 1600 × 1000 without panels, and the same screen with a 30 px panel on top and 40 px on
// the left.
const QRect kScreen(0, 0, 1600, 1000);
const QRect kPanelled(40, 30, 1560, 970);

const PullCase kPullCases[] = {
    {"inside stays", {100, 200}, {480, 454}, kScreen, {100, 200}},
    {"touching the right and bottom edges stays", {1120, 546}, {480, 454}, kScreen, {1120, 546}},
    // The composer of the first use: 420 px client + title bar from top 595.
    {"bottom cut off: lifted", {2, 595}, {488, 454}, kScreen, {2, 546}},
    {"right edge: pulled left", {1500, 100}, {248, 500}, kScreen, {1352, 100}},
    {"left of the screen: pulled right", {-300, 100}, {248, 500}, kScreen, {0, 100}},
    {"above the screen: pulled down", {100, -50}, {248, 500}, kScreen, {100, 0}},
    {"off both corners", {5000, 5000}, {248, 500}, kScreen, {1352, 500}},
    {"under a top panel", {100, 10}, {248, 500}, kPanelled, {100, 30}},
    {"under a left panel", {0, 100}, {248, 500}, kPanelled, {40, 100}},
    {"right edge of a panelled area", {1500, 900}, {248, 500}, kPanelled, {1352, 500}},
    {"wider than the area: left edge on the area", {300, 100}, {2000, 500}, kScreen, {0, 100}},
    {"taller than the area: top edge on the area", {100, 300}, {248, 1200}, kPanelled, {100, 30}},
    {"no screen: as wanted", {-300, 5000}, {248, 500}, QRect(), {-300, 5000}},
};

}  // namespace

TEST(ScreenPlacement, PullInsideTable)
{
    for (const PullCase& c : kPullCases) {
        SCOPED_TRACE(c.what);
        const QPoint at = PullInside(c.wanted, c.frame, c.area);
        EXPECT_EQ(at, c.expected);
        if (c.area.isValid() && c.frame.width() <= c.area.width() && c.frame.height() <= c.area.height()) {
            EXPECT_TRUE(c.area.contains(QRect(at, c.frame))) << at.x() << "," << at.y();
        }
    }
}

TEST(ScreenPlacement, FrameGrowsByTheDecoration)
{
    EXPECT_EQ(FrameSize(QSize(480, 420), QMargins(4, 30, 4, 4)), QSize(488, 454));
    EXPECT_EQ(FrameSize(QSize(240, 500), QMargins()), QSize(240, 500));
}

TEST(ScreenPlacement, CentredWhereNothingIsStored)
{
    EXPECT_EQ(CentreInside(QSize(488, 454), kScreen), QPoint(556, 273));
    EXPECT_EQ(CentreInside(QSize(488, 454), kPanelled), QPoint(576, 288));
    // Larger than the area: its top-left corner on the area's.
    EXPECT_EQ(CentreInside(QSize(2000, 1200), kPanelled), QPoint(40, 30));
}
