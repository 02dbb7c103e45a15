#pragma once
// Reading a view's canvas in program tests: its colours and whether a text
// stands at a place as the view writes its texts.
#include <QColor>
#include <QImage>
#include <string>

#include "platform/ui/dc.h"
#include "view/varnix_view.h"

namespace testsupport {

inline QColor qcolor(plat::ui::COLORREF c) {
    return QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF));
}

// Whether the view's canvas shows `text` at (x, y) in `font`, written opaque
// in the view's colours, as the numeric panels write their texts.
inline bool showsText(CVarnixMVXView& v, int x, int y, const std::string& text, const plat::ui::Font& font) {
    const QImage canvas = v.Canvas().convertToFormat(QImage::Format_RGB32);
    QImage ref(canvas.size(), QImage::Format_RGB32);
    ref.fill(qcolor(v.BackColor));
    plat::ui::Size ext;
    {
        plat::ui::DC dc(&ref);
        dc.SetBkColor(v.BackColor);
        dc.SetTextColor(v.TextColor);
        dc.SetBkMode(plat::ui::OPAQUE);
        dc.SelectFont(font);
        ext = dc.GetTextExtent(text);
        dc.TextOut(x, y, text);
    }
    if (ext.cx <= 0 || x < 0 || y < 0 || x + ext.cx > canvas.width() || y + ext.cy > canvas.height()) return false;
    for (int j = y; j < y + ext.cy; ++j)
        for (int i = x; i < x + ext.cx; ++i)
            if (canvas.pixel(i, j) != ref.pixel(i, j)) return false;
    return true;
}

}  // namespace testsupport
