#pragma once
// Trend lines drawn over and over while records are appended: the part of
// the lines that can no longer change is drawn once into an image of its own
// and copied in, only the newest part is drawn again. Lines are opaque and
// drawn without antialiasing, so every pixel is either a line's colour or
// left as it was, and the composed graph equals drawing every line whole.
#include <QImage>
#include <climits>
#include <cstdint>
#include <vector>

#include "platform/ui/dc.h"

namespace view {

// One line to draw: its points (a polyline; one point is one pixel) and how
// many leading points stay as they are while the drawing goes on.
struct LayerLine {
    const std::vector<plat::ui::Point>* points;
    std::size_t fixedPoints;
    plat::ui::Pen pen;
};

class LineLayer {
public:
    // Draws `lines` in order with `dc` onto `target` (the image `dc` paints).
    // `goOn` says the lines continue those of the last call with the same
    // `key` (their fixed points still lead them); otherwise, or when `dc`
    // only records, every line is drawn whole and the kept image dropped.
    void Draw(plat::ui::DC& dc, QImage& target, const std::vector<LayerLine>& lines, const std::vector<double>& key,
              bool goOn);
    // The next call draws every line whole.
    void Forget();

    // Drawings composed from the kept image.
    std::uint64_t Composed = 0;

private:
    QImage kept_, scratch_;
    std::vector<double> key_;
    int keptRight_ = INT_MIN;   // columns left of it are final in kept_
};

}  // namespace view
