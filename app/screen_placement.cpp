// Placement of windows inside the screen's available area.
#include "app/screen_placement.h"

#include <algorithm>

namespace orvane::app {

namespace {

// One axis: start `at`, length `len`, inside [lo, lo + span).
int PullAxis(int at, int len, int lo, int span)
{
    // The far edge is corrected first and the near edge last, so the near edge wins for an
    // oversized window. In an area of 0 to 1000, length 300 at 900 moves to 700; length 1200 gives
    // -200 and then 0.
    if (at + len > lo + span)
        at = lo + span - len;
    return std::max(at, lo);
}

}  // namespace

QPoint PullInside(QPoint wanted, QSize frame, const QRect& available)
{
    if (!available.isValid())
        return wanted;
    // Negative sizes count as 0.
    return {PullAxis(wanted.x(), std::max(frame.width(), 0), available.x(), available.width()),
            PullAxis(wanted.y(), std::max(frame.height(), 0), available.y(), available.height())};
}

QSize FrameSize(QSize client, const QMargins& margins)
{
    return {client.width() + margins.left() + margins.right(), client.height() + margins.top() + margins.bottom()};
}

QPoint CentreInside(QSize frame, const QRect& available)
{
    if (!available.isValid())
        return {0, 0};
    const QPoint centred(available.x() + (available.width() - frame.width()) / 2,
                         available.y() + (available.height() - frame.height()) / 2);
    // A frame wider than the area gets a negative offset from centring, which this call pulls back
    // to the edge.
    return PullInside(centred, frame, available);
}

}  // namespace orvane::app
