// Every kind of prompt asks the hold check as it opens (boxes, modal
// dialogs, property sheets, each chooser), and what it would hold goes with
// it to the backend's records and the box log.
#include <gtest/gtest.h>

#include <QPrinter>
#include <array>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>

#include "platform/ui/printing.h"
#include "platform/ui/property_sheet.h"
#include "platform/ui/prompts.h"
#include "resources/sample_dialog.h"
#include "tests/support/ui_test_util.h"
#include "tests/ui/sample_dlg.h"

using namespace plat::ui;

namespace {

// The page is a member, so it already exists when the constructor body adds its address to the
// sheet, and it lives until the derived part is destroyed, just before the PropertySheet base.
class OnePageSheet : public PropertySheet {
public:
    OnePageSheet() : PropertySheet("Held sheet"), page(res::SamplePage1Template()) { AddPage(&page); }
    PropertyPage page;
};

// One way to open a prompt. The name ends up in both the test name and the log file name, so it
// must be unique and made of letters, digits or underscores.
struct ModalKind {
    const char* name;
    std::function<void()> open;
};

// Each opener throws its result away, since the test looks at what happens on opening and not at
// the answer. The array has static storage, so the parameters can point into it for the whole run.
const ModalKind kKinds[] = {
    {"MessageBox", [] { MessageBox("text", "Held box", MB_OK); }},
    {"Dialog", [] { SampleDlg dlg; dlg.DoModal(); }},
    {"PropertySheet", [] { OnePageSheet sheet; sheet.DoModal(); }},
    {"FileOpen", [] { ChooseOpenFile("Open", "All files (*.*)|*.*||", "/tmp/a.kzt"); }},
    {"FileOpenMany", [] { ChooseOpenFiles("Open", "All files (*.*)|*.*||", "/tmp/"); }},
    {"FileSave", [] { ChooseSaveFile("Save", "All files (*.*)|*.*||", "/tmp/a.kzt", "kzt"); }},
    {"Folder", [] { ChooseFolder("Folder", "/tmp/"); }},
    {"Colour", [] { ChooseColour(0x00FF00); }},
    {"ColourWithCustom", [] { std::array<COLORREF, 16> custom{}; ChooseColour(0x00FF00, custom); }},
    {"Print", [] { QPrinter printer; PrintDialog(printer); }},
    {"PageSetup", [] { PageSetupValues v; PageSetupDialog(v); }},
};

class ModalHoldCheck : public ::testing::TestWithParam<const ModalKind*> {
protected:
    // A log left by an earlier run is removed first, or its old HOLDS line could satisfy the
    // search. The variable is set before ResetPromptEnvironment and, in TearDown, unset before it,
    // so each reset runs with the new state in place.
    void SetUp() override {
        log = testing::TempDir() + "modal-hold-check-" + GetParam()->name + ".log";
        std::filesystem::remove(log);
        setenv("CORVANE_BOX_LOG", log.c_str(), 1);
        ResetPromptEnvironment();
        SetPromptBackend(&script);
        // The lambda captures the fixture, which is why TearDown clears the check before the
        // fixture goes away.
        SetBoxHoldCheck([this] {
            ++asked;
            return std::string("sensor 1 measures on");
        });
    }
    void TearDown() override {
        SetBoxHoldCheck(nullptr);
        SetPromptBackend(nullptr);
        unsetenv("CORVANE_BOX_LOG");
        ResetPromptEnvironment();
        std::filesystem::remove(log);
    }
    ScriptedBackend script;
    std::string log;
    int asked = 0;
};

}  // namespace

TEST_P(ModalHoldCheck, AsksTheHoldCheckAndCarriesItsAnswer) {
    GetParam()->open();
    EXPECT_EQ(asked, 1) << "the hold check is asked once as it opens";
    const auto held = script.HeldBoxes();
    ASSERT_EQ(held.size(), 1u) << "the backend sees what it holds";
    EXPECT_EQ(held.front().holds, "sensor 1 measures on");
    // Binary mode keeps line ends as they were written, so the search below can match the newline
    // exactly.
    std::ifstream in(log, std::ios::binary);
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    // The tab before HOLDS and the newline after the text pin the answer down as the last field of
    // its line.
    EXPECT_NE(text.find("\tHOLDS sensor 1 measures on\n"), std::string::npos) << "box log: " << text;
}

INSTANTIATE_TEST_SUITE_P(Kinds, ModalHoldCheck,
                         ::testing::ValuesIn([] {
                             // The parameters are addresses of the table's entries, so the
                             // std::function objects are not copied. A new row in kKinds becomes a
                             // new test without a change here.
                             std::vector<const ModalKind*> v;
                             for (const ModalKind& k : kKinds) v.push_back(&k);
                             return v;
                         }()),
                         [](const ::testing::TestParamInfo<const ModalKind*>& i) { return std::string(i.param->name); });
