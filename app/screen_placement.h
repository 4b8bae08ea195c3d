// Where a tool window goes on the screen: a stored or designed top-left corner pulled
// inside the screen's available area, so that a window opens wholly visible. Geometry only
// (frame rectangles in screen pixels); the windows apply it through
// orvane::ui::placeInsideScreen (app/window_common.h).
#pragma once

#include <QMargins>
#include <QPoint>
#include <QRect>
#include <QSize>

namespace orvane::app {

// The top-left corner of a window frame of size `frame` that wants to stand at `wanted`,
// moved as little as possible so that the whole frame lies inside `available`. A frame
// larger than the area keeps its left or top edge on the area's left or top edge (the
// title bar stays reachable). An invalid `available` (no screen) leaves `wanted` as it is.
QPoint PullInside(QPoint wanted, QSize frame, const QRect& available);

// The frame a window will have once the window manager has decorated it: `client` grown by
// `margins`. Before a window is first shown its decoration is not known; `EstimatedFrame`
// is what is assumed then (a title bar and a thin border).
QSize FrameSize(QSize client, const QMargins& margins);
inline constexpr QMargins EstimatedFrame() { return QMargins(4, 30, 4, 4); }

// The top-left corner of a window of frame size `frame` centred on `available`, pulled
// inside it: the place of a window that has no stored position and no designed one.
QPoint CentreInside(QSize frame, const QRect& available);

}  // namespace orvane::app
