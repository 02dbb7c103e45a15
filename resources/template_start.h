#pragma once
// The start every plain settings dialog template shares: id, caption, size
// in dialog units and a system menu.
#include "platform/ui/dialog_template.h"

namespace res {

inline plat::ui::DialogTemplate SysMenuTemplate(int id, const char* caption, int cx, int cy) {
    plat::ui::DialogTemplate d;
    d.id = id;
    d.caption = caption;
    d.cx = cx;
    d.cy = cy;
    d.style = plat::ui::ds::SysMenu;
    return d;
}

}  // namespace res
