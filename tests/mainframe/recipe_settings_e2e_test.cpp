// The main window on an application loaded from a temporary program folder:
// recipes made, pasted and deleted in the selector, a gas defined, gas names
// and the Ar coefficient set through the menu commands with the real
// dialogs; then the recipe file, "Peak_Alarm.INI", "GasName.fil" and
// "ArCoef" as a fresh application reads them after the window is gone.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QProcess>
#include <QProcessEnvironment>
#include <chrono>
#include <cstring>
#include <thread>
#include <filesystem>
#include <memory>
#include <vector>

#include "app/varnix_app.h"
#include "mainframe/composition_list_dialog.h"
#include "mainframe/main_frame.h"
#include "platform/core/cformat.h"
#include "platform/core/encoding.h"
#include "platform/core/ini_file.h"
#include "platform/core/registry_profile.h"
#include "platform/core/text_file.h"
#include "platform/ipc/local_channel.h"
#include "platform/ui/list_view_extras.h"
#include "platform/ui/prompts.h"
#include "recipes/dialogs/recipe_select_dialog.h"
#include "resources/gas_calc_resources.h"
#include "tests/support/test_env.h"
#include "tests/support/ui_test_util.h"

namespace {

using plat::ui::IDCANCEL;
using plat::ui::IDYES;

// Makes settings changes through the main window and its dialogs, then judges them by the files
// they leave. A test builds a program folder, loads an application from it, opens the frame with a
// profile and queues one action for each dialog; RunCommand then plays the actions in order,
// nested editors included. Afterwards the files are compared as bytes or loaded into a fresh
// application, where a value that stayed in memory would be missing. loadProgramFolder takes the
// same steps for each application and gives up when the sensor types or the recipes do not load.
bool loadProgramFolder(CVarnixMVXApp& app, const std::string& dir) {
    app.SetProgramFolder(dir);
    const auto ini = plat::IniDocument::load(app.IniPath);
    app.LoadIniGroup1(ini);
    app.LoadIniGroup2(ini);
    if (!app.LoadSensorTypes(ini)) return false;
    if (!app.LoadRecipes(ini)) return false;
    app.LoadIniGroup3(ini);
    app.LoadGasNames();
    app.LoadPeakAlarm();
    return true;
}

TEST(RecipeSettingsEndToEnd, SelectorGasesGasNamesAndArCoefficientReachTheirFiles) {
    plat::ui::ScriptedBackend prompts;
    plat::ui::SetPromptBackend(&prompts);
    const std::string dir = testenv::makeTempDir("rcpe2e");
    // CORVANE_SOURCE_DIR is a string fixed when the test is compiled, so the defaults are found
    // from any working directory.
    const std::string src = std::string(CORVANE_SOURCE_DIR) + "/resources/defaults/";
    for (const char* name : {"CorvaneRGA.INI", "CorvaneRGA.RCP", "GasName.fil"}) {
        const auto bytes = plat::readFileBytes(src + name);
        ASSERT_TRUE(bytes) << name;
        // The test works on copies, so the defaults in the source tree stay as they are.
        ASSERT_TRUE(plat::writeFileAtomic(dir + name, *bytes));
    }
    auto app = std::make_unique<CVarnixMVXApp>();
    ASSERT_TRUE(loadProgramFolder(*app, dir));
    // Both flags are raised by hand, because loadProgramFolder loads the files but runs no startup
    // sequence.
    app->Initialised = 1;
    app->SettingsReady = 1;
    plat::RegistryProfile profile(dir + "profile.ini");
    app->Profile = &profile;
    ASSERT_GT(app->SensorTypeCount, 0);
    // Looks for the lowest empty one of the 60 slots, which is where New will put its recipe. The
    // second search starts behind it and gives the slot for Paste.
    int firstFree = -1;
    for (int s = 0; s < 60 && firstFree < 0; ++s)
        if (app->Recipe(s).isEmpty()) firstFree = s;
    ASSERT_GE(firstFree, 0);
    int secondFree = -1;
    for (int s = firstFree + 1; s < 60 && secondFree < 0; ++s)
        if (app->Recipe(s).isEmpty()) secondFree = s;
    ASSERT_GE(secondFree, 0);

    auto frame = std::make_unique<CMainFrame>(*app);
    ASSERT_TRUE(frame->LoadFrame());
    frame->SetProfile(&profile);

    // Edit Recipe: New (saved in the editor), Copy, Paste into the next free
    // slot, then Delete the first one.
    prompts.PushDialogAction([&](QDialog& d) {
        auto& sel = dynamic_cast<recipes::CDlgRcpSelect&>(d);
        EXPECT_EQ(sel.windowTitle().toStdString(), "Recipe edit");
        sel.OnRecipeNew();
        sel.FocusSlot(firstFree);
        sel.OnRecipeCopy();
        sel.FocusSlot(secondFree);
        sel.OnRecipePaste();
        sel.FocusSlot(firstFree);
        sel.OnRecipeDelete();
        return IDCANCEL;
    });
    // Queued second although it runs while the first action is still at work: actions are taken in
    // order, so the selector gets the first one and the editor opened by OnRecipeNew gets this
    // one.
    prompts.PushDialogAction([](QDialog& editor) {
        uitest::typeText(&editor, 1025, "Made end to end");
        // The click on button 1 does the saving. The IDCANCEL returned afterwards does not undo
        // it, as the name of the copy shows.
        uitest::click(&editor, 1);
        return IDCANCEL;
    });
    prompts.PushAnswer(IDYES);   // "May I delete Recipe No.. ?"
    ASSERT_TRUE(frame->RunCommand(32808));
    EXPECT_TRUE(app->Recipe(firstFree).isEmpty());
    // The copy got the prefix in front of its name and survives the deletion of the recipe it was
    // made from.
    EXPECT_EQ(app->Recipe(secondFree).nameText(), "Copy of Made end to end");

    // Gas definitions: gas 8 named with sixteen characters.
    app->GasAlarmDisable = 0;
    prompts.PushDialogAction([](QDialog& d) {
        auto& h = dynamic_cast<plat::ui::Dialog&>(d);
        // The table counts from 0, so index 7 is gas 8; the same index reads it back from
        // PeakAlarm below.
        const res::GasRowIds& row = res::kGasRowIds[7];
        // Sixteen characters use the whole length a gas name may have, so it is read back below by
        // length and not up to a terminator.
        h.SetDlgItemText(row.name, "Xenon-isotope-13");
        h.SetDlgItemText(row.mass[0], "132");
        h.SetDlgItemText(row.percent[0], "100");
        // Clears the other four mass fields, which leaves 132 at 100 percent as the only
        // component.
        for (int k = 1; k < 5; ++k) h.SetDlgItemText(row.mass[std::size_t(k)], "");
        uitest::click(&d, 1);
        return IDCANCEL;
    });
    ASSERT_TRUE(frame->RunCommand(32947));

    // Gas names: Initialization, then "Ar" for mass 40.
    prompts.PushDialogAction([](QDialog& d) {
        auto& dlg = dynamic_cast<CDlgCompositionList&>(d);
        uitest::click(&d, 1556);
        // Row 39 is mass 40, because the rows start at mass 1 while GasNames is indexed by the
        // mass itself. The text stays in the open box, so the click on OK has to commit it.
        if (plat::ui::InPlaceEdit* e = dlg.m_List.EditCell(39, 1)) e->setText("Ar");
        uitest::click(&d, 1);
        return IDCANCEL;
    });
    ASSERT_TRUE(frame->RunCommand(32865));

    // Ar coefficient.
    prompts.PushDialogAction([](QDialog& d) {
        // The cast gives null for a missing item or another kind of control; the next check then
        // fails without using the pointer.
        auto* edit = qobject_cast<QLineEdit*>(dynamic_cast<plat::ui::Dialog&>(d).GetDlgItem(1581));
        EXPECT_TRUE(edit && (edit->alignment() & Qt::AlignRight)) << "the coefficient is right-aligned";
        uitest::typeText(&d, 1581, "296");
        uitest::click(&d, 1);
        return IDCANCEL;
    });
    ASSERT_TRUE(frame->RunCommand(32877));
    EXPECT_EQ(app->ArCoef, 296);

    // Read while the frame still exists, so the recipes must have been written by the commands
    // themselves and not when the window is closed.
    const auto recipeBytes = plat::readFileBytes(app->RcpPath);
    // The frame was built on the application and uses the profile, so it is taken down before
    // either of them.
    frame->DestroyFrameWindow();
    frame.reset();
    ASSERT_TRUE(recipeBytes);
    EXPECT_EQ(recipeBytes->size(), 60u * kRecipeRecordSize);
    // The file holds one record of fixed size per slot, empty slots included, so a slot starts at
    // its number times kRecipeRecordSize.
    EXPECT_EQ(std::memcmp(recipeBytes->data() + std::size_t(secondFree) * kRecipeRecordSize,
                          app->Recipe(secondFree).bytes(), kRecipeRecordSize),
              0);

    // Stands for a restart: this object knows the changes only from the files in the folder.
    auto fresh = std::make_unique<CVarnixMVXApp>();
    ASSERT_TRUE(loadProgramFolder(*fresh, dir));
    EXPECT_EQ(fresh->Recipe(secondFree).nameText(), "Copy of Made end to end");
    EXPECT_TRUE(fresh->Recipe(firstFree).isEmpty());
    EXPECT_EQ(std::string(fresh->PeakAlarm.Name[7], 16), "Xenon-isotope-13");
    EXPECT_EQ(fresh->PeakAlarm.MassNo[7][0], 132);
    // Two letters, four blanks and a zero make 7 bytes. The length is passed because the string
    // would otherwise end before the zero.
    EXPECT_EQ(std::string(fresh->GasNames[40], 7), std::string("Ar    \0", 7));
    // Mass 44 was not edited, so it keeps what Initialization gave it: its own number, padded with
    // blanks to six characters.
    EXPECT_EQ(std::string(fresh->GasNames[44], 7), std::string("44    \0", 7));
    const auto gasFile = plat::readFileBytes(dir + "GasName.fil");
    ASSERT_TRUE(gasFile);
    // 401 entries of 10 bytes each, one for every index from 0 to 400.
    EXPECT_EQ(gasFile->size(), 4010u);
    plat::RegistryProfile reread(dir + "profile.ini");
    EXPECT_EQ(reread.getInt("General", "ArCoef", -1), 296);
    // The one queued answer is used up, so the question about deleting the recipe was really
    // asked.
    EXPECT_TRUE(prompts.PendingAnswers() == 0);
    plat::ui::SetPromptBackend(nullptr);

    // The real program starts on the folder without asking about the recipe file.
    const std::string program = std::string(CORVANE_BINARY_DIR) + "/bin/CorvaneRGA";
    ASSERT_TRUE(std::filesystem::exists(program)) << "the program is not built: " << program;
    const std::string runtime = dir + "rt/";
    std::filesystem::create_directories(runtime);
    // The XDG base directory rules ask for a runtime folder that only its owner can access.
    std::filesystem::permissions(runtime, std::filesystem::perms::owner_all);
    ASSERT_TRUE(plat::writeFileAtomic(dir + "answers.txt", ""));
    const char* oldRuntime = std::getenv("XDG_RUNTIME_DIR");
    // The value is copied, since setenv may invalidate the text getenv pointed to.
    const std::string keptRuntime = oldRuntime ? oldRuntime : "";
    // Set in the test process as well as in the environment of the program, so that the ipc calls
    // below and the program work with the same runtime folder.
    setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("CORVANE_HOME", QString::fromStdString(dir));
    env.insert("CORVANE_PROFILE", QString::fromStdString(dir + "profile.ini"));
    env.insert("XDG_RUNTIME_DIR", QString::fromStdString(runtime));
    env.insert("CORVANE_UNATTENDED", QString::fromStdString(dir + "answers.txt"));
    env.insert("CORVANE_BOX_LOG", QString::fromStdString(dir + "box.log"));
    // Qt's offscreen platform draws into memory, so the program starts without a display.
    env.insert("QT_QPA_PLATFORM", "offscreen");
    // Keeps a value inherited from the environment of the test from reaching the program.
    env.remove("CORVANE_CTRL_HELD");
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.start(QString::fromStdString(program), {"-nologo"});
    ASSERT_TRUE(p.waitForStarted(10000));
    bool up = false;
    // Polls until the program answers, for at most 300 rounds. The pauses alone add up to 15
    // seconds, which leaves room for a slow start, and the first answer ends the loop.
    for (int i = 0; i < 300 && !up; ++i) {
        up = ipc::isPresent("CorvaneRGA", 500);
        if (!up) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_TRUE(up);
    if (up) EXPECT_TRUE(ipc::requestClose("CorvaneRGA"));
    // A program that has not ended a minute after the request is killed, so it does not go on
    // running behind the test.
    if (!p.waitForFinished(60000)) p.kill();
    if (oldRuntime) setenv("XDG_RUNTIME_DIR", keptRuntime.c_str(), 1);
    // A log file that does not exist reads as empty, which means that no box was logged.
    const std::string log = plat::readFileBytes(dir + "box.log").value_or("");
    EXPECT_EQ(log.find("Recipe file error"), std::string::npos) << log;
    EXPECT_EQ(log.find("CorvaneRGA.RCP"), std::string::npos) << log;
}

}  // namespace

namespace {

// Legacy (double-byte code page) text. Both bytes of these characters look
// like UTF-8 continuation bytes, which a UTF-8 rule would step over.
std::string legacyText(int chars) {
    static const char* const kChars[] = {"\x82\xa0", "\x82\xa2", "\x82\xa4", "\x82\xa6", "\x82\xa8"};
    std::string s;
    // Each character adds two bytes, so 20 characters make 40 bytes.
    for (int i = 0; i < chars; ++i) s += kChars[i % 5];
    return s;
}

// Half-width katakana: one byte each.
std::string halfWidthText(int chars) {
    std::string s;
    // Runs through 0xB1 to 0xB5. Each of these characters takes three bytes in UTF-8, so 14 of
    // them grow from 14 to 42 bytes when converted.
    for (int i = 0; i < chars; ++i) s += char(0xB1 + i % 5);
    return s;
}

// A program folder from the defaults whose recipe file and "Peak_Alarm.INI"
// hold legacy names, as existing installations have them.
struct LegacyFolder {
    std::string dir;
    std::vector<int> recipeSlots;               // recipes named with 12, 14 and 20 characters
    std::vector<std::string> recipeNames;
    std::vector<std::string> gasNames;      // gases 1..3: 12, 14 half-width and 8 double-byte characters

