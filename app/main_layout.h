// Layout of the main window: the left edges of the right-hand icon-bar controls, the
// minimum and compact heights after a resize, the layout check 200 ms after a resize and
// the visibility of the manual button. Pixels throughout; products with the screen scale
// are truncated toward zero, halves are integer divisions truncated toward zero.
#pragma once

#include <QString>
#include <optional>

// Design width of the main window at scale 1.
inline constexpr int kMainDesignWidth = 596;

// Left edges of the laid-out icon-bar controls.
struct IconBarPositions {
    int navigator = 0;     // DBNavigator1
    int webStrip = 0;      // Panel3
    int manual = 0;        // SpeedButtonManual
    int spect = 0;         // SpeedButtonSpect
    int select = 0;        // SpeedButtonSelect
    int elementLabel = 0;  // LabelElementMainForm
};
// `width` the window width, `scale` ScreenScale (> 0), `adjust` IconBarAdjust (any value).
IconBarPositions ComputeIconBarPositions(int width, float scale, int adjust);

// Left edge of the element caption (LabelElementMainForm, `labelWidth` wide): its design
// place, or further left so that it ends 2 px before the spectrum icon.
int ElementLabelLeft(const IconBarPositions& p, int labelWidth);

// The main window after a resize.
struct ResizeInput {
    int height = 0;
    int smallBarHeight = 0;     // SmallBarHeight
    int panelMenuHeight = 26;   // height of the icon bar
    bool layoutChanging = false;
    bool compact = false;       // SpeedButton_Small_Down shown
    bool gridVisible = true;    // the table grid is shown (hidden in compact mode)
    bool externControl = false; // TimerExternControl enabled
    bool firstActivation = true;
};
struct ResizeHeights {
    std::optional<int> windowHeight;    // raise the full window to this height
    std::optional<int> smallBarHeight;  // the compact height the user chose
};
// A full window lower than the compact bar is raised (to the icon bar + 398 before the
// first activation, else to SmallBarHeight); a compact window lower than 100 keeps its
// height as SmallBarHeight.
ResizeHeights DecideResizeHeights(const ResizeInput& in);

// Window states as the program counts them.
enum WindowStateCode { kStateNormal = 0, kStateMinimised = 1, kStateMaximised = 2 };

struct VisualControlInput {
    int state = kStateNormal;
    int lastState = kStateMinimised;  // LastWindowState
    bool compact = false;
    int width = 0;
    int height = 0;
    int fullSizeLogic = 1;            // FullSizeLogic
    float scale = 1.0f;               // ScreenScale
};
struct VisualControlDecision {
    std::optional<int> fullWindowHeight;  // remember this full-mode height
    bool stateChanged = false;            // LastWindowState = state
    bool leaveCompact = false;            // switch back to full mode
    std::optional<int> left;              // a maximised window is held to 1100 wide ...
    std::optional<int> width;             // ... at this left edge
};
VisualControlDecision DecideVisualControl(const VisualControlInput& in);

// The frame of a window the program places (the maximised window held 1100 wide) stays in
// the screen's available area: frame top = max(its top, the area's top), frame no higher
// than the area. The frame is the client area plus the window manager's border above
// (`extentTop`, title bar) and below (`extentBottom`). Returns the client top and height.
struct ClientSpan {
    int top = 0;
    int height = 0;
};
ClientSpan KeepFrameOnScreen(int frameTop, int clientHeight, int extentTop, int extentBottom,
                             int availableTop, int availableHeight);
// The top position stored at close: never above the available area, so that the title bar
// is on the screen at the next start.
int TopToStore(int frameTop, int availableTop);

// The manual button is hidden while an element name is shown in a window at most
// 700 * scale wide.
bool ManualButtonHidden(const QString& elementCaption, int width, float scale);

// Compact mode: the bar height on first use (window height minus grid height).
int CompactBarHeight(int windowHeight, int gridHeight);
// Leaving compact mode from a window top below 400 pixels down the screen: where the top
// goes and what is remembered for the next switch to compact mode.
struct LeaveCompactPlacement {
    int savedTop = 0;            // SavedTop
    std::optional<int> newTop;   // move the window up to this top
};
LeaveCompactPlacement DecideLeaveCompactPlacement(int top, bool maximised);
