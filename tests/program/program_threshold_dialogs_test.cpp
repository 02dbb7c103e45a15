// The recipe editor's "Pressure warning" "Setting" in the program: "Edit
// Recipe..." opens the selector, New opens the editor, and the editor opens
// the threshold dialog the program installed. After OK and Save the limits
// are in the recipe file at their record offsets.
#include <gtest/gtest.h>

#include <QImage>
#include <QWidget>
#include <cstring>
#include <map>
#include <set>
#include <vector>

#include "platform/core/ini_file.h"
#include "platform/core/text_file.h"
#include "alarms/threshold_dialogs.h"
#include "recipes/dialogs/gas_calc_dialogs.h"
#include "recipes/dialogs/recipe_select_dialog.h"
#include "recipes/recipe_record.h"
#include "resources/recipe_editor_resources.h"
#include "resources/threshold_dialog_resources.h"
#include "tests/support/program_fixture.h"

namespace {

using plat::ui::IDCANCEL;
using plat::ui::IDOK;

// "Active" of the "Pressure warning" group on, then its "Setting".
void openPressureWarningSetting(plat::ui::Dialog& editor) {
    // A click toggles the box, so it is clicked only while off; a second click would switch the
    // group off again. The caller must already have queued the action for the dialog that the next
    // click opens.
    if (!editor.IsDlgButtonChecked(1249)) uitest::click(&editor, 1249);
    uitest::click(&editor, 1250);
}

// Works the program through its dialogs, then reads the recipe file back at raw offsets, so a test
// checks the stored bytes and not only the record in memory.
class ThresholdProgram : public testsupport::ProgramFixture {
protected:
    void SetUp() override {
        // A fatal assertion inside a helper only leaves that helper; the wrapper makes it end
        // SetUp too. The two flags are set before the program starts.
        ASSERT_NO_FATAL_FAILURE(useShippedFolder("thrprog"));
        app.Initialised = 1;
        app.SettingsReady = 1;
        ASSERT_NO_FATAL_FAILURE(startProgramIn(dir));
    }

    // Runs "Edit Recipe...": New, then `edit` works the editor; the
    // selector closes and the program saves the recipe file. Returns the new slot.
    int newRecipe(const std::function<void(plat::ui::Dialog&)>& edit) {
        int slot = -1;
        // Each dialog's action is queued before the step that opens the dialog, because that step
        // does not return until the dialog is done. Hence the nesting: the selector's action
        // queues the editor's, and `edit` may queue one more.
        prompts.PushDialogAction([&](QDialog& d) {
            auto& sel = dynamic_cast<recipes::CDlgRcpSelect&>(d);
            prompts.PushDialogAction([&](QDialog& editor) {
                edit(dynamic_cast<plat::ui::Dialog&>(editor));
                uitest::typeText(&editor, 1025, "Thresholds");
                uitest::click(&editor, IDOK);
                return IDCANCEL;
            });
            sel.OnRecipeNew();
            // The new recipe is recognised by the name typed in the editor, so this search has to
            // follow OnRecipeNew. It takes the lowest matching slot and leaves -1 when the editor
            // stored nothing under that name.
            for (int s = 0; s < 100 && slot < 0; ++s)
                if (app.Recipe(s).nameText() == "Thresholds") slot = s;
            return IDCANCEL;
        });
        // EXPECT rather than ASSERT: a fatal assertion needs a void function, and this one returns
        // the slot. Callers therefore check the slot themselves.
        EXPECT_TRUE(program->Frame()->RunCommand(32808));
        return slot;
    }

    // Every prompt so far, for failure messages.
    std::string promptTrail() {
        std::string out;
        for (const auto& r : prompts.Records())
            out += (r.kind == plat::ui::PromptRecord::Kind::Box ? "box " : "dialog ") + r.caption + " " + r.text + "\n";
        return out;
    }

