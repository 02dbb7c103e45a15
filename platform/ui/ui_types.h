/*
 * Gives window code Win32-named types and constants without needing a Windows header. Nothing here
 * holds state: the constants are compile-time values and the structs are plain ints that can be
 * copied and compared. A colour travels as one packed integer, which RGB() builds, the Get?Value()
 * functions take apart and GetSysColor() returns from a fixed table. Rect checks nothing by
 * itself, so its edges can be the wrong way round until NormalizeRect() is called.
 */
#pragma once
// Basic vocabulary of the window layer: result codes, message-box flags,
// colours, points and rectangles, message numbers and parameters.
#include <algorithm>
#include <cstdint>

namespace plat::ui {

using UINT = unsigned int;
using WPARAM = std::uintptr_t;
using LPARAM = std::intptr_t;
using LRESULT = std::intptr_t;
using COLORREF = std::uint32_t;  // 0x00BBGGRR

// Dialog and message-box results.
inline constexpr int IDOK = 1;
inline constexpr int IDCANCEL = 2;
inline constexpr int IDABORT = 3;
inline constexpr int IDRETRY = 4;
inline constexpr int IDIGNORE = 5;
inline constexpr int IDYES = 6;
inline constexpr int IDNO = 7;
inline constexpr int IDC_STATIC = -1;

// Message-box style flags (button set, icon, default button, modality).
inline constexpr UINT MB_OK = 0x0;
inline constexpr UINT MB_OKCANCEL = 0x1;
inline constexpr UINT MB_YESNOCANCEL = 0x3;
inline constexpr UINT MB_YESNO = 0x4;
// Mask a style and compare the whole result. The button sets are not single bits: MB_YESNOCANCEL
// (3) contains the bit of MB_OKCANCEL (1).
inline constexpr UINT MB_TYPEMASK = 0xF;
inline constexpr UINT MB_ICONHAND = 0x10;
inline constexpr UINT MB_ICONERROR = MB_ICONHAND;
inline constexpr UINT MB_ICONSTOP = MB_ICONHAND;
inline constexpr UINT MB_ICONQUESTION = 0x20;
inline constexpr UINT MB_ICONEXCLAMATION = 0x30;
inline constexpr UINT MB_ICONWARNING = MB_ICONEXCLAMATION;
inline constexpr UINT MB_ICONASTERISK = 0x40;
inline constexpr UINT MB_ICONINFORMATION = MB_ICONASTERISK;
// The same holds for icons, as 0x30 is 0x10 and 0x20 together. MB_YESNO | MB_ICONWARNING |
// MB_DEFBUTTON2 is 0x134, and the three masks give back 0x4, 0x30 and 0x100.
inline constexpr UINT MB_ICONMASK = 0xF0;
inline constexpr UINT MB_DEFBUTTON1 = 0x000;
inline constexpr UINT MB_DEFBUTTON2 = 0x100;
inline constexpr UINT MB_DEFBUTTON3 = 0x200;
inline constexpr UINT MB_DEFMASK = 0xF00;
inline constexpr UINT MB_APPLMODAL = 0x0000;
inline constexpr UINT MB_SYSTEMMODAL = 0x1000;
inline constexpr UINT MB_TASKMODAL = 0x2000;
inline constexpr UINT MB_TOPMOST = 0x40000;

// Beep kinds for MessageBeep().
inline constexpr UINT MB_BEEP_SIMPLE = 0xFFFFFFFF;

// First number of the private messages a program may define.
inline constexpr UINT WM_USER = 0x0400;
inline constexpr UINT WM_APP = 0x8000;
// Messages the layer itself sends through SendMessage/PostMessage.
inline constexpr UINT WM_CLOSE = 0x0010;
inline constexpr UINT WM_TIMER = 0x0113;
inline constexpr UINT WM_COMMAND = 0x0111;

// Red sits in the lowest byte: RGB(255, 128, 0) is 0x000080FF. Each part is cut to 8 bits, not
// clamped, so 256 becomes 0.
constexpr COLORREF RGB(int r, int g, int b) {
    return COLORREF(r & 0xFF) | (COLORREF(g & 0xFF) << 8) | (COLORREF(b & 0xFF) << 16);
}
constexpr int GetRValue(COLORREF c) { return int(c & 0xFF); }
constexpr int GetGValue(COLORREF c) { return int((c >> 8) & 0xFF); }
constexpr int GetBValue(COLORREF c) { return int((c >> 16) & 0xFF); }

// System colours (GetSysColor) of the classic window scheme the pixel
// layouts were made with.
inline constexpr int COLOR_WINDOW = 5;
inline constexpr int COLOR_WINDOWTEXT = 8;
inline constexpr int COLOR_BTNFACE = 15;
inline constexpr int COLOR_BTNSHADOW = 16;
inline constexpr int COLOR_GRAYTEXT = 17;
inline constexpr int COLOR_BTNTEXT = 18;
inline constexpr int COLOR_BTNHIGHLIGHT = 20;
inline constexpr int COLOR_3DDKSHADOW = 21;
inline constexpr int COLOR_3DLIGHT = 22;
// The values are fixed and do not follow the desktop's theme. An index without a case gives black,
// not an error.
constexpr COLORREF GetSysColor(int index) {
    switch (index) {
    case COLOR_WINDOW: return RGB(255, 255, 255);
    case COLOR_BTNFACE: return RGB(240, 240, 240);
    case COLOR_BTNSHADOW: return RGB(160, 160, 160);
    case COLOR_GRAYTEXT: return RGB(109, 109, 109);
    case COLOR_BTNHIGHLIGHT: return RGB(255, 255, 255);
    case COLOR_3DDKSHADOW: return RGB(105, 105, 105);
    case COLOR_3DLIGHT: return RGB(227, 227, 227);
    case COLOR_WINDOWTEXT:
    case COLOR_BTNTEXT:
    default: return RGB(0, 0, 0);
    }
}

struct Point {
    int x = 0, y = 0;
    friend bool operator==(const Point&, const Point&) = default;
};

struct Size {
    int cx = 0, cy = 0;
    friend bool operator==(const Size&, const Size&) = default;
};

// Rectangle by edges; right and bottom are exclusive, as the drawing code assumes.
struct Rect {
    int left = 0, top = 0, right = 0, bottom = 0;
    int Width() const { return right - left; }
    int Height() const { return bottom - top; }
    // Edges in the wrong order count as empty too, so normalize first if they may be swapped.
    bool IsRectEmpty() const { return right <= left || bottom <= top; }
    // With left 10 and right 20, x = 10 to 19 is inside and 20 is not, so adjoining rectangles
    // never share a point.
    bool PtInRect(Point p) const { return p.x >= left && p.x < right && p.y >= top && p.y < bottom; }
    void OffsetRect(int dx, int dy) { left += dx; right += dx; top += dy; bottom += dy; }
    // Moves every edge, so the width grows by twice dx. Negative values shrink and can cross the
    // edges: a width of 10 with dx = -6 becomes -2.
    void InflateRect(int dx, int dy) { left -= dx; right += dx; top -= dy; bottom += dy; }
    void NormalizeRect() {
        if (left > right) std::swap(left, right);
        if (top > bottom) std::swap(top, bottom);
    }
    Point TopLeft() const { return {left, top}; }
    Point BottomRight() const { return {right, bottom}; }
    // Integer division drops the half: edges 0 and 5 give 2.
    Point CenterPoint() const { return {(left + right) / 2, (top + bottom) / 2}; }
    friend bool operator==(const Rect&, const Rect&) = default;
};

}  // namespace plat::ui
