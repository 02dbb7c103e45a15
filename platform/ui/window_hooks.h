#pragma once
// Painting and mouse handling of a dialog, property page or form view's own
// surface, and text / background colours of single controls.
//
//   SetPaintHandler(this, [this](DC& dc) { OnPaint(dc); });
//   SetMouseHandler(this, MouseMessage::LButtonDblClk,
//                   [this](UINT flags, Point p) { OnLButtonDblClk(flags, p); });
//   SetDlgItemColors(*this, 1046, RGB(255, 0, 0));
//
// The paint handler draws on the window's client area after its background
// and before its controls, on every paint (InvalidateWindow asks for one).
// Mouse handlers see clicks on the surface and on controls that do not take
// the mouse themselves (labels, group boxes, pictures), in the surface's
// client pixels, as the window system gives them to a dialog.
#include <functional>
#include <optional>

#include "platform/ui/ui_types.h"

class QWidget;

namespace plat::ui {

class ControlHost;
class DC;

enum class MouseMessage { LButtonDown, LButtonUp, LButtonDblClk, RButtonDown, RButtonUp, MouseMove };

using PaintHandler = std::function<void(DC& dc)>;
using MouseHandler = std::function<void(UINT flags, Point p)>;  // flags: MK_* (frame.h)

// Replaces the paint handler of `w` (null removes it).
void SetPaintHandler(QWidget* w, PaintHandler paint);
// Replaces the handler of one mouse message of `w` (null removes it).
void SetMouseHandler(QWidget* w, MouseMessage msg, MouseHandler handler);
// Mouse capture: until released, every mouse event goes to `w` (in its
// client pixels), wherever the pointer is, also outside the window.
void SetCapture(QWidget* w);
void ReleaseCapture();
// The window holding the capture; null when none does.
QWidget* GetCapture();
// Asks for a repaint of the whole window (after the current message).
void InvalidateWindow(QWidget* w);
// Repaints now (the paint handler runs before this returns when the window is shown).
void UpdateWindow(QWidget* w);

// Text colour and background colour of a control (a label, check box, edit,
// list...). A disabled control keeps the grey text of disabled controls.
// nullopt leaves that colour as it is.
void SetControlColors(QWidget* control, std::optional<COLORREF> text, std::optional<COLORREF> back = std::nullopt);
// Back to the standard colours.
void ResetControlColors(QWidget* control);
// The colours set, or nullopt when standard.
std::optional<COLORREF> GetControlTextColor(const QWidget* control);
std::optional<COLORREF> GetControlBkColor(const QWidget* control);

// The same by control id.
void SetDlgItemColors(ControlHost& host, int id, std::optional<COLORREF> text,
                      std::optional<COLORREF> back = std::nullopt);
void ResetDlgItemColors(ControlHost& host, int id);

}  // namespace plat::ui