    // Returns false at the first failure, because gtest's ASSERT macros work only in functions
    // returning void; the caller asserts the result instead.
    bool make() {
        dir = testenv::makeTempDir("legacy");
        const std::string src = std::string(CORVANE_SOURCE_DIR) + "/resources/defaults/";
        for (const char* name : {"CorvaneRGA.INI", "CorvaneRGA.RCP", "GasName.fil"}) {
            const auto bytes = plat::readFileBytes(src + name);
            if (!bytes || !plat::writeFileAtomic(dir + name, *bytes)) return false;
        }
        auto app = std::make_unique<CVarnixMVXApp>();
        if (!loadProgramFolder(*app, dir)) return false;
        // The names take 24, 28 and 40 bytes as stored but 36, 42 and 60 bytes in UTF-8, so a
        // limit of 40 applied to the converted text would refuse the last two.
        for (int chars : {12, 14, 20}) {
            // The search starts over for each name. The slot filled in the previous round is no
            // longer empty and is passed over, so the names get slots of their own.
            int slot = -1;
            for (int s = 0; s < 60 && slot < 0; ++s)
                if (app->Recipe(s).isEmpty()) slot = s;
            if (slot < 0) return false;
            RecipeRecord& r = app->Recipe(slot);
            // Starts from a complete recipe, the default one of the first sensor type, and then
            // changes only the default mark, the mode and the name.
            std::memcpy(r.bytes(), app->Recipe(app->SensorTypes[0].defaultRecipe).bytes(), kRecipeRecordSize);
            r.defaultRecipe = 0;
            r.mode = recipes::ModeScan;
            // Clears the whole field, so that nothing of the copied name is left behind a shorter
            // new one; the memcpy below adds no terminator.
            std::memset(r.name, 0, sizeof r.name);
            const std::string name = legacyText(chars);
            std::memcpy(r.name, name.data(), name.size());
            recipeSlots.push_back(slot);
            recipeNames.push_back(name);
        }
        // The application here is local to make(), so the recipes reach the tests only through
        // this file.
        if (!app->SaveRecipeFile()) return false;
        // As stored the names take 12, 14 and 16 bytes and fit into 16. In UTF-8 they would take
        // 36, 42 and 24, so a check on the converted text would refuse them.
        gasNames = {halfWidthText(12), halfWidthText(14), legacyText(8)};
        std::string ini;
        // Sections count from 1 while g counts from 0: the first name goes to PEAK_ALARM_1 with
        // mass 40, the second to PEAK_ALARM_2 with mass 41.
        for (std::size_t g = 0; g < gasNames.size(); ++g)
            ini += "[PEAK_ALARM_" + std::to_string(g + 1) + "]\r\nGAS_NAME=" + gasNames[g] +
                   "\r\nMASS_NUM_1=" + std::to_string(40 + g) + "\r\nPERCENT_1=100.0\r\n";
        return plat::writeFileAtomic(dir + "Peak_Alarm.INI", ini);
    }
};

// Keeps the application, profile and frame of one test together. Members are destroyed in reverse
// order of declaration, so the frame goes before the profile and the application it was given; the
// order of the members must stay.
struct FrameOn {
    std::unique_ptr<CVarnixMVXApp> app = std::make_unique<CVarnixMVXApp>();
    std::unique_ptr<plat::RegistryProfile> profile;
    std::unique_ptr<CMainFrame> frame;
    bool open(const std::string& dir) {
        if (!loadProgramFolder(*app, dir)) return false;
        app->Initialised = 1;
        app->SettingsReady = 1;
        app->GasAlarmDisable = 0;
        profile = std::make_unique<plat::RegistryProfile>(dir + "profile.ini");
        app->Profile = profile.get();
        frame = std::make_unique<CMainFrame>(*app);
        if (!frame->LoadFrame()) return false;
        frame->SetProfile(profile.get());
        return true;
    }
    // open may have failed before it made a frame, hence the check. The window is destroyed while
    // the application and the profile still exist.
    ~FrameOn() {
        if (frame) frame->DestroyFrameWindow();
    }
};

// Rows and slots need not agree, so the row is found by its first column, which shows the slot
// with two digits: slot 5 is looked up as 05. Returns -1 when the slot is not listed.
int rowOfSlot(plat::ui::Dialog& sel, int slot) {
    for (int row = 0; row < sel.LvItemCount(1027); ++row)
        if (sel.LvGetItemText(1027, row, 0) == plat::cformat("%02d", slot)) return row;
    return -1;
}

}  // namespace

TEST(RecipeSettingsEndToEnd, LegacyNamesAreShownConvertedAndKeepTheirBytes) {
    plat::ui::ScriptedBackend prompts;
    plat::ui::SetPromptBackend(&prompts);
    LegacyFolder folder;
    ASSERT_TRUE(folder.make());
    FrameOn on;
    ASSERT_TRUE(on.open(folder.dir));
    CVarnixMVXApp& app = *on.app;
    // Makes sure that loading left the names in their stored bytes; conversion belongs to the
    // display only.
    for (std::size_t i = 0; i < folder.recipeSlots.size(); ++i)
        ASSERT_EQ(app.Recipe(folder.recipeSlots[i]).nameText(), folder.recipeNames[i]);
    int pasteSlot = -1;
    for (int s = 0; s < 60 && pasteSlot < 0; ++s)
        if (app.Recipe(s).isEmpty()) pasteSlot = s;
    ASSERT_GE(pasteSlot, 0);

    // The selector lists the names converted; each editor opened on them
    // saves untouched; Paste of the 20-character name keeps 16 of them.
    prompts.PushDialogAction([&](QDialog& d) {
        auto& sel = dynamic_cast<recipes::CDlgRcpSelect&>(d);
        for (std::size_t i = 0; i < folder.recipeSlots.size(); ++i) {
            const int row = rowOfSlot(sel, folder.recipeSlots[i]);
            EXPECT_GE(row, 0) << i;
            if (row >= 0) {
                EXPECT_EQ(sel.LvGetItemText(1027, row, 2), plat::toDisplayUtf8(folder.recipeNames[i])) << i;
            }
        }
        for (int slot : folder.recipeSlots) {
            sel.FocusSlot(slot);
            // Opens an editor and comes back when it is closed; each call uses up one of the
            // editor actions queued below.
            sel.OnRecipeEdit();
        }
        sel.FocusSlot(folder.recipeSlots[2]);
        sel.OnRecipeCopy();
        sel.FocusSlot(pasteSlot);
        sel.OnRecipePaste();
        return IDCANCEL;
    });
    // One action for each OnRecipeEdit call in the selector's action above. They are queued after
    // it because it is taken first.
    for (std::size_t i = 0; i < folder.recipeSlots.size(); ++i)
        prompts.PushDialogAction([](QDialog& editor) {
            uitest::click(&editor, 1);  // OK without touching the name
            return IDCANCEL;
        });
    ASSERT_TRUE(on.frame->RunCommand(32808));
    // This message would mean that the editor measured a name in its converted form, 42 or 60
    // bytes, instead of the 28 or 40 that are stored.
    for (const auto& r : prompts.Records())
        EXPECT_NE(r.text, "Enter no more than 40 characters.");
    for (std::size_t i = 0; i < folder.recipeSlots.size(); ++i)
        EXPECT_EQ(app.Recipe(folder.recipeSlots[i]).nameText(), folder.recipeNames[i]) << i;
    // The prefix takes 8 bytes and the first 32 bytes of the source follow, which are 16
    // double-byte characters. 8 + 32 = 40, so the cut falls between two characters.
    EXPECT_EQ(app.Recipe(pasteSlot).nameText(), "Copy of " + folder.recipeNames[2].substr(0, 32));

    // "Setting Gas Definitions" shows the gas names converted and OK keeps
    // their bytes; a name typed over one is stored as typed.
    prompts.PushDialogAction([&](QDialog& d) {
        auto& h = dynamic_cast<plat::ui::Dialog&>(d);
        for (std::size_t g = 0; g < folder.gasNames.size(); ++g)
            EXPECT_EQ(h.GetDlgItemText(res::kGasRowIds[g].name), plat::toDisplayUtf8(folder.gasNames[g])) << g;
        h.SetDlgItemText(res::kGasRowIds[3].name, "\xC3\x84rgon");  // "Ärgon", typed
        h.SetDlgItemText(res::kGasRowIds[3].mass[0], "40");
        h.SetDlgItemText(res::kGasRowIds[3].percent[0], "100");
        uitest::click(&d, 1);
        return IDCANCEL;
    });
    ASSERT_TRUE(on.frame->RunCommand(32947));
    for (const auto& r : prompts.Records())
        EXPECT_NE(r.text, "Enter up to 16 characters for Gas name.");

    // The same names are compared again after loading from disk, which covers the way through the
    // files as well as the dialogs.
    auto fresh = std::make_unique<CVarnixMVXApp>();
    ASSERT_TRUE(loadProgramFolder(*fresh, folder.dir));
    for (std::size_t i = 0; i < folder.recipeSlots.size(); ++i)
        EXPECT_EQ(fresh->Recipe(folder.recipeSlots[i]).nameText(), folder.recipeNames[i]) << i;
    EXPECT_EQ(fresh->Recipe(pasteSlot).nameText(), "Copy of " + folder.recipeNames[2].substr(0, 32));
    // The third gas name fills all 16 bytes and has no zero behind it, so the length is searched
    // within 16 bytes only.
    for (std::size_t g = 0; g < folder.gasNames.size(); ++g)
        EXPECT_EQ(std::string(fresh->PeakAlarm.Name[g], strnlen(fresh->PeakAlarm.Name[g], 16)), folder.gasNames[g]) << g;
    EXPECT_EQ(std::string(fresh->PeakAlarm.Name[3], strnlen(fresh->PeakAlarm.Name[3], 16)), "\xC3\x84rgon");
    plat::ui::SetPromptBackend(nullptr);
}

TEST(RecipeSettingsEndToEnd, GasNameOkIsRefusedWhileAnEditHoldsARefusedText) {
    plat::ui::ScriptedBackend prompts;
    plat::ui::SetPromptBackend(&prompts);
    LegacyFolder folder;
    ASSERT_TRUE(folder.make());
    FrameOn on;
    ASSERT_TRUE(on.open(folder.dir));
    // Stays false if the action leaves early, so the check after the command fails in that case
    // too.
    bool stillOpen = false;
    prompts.PushDialogAction([&](QDialog& d) {
        auto& dlg = dynamic_cast<CDlgCompositionList&>(d);
        // As a click on the name of mass 40 opens its editor.
        dlg.m_List.m_nEditItem = 39;
        dlg.m_List.m_nEditSubItem = 1;
        plat::ui::InPlaceEdit* e = dlg.m_List.EditCell(39, 1);
        EXPECT_NE(e, nullptr);
        if (!e) return IDCANCEL;
        e->setText("\xC3\x84r");  // "Är": not printable ASCII
        // OK has to commit the open box first. Its text is refused, so the dialog stays and a box
        // is open on row 39 again.
        uitest::click(&d, 1);
        stillOpen = d.isVisible();
        // The cell is open again for the same name; corrected, OK closes.
        plat::ui::InPlaceEdit* again = dlg.m_List.Editor();
        EXPECT_NE(again, nullptr);
        if (!again || !stillOpen) return IDCANCEL;
        EXPECT_EQ(again->Item(), 39);
        again->setText("Ar");
        // The corrected text passes the check, so this second press goes through.
        uitest::click(&d, 1);
        return IDCANCEL;
    });
    ASSERT_TRUE(on.frame->RunCommand(32865));
    EXPECT_TRUE(stillOpen) << "OK was refused";
    int beeps = 0;
    // The comparison adds 0 or 1 per record. At least one beep is asked for, as the exact number
    // is not part of the rule.
    for (const auto& r : prompts.Records()) beeps += r.kind == plat::ui::PromptRecord::Kind::Beep;
    EXPECT_GE(beeps, 1);
    EXPECT_EQ(std::string(on.app->GasNames[40], 7), std::string("Ar    \0", 7));
    plat::ui::SetPromptBackend(nullptr);
}

// "Set gas name" closed with OK: the names nobody edited keep their bytes
// (a UTF-8 name, a legacy double-byte name, names shorter than six), while
// a name typed in the in-place edit follows the edit's rule.
TEST(RecipeSettingsEndToEnd, GasNamesNobodyEditedKeepTheirBytesOnOk) {
    plat::ui::ScriptedBackend prompts;
    plat::ui::SetPromptBackend(&prompts);
    const std::string dir = testenv::makeTempDir("gasnames");
    const std::string src = std::string(CORVANE_SOURCE_DIR) + "/resources/defaults/";
    for (const char* name : {"CorvaneRGA.INI", "CorvaneRGA.RCP"}) {
        const auto bytes = plat::readFileBytes(src + name);
        ASSERT_TRUE(bytes) << name;
        ASSERT_TRUE(plat::writeFileAtomic(dir + name, *bytes));
    }
    auto gasFile = plat::readFileBytes(src + "GasName.fil");
    ASSERT_TRUE(gasFile);
    ASSERT_EQ(gasFile->size(), 4010u);
    // Replaces the cell of one mass, ten bytes at mass * 10, so mass 40 starts at byte 400. The
    // cell starts out as zeros, so nothing of a longer old name remains. A name must fit into ten
    // bytes, as a longer one would lengthen the file and shift the cells behind it.
    auto entry = [&](std::string& file, int mass, const std::string& name) {
        std::string cell(10, '\0');
        cell.replace(0, name.size(), name);
        file.replace(std::size_t(mass) * 10, 10, cell);
    };
    entry(*gasFile, 18, "H\xE2\x82\x82O");                    // "H2O" with a subscript two
    // Eight bytes are more than the six to which the edit pads a name, so putting this one through
    // the edit's rule would change the cell.
    entry(*gasFile, 40, "\x83\x41\x83\x8B\x83\x53\x83\x93");  // a legacy double-byte name
    ASSERT_TRUE(plat::writeFileAtomic(dir + "GasName.fil", *gasFile));

    FrameOn on;
    ASSERT_TRUE(on.open(dir));
    std::string shown40;
    prompts.PushDialogAction([&](QDialog& d) {
        auto& dlg = dynamic_cast<CDlgCompositionList&>(d);
        // Row 39 is mass 40. The text is only fetched here and compared after the dialog has
        // closed.
        shown40 = dlg.LvGetItemText(1000, 39, 1);
        uitest::click(&d, 1);
        return IDCANCEL;
    });
    ASSERT_TRUE(on.frame->RunCommand(32865));
    EXPECT_EQ(shown40, plat::toDisplayUtf8("\x83\x41\x83\x8B\x83\x53\x83\x93")) << "shown converted";
    const auto after = plat::readFileBytes(dir + "GasName.fil");
    ASSERT_TRUE(after);
    // Compares the whole file, so a changed padding in any other entry is noticed too. Using ==
    // inside EXPECT_TRUE keeps the binary contents out of the failure message.
    EXPECT_TRUE(*after == *gasFile) << "an OK without edits changed GasName.fil";

    // A name typed for mass 44 is stored by the edit's rule.
    prompts.PushDialogAction([](QDialog& d) {
        auto& dlg = dynamic_cast<CDlgCompositionList&>(d);
        // Row 43 is mass 44. The box is left open, so OK commits the text.
        if (plat::ui::InPlaceEdit* e = dlg.m_List.EditCell(43, 1)) e->setText("CO2+");
        uitest::click(&d, 1);
        return IDCANCEL;
    });
    ASSERT_TRUE(on.frame->RunCommand(32865));
    // The expected file is the earlier one with a single cell replaced: the four characters, two
    // blanks up to six, and zeros in the remaining four bytes.
    std::string expected = *gasFile;
    entry(expected, 44, "CO2+  ");
    const auto edited = plat::readFileBytes(dir + "GasName.fil");
    ASSERT_TRUE(edited);
    EXPECT_TRUE(*edited == expected) << "only the typed name changes";
    plat::ui::SetPromptBackend(nullptr);
}
