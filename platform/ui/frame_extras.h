#pragma once
// Child frame behaviour beyond command routing: a close that the frame may
// refuse, a hook after the window is restored from minimised or maximised,
// greying the Close item of the window's system menu, and bars that the
// operator may dock on other sides, with their layout kept in the profile.
//
//   SetCloseHandler(frame, [frame] { return !frame->InRemoteCalibration(); });
//   SetRestoreHandler(frame, [main] { main->ArrangeGraphOnly(); });
//   EnableSystemClose(frame, !locked);
//   EnableBarDocking(frame, IDR_TOOLS, Qt::AllToolBarAreas);
//   SaveBarLayout(frame, profile, "Settings", "ToolBarState2");
//   KeepBarsInRows(frame);
#include <QToolBar>
#include <functional>
#include <string>

namespace plat {
class RegistryProfile;
}

namespace plat::ui {

class ChildFrame;
class FrameBase;

// Asked when the window is to be closed by the operator (close box, system
// menu, Ctrl+F4) or by WM_CLOSE; returning false keeps it open.
// ChildFrame::DestroyWindow() is not asked.
void SetCloseHandler(ChildFrame* frame, std::function<bool()> onClose);
// Called after the window went back to its normal size from minimised or maximised.
void SetRestoreHandler(ChildFrame* frame, std::function<void()> onRestore);
// Greys (or enables again) the Close item of the window's system menu; while
// greyed the close box does nothing either. DestroyWindow() still closes.
void EnableSystemClose(ChildFrame* frame, bool enable);
bool IsSystemCloseEnabled(const ChildFrame* frame);
// Closes the window as the operator would (the close handler decides); true when it closed.
bool RequestClose(ChildFrame* frame);
// Takes the window's caption and system menu away (a bare frame that fills
// a cell of a layout) or gives them back; the window keeps its place.
void SetCaptionless(ChildFrame* frame, bool captionless);
bool IsCaptionless(const ChildFrame* frame);

// The bar `barId` (a tool bar or dialog bar of the frame) may be dragged to
// the sides in `areas` and floated.
bool EnableBarDocking(FrameBase& frame, int barId, Qt::ToolBarAreas areas);
// Docks the bar on `side` (after the bars already there).
bool DockControlBar(FrameBase& frame, int barId, Qt::ToolBarArea side);
Qt::ToolBarArea BarDockSide(const FrameBase& frame, int barId);

// The bars docked at the top and bottom of the frame wrap onto further
// rows when one row is narrower than they are, so that no button ends up
// behind the bar's overflow arrow; the rows follow the frame's width and
// the bars shown. The bars keep their order.
void KeepBarsInRows(FrameBase& frame);

// Where every bar sits, in which order, and whether it shows, as one binary
// value under `section` / `key`; loading a missing or damaged value changes nothing
// and returns false.
void SaveBarLayout(const FrameBase& frame, plat::RegistryProfile& profile, const std::string& section,
                   const std::string& key);
bool LoadBarLayout(FrameBase& frame, const plat::RegistryProfile& profile, const std::string& section,
                   const std::string& key);

}  // namespace plat::ui
