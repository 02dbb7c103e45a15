#include "mainframe/page_arrows.h"

#include "platform/ui/dc.h"

QImage PageArrowBitmap(bool up) {
    using namespace plat::ui;
    QImage img = MakeOffscreen(15, 20, GetSysColor(COLOR_BTNFACE));
    {
        DC dc(&img);
        const COLORREF ink = GetSysColor(COLOR_BTNTEXT);
        dc.SelectPen({PS_SOLID, 0, ink});
        dc.SelectBrush({ink});
        if (up)
            dc.Polygon({{7, 5}, {2, 13}, {12, 13}});
        else
            dc.Polygon({{7, 13}, {2, 5}, {12, 5}});
    }  // the device context lets go of the image when it goes
    return img;
}
