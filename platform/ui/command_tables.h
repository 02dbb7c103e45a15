#pragma once
// Menus, tool bars and accelerators as C++ tables (resources/ holds the
// tables of each program; frame.h builds them).
#include <string>
#include <utility>
#include <vector>

namespace plat::ui {

// A menu entry: a command (id != 0), a separator (id 0, empty text) or a
// popup (children not empty). Text may carry "&" mnemonics and "\t" + the
// accelerator's name.
struct MenuItem {
    MenuItem(int id_ = 0, std::string text_ = {}, std::vector<MenuItem> popup_ = {})
        : id(id_), text(std::move(text_)), popup(std::move(popup_)) {}
    int id = 0;
    std::string text;
    std::vector<MenuItem> popup;
    static MenuItem Separator() { return {}; }
};

struct MenuTemplate {
    int id = 0;
    std::vector<MenuItem> items;  // the bar's top-level popups
};

// Tool-bar button styles.
namespace tbs {
inline constexpr unsigned Button = 0;
inline constexpr unsigned Separator = 1u << 0;
inline constexpr unsigned Check = 1u << 1;       // toggles
inline constexpr unsigned Group = 1u << 2;       // with Check: exclusive with the adjacent Group buttons
inline constexpr unsigned NoneChecked = 1u << 3;  // with Group: the group may have no button checked
}  // namespace tbs

struct ToolButton {
    ToolButton(int id_ = 0, std::string text_ = {}, int image_ = -1, unsigned style_ = 0)
        : id(id_), text(std::move(text_)), image(image_), style(style_) {}
    int id = 0;                 // 0 with tbs::Separator
    std::string text;           // shown when there is no image
    int image = -1;             // index into the bar's image strip, -1 none
    unsigned style = tbs::Button;
};

struct ToolBarTemplate {
    int id = 0;
    std::string title;
    int imageWidth = 16, imageHeight = 15;
    std::vector<ToolButton> buttons;
};

// Accelerator modifiers.
namespace acc {
inline constexpr unsigned None = 0;
inline constexpr unsigned Shift = 1u << 0;
inline constexpr unsigned Ctrl = 1u << 1;
inline constexpr unsigned Alt = 1u << 2;
}  // namespace acc

struct Accelerator {
    int key = 0;            // Qt::Key value (Qt::Key_A, Qt::Key_F5, ...)
    unsigned modifiers = acc::None;
    int id = 0;             // command
};

struct StatusPane {
    int id = 0;             // 0 for the message pane (stretches)
    int width = 0;          // pixels; 0 sizes to the text
    std::string text;
};

}  // namespace plat::ui
