#pragma once
// Comparing printed pages: a drawing context that notes the colours the
// page is drawn with and where its texts stand, the rasterising of a PDF with
// poppler's pdftoppm (no anti-aliasing), and the pixel comparison of two
// rasters of one page colour by colour.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <cmath>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "platform/ui/dc.h"

namespace printcompare {

// Draws like any DC on `device` and keeps, for each drawing call, the pen's
// and brush's colours, and for each text the device pixels it may cover.
class InkDC : public plat::ui::DC {
public:
    explicit InkDC(QPaintDevice* device) : DC(device) {}
    std::set<QRgb> penColours, brushColours;
    std::vector<QRect> textBoxes;

    // The colours of lines, bars and marks: every chromatic colour the page
    // is drawn with (black, white and greys are shared with the text, whose
    // edges are smoothed on screen).
    std::set<QRgb> MarkColours() const {
        std::set<QRgb> out;
        for (const auto* s : {&penColours, &brushColours})
            for (QRgb c : *s)
                if (!(qRed(c) == qGreen(c) && qGreen(c) == qBlue(c))) out.insert(c);
        return out;
    }

protected:
    bool Recording() const override { return true; }
    void record(const std::string& line) override {
        const std::string op = line.substr(0, line.find(' '));
        if (op == "TextOut" || op == "DrawText") {
            noteText(line);
            return;
        }
        const bool outlined = op == "LineTo" || op == "Polyline" || op == "Polygon" || op == "Rectangle" || op == "Ellipse";
        const bool filled = op == "Polygon" || op == "Rectangle" || op == "Ellipse";
        if (outlined && CurrentPen().style != plat::ui::PS_NULL) penColours.insert(colour(CurrentPen().color));
        if (filled && !CurrentBrush().null) brushColours.insert(colour(CurrentBrush().color));
        if (op == "FillSolidRect" || op == "SetPixel")
            brushColours.insert(colour(plat::ui::COLORREF(std::stoul(line.substr(line.rfind(' ') + 1), nullptr, 16))));
    }

private:
    static QRgb colour(plat::ui::COLORREF c) { return plat::ui::ToQColor(c).rgb(); }
    // The box of a text at its top-left corner, turned with the font, in
    // device pixels and a pixel wider on every side.
    void noteText(const std::string& line) {
        int x = 0, y = 0;
        const std::size_t q = line.find('"');
        if (q == std::string::npos || std::sscanf(line.c_str() + line.find(' ') + 1, "%d,%d", &x, &y) != 2) return;
        const std::string text = line.substr(q + 1, line.rfind('"') - q - 1);
        const plat::ui::Size s = GetTextExtent(text);
        const plat::ui::Point a = LPtoDP({x, y});
        // Extents in device pixels: through the mapping of a point s away.
        const plat::ui::Point b = LPtoDP({x + s.cx, y - s.cy});
        const int w = std::abs(b.x - a.x), h = std::abs(b.y - a.y);
        const int esc = CurrentFont().escapement;
        QRect r;
        if (esc == -900 || esc == 2700) r = QRect(a.x - h, a.y, h, w);   // a quarter turn clockwise
        else if (esc == 900) r = QRect(a.x, a.y - w, h, w);
        else r = QRect(a.x, a.y, w, h);
        textBoxes.push_back(r.adjusted(-2, -2, 2, 2));
    }
};

// The first page of `pdf` rasterised by pdftoppm at `dpi` without
// anti-aliasing. A missing tool or a failed run fails the test (a null image).
inline QImage RasterisePdf(const std::string& pdf, int dpi = 100) {
    QTemporaryDir tmp;
    const QString prefix = tmp.path() + "/page";
    QProcess p;
    p.start("pdftoppm", {"-r", QString::number(dpi), "-aa", "no", "-aaVector", "no", "-png", "-singlefile", "-f",
                         "1", "-l", "1", QString::fromStdString(pdf), prefix});
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        ADD_FAILURE() << "pdftoppm did not rasterise " << pdf << " (poppler-utils installed?) "
                      << p.readAllStandardError().toStdString();
        return {};
    }
    QImage img(prefix + ".png");
    if (img.isNull()) ADD_FAILURE() << "pdftoppm wrote no image for " << pdf;
    return img.convertToFormat(QImage::Format_RGB32);
}

// The pixels of `a` in one of `colours` that find no pixel of the same
// colour within `reach` pixels in `b` (over the part both images cover). A
// pixel whose place in `b` is inked by something else is covered there, not
// missing: the two rasterisers round a wide outline or a line's end to
// different sides, and what is drawn later (a neighbouring bar, the frame,
// the cursor) hides it in one image only.
struct Misses {
    long checked = 0, missed = 0;
    std::string examples;
};
inline constexpr QRgb kPaper = 0xFFFFFFFFu;
inline Misses ColourMisses(const QImage& a, const QImage& b, const std::set<QRgb>& colours, int reach = 1) {
    Misses m;
    const int w = std::min(a.width(), b.width()), h = std::min(a.height(), b.height());
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const QRgb c = a.pixel(x, y) | 0xFF000000u;
            if (!colours.count(c)) continue;
            ++m.checked;
            bool found = false;
            for (int dy = -reach; dy <= reach && !found; ++dy)
                for (int dx = -reach; dx <= reach && !found; ++dx) {
                    const int u = x + dx, v = y + dy;
                    found = u >= 0 && v >= 0 && u < b.width() && v < b.height() && (b.pixel(u, v) | 0xFF000000u) == c;
                }
            if (!found && (b.pixel(x, y) | 0xFF000000u) != kPaper) found = true;   // covered there
            if (!found && ++m.missed <= 5) {
                std::ostringstream o;
                o << " (" << x << "," << y << ") #" << std::hex << (c & 0xFFFFFF) << std::dec;
                m.examples += o.str();
            }
        }
    return m;
}

// Each pixel of a line, bar or mark colour in either raster has its colour
// within one pixel in the other, or is covered there. Where two traces cross
// or a line ends (the screen leaves a line's end point out), the rasterisers
// can leave a lone pixel a pixel further off: at most one in 2,000, and two
// more, may do so. When they differ both images are kept
// as `keepAs`-preview.png and `keepAs`-printed.png.
inline void ExpectSameMarks(const QImage& preview, const QImage& printed, const std::set<QRgb>& colours,
                            const std::string& what, const std::string& keepAs = {}) {
    ASSERT_FALSE(preview.isNull()) << what;
    ASSERT_FALSE(printed.isNull()) << what;
    EXPECT_LE(std::abs(preview.width() - printed.width()), 1) << what;
    EXPECT_LE(std::abs(preview.height() - printed.height()), 1) << what;
    ASSERT_FALSE(colours.empty()) << what << ": the page draws no line, bar or mark";
    const Misses there = ColourMisses(preview, printed, colours), back = ColourMisses(printed, preview, colours);
    EXPECT_GT(there.checked, 0) << what;
    auto allowed = [](const Misses& m) { return m.checked / 2000 + 2; };
    EXPECT_LE(there.missed, allowed(there)) << what << ": preview pixels of " << there.checked
                                            << " missing in the PDF" << there.examples;
    EXPECT_LE(back.missed, allowed(back)) << what << ": PDF pixels of " << back.checked
                                          << " missing in the preview" << back.examples;
    if ((there.missed > allowed(there) || back.missed > allowed(back)) && !keepAs.empty()) {
        preview.save(QString::fromStdString(keepAs + "-preview.png"));
        printed.save(QString::fromStdString(keepAs + "-printed.png"));
    }
}

}  // namespace printcompare
