#pragma once
// Font faces named by the programs mapped to the fonts installed on Linux,
// and the dialog base units that dialog-unit geometry is computed from.
#include <QFont>
#include <string>

#include "platform/ui/ui_types.h"

namespace plat::ui {

// The installed family standing in for a face the programs name:
// "MS Sans Serif", "MS Shell Dlg", "Microsoft Sans Serif" -> "DejaVu Sans Condensed";
// "MS UI Gothic" -> "WenQuanYi Micro Hei"; "Terminal", "Lucida Console" (also
// as misspelt "Luchida Console") -> "DejaVu Sans Mono";
// anything else is returned unchanged.
std::string MapFontFace(const std::string& face);

// A font for `face` at `points` typographic points, sized in pixels at 96 dpi
// so geometry does not depend on the screen's reported resolution.
QFont MakeFont(const std::string& face, int points, bool bold = false);

// A font whose character cell is `pixelHeight` pixels high (a negative height
// in GDI terms means the em height; both map to the pixel size here).
QFont MakePixelFont(const std::string& face, int pixelHeight, bool bold = false);

// Average character width and height of `font`, as dialog units are based on.
Size DialogBaseUnits(const QFont& font);

// Dialog units -> pixels for a given base unit pair (x * cx / 4, y * cy / 8).
inline int DluToPixelX(int x, Size base) { return (x * base.cx + (x >= 0 ? 2 : -2)) / 4; }
inline int DluToPixelY(int y, Size base) { return (y * base.cy + (y >= 0 ? 4 : -4)) / 8; }

// True when the family is really installed (not substituted).
bool IsFontFamilyInstalled(const std::string& family);

}  // namespace plat::ui
