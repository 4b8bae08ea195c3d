// Main-window layout decisions, kept apart from the window so the pixel rules are checked
// at any scale without a screen.
#include "app/main_layout.h"

#include <algorithm>

namespace {
// Works out positions and sizes of the main window from plain numbers, without touching a widget.
// Callers pass in the present state and apply the result; an optional left empty means that value
// is to stay as it is. Design pixels go through scaled(), which multiplies in double and drops the
// fraction.
int scaled(int pixels, float scale)
{
    return static_cast<int>(pixels * static_cast<double>(scale));
}
}  // namespace

IconBarPositions ComputeIconBarPositions(int width, float scale, int adjust)
{
    int extra = static_cast<int>(width - kMainDesignWidth * static_cast<double>(scale));
    // A window narrower than the design keeps the design positions instead of pulling the controls
    // left.
    if (extra < 0)
        extra = 0;
    IconBarPositions p;
    p.navigator = scaled(506, scale) + extra + adjust;
    // The strip takes half the extra width, the others all of it: at width 796 and scale 1 extra
    // is 200, so webStrip is 265 and navigator 706.
    p.webStrip = scaled(165, scale) + extra / 2 + adjust;
    p.manual = scaled(428, scale) + extra + adjust;
    // The same limit as in ManualButtonHidden(): at exactly 700 * scale there is no shift.
    if (width > 700 * static_cast<double>(scale))
        p.manual -= scaled(40, scale);
    p.spect = scaled(460, scale) + extra + adjust;
    p.select = scaled(483, scale) + extra + adjust;
    p.elementLabel = scaled(419, scale) + extra + adjust;
    return p;
}

int ElementLabelLeft(const IconBarPositions& p, int labelWidth)
{
    // With spect 460 and a label 60 wide the left edge is 398, not 419.
    return std::min(p.elementLabel, p.spect - 2 - labelWidth);
}

ResizeHeights DecideResizeHeights(const ResizeInput& in)
{
    ResizeHeights r;
    if (!in.layoutChanging && !in.compact && in.height < in.smallBarHeight && !in.externControl)
        r.windowHeight = in.firstActivation ? in.panelMenuHeight + 398 : in.smallBarHeight;
    if (!in.gridVisible && !in.layoutChanging && in.height < 100)
        r.smallBarHeight = in.height;
    return r;
}

VisualControlDecision DecideVisualControl(const VisualControlInput& in)
{
    VisualControlDecision d;
    if (in.state == kStateNormal && !in.compact && in.height > 200)
        d.fullWindowHeight = in.height;
    // The width is limited only on a change of state, so repeated checks in one state do not move
    // the window again.
    if (in.state != in.lastState) {
        d.stateChanged = true;
        d.leaveCompact = in.compact;
        if (in.fullSizeLogic == 1 && in.state == kStateMaximised
            && in.width * static_cast<double>(in.scale) > 1100) {
            // A width of 1920 gives (1920 - 1109) / 2 = 405.
            d.left = (in.width - 1100 - 9) / 2;
            d.width = 1100;
        }
    }
    return d;
}

ClientSpan KeepFrameOnScreen(int frameTop, int clientHeight, int extentTop, int extentBottom,
                             int availableTop, int availableHeight)
{
    ClientSpan c;
    const int top = std::max(frameTop, availableTop);
    c.top = top + extentTop;
    // The border counts against the room: top 0, 1040 available and borders of 30 and 5 leave at
    // most 1005 for the client.
    c.height = std::min(clientHeight, availableTop + availableHeight - top - extentTop - extentBottom);
    c.height = std::max(c.height, 0);
    return c;
}

int TopToStore(int frameTop, int availableTop)
{
    return std::max(frameTop, availableTop);
}

bool ManualButtonHidden(const QString& elementCaption, int width, float scale)
{
    return !elementCaption.isEmpty() && width <= 700 * static_cast<double>(scale);
}

int CompactBarHeight(int windowHeight, int gridHeight)
{
    return windowHeight - gridHeight;
}

LeaveCompactPlacement DecideLeaveCompactPlacement(int top, bool maximised)
{
    LeaveCompactPlacement p;
    // A top of 650 is remembered and becomes 100, or 0 when maximised; at 400 or less nothing
    // moves and savedTop stays 0.
    if (top > 400) {
        p.savedTop = top;
        p.newTop = maximised ? 0 : 100;
    }
    return p;
}
