// Layout of the recipe editor in each mode, as the operator sees it after the
// editor has moved its groups and shortened itself: every visible control lies
// inside the client area, no two overlap (group boxes and an up-down on its
// buddy aside), and every text fits its control.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionComboBox>

#include "platform/ui/window_geometry.h"
#include "resources/recipe_editor_resources.h"
#include "tests/recipes/editor_test_support.h"
#include "tests/support/test_env.h"
#include "tests/support/ui_test_util.h"

#include <QImage>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <regex>

using namespace editortest;

namespace {

// Opens the recipe editor in each mode, measures its live widgets and reports layout problems as
// text. layoutFaults walks the visible controls, checks their place, asks textNeedsMore about
// their text and then compares them in pairs; other tests save a picture per mode and look up the
// control numbers of the dialog source in the template. plain supplies the text as Qt draws it,
// without mnemonic marks: "&&" is parked as character 1 while single ampersands are removed, so "A
// && &B" becomes "A & B".
QString plain(QString s) {
    s.replace(QStringLiteral("&&"), QStringLiteral("\x01"));
    s.remove('&');
    s.replace(QChar(1), '&');
    return s;
}

// Returns how many pixels of width the text lacks: a positive result means it is cut off, zero or
// less that it fits. Widgets of a kind not handled here give -1 and so count as fitting.
int textNeedsMore(QWidget* w) {
    const QFontMetrics fm(w->font());
    if (auto* l = qobject_cast<QLabel*>(w)) {
        const QString text = plain(l->text());
        const QRect need = fm.boundingRect(l->contentsRect(), int(l->alignment()), text);
        return need.width() - l->contentsRect().width();
    }
    if (auto* c = qobject_cast<QCheckBox*>(w)) {
        QStyleOptionButton opt;
        opt.initFrom(c);
        opt.text = c->text();
        // The style's contents rectangle leaves out the check box itself, so the text is measured
        // against the room beside it. Radio buttons are treated the same way below.
        return fm.horizontalAdvance(plain(c->text())) -
               c->style()->subElementRect(QStyle::SE_CheckBoxContents, &opt, c).width();
    }
    if (auto* r = qobject_cast<QRadioButton*>(w)) {
        QStyleOptionButton opt;
        opt.initFrom(r);
        opt.text = r->text();
        return fm.horizontalAdvance(plain(r->text())) -
               r->style()->subElementRect(QStyle::SE_RadioButtonContents, &opt, r).width();
    }
    if (auto* b = qobject_cast<QPushButton*>(w)) {
        QStyleOptionButton opt;
        opt.initFrom(b);
        const int margin = b->style()->pixelMetric(QStyle::PM_ButtonMargin, &opt, b);
        const int frame = b->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &opt, b);
        // The margin is taken off once and the frame on both sides. With a width of 90, a margin
        // of 6 and a frame of 2 there is room for 80 pixels, so a text of 84 returns 4.
        return fm.horizontalAdvance(plain(b->text())) - (b->width() - margin - 2 * frame);
    }
    if (auto* g = qobject_cast<QGroupBox*>(w)) return fm.horizontalAdvance(plain(g->title())) - (g->width() - 16);
    if (auto* c = qobject_cast<QComboBox*>(w)) {
        QStyleOptionComboBox opt;
        opt.initFrom(c);
        opt.frame = c->hasFrame();
        const int have = c->style()->subControlRect(QStyle::CC_ComboBox, &opt, QStyle::SC_ComboBoxEditField, c).width();
        // Measures every item, not just the selected one, since the operator can choose another.
        // The low start value makes an empty list count as fitting.
        int worst = -1000;
        for (int i = 0; i < c->count(); ++i) worst = std::max(worst, fm.horizontalAdvance(c->itemText(i)) - have);
        return worst;
    }
    return -1;
}

// An id that is not in the template gives false, so such a control still takes part in the overlap
// check.
bool isGroupBox(const plat::ui::DialogTemplate& t, int id) {
    const auto* c = t.find(id);
    return c && c->kind == plat::ui::ControlKind::GroupBox;
}

// The buddy of an up-down: the control before it in the template.
int buddyOf(const plat::ui::DialogTemplate& t, int id) {
    // Starts at 1 so that i - 1 stays in range. The result rests on the template's order: a
    // control inserted between an up-down and its edit field would become the buddy.
    for (std::size_t i = 1; i < t.controls.size(); ++i)
        if (t.controls[i].id == id && t.controls[i].kind == plat::ui::ControlKind::UpDown) return t.controls[i - 1].id;
    return 0;
}

