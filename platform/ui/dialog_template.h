#pragma once
// Dialog templates as C++ tables: one DialogTemplate per dialog, with its
// controls placed in dialog units (or pixels for dialog bars). A generic
// builder (dialog_builder.h) turns a table into absolutely placed widgets that
// are found by control id.
#include <string>
#include <vector>

#include "platform/ui/ui_types.h"

namespace plat::ui {

enum class ControlKind {
    PushButton,    // BN_CLICKED
    BitmapButton,  // push button whose face is drawn in code (SetButtonBitmap)
    CheckBox,      // auto check box
    RadioButton,   // auto radio button; a group runs from a Group-flagged radio to the next Group flag
    GroupBox,      // frame with a caption, placed behind the controls it surrounds
    Static,        // label or picture frame
    Edit,          // single- or multi-line edit
    ComboBox,      // drop-down list (DropDownList) or editable drop-down
    ListBox,
    ListView,      // report-style list: columns, item texts, check boxes
    Slider,        // track bar
    UpDown,        // up-down arrows; AutoBuddy attaches it to the edit before it
    Progress,
    ScrollBar,     // stand-alone scroll bar (horizontal unless Vertical); Scroll notifications
    DatePicker,    // date and time picker showing the date (short format, up-down arrows); DateTimeChange
    TimePicker,    // date and time picker showing the time of day; DateTimeChange
};

// Control style flags (combine with |).
namespace cs {
inline constexpr unsigned Group = 1u << 0;         // starts a group (radio groups, tab groups)
inline constexpr unsigned TabStop = 1u << 1;
inline constexpr unsigned Disabled = 1u << 2;
inline constexpr unsigned Hidden = 1u << 3;
inline constexpr unsigned Default = 1u << 4;       // default push button
inline constexpr unsigned ReadOnly = 1u << 5;      // edit
inline constexpr unsigned Multiline = 1u << 6;     // edit
inline constexpr unsigned Password = 1u << 7;      // edit
inline constexpr unsigned Number = 1u << 8;        // edit: digits only
inline constexpr unsigned Center = 1u << 9;        // static / edit text alignment
inline constexpr unsigned Right = 1u << 10;      // up-down: sits on its buddy's right edge
inline constexpr unsigned DropDownList = 1u << 11;  // combo: no edit field
inline constexpr unsigned Sort = 1u << 12;         // combo / list box
inline constexpr unsigned Checkboxes = 1u << 13;   // list view
inline constexpr unsigned SingleSel = 1u << 14;    // list view / list box
inline constexpr unsigned Vertical = 1u << 15;     // slider
inline constexpr unsigned AutoBuddy = 1u << 16;    // up-down: buddy is the previous control
inline constexpr unsigned SetBuddyInt = 1u << 17;  // up-down writes its position into the buddy
inline constexpr unsigned Sunken = 1u << 18;       // static: sunken edge
inline constexpr unsigned EtchedFrame = 1u << 19;  // static: etched frame, no text
inline constexpr unsigned Border = 1u << 20;
inline constexpr unsigned VScroll = 1u << 21;
inline constexpr unsigned AutoHScroll = 1u << 22;
inline constexpr unsigned ThreeState = 1u << 23;   // check box
inline constexpr unsigned PushLike = 1u << 24;     // check box / radio drawn as a button
inline constexpr unsigned ShowSelAlways = 1u << 25;
inline constexpr unsigned GridLines = 1u << 26;    // list view
inline constexpr unsigned FullRowSelect = 1u << 27;  // list view
inline constexpr unsigned NoTicks = 1u << 28;      // slider
inline constexpr unsigned EditLabels = 1u << 29;   // list view: cells may be edited in place
inline constexpr unsigned Bitmap = 1u << 30;       // static: shows a bitmap (SetStaticBitmap)
}  // namespace cs

// Dialog style flags.
namespace ds {
inline constexpr unsigned Popup = 0;                // a top-level dialog (default)
inline constexpr unsigned Child = 1u << 0;          // property page, dialog bar, form view
inline constexpr unsigned SysMenu = 1u << 1;
inline constexpr unsigned MinimizeBox = 1u << 2;
inline constexpr unsigned MaximizeBox = 1u << 3;
inline constexpr unsigned Resizable = 1u << 4;
inline constexpr unsigned PixelUnits = 1u << 5;     // positions are pixels, not dialog units
}  // namespace ds

struct ControlTemplate {
    ControlTemplate() = default;
    ControlTemplate(int id_, ControlKind kind_, std::string text_, int x_, int y_, int cx_, int cy_,
                    unsigned style_ = 0, std::vector<std::string> items_ = {})
        : id(id_), kind(kind_), text(std::move(text_)), x(x_), y(y_), cx(cx_), cy(cy_), style(style_),
          items(std::move(items_)) {}

    int id = -1;                      // IDC_STATIC (-1) for controls never addressed
    ControlKind kind = ControlKind::Static;
    std::string text;                 // template text ("&" marks the mnemonic)
    int x = 0, y = 0, cx = 0, cy = 0;  // dialog units (pixels with ds::PixelUnits)
    unsigned style = 0;               // cs:: flags
    std::vector<std::string> items;   // initial combo / list box items
};

struct DialogTemplate {
    int id = 0;
    std::string caption;
    std::string fontFace = "MS Sans Serif";
    int fontPoint = 8;
    int cx = 0, cy = 0;               // client size in dialog units (pixels with ds::PixelUnits)
    unsigned style = 0;               // ds:: flags
    std::vector<ControlTemplate> controls;

    const ControlTemplate* find(int controlId) const {
        for (const auto& c : controls)
            if (c.id == controlId)
                return &c;
        return nullptr;
    }
};

// Templates may also be registered by id, for code that opens a dialog by its
// number (e.g. tests and the unattended log).
void RegisterDialogTemplate(const DialogTemplate& t);
const DialogTemplate* FindDialogTemplate(int id);

}  // namespace plat::ui
