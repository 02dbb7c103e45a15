// "Set gas name": Initialization, Cancel, typed names through the editable
// list, and the 4,010-byte file the application writes from them.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>

#include "app/varnix_app.h"
#include "mainframe/composition_list_dialog.h"
#include "platform/core/text_file.h"
#include "platform/ui/list_view_extras.h"
#include "platform/ui/prompts.h"
#include "tests/support/test_env.h"
#include "tests/support/ui_test_util.h"

using plat::ui::IDCANCEL;

namespace {

// Drives the gas name dialog through scripted sessions and checks what mf::RunGasNames leaves in a
// vector of 401 names. Prompts installs the backend for the length of a test and has to outlive
// the RunGasNames calls, and each script is queued before the call that opens the dialog. Names
// change when the dialog ends with OK and stay as they were on Cancel. One test carries them on
// into the application's table and its file.
struct Prompts {
    plat::ui::ScriptedBackend backend;
    Prompts() { plat::ui::SetPromptBackend(&backend); }
    ~Prompts() { plat::ui::SetPromptBackend(nullptr); }
};

void typeInto(CDlgCompositionList& dlg, int row, const std::string& text) {
    plat::ui::InPlaceEdit* e = dlg.m_List.EditCell(row, 1);
    ASSERT_NE(e, nullptr);
    e->setText(QString::fromStdString(text));
    e->EndEdit();
}

TEST(GasNameList, InitializationCancelAndTypedNames) {
    Prompts p;
    std::vector<std::string> names(401, "gas");
    p.backend.PushDialogAction([](QDialog& d) {
        uitest::click(&d, 1556);
        return IDCANCEL;
    });
    EXPECT_FALSE(mf::RunGasNames(names));
    EXPECT_EQ(names[44], "gas") << "Cancel keeps the names";

    p.backend.PushDialogAction([](QDialog& d) {
        auto& dlg = dynamic_cast<CDlgCompositionList&>(d);
        EXPECT_EQ(dlg.LvItemCount(1000), 400);
        EXPECT_EQ(dlg.LvGetItemText(1000, 43, 0), "44");
        EXPECT_EQ(plat::ui::LvGetItemData(dlg, 1000, 43), 44);
        uitest::click(&d, 1556);
        EXPECT_EQ(dlg.LvGetItemText(1000, 43, 1), "44    ");
        // Row r edits entry r + 1, so row 39 ends up in names[40]. Short names are filled with
        // spaces to six characters; the seven of ABCDEFG stay whole.
        typeInto(dlg, 39, "Ar");
        typeInto(dlg, 40, "ABCDEFG");
        plat::ui::InPlaceEdit* e = dlg.m_List.EditCell(41, 1);
        // EXPECT with an if, because ASSERT_NE returns without a value and would not compile in a
        // lambda that returns an int.
        EXPECT_NE(e, nullptr);
        if (e) e->setText("CO2");
        uitest::click(&d, 1);   // OK ends the open edit first
        // The click on OK has already ended the dialog, and RunGasNames must report that OK rather
        // than this value.
        return IDCANCEL;
    });
    ASSERT_TRUE(mf::RunGasNames(names));
    EXPECT_EQ(names[44], "44    ");
    EXPECT_EQ(names[40], "Ar    ");
    EXPECT_EQ(names[41], "ABCDEFG");
    EXPECT_EQ(names[42], "CO2   ");
    EXPECT_EQ(names[0], "0     ") << "Initialization renews entry 0 as well";
}

// Initialization and OK: the file the application writes is 4,010 bytes,
// each entry the number left in six characters and zero-filled to ten.
TEST(GasNameList, InitializedFileIsTheGoldenImage) {
    Prompts p;
    const std::string dir = testenv::makeTempDir("gasnames");
    auto app = std::make_unique<CVarnixMVXApp>();
    app->SetProgramFolder(dir);
    std::vector<std::string> names(401, "x");
    p.backend.PushDialogAction([](QDialog& d) {
        uitest::click(&d, 1556);
        uitest::click(&d, 1);
        return IDCANCEL;
    });
    ASSERT_TRUE(mf::RunGasNames(names));
    for (int m = 0; m < kGasNames; ++m) {
        // Clearing first leaves zeros behind the six characters copied below. A name must fit in
        // kGasNameBytes.
        std::memset(app->GasNames[m], 0, kGasNameBytes);
        std::memcpy(app->GasNames[m], names[std::size_t(m)].data(), names[std::size_t(m)].size());
    }
    ASSERT_TRUE(app->SaveGasNameFile());
    const auto bytes = plat::readFileBytes(dir + "GasName.fil");
    ASSERT_TRUE(bytes);
    std::string golden;
    for (int m = 0; m <= 400; ++m) {
        // Zeroed anew for each entry: snprintf writes six characters and a terminator, and the
        // append by length keeps the zeros up to ten.
        char entry[10] = {};
        std::snprintf(entry, sizeof entry, "%-6d", m);
        golden.append(entry, 10);
    }
    ASSERT_EQ(bytes->size(), 4010u);
    EXPECT_EQ(*bytes, golden);
    // Entry 44 starts at 44 × 10 = 440. The explicit length keeps the zeros in the expected
    // string.
    EXPECT_EQ(bytes->substr(440, 10), std::string("44    \0\0\0\0", 10));
}

}  // namespace

namespace {

// Screenshot of the list when CORVANE_SCREENSHOTS names a folder.
TEST(GasNameList, Screenshot) {
    Prompts p;
    const char* out = std::getenv("CORVANE_SCREENSHOTS");
    const std::string dir = out ? std::string(out) + "/" : testenv::makeTempDir("gasnameshot");
    std::vector<std::string> names(401);
    for (int m = 0; m <= 400; ++m) {
        char buf[16];
        std::snprintf(buf, sizeof buf, "%-6d", m);
        names[std::size_t(m)] = buf;
    }
    names[2] = "H2    ";
    names[4] = "He    ";
    p.backend.PushDialogAction([&dir](QDialog& d) {
        // Lets pending paint events run before the picture is taken.
        uitest::processEvents();
        EXPECT_TRUE(uitest::grabToPng(&d, dir + "gas-name-list-102.png"));
        return IDCANCEL;
    });
    mf::RunGasNames(names);
}

}  // namespace
