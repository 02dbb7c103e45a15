#pragma once
// Helpers for tests that drive windows: find controls by id, click, type,
// choose list items, and grab any window to a PNG file.
#include <QWidget>
#include <string>

namespace plat::ui {
class ControlHost;
}

namespace uitest {

// The control with `id` anywhere under `window` (nullptr when missing).
QWidget* findControl(QWidget* window, int id);
// Clicks a button, check box or radio with the mouse; false when missing or disabled.
bool click(QWidget* window, int id);
// Replaces an edit's text by typing it as a person would (focus, select all, keys).
bool typeText(QWidget* window, int id, const std::string& text);
// Chooses item `index` of a combo box or list box as the user would (notifies SelChange).
bool chooseItem(QWidget* window, int id, int index);
// Writes the window's current look to `path` (PNG); false on failure.
bool grabToPng(QWidget* window, const std::string& path);
// Lets queued events run (no time passes on the injectable clock).
void processEvents();
// Runs the deletions windows asked for when they closed (deleteLater).
void flushDeletes();

}  // namespace uitest