// Call it while the dialog is open: Qt reports a widget as not visible when its window is not
// shown, and the list of faults would then be empty without anything having been measured.
std::vector<std::string> layoutFaults(CDlgRcpEdit& d) {
    std::vector<std::string> out;
    const auto& t = d.Template();
    const plat::ui::Rect client = plat::ui::GetClientRect(&d);
    std::vector<std::pair<int, plat::ui::Rect>> shown;
    for (int id : d.ControlIds()) {
        QWidget* w = d.GetDlgItem(id);
        // Hidden controls are left out, so groups belonging to different modes may occupy the same
        // place.
        if (!w || !w->isVisible() || id < 0) continue;
        if (!t.find(id)) out.push_back("id " + std::to_string(id) + " not in the template");
        const plat::ui::Rect r = d.GetDlgItemRect(id);
        if (r.left < 0 || r.top < 0 || r.right > client.right || r.bottom > client.bottom)
            out.push_back("id " + std::to_string(id) + " outside the client area (" + std::to_string(r.right) + "," +
                          std::to_string(r.bottom) + " of " + std::to_string(client.right) + "," +
                          std::to_string(client.bottom) + ")");
        if (textNeedsMore(w) > 0)
            out.push_back("id " + std::to_string(id) + " text needs " + std::to_string(textNeedsMore(w)) + " px more");
        shown.emplace_back(id, r);
    }
    for (std::size_t i = 0; i < shown.size(); ++i)
        for (std::size_t j = i + 1; j < shown.size(); ++j) {
            const auto [a, ra] = shown[i];
            const auto [b, rb] = shown[j];
            if (isGroupBox(t, a) || isGroupBox(t, b) || buddyOf(t, a) == b || buddyOf(t, b) == a) continue;
            // Strict comparisons let neighbours touch: a control with right = 50 and another with
            // left = 50 do not overlap. The client area check follows the same rule and accepts
            // right equal to client.right.
            const bool overlap = ra.left < rb.right && rb.left < ra.right && ra.top < rb.bottom && rb.top < ra.bottom;
            if (overlap) out.push_back("ids " + std::to_string(a) + " and " + std::to_string(b) + " overlap");
        }
    return out;
}

}  // namespace

TEST(RecipeEditorLayout, EveryModeFitsTheShortenedDialog) {
    for (bool switches : {false, true}) {
        for (int mode = ModeScan; mode <= ModeHeLeak; ++mode) {
            // A new run per combination gives a fresh context, so switches set for one pass cannot
            // leak into the next. They are set before make, which hands the context to the dialog.
            EditorRun run;
            if (switches) {
                run.ctx.inspectionFlag = run.ctx.linearityFlag = run.ctx.plcFlag = 1;
            }
            auto rec = sampleRecord(mode);
            rec->sensorType = 1;  // with the SEM-gain part
            run.make(*rec, 0, 1);
            std::vector<std::string> faults;
            // The faults are collected inside the action because the dialog is open only there;
            // the report is put together after it has closed.
            run.run([&](CDlgRcpEdit& d) {
                faults = layoutFaults(d);
                return plat::ui::IDCANCEL;
            });
            std::string report;
            for (const auto& f : faults) report += f + "\n";
            EXPECT_TRUE(faults.empty()) << "mode " << mode << (switches ? " with switches" : "") << ":\n" << report;
        }
    }
}

// Writes the documentation's screenshots when CORVANE_SCREENSHOTS names a
// folder (else into a temporary one): one per mode.
TEST(RecipeEditorScreenshots, OnePerMode) {
    const char* out = std::getenv("CORVANE_SCREENSHOTS");
    const std::string dir = out ? std::string(out) + "/" : testenv::makeTempDir("editorshots");
    // Indexed with mode - 1, so the names must stay in the order of the mode numbers.
    const char* names[6] = {"scan", "trend", "analog", "calibration", "degas", "heleak"};
    for (int mode = ModeScan; mode <= ModeHeLeak; ++mode) {
        EditorRun run;
        auto rec = sampleRecord(mode);
        rec->sensorType = 1;
        run.make(*rec, 0, 1);
        bool ok = false;
        const std::string path = dir + "recipe-editor-" + names[mode - 1] + ".png";
        run.run([&](CDlgRcpEdit& d) {
            ok = uitest::grabToPng(&d, path);
            return plat::ui::IDCANCEL;
        });
        EXPECT_TRUE(ok) << path;
        // Reading the picture back shows that the file on disk decodes, beyond what grabToPng
        // returned.
        const QImage img(QString::fromStdString(path));
        EXPECT_FALSE(img.isNull());
    }
}

// Every control number the editor's code names is a control of template 135.
TEST(RecipeEditorLayout, EveryIdTheEditorUsesIsInTheTemplate) {
    const std::string path = std::string(CORVANE_SOURCE_DIR) + "/recipes/editor/recipe_editor_dialog.cpp";
    std::ifstream in(path);
    ASSERT_TRUE(in) << path;
    const std::string source((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Takes any free-standing number from 1000 to 2999 in the source text as a control id,
    // comments included. A constant in that range that is no control therefore fails the test;
    // 11025 is not matched, because of the word boundaries.
    const std::regex number(R"(\b(1[0-9]{3}|2[0-9]{3})\b)");
    const auto& t = res::RecipeEditorTemplate();
    int seen = 0;
    for (auto it = std::sregex_iterator(source.begin(), source.end(), number); it != std::sregex_iterator(); ++it) {
        const int id = std::stoi(it->str());
        EXPECT_NE(t.find(id), nullptr) << id;
        ++seen;
    }
    // Keeps the test from passing on a source in which the pattern finds little or nothing.
    EXPECT_GT(seen, 150);
    // The channel controls come from a table in the resources, so they are checked directly and
    // not through the text search.
    for (const auto& c : res::kRecipeChannelIds) {
        EXPECT_NE(t.find(c.check), nullptr);
        EXPECT_NE(t.find(c.mass), nullptr);
        EXPECT_NE(t.find(c.spin), nullptr);
    }
}
