#pragma once
// Placing windows: where a window is, moving and sizing it, centring it over
// its owner, keeping it above other windows, bringing it forward and giving
// it a minimum size.
//
// Coordinates follow the window kind: a top-level window (dialog, message
// window, main frame) is placed by its outer rectangle in screen pixels; a
// child window (a control, a page) by its rectangle in its parent's client
// pixels. Client sizes exclude the caption and borders.
//
// A top-level window gets its caption and borders only when it first shows;
// sizes and moves made before then (in OnInitDialog) are made again at that
// moment, in their order, so they come out as asked.
#include "platform/ui/ui_types.h"

class QWidget;

namespace plat::ui {

// Outer rectangle: screen pixels for a top-level window, parent client pixels for a child.
Rect GetWindowRect(const QWidget* w);
// The client area: 0, 0, width, height.
Rect GetClientRect(const QWidget* w);
// The usable area (without panels) of the screen that shows `w`; the primary
// screen when `w` is null or not yet on a screen.
Rect GetWorkArea(const QWidget* w = nullptr);
// Client pixels of `w` -> screen pixels and back.
Point ClientToScreen(const QWidget* w, Point p);
Point ScreenToClient(const QWidget* w, Point p);

// Places the outer rectangle (see above for the coordinates).
void MoveWindow(QWidget* w, const Rect& r);
// Moves the outer top-left corner to x, y; keeps the size.
void MoveWindowTo(QWidget* w, int x, int y);
// Moves by dx, dy; keeps the size.
void OffsetWindow(QWidget* w, int dx, int dy);
// Sizes the client area; keeps the position of the outer top-left corner.
void SetClientSize(QWidget* w, int cx, int cy);
// Sizes the outer rectangle; keeps its top-left corner.
void SetWindowSize(QWidget* w, int cx, int cy);

// Centres `w` over `over` (its outer rectangle) or, when `over` is null or
// hidden, over the work area; the result is kept inside the work area as far
// as the window fits.
void CenterWindow(QWidget* w, const QWidget* over = nullptr);
// Places `w` so that its right edge lies on `edge`'s right edge; keeps its top and size.
void AlignRightEdge(QWidget* w, const QWidget* edge);

// Keeps a top-level window above all others (or stops doing so). A window
// that was visible stays visible (changing this flag would otherwise hide it).
void SetTopMost(QWidget* w, bool topMost = true);
bool IsTopMost(const QWidget* w);
// Shows the window if hidden, raises it above its siblings and activates it.
void SetForegroundWindow(QWidget* w);

// The smallest size the user may drag the window to (outer pixels of a top-level
// window, or of an MDI child's frame); 0, 0 removes the limit.
void SetMinTrackSize(QWidget* w, int cx, int cy);
Size GetMinTrackSize(const QWidget* w);

}  // namespace plat::ui
