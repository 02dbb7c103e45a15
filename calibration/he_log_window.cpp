/*
 * Turns the helium calibration records into text lines and shows them in a view that scrolls by
 * whole rows and columns. ReloadLog copies the records out of a sensor's document and asks the
 * attached view to rebuild; BuildLines formats them, and updateRanges fits the position and both
 * scroll bars to the new text and window size. Keys and scroll bars both go through ScrollLines or
 * ScrollColumns, which keep position and bar in step. Painting draws just the visible rows.
 */
#include "calibration/he_log_window.h"

#include <QKeyEvent>
#include <QPainter>
#include <QScrollBar>
#include <algorithm>
#include <cstring>

#include "document/varnix_doc.h"
#include "platform/core/cformat.h"

namespace calib {
namespace {

constexpr int kLineHeight = 10, kCharWidth = 7, kMargin = 10;

// The record's text fields are fixed arrays; the bound keeps a field that fills its array without
// a terminating zero from being read past its end.
std::string field(const char* text, std::size_t size) { return std::string(text, ::strnlen(text, size)); }

}  // namespace

std::vector<std::string> HeLogLines(const doc::HeCalibLogRecord* records, int count) {
    // A negative count becomes 0 and one above the log's size is cut, so the loop stays inside the
    // records.
    count = std::clamp(count, 0, doc::kHeCalibLogSize);
    if (count == 0 || !records)
        return {"Log data does not exist."};
    std::vector<std::string> out;
    out.push_back("No.   He calib. date      Time      Init. set current value   Targeted current value   "
                  "SEM voltage  Calibration complete state");
    for (int i = 0; i < count; ++i) {
        const doc::HeCalibLogRecord& r = records[i];
        out.push_back(plat::cformat("%3d     %s      %s         %3.2e                      %.2e                   "
                                    "%.3f          %s",
                                    i + 1, field(r.Date, sizeof r.Date).c_str(), field(r.Time, sizeof r.Time).c_str(),
                                    double(r.InitialSetCurrent), double(r.TargetedCurrent), double(r.SemVoltage),
                                    field(r.EndState, sizeof r.EndState).c_str()));
    }
    return out;
}

std::string HeLogTitle(int sensor) { return plat::cformat("Sensor %d  Log of He sensitivity calibration", sensor); }

CHistoryView::CHistoryView(CHistoryDoc& doc, QWidget* parent)
    : QWidget(parent), doc_(doc), vbar_(new QScrollBar(Qt::Vertical, this)), hbar_(new QScrollBar(Qt::Horizontal, this)) {
    setObjectName(QStringLiteral("heLogView"));
    setFocusPolicy(Qt::StrongFocus);
    QFont f(QStringLiteral("Luchida Console"));
    // Columns are counted in steps of kCharWidth, so a substitute font should be fixed-pitch too.
    f.setStyleHint(QFont::Monospace);
    f.setPixelSize(kLineHeight);
    setFont(f);
    // The bar reports an absolute value while ScrollLines takes a distance, hence the subtraction.
    connect(vbar_, &QScrollBar::valueChanged, this, [this](int v) { ScrollLines(v - firstLine_); });
    connect(hbar_, &QScrollBar::valueChanged, this, [this](int v) { ScrollColumns(v - firstColumn_); });
    doc_.View = this;
    BuildLines();
}

void CHistoryView::BuildLines() {
    // Taken before the lines change. A view on its last page follows new lines: with 5 rows and 13
    // lines it rests at 8, and a 14th line moves it to 9. One scrolled further up keeps its top
    // line.
    const bool atEnd = firstLine_ >= lineMax_;
    lines_ = HeLogLines(doc_.Records, doc_.Count);
    updateRanges(atEnd);
    update();
}

void CHistoryView::updateRanges(bool followEnd) {
    const int w = width() - vbar_->sizeHint().width(), h = height() - hbar_->sizeHint().height();
    // At least one row and column, however small the window.
    rows_ = std::max(1, (h - kMargin) / kLineHeight);
    columns_ = std::max(1, (w - kMargin) / kCharWidth);
    const int count = int(lines_.size());
    lineMax_ = std::max(0, count - rows_);
    if (followEnd || firstLine_ > lineMax_)
        firstLine_ = lineMax_;
    std::size_t longest = 0;
    for (const auto& l : lines_) longest = std::max(longest, l.size());
    columnMax_ = std::max(0, int(longest) - columns_);
    firstColumn_ = std::clamp(firstColumn_, 0, columnMax_);
    // setRange and setValue can emit valueChanged, which would call the scroll methods while only
    // part of the bars is updated.
    const QSignalBlocker bv(vbar_), bh(hbar_);
    vbar_->setRange(0, lineMax_);
    vbar_->setPageStep(rows_);
    vbar_->setValue(firstLine_);
    hbar_->setRange(0, columnMax_);
    hbar_->setPageStep(columns_);
    hbar_->setValue(firstColumn_);
}

namespace {
// `from` moved by `d`, kept within 0..max (any d, without overflow).
int moved(int from, int d, int max) {
    // The sum is made in long long because from + d may not fit an int. From 5 by 10 with max 8
    // gives 8; by -10 it gives 0.
    return int(std::clamp<long long>((long long)from + d, 0, std::max(0, max)));
}
}  // namespace

void CHistoryView::ScrollLines(int d) {
    const int to = moved(firstLine_, d, lineMax_);
    // At either end nothing moves, so no repaint is asked for.
    if (to == firstLine_)
        return;
    firstLine_ = to;
    const QSignalBlocker b(vbar_);
    vbar_->setValue(to);
    update();
}

void CHistoryView::ScrollColumns(int d) {
    const int to = moved(firstColumn_, d, columnMax_);
    if (to == firstColumn_)
        return;
    firstColumn_ = to;
    const QSignalBlocker b(hbar_);
    hbar_->setValue(to);
    update();
}

void CHistoryView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), palette().base());
    p.setFont(font());
    p.setPen(palette().text().color());
    // The window may have room for more rows than there are lines left.
    const int last = std::min(int(lines_.size()), firstLine_ + rows_);
    // The y value is the text's baseline, so row 0 is drawn at 10, not 0. Scrolling right by 3
    // columns shifts the text 21 pixels to the left.
    for (int i = std::max(0, firstLine_); i < last; ++i)
        p.drawText(-firstColumn_ * kCharWidth, (i - firstLine_) * kLineHeight + kLineHeight,
                   QString::fromStdString(lines_[std::size_t(i)]));
}

