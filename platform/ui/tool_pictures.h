#pragma once
// Pictures of tool-bar buttons. Every bar the program builds (the frames'
// tool bars and the tool bars of dialogs) takes its pictures from one table:
// a command id names a freedesktop icon-theme icon, where one fits, and the
// program's own drawing, kept as SVG in the compiled-in resources under
// ":/toolbar/". The theme icon wins when the theme has it; the own drawing is
// the fallback and the picture of every command the theme has no name for.
//
// The own drawings are single-colour line art: "currentColor" in the SVG is
// replaced by the bar's button-text colour when the picture is drawn, so the
// pictures read on light and dark palettes alike; a palette change redraws
// them. A button without a table entry (the sensor connect buttons) shows its
// short text drawn as the picture.
#include <QIcon>
#include <QString>

class QPalette;
class QToolBar;

namespace plat::ui {

struct ToolPicture {
    const char* themeName;  // nullptr: no theme icon fits
    const char* drawing;    // base name of ":/toolbar/<drawing>.svg"
};

// The table entry of a command, nullptr when it has none.
const ToolPicture* FindToolPicture(int commandId);

// The picture of a button: the theme icon, else the own drawing in the
// palette's colours, else `label` drawn as text. Never null for a non-empty
// label.
QIcon ToolIcon(int commandId, const QString& label, const QPalette& palette);

// Gives every command button of `bar` (actions with a "commandId" property)
// its picture, keeps the short text as the tool tip where the button has no
// other, and redraws the pictures when the bar's palette changes.
void ApplyToolPictures(QToolBar* bar);

}  // namespace plat::ui