    // Reads the file afresh on each call. The result is -1 when the file cannot be read or ends
    // before the slot's record does: slot 2 needs three whole records. `offset` counts from the
    // start of the record, and the four bytes read there must lie inside it. memcpy is used
    // because the address need not be aligned for a float.
    float fileFloat(int slot, std::size_t offset) {
        const auto bytes = plat::readFileBytes(app.RcpPath);
        float v = -1;
        if (bytes && bytes->size() >= std::size_t(slot + 1) * recipes::kRecipeRecordSize)
            std::memcpy(&v, bytes->data() + std::size_t(slot) * recipes::kRecipeRecordSize + offset, 4);
        return v;
    }
    // The same lookup for a four-byte integer; -1 cannot be mistaken for an enable flag of 1.
    int fileInt(int slot, std::size_t offset) {
        const auto bytes = plat::readFileBytes(app.RcpPath);
        int v = -1;
        if (bytes && bytes->size() >= std::size_t(slot + 1) * recipes::kRecipeRecordSize)
            std::memcpy(&v, bytes->data() + std::size_t(slot) * recipes::kRecipeRecordSize + offset, 4);
        return v;
    }
};

TEST_F(ThresholdProgram, OneSetLimitReachesTheRecipeFile) {
    bool opened = false;
    const int slot = newRecipe([&](plat::ui::Dialog& editor) {
        uitest::click(&editor, 1027);   // Trend
        uitest::click(&editor, 1053);   // [A]
        editor.CheckDlgButton(res::kRecipeChannelIds[0].check, 1);
        prompts.PushDialogAction([&](QDialog& dq) {
            auto& d = dynamic_cast<plat::ui::Dialog&>(dq);
            // Stays false both when no dialog came and when one with another template came, so the
            // assertion after the run covers both cases.
            opened = d.TemplateId() == res::IDD_PRES_ERR_SET;
            EXPECT_EQ(dq.parentWidget(), &editor) << "the editor is the parent";
            // The unit shown follows the [A] choice made in the editor before the dialog was
            // opened.
            EXPECT_EQ(d.GetDlgItemText(res::kThresholdLineIds[0][3].unit), "A");
            uitest::click(&d, res::kThresholdLineIds[0][3].check);
            d.SetDlgItemText(res::kThresholdLineIds[0][3].edit, "5e-9");
            d.SetDlgItemText(res::ID_THR_JUDGMENT_COUNT, "1");
            uitest::click(&d, IDOK);
            return IDCANCEL;
        });
        openPressureWarningSetting(editor);
    });
    ASSERT_TRUE(opened) << promptTrail();
    ASSERT_GE(slot, 0);
    EXPECT_EQ(app.Recipe(slot).singleAlarmSet.threshold[1][0][recipes::ErrorHigh], 5e-9f);
    // Both offsets fit the layout used for the idle set further down, with this set starting at
    // 220: the limit of row 1 is at 220 + 48 + 12 = 280, and its enable at 220 + 1104 + 16 + 12 =
    // 1352.
    EXPECT_EQ(fileFloat(slot, 280), 5e-9f);
    EXPECT_EQ(fileInt(slot, 1352), 1);
}

TEST_F(ThresholdProgram, ScanLimitOfMass150ReachesTheRecipeFile) {
    // A Scan recipe of the 200-mass type over 1..200, made from its default.
    int base = -1, slot = -1;
    // One pass finds two slots: the first Scan recipe of sensor type 1 as the pattern, and the
    // first empty slot to receive the copy.
    for (int s = 0; s < 100; ++s) {
        const recipes::RecipeRecord& r = app.Recipe(s);
        if (base < 0 && r.mode == recipes::ModeScan && r.sensorType == 1) base = s;
        if (slot < 0 && r.isEmpty()) slot = s;
    }
    ASSERT_GE(base, 0);
    ASSERT_GE(slot, 0);
    // The whole record is copied, its default mark included, so that mark is cleared next and the
    // mass range is set afterwards.
    std::memcpy(app.Recipe(slot).bytes(), app.Recipe(base).bytes(), recipes::kRecipeRecordSize);
    app.Recipe(slot).defaultRecipe = 0;
    app.Recipe(slot).scanFirstMass = 1;
    app.Recipe(slot).scanLastMass = 200;
    bool opened = false;
    prompts.PushDialogAction([&](QDialog& d) {
        auto& sel = dynamic_cast<recipes::CDlgRcpSelect&>(d);
        prompts.PushDialogAction([&](QDialog& editor) {
            uitest::click(&editor, 1044);   // [A]
            prompts.PushDialogAction([&](QDialog& dq) {
                auto& dlg = dynamic_cast<alarms::CDlgPresErrSetScan&>(dq);
                opened = true;
                EXPECT_EQ(dlg.m_nTypeLastMass, 200);
                // The label check proves that the fifth line is mass 150 before a limit goes into
                // it. The 29 clicks fit steps of five from mass 1: 1 + 29 * 5 + 4 = 150.
                for (int k = 0; k < 29; ++k) uitest::click(&dlg, res::ID_THR_ROW_DOWN);
                EXPECT_EQ(dlg.GetDlgItemText(res::kThresholdLineLabelIds[4]), "   150");
                uitest::click(&dlg, res::kThresholdLineIds[4][3].check);
                dlg.SetDlgItemText(res::kThresholdLineIds[4][3].edit, "7e-9");
                uitest::click(&dlg, IDOK);
                return IDCANCEL;
            });
            openPressureWarningSetting(dynamic_cast<plat::ui::Dialog&>(editor));
            uitest::click(&editor, IDOK);
            return IDCANCEL;
        });
        // This recipe already exists, so the selector is put on its slot and Edit is used in place
        // of New.
        sel.FocusSlot(slot);
        sel.OnRecipeEdit();
        return IDCANCEL;
    });
    EXPECT_TRUE(program->Frame()->RunCommand(32808));
    ASSERT_TRUE(opened) << promptTrail();
    // Limits take 48 bytes per mass and are indexed by the mass itself; 12 is the fourth float,
    // matching column 3 of the dialog line. The enables follow 14544 bytes later with 16 bytes per
    // mass, so mass 150 has its limit at 15292 and its enable at 25036.
    EXPECT_EQ(fileFloat(slot, 8080 + 48 * 150 + 12), 7e-9f);
    EXPECT_EQ(fileInt(slot, 8080 + 14544 + 16 * 150 + 12), 1);
}

TEST_F(ThresholdProgram, FiveConditionSheetOpensForTrendWithTheSchemeOn) {
    // With this flag on, the same "Setting" button opens a property sheet instead of the single
    // dialog, which is why the action casts to PropertySheet.
    app.MultiAlarmFlag = 1;
    bool opened = false;
    const int slot = newRecipe([&](plat::ui::Dialog& editor) {
        uitest::click(&editor, 1027);
        uitest::click(&editor, 1053);
        editor.CheckDlgButton(res::kRecipeChannelIds[0].check, 1);
        prompts.PushDialogAction([&](QDialog& dq) {
            auto& sheet = dynamic_cast<plat::ui::PropertySheet&>(dq);
            opened = sheet.windowTitle() == "Error & Warning Output Setting";
            auto* page = sheet.GetPage(0);
            uitest::click(page, res::kRealTimeCheckBase[3]);
            page->SetDlgItemText(res::kRealTimeEditBase[3], "4e-9");
            page->SetDlgItemText(1307, "1");
            // No button is clicked here: the returned IDOK is what accepts the sheet.
            return IDOK;
        });
        openPressureWarningSetting(editor);
    });
    ASSERT_TRUE(opened) << promptTrail();
    ASSERT_GE(slot, 0);
    // Idle set at 1784: row 1, quantity 0, Error(Hi) at 48 + 12; its enable at 1784 + 1104 + 16 + 12.
    EXPECT_EQ(fileFloat(slot, 1784 + 60), 4e-9f);
    EXPECT_EQ(fileInt(slot, 1784 + 1104 + 28), 1);
}

}  // namespace