void CHistoryView::resizeEvent(QResizeEvent*) {
    const int vw = vbar_->sizeHint().width(), hh = hbar_->sizeHint().height();
    vbar_->setGeometry(width() - vw, 0, vw, height() - hh);
    hbar_->setGeometry(0, height() - hh, width() - vw, hh);
    // Resizing does not follow the end; the top line stays unless the taller window puts it past
    // the new lineMax_.
    updateRanges(false);
}

void CHistoryView::keyPressEvent(QKeyEvent* e) {
    switch (e->key()) {
    case Qt::Key_PageUp: ScrollLines(-rows_); break;
    case Qt::Key_PageDown: ScrollLines(rows_); break;
    case Qt::Key_Home: ScrollLines(-firstLine_); break;
    case Qt::Key_End: ScrollLines(lineMax_ - firstLine_); break;
    case Qt::Key_Up: ScrollLines(-1); break;
    case Qt::Key_Down: ScrollLines(1); break;
    default: QWidget::keyPressEvent(e); return;
    }
}

}  // namespace calib

void CHistoryDoc::ReloadLog(CVarnixMVXDoc& sensorDoc) {
    const auto& h = sensorDoc.Extension<doc::HeCalibHistory>();
    // The whole array is copied, but the view formats just the first Count records.
    Count = std::clamp(h.Count, 0, doc::kHeCalibLogSize);
    std::copy(std::begin(h.Records), std::end(h.Records), std::begin(Records));
    // Without a view the data is still kept; a view created later builds its lines from it.
    if (View)
        View->BuildLines();
}
