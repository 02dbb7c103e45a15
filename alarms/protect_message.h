#pragma once
// The analyser protection message of a sensor window (template 271): the
// gases of the protection table's rows in the mask, and whether their ion
// current reached its warning level (reason 0) or their integral stopped the
// measurement (reason nonzero). Everything but OK is painted. Close, Escape
// and OK destroy it; it deletes itself.
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/ui/dialog.h"

class QFontMetrics;

namespace alarms {

inline constexpr int kProtectionRows = 20;

struct ProtectMessageContent {
    int sensor = 0;
    std::uint32_t mask = 0;   // bit k-1: table row k
    int reason = 0;
    std::array<int, kProtectionRows> masses{};
    // The gas name of a mass (0..400), trailing blanks removed.
    std::function<std::string(int mass)> gasName;
};

// One painted line: its text and where it starts (the baseline's top left
// as y, in client pixels).
struct PaintedLine {
    std::string text;
    int x = 0, y = 0;
};

struct ProtectMessageLayout {
    int width = 0, height = 0;   // client size
    std::vector<PaintedLine> lines;
    int okX = 0, okY = 0;        // top left of the OK button
};

// The window's layout for a font whose widest reference line is `refWidth`
// wide and whose lines are `lineHeight` high; `textWidth` measures a text,
// `okWidth` is the button's width.
ProtectMessageLayout LayOutProtectMessage(const ProtectMessageContent& c, int refWidth, int lineHeight,
                                          const std::function<int(const std::string&)>& textWidth, int okWidth);

class CDlgAnaPipeProtectMsg : public plat::ui::Dialog {
    Q_OBJECT
public:
    // Created at once, over and owned by the sensor window.
    CDlgAnaPipeProtectMsg(QWidget* sensorWindow, ProtectMessageContent content);
    const ProtectMessageLayout& Layout() const { return layout_; }

protected:
    bool OnInitDialog() override;
    void paintEvent(QPaintEvent* e) override;
    // The close box ends and destroys the window too.
    void closeEvent(QCloseEvent* e) override;

private:
    QFont messageFont() const;
    ProtectMessageContent content_;
    ProtectMessageLayout layout_;
};

}  // namespace alarms
