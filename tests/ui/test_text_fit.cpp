// The shipped dialog templates' texts fit the rectangles the templates give
// them, with the dialog base units kept: labels, buttons, check boxes, radio
// buttons, group captions and every combo item.
#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionComboBox>
#include <QTest>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "platform/ui/control_host.h"
#include "platform/ui/font_map.h"
#include "resources/address_dialog_resources.h"
#include "resources/calibration_setting_resources.h"
#include "resources/mainframe_resources.h"
#include "resources/recipe_editor_resources.h"
#include "resources/gas_calc_resources.h"
#include "resources/recipe_selector_resources.h"
#include "resources/sample_dialog.h"
#include "resources/threshold_dialog_resources.h"

using namespace plat::ui;

namespace {

// Builds dialog templates as real Qt widgets and measures each control's text, in the control's
// own font, against the room the style leaves for it. Built is both the window and the host of its
// controls, so one object carries a template from BuildControls to the measuring. The function
// misfits turns a template into a list of lines, empty when all texts fit, and the tests join
// those lines so that one run reports every misfit. Other tests use Built directly, to look at
// drawn pixels or to click a control. A QApplication must exist before a Built is made.
struct Built : QWidget, ControlHost {
    explicit Built(const DialogTemplate& t) { BuildControls(t, this); }
};

// Gives the text as drawn: a single ampersand only marks the mnemonic, but font metrics would
// count its width. Doubled ones are parked as character 1 first, since the removal would otherwise
// take them too. "L&OG" gives "LOG", and "A && B" gives "A & B".
QString plain(QString s) {
    s.replace(QStringLiteral("&&"), QStringLiteral("\x01"));
    s.remove('&');
    s.replace(QChar(1), '&');
    return s;
}

// What does not fit, one line per control.
std::vector<std::string> misfits(const DialogTemplate& t) {
    std::vector<std::string> out;
    Built s(t);
    // Qt polishes a widget at its first show, which can still change its font and style, so the
    // measuring comes after it.
    s.show();
    // Both numbers are pixels: heights for a word-wrapped label, widths for everything else.
    auto note = [&](QWidget* w, const QString& text, int need, int have) {
        out.push_back("dialog " + std::to_string(t.id) + " control " + w->property("ctrlId").toString().toStdString() +
                      " \"" + text.toStdString() + "\": needs " + std::to_string(need) + " px, has " +
                      std::to_string(have));
    };
    // Only direct children that carry a ctrlId are measured, which leaves out widgets a control
    // makes inside itself, such as the popup list of a combo.
    for (QWidget* w : s.findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
        if (!w->property("ctrlId").isValid() || w->isHidden())
            continue;
        QString text;
        if (auto* l = qobject_cast<QLabel*>(w))
            text = l->text();
        else if (auto* b = qobject_cast<QAbstractButton*>(w))
            text = b->text();
        else if (auto* g = qobject_cast<QGroupBox*>(w))
            text = g->title();
        text = plain(text);
        // A combo gets here with an empty text because its items are read further down, so it must
        // not be skipped with the blank controls.
        if (text.isEmpty() && !qobject_cast<QComboBox*>(w))
            continue;
        const QFontMetrics fm(w->font());
        if (auto* label = qobject_cast<QLabel*>(w)) {
            const QRect area = label->contentsRect();
            const int flags = (label->wordWrap() ? Qt::TextWordWrap : 0) | int(label->alignment());
            // With word wrap the lines break at the area's width, so a long text grows in height;
            // a single word wider than the area still shows up as too wide. The alignment only
            // shifts the rectangle, and only its size is compared.
            const QRect need = fm.boundingRect(area, flags, text);
            if (need.width() > area.width() || need.height() > area.height())
                note(w, text, label->wordWrap() ? need.height() : need.width(),
                     label->wordWrap() ? area.height() : area.width());
        } else if (auto* check = qobject_cast<QCheckBox*>(w)) {
            QStyleOptionButton opt;
            opt.initFrom(check);
            opt.text = check->text();
            // The contents rectangle is what the style leaves beside the indicator, so the text
            // has less room than the check box is wide.
            const QRect contents = check->style()->subElementRect(QStyle::SE_CheckBoxContents, &opt, check);
            if (fm.horizontalAdvance(text) > contents.width())
                note(w, text, fm.horizontalAdvance(text), contents.width());
        } else if (auto* radio = qobject_cast<QRadioButton*>(w)) {
            QStyleOptionButton opt;
            opt.initFrom(radio);
            opt.text = radio->text();
            const QRect contents = radio->style()->subElementRect(QStyle::SE_RadioButtonContents, &opt, radio);
            if (fm.horizontalAdvance(text) > contents.width())
                note(w, text, fm.horizontalAdvance(text), contents.width());
        } else if (auto* button = qobject_cast<QPushButton*>(w)) {
            QStyleOptionButton opt;
            opt.initFrom(button);
            const int margin = button->style()->pixelMetric(QStyle::PM_ButtonMargin, &opt, button);
            const int frame = button->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &opt, button);
            // The button margin metric covers both sides together, the frame width just one. With
            // a margin of 4 and a frame of 1, a button 75 px wide has 75 - 4 - 2 = 69 px for its
            // text.
            const int have = button->width() - margin - 2 * frame;
            if (fm.horizontalAdvance(text) > have)
                note(w, text, fm.horizontalAdvance(text), have);
        } else if (auto* group = qobject_cast<QGroupBox*>(w)) {
            // A group box 200 px wide takes a caption of up to 184 px.
            if (fm.horizontalAdvance(text) > group->width() - 16)
                note(w, text, fm.horizontalAdvance(text), group->width() - 16);
        } else if (auto* combo = qobject_cast<QComboBox*>(w)) {
            QStyleOptionComboBox opt;
            opt.initFrom(combo);
            opt.editable = combo->isEditable();
            opt.frame = combo->hasFrame();
            // The edit field excludes the drop-down arrow, and its size can depend on the editable
            // and frame options set above.
            const QRect field =
                combo->style()->subControlRect(QStyle::CC_ComboBox, &opt, QStyle::SC_ComboBoxEditField, combo);
            // Each item is checked, not just the current one, so one combo can add several lines.
            for (int i = 0; i < combo->count(); ++i)
                if (fm.horizontalAdvance(combo->itemText(i)) > field.width())
                    note(w, combo->itemText(i), fm.horizontalAdvance(combo->itemText(i)), field.width());
        }
    }
    return out;
}

}  // namespace