namespace {

// "Calculation Set" from a Scan recipe in the editor: each way of setting
// the limits shows a picture of which side of them raises the alarm, and the
// four pictures differ.
TEST_F(ThresholdProgram, CalculationLimitPicturesShowTheAlarmSide) {
    // Keyed by the control id of the picture, while shownIds keeps the order in which they
    // appeared.
    std::map<int, QImage> pictures;
    std::vector<int> shownIds;
    const int slot = newRecipe([&](plat::ui::Dialog& editor) {
        uitest::click(&editor, 1026);   // Scan
        if (!editor.IsDlgButtonChecked(1255)) uitest::click(&editor, 1255);
        prompts.PushDialogAction([&](QDialog& calc) {
            prompts.PushDialogAction([&](QDialog& q) {
                auto& sub = dynamic_cast<recipes::CDlg_Calc_Set_Sub&>(q);
                auto grab = [&] {
                    const int id = sub.VisiblePicture();
                    shownIds.push_back(id);
                    // Converted to one format without alpha, so that comparing two images compares
                    // their colours alone.
                    if (QWidget* w = sub.GetDlgItem(id)) pictures[id] = w->grab().toImage().convertToFormat(QImage::Format_RGB32);
                };
                // The clicks toggle: 2605 on gives the upper limit, 2606 on adds the lower, and
                // 2605 clicked again removes the upper, leaving the lower alone.
                uitest::click(&sub, 2605);            // Upper only
                grab();
                uitest::click(&sub, 2606);            // both, lower below upper
                grab();
                uitest::typeText(&sub, 2604, "2e-9");  // lower above upper
                grab();
                uitest::click(&sub, 2605);            // Lower only
                grab();
                return IDCANCEL;
            });
            uitest::click(&calc, 1029);   // Add
            return IDCANCEL;
        });
        uitest::click(&editor, 1256);
    });
    EXPECT_GE(slot, 0);
    // The order matters, as each id belongs to one of the four states set above; a picture shown
    // twice would fail here.
    ASSERT_EQ(shownIds, (std::vector<int>{2616, 2615, 2614, 2617})) << promptTrail();
    for (const auto& [id, img] : pictures) {
        ASSERT_FALSE(img.isNull()) << id;
        // Not an empty frame: lines and a shaded region inside it.
        std::set<QRgb> colours;
        // The outer three pixels are skipped so that a border cannot add to the colour count.
        for (int y = 3; y < img.height() - 3; ++y)
            for (int x = 3; x < img.width() - 3; ++x) colours.insert(img.pixel(x, y));
        EXPECT_GE(colours.size(), 3u) << id;
    }
    // Starting `b` after `a` compares each pair once and never a picture with itself: four
    // pictures give six comparisons.
    for (auto a = pictures.begin(); a != pictures.end(); ++a)
        for (auto b = std::next(a); b != pictures.end(); ++b)
            EXPECT_NE(a->second, b->second) << a->first << " and " << b->first;
}

}  // namespace