TEST(TextFit, ShippedTemplatesTextsFitTheirRectangles) {
    res::RegisterMainFrameResources();
    // A template is measured only if it is listed here, so a new one has to be added by hand.
    const std::vector<const DialogTemplate*> shipped = {
        &res::SensorSettingTemplate(), &res::MainMessageTemplate(), &res::ChildMessageTemplate(),
        &res::CommOpenTemplate(),      &res::MessageTemplate(),     &res::PlcErrorTemplate(),
        &res::AboutTemplate(),         &res::ChamberBarTemplate(),  &res::SampleDialogTemplate(),
        &res::SamplePage1Template(),   &res::SamplePage2Template(), &res::RecipeEditorTemplate(),
        &res::ComSelect5Template(),    &res::ComSelect6Template(),  &res::OrigIpAddressTemplate(),
        &res::ControlPanelTemplate(),  &res::AnyMassTemplate(),     &res::CaliSetTemplate(),
        &res::CaliResetTemplate(),     &res::CaliEndTemplate(),     &res::CommentInputTemplate(),
        &res::EqpMapTemplate(),
        &res::RecipeSelectTemplate(),  &res::ArCoefTemplate(),      &res::GasDefineTemplate(),
        &res::GasDefineForRecipeTemplate(), &res::CalcSetTemplate(), &res::CalcSetSubTemplate(),
        &res::AndAlarmSetTemplate(),   &res::GasNameListTemplate(),
        &res::PresErrSetTemplate(),    &res::PresErrSetScanTemplate(), &res::RealTimeIdleTemplate(),
        &res::RealTimeProcessTemplate(), &res::EndOfStepMaxTemplate(), &res::EndOfStepMinTemplate(),
        &res::EndOfStepAveTemplate()};
    std::vector<std::string> all;
    for (const DialogTemplate* t : shipped)
        for (auto& m : misfits(*t))
            all.push_back(m);
    std::string report;
    for (const auto& m : all)
        report += m + "\n";
    EXPECT_TRUE(all.empty()) << all.size() << " texts do not fit:\n" << report;
}

// Rows as the coming axis and bar pages lay them out.
TEST(TextFit, TightRowsOfTheCommonKindsFit) {
    using K = ControlKind;
    // Positions and sizes are dialog units. At base units of 6 x 13, the 28 units of "Ch10" make
    // 28 * 6 / 4 = 42 px for indicator and text together.
    static const DialogTemplate t{
        9201, "Rows", "MS Sans Serif", 8, 297, 157, ds::SysMenu,
        {{IDC_STATIC, K::Static, "Max of Y axis", 11, 13, 46, 11, cs::Center},
         {IDC_STATIC, K::Static, " x 10", 92, 15, 16, 10},
         {1028, K::RadioButton, "L&OG", 24, 73, 30, 10, cs::Group},
         {1029, K::RadioButton, "L&INEAR", 58, 73, 40, 10},
         {1073, K::CheckBox, "Ch10", 68, 45, 28, 10},
         {1083, K::CheckBox, "Ch20", 180, 121, 28, 10},
         {1084, K::CheckBox, "Total pres.", 237, 45, 55, 10},
         {1624, K::CheckBox, "Pressure warning", 11, 139, 75, 10},
         {1431, K::RadioButton, "1/&2", 75, 18, 30, 10, cs::Group},
         {1, K::PushButton, "OK", 180, 139, 50, 14}}};
    std::string report;
    for (const auto& m : misfits(t))
        report += m + "\n";
    EXPECT_TRUE(report.empty()) << report;
}

// The frame line runs through the caption, so a control placed 10 dialog
// units below the top of its group sits below the line.
TEST(GroupBox, FrameRunsThroughTheCaption) {
    using K = ControlKind;
    static const DialogTemplate t{
        9202, "Group", "MS Sans Serif", 8, 200, 80, ds::SysMenu,
        {{2000, K::GroupBox, "Width of display", 10, 8, 145, 40},
         {2001, K::RadioButton, "1/&2", 20, 18, 30, 10, cs::Group}}};
    Built s(t);
    // The image takes the window's size, so the window must first cover the whole surface or the
    // pixels read below could lie outside the image.
    s.resize(s.Surface()->size());
    QImage img(s.size(), QImage::Format_RGB32);
    s.render(&img);
    const QRect group = s.GetDlgItem(2000)->geometry();
    const QRect radio = s.GetDlgItem(2001)->geometry();
    // Sampled just outside the group: its right edge is at 155 units, about 232 px, and 5 px more
    // is still inside the 300 px wide surface.
    const QRgb background = img.pixel(group.right() + 5, group.top() + 1);
    // The first line from the top, at the right end of the frame (clear of the caption).
    const int x = group.right() - 4;
    // Stays -1 if the whole column is background, and the assertion then stops the test before the
    // position is compared.
    int lineY = -1;
    for (int y = group.top(); y <= group.bottom() && lineY < 0; ++y)
        if (img.pixel(x, y) != background)
            lineY = y;
    ASSERT_GE(lineY, 0) << "no frame drawn";
    const int captionHeight = QFontMetrics(s.GetDlgItem(2000)->font()).height();
    // A caption 13 px high allows the line at most 13 / 2 + 1 = 7 px below the group's top, while
    // the radio button starts 10 units, about 16 px, below it.
    EXPECT_LE(lineY - group.top(), captionHeight / 2 + 1);
    EXPECT_LT(lineY, radio.top()) << "the control sits on or above the line";
}

// A dialog unit is a quarter of the base width and an eighth of the base height, so other base
// units would rescale the rectangles the texts must fit. At 6 x 13 a button 50 units wide is 75
// px.
TEST(TextFit, BaseUnitsStaySixByThirteen) {
    const Size base = DialogBaseUnits(MakeFont("MS Sans Serif", 8));
    EXPECT_EQ(base.cx, 6);
    EXPECT_EQ(base.cy, 13);
}

// The texts are shorter than before; the click area stays the whole rectangle.
TEST(TextFit, AClickAnywhereInACheckBoxWorksIt) {
    using K = ControlKind;
    static const DialogTemplate t{9203, "Click", "MS Sans Serif", 8, 120, 30, ds::SysMenu,
                                  {{3000, K::CheckBox, "Sensor &1", 5, 5, 88, 10, cs::TabStop}}};
    Built s(t);
    s.show();
    auto* box = qobject_cast<QCheckBox*>(s.GetDlgItem(3000));
    ASSERT_NE(box, nullptr);
    // The box is 88 units, about 132 px, wide, so a click 3 px from its right edge lands well past
    // the end of the short text.
    QTest::mouseClick(box, Qt::LeftButton, Qt::NoModifier, QPoint(box->width() - 3, box->height() / 2));
    EXPECT_TRUE(box->isChecked());
}

// These four are not in the shipped list above, so this test alone measures them.
TEST(TextFit, CalibrationSettingTemplatesTextsFit) {
    std::string report;
    for (const DialogTemplate* t : {&res::FcCalibLocalTemplate(), &res::SemAdjInitTemplate(),
                                    &res::SemAdjCondTemplate(), &res::SemAdjStatTemplate()})
        for (auto& m : misfits(*t))
            report += m + "\n";
    EXPECT_TRUE(report.empty()) << report;
}
