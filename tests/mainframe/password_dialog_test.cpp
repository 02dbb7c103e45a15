// The settings lock: the "Password Lock" dialog, the password kept only as a
// salted hash, and the locked main frame.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QTimer>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <sys/stat.h>

#include "app/varnix_app.h"
#include "mainframe/main_frame.h"
#include "mainframe/password_dialog.h"
#include "platform/core/password_hash.h"
#include "platform/core/registry_profile.h"
#include "platform/ui/prompts.h"
#include "tests/support/test_env.h"
#include "tests/support/ui_test_util.h"

namespace {

// Checks the settings lock from the stored password up to the greyed frame. The fixture gives each
// test a profile file in a temporary folder; run() queues the steps, opens the real dialog and
// returns the lock state it ended with, and boxTexts() then yields the messages shown and empties
// the record for the next run. Stored values are checked through the profile and also in the raw
// bytes of the file, so that clear text left elsewhere in it is found. The frame test drives the
// same dialog through the menu command.
std::string fileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// One step of operating the open dialog: type the three fields, press a button.
struct Step {
    std::string input, newPassword, confirm;
    int button;          // 1029 Lock, 2436 Unlock, 1030 Change
    int answer;          // the box's answer (Yes / No for the change question)
};

class PasswordTest : public ::testing::Test {
protected:
    void SetUp() override {
        plat::ui::SetPromptBackend(&prompts);
        dir = testenv::makeTempDir("password");
        profile = std::make_unique<plat::RegistryProfile>(dir + "profile.ini");
    }
    // The backend is a member of the fixture, so the global pointer is cleared before the object
    // goes away.
    void TearDown() override { plat::ui::SetPromptBackend(nullptr); }

    // Runs the dialog from `locked`, performs the steps and ends it with
    // `endCode`; returns the lock state it ended with.
    bool run(bool locked, std::vector<Step> steps, int endCode = plat::ui::IDOK) {
        // The action runs later, inside RunPasswordDialog, so it holds its own copies of steps and
        // endCode.
        prompts.PushDialogAction([this, steps, endCode](QDialog& q) {
            auto& d = dynamic_cast<CPasswordDlg&>(q);
            EXPECT_EQ(d.GetWindowText(), "Password Lock");
            for (const Step& s : steps) {
                uitest::typeText(&d, 2435, s.input);
                uitest::typeText(&d, 368, s.newPassword);
                uitest::typeText(&d, 2438, s.confirm);
                // The answer is queued before the click, because the click opens a modal box that
                // takes it at once.
                prompts.PushAnswer(s.answer);
                if (s.button == 1030 && s.answer == plat::ui::IDYES)
                    ;  // the question took the answer; nothing follows
                EXPECT_TRUE(uitest::click(&d, s.button));
            }
            return endCode;
        });
        // Takes the state to start from and returns the one reached: a refused password gives back
        // the state passed in.
        return RunPasswordDialog(profile.get(), locked);
    }
    // Returns the box texts in the order shown and clears the records, so a call reports only what
    // happened since the previous one. Records of other kinds, such as beeps, are skipped.
    std::vector<std::string> boxTexts() {
        std::vector<std::string> out;
        for (auto& r : prompts.Records())
            if (r.kind == plat::ui::PromptRecord::Kind::Box) {
                EXPECT_EQ(r.caption, "PASSWORD");
                out.push_back(r.text);
            }
        prompts.ClearRecords();
        return out;
    }

    plat::ui::ScriptedBackend prompts;
    std::string dir;
    // Held by pointer so that a test can replace it with a new object on the same file, which
    // stands for a restart.
    std::unique_ptr<plat::RegistryProfile> profile;
};

constexpr int kOk = plat::ui::IDOK;

}  // namespace

TEST_F(PasswordTest, DefaultPasswordLocksUnlocksAndWrongOnesAreRefused) {
    // With nothing stored the built-in default password applies. Locking and unlocking with it
    // writes nothing, as the last two checks of this test show.
    EXPECT_TRUE(run(false, {{"MORKELT", "", "", 1029, kOk}}));
    EXPECT_EQ(boxTexts(), std::vector<std::string>{"Change of setting is prohibited."});
    // A wrong password keeps the program locked; case matters.
    EXPECT_TRUE(run(true, {{"morkelt", "", "", 2436, kOk}}));
    EXPECT_EQ(boxTexts(), std::vector<std::string>{"Password is incorrect."});
    EXPECT_FALSE(run(true, {{"MORKELT", "", "", 2436, kOk}}));
    EXPECT_EQ(boxTexts(), std::vector<std::string>{"The change prohibition of setting is canceled."});
    // Escape instead of Close still applies the state reached.
    EXPECT_TRUE(run(false, {{"MORKELT", "", "", 1029, kOk}}, plat::ui::IDCANCEL));
    EXPECT_FALSE(profile->has("General", "Password"));
    EXPECT_FALSE(profile->has("General", "PasswordHash"));
}

TEST_F(PasswordTest, ChangeRefusalsInOrder) {
    // The cases follow the order of the dialog's checks. The first has a matching new pair and
    // still fails on the current password; a pair with both fields empty counts as not entered,
    // while one filled field is a mismatch whichever side it is on. The last gets through to the
    // question and is answered No.
    struct Case {
        Step step;
        const char* box;
    } cases[] = {
        {{"WRONG", "a", "a", 1030, kOk}, "The current passwords do not match."},
        {{"MORKELT", "", "", 1030, kOk}, "Password has not been entered."},
        {{"MORKELT", "new1", "", 1030, kOk}, "New password and comfirm password do not match."},
        {{"MORKELT", "", "new1", 1030, kOk}, "New password and comfirm password do not match."},
        {{"MORKELT", "new1", "new1", 1030, plat::ui::IDNO}, "May I update my password?"},
    };
    for (const Case& c : cases) {
        // A change that is refused or declined leaves the program unlocked and stores no hash.
        EXPECT_FALSE(run(false, {c.step}));
        EXPECT_EQ(boxTexts(), std::vector<std::string>{c.box});
        EXPECT_FALSE(profile->has("General", "PasswordHash"));
    }
}

TEST_F(PasswordTest, ChangedPasswordIsStoredOnlyAsAHashAndRulesLockAndUnlock) {
    // Change, then Lock in the same dialog needs the new password.
    EXPECT_TRUE(run(false, {{"MORKELT", "Tide#42", "Tide#42", 1030, plat::ui::IDYES},
                            {"MORKELT", "", "", 1029, kOk},
                            {"Tide#42", "", "", 1029, kOk}}));
    EXPECT_EQ(boxTexts(), (std::vector<std::string>{"May I update my password?", "Password is incorrect.",
                                                    "Change of setting is prohibited."}));
    const std::string hash = profile->getString("General", "PasswordHash");
    // The prefix $y$ marks the yescrypt method in the format of crypt, so the stored text names
    // its own method and carries its salt.
    EXPECT_EQ(hash.rfind("$y$", 0), 0u) << hash;
    EXPECT_TRUE(plat::VerifyPassword("Tide#42", hash));
    EXPECT_FALSE(plat::VerifyPassword("MORKELT", hash));
    EXPECT_FALSE(profile->has("General", "Password"));
    // Searches the file itself, since clear text kept under some other key would escape the checks
    // made through the profile.
    const std::string bytes = fileBytes(dir + "profile.ini");
    EXPECT_EQ(bytes.find("Tide#42"), std::string::npos);
    EXPECT_EQ(bytes.find("MORKELT"), std::string::npos);
    struct stat st {};
    ASSERT_EQ(::stat((dir + "profile.ini").c_str(), &st), 0);
    // The mask 077 keeps the group and other bits: mode 0600 gives 0 and passes, while 0640 would
    // leave 040 and fail.
    EXPECT_EQ(st.st_mode & 077, 0u);

    // After a restart (a new profile object) the changed password is in force.
    profile = std::make_unique<plat::RegistryProfile>(dir + "profile.ini");
    EXPECT_FALSE(run(true, {{"Tide#42", "", "", 2436, kOk}}));
    EXPECT_TRUE(PasswordMatches(profile.get(), "Tide#42"));
    // One character less and one trailing space both fail, so the text is compared exactly,
    // without trimming.
    EXPECT_FALSE(PasswordMatches(profile.get(), "Tide#4"));
    EXPECT_FALSE(PasswordMatches(profile.get(), "Tide#42 "));
}

TEST_F(PasswordTest, TwoProfilesWithOnePasswordStoreDifferentValues) {
    plat::RegistryProfile other(dir + "other.ini");
    for (plat::RegistryProfile* p : {profile.get(), &other}) {
        p->writeString("General", "Password", "Same1");
        // Puts the clear text on disk first, so the search of the file bytes below shows that
        // migration removed it from there too.
        ASSERT_TRUE(p->flush());
        EXPECT_TRUE(MigratePlainPassword(*p));
    }
    const std::string a = profile->getString("General", "PasswordHash");
    // The salt is part of the hash text, so one password gives two different strings and each
    // still verifies without the other.
    const std::string b = other.getString("General", "PasswordHash");
    EXPECT_NE(a, b);  // salted
    EXPECT_TRUE(plat::VerifyPassword("Same1", a));
    EXPECT_TRUE(plat::VerifyPassword("Same1", b));
    EXPECT_EQ(fileBytes(dir + "other.ini").find("Same1"), std::string::npos);
    // The first call took the Password entry away, so a second one finds nothing to do and reports
    // false.
    EXPECT_FALSE(MigratePlainPassword(other));  // nothing clear is left
}

// A clear password written by hand without a type tag is hashed as the text
// it is; one that is no text stays, and the caller learns it.
TEST_F(PasswordTest, UntaggedClearPasswordIsHashedAsWritten) {
    // migrated is the expected return value, kept the expected flag for an entry left in place.
    // The value tagged b: is not text, so it is neither hashed nor removed; the other rows are
    // hashed and their clear entry disappears.
    struct Row {
        const char* value;
        bool migrated;
        bool kept;
    } rows[] = {{"1234", true, false}, {"Harbour 9", true, false}, {"s:1234", true, false}, {"b:00ff", false, true}};
    for (const Row& row : rows) {
        // The stream is a temporary, so the file is written and closed at the end of this
        // statement, before the profile opens it.
        std::ofstream(dir + "hand.ini") << "[General]\nPassword=" << row.value << "\n";
        plat::RegistryProfile p(dir + "hand.ini");
        // Preset to the opposite of the expected value, so the check below passes only if
        // MigratePlainPassword sets the flag in both outcomes.
        bool kept = !row.kept;
        EXPECT_EQ(MigratePlainPassword(p, &kept), row.migrated) << row.value;
        EXPECT_EQ(kept, row.kept) << row.value;
        EXPECT_EQ(p.has("General", "Password"), row.kept) << row.value;
        const std::string hash = p.getString("General", "PasswordHash");
        if (row.migrated) {
            const std::string v = row.value;
            // The type tag is not part of the password: s:1234 has to match 1234, while an
            // untagged 1234 is compared as it stands.
            EXPECT_TRUE(PasswordMatches(&p, v.rfind("s:", 0) == 0 ? v.substr(2) : v)) << row.value;
            EXPECT_FALSE(PasswordMatches(&p, "")) << row.value;
            // Once a hash is stored, the default password no longer opens the lock.
            EXPECT_FALSE(PasswordMatches(&p, kDefaultPassword)) << row.value;
        } else {
            EXPECT_TRUE(hash.empty()) << row.value;
        }
    }
}

// A stored text that is no complete hash must not match. The list includes the password itself, so
// clear text placed in the hash entry does not unlock, and *0, which crypt returns on failure.
TEST(PasswordHash, MalformedHashesMatchNothing) {
    for (const char* bad : {"", "MORKELT", "$1$abc$def", "$y$", "*0", "$y$j9T$short"})
        EXPECT_FALSE(plat::VerifyPassword("MORKELT", bad)) << bad;
    const std::string h = plat::HashPassword("");
    EXPECT_TRUE(plat::VerifyPassword("", h));
    EXPECT_FALSE(plat::VerifyPassword("x", h));
}

// The frame's profile is read with a clear password: it is hashed and removed.
TEST_F(PasswordTest, FrameReplacesAClearPasswordAndTheLockGreysTheFrame) {
    profile->writeString("General", "Password", "Harbour9");
    ASSERT_TRUE(profile->flush());
    CVarnixMVXApp app;
    app.SetProgramFolder(dir);
    app.Initialised = 1;
    CMainFrame frame(app);
    frame.SetProfile(profile.get());
    ASSERT_TRUE(frame.LoadFrame());
    // Attaching the profile and loading the frame are enough to hash the entry and rewrite the
    // file; the password dialog has not been opened yet.
    EXPECT_EQ(fileBytes(dir + "profile.ini").find("Harbour9"), std::string::npos);
    EXPECT_FALSE(profile->has("General", "Password"));
    frame.SetCommand(57664, [] {});
    frame.show();

    // Lock through the menu command and the real dialog.
    prompts.PushDialogAction([this](QDialog& q) {
        auto& d = dynamic_cast<CPasswordDlg&>(q);
        uitest::typeText(&d, 2435, "Harbour9");
        prompts.PushAnswer(kOk);
        uitest::click(&d, 1029);
        return plat::ui::IDOK;
    });
    // Locking goes through the menu item, unlocking further down calls the command by its number,
    // so both routes are covered.
    EXPECT_TRUE(frame.ClickMenu(32923));
    EXPECT_EQ(app.SettingsLocked, 1);
    frame.UpdateMenu();
    for (unsigned id : frame.CollectMenuIds()) {
        // Under the lock only these two items stay enabled. 32923 has to, as the same command is
        // the way to unlock again.
        const bool exempt = id == 32923 || id == 57664;
        QAction* a = frame.MenuAction(int(id));
        ASSERT_TRUE(a) << id;
        EXPECT_EQ(a->isEnabled(), exempt) << id;
    }
    frame.UpdateCommandUI();
    // An id without an action in this frame gives null and is passed over.
    for (int id : {57601, 57603, 57607, 57609})
        if (QAction* a = frame.Action(id))
            EXPECT_FALSE(a->isEnabled()) << id;
    EXPECT_FALSE(frame.CloseAndMinimiseEnabled());
    EXPECT_FALSE(frame.windowFlags() & Qt::WindowMinimizeButtonHint);
    // The sensor buttons are grey and keep the state they showed.
    app.Link[3].Connected = 1;
    frame.UpdateCommandUI();
    // Kept across the unlock: the same button turns checked there, so the connection made under
    // the lock was merely not shown yet.
    QAction* b3 = frame.Action(32804);
    ASSERT_TRUE(b3);
    EXPECT_FALSE(b3->isEnabled());
    EXPECT_FALSE(b3->isChecked());  // the last state shown stays while locked

    // Unlock.
    prompts.PushDialogAction([this](QDialog& q) {
        auto& d = dynamic_cast<CPasswordDlg&>(q);
        uitest::typeText(&d, 2435, "Harbour9");
        prompts.PushAnswer(kOk);
        uitest::click(&d, 2436);
        return plat::ui::IDOK;
    });
    EXPECT_TRUE(frame.RunCommand(32923));
    EXPECT_EQ(app.SettingsLocked, 0);
    // This update picks up two changes at once, the unlock and the connection of link 3 made while
    // the frame was locked.
    frame.UpdateCommandUI();
    EXPECT_TRUE(frame.CloseAndMinimiseEnabled());
    EXPECT_TRUE(b3->isEnabled());
    EXPECT_TRUE(b3->isChecked());

    // Screenshots of the documentation.
    if (const char* out = std::getenv("CORVANE_SCREENSHOTS")) {
        std::string shots = std::string(out) + "/";
        prompts.PushDialogAction([&](QDialog& d) {
            uitest::processEvents();
            EXPECT_TRUE(uitest::grabToPng(&d, shots + "password-lock.png"));
            return plat::ui::IDCANCEL;
        });
        RunPasswordDialog(profile.get(), false, &frame);
        // For the picture the flag is set directly, without the dialog; UpdateCommandUI then greys
        // the frame from it.
        app.SettingsLocked = 1;
        frame.resize(900, 500);
        frame.UpdateCommandUI();
        // The third menu is picked by position, so a menu inserted before it would change the
        // picture.
        QMenu* setting = frame.menuBar()->actions().at(2)->menu();
        // exec below blocks in an event loop of its own, so the picture is taken by a timer
        // started beforehand; 200 ms give the menu time to open. Closing the menu at the end lets
        // exec return.
        QTimer::singleShot(200, [&] {
            uitest::processEvents();
            // The open menu is a window of its own: paint it over the frame.
            QImage img = frame.grab().toImage();
            QPainter p(&img);
            // The difference of the two global positions is the place of the menu inside the
            // frame's picture.
            p.drawPixmap(setting->mapToGlobal(QPoint(0, 0)) - frame.mapToGlobal(QPoint(0, 0)), setting->grab());
            p.end();
            EXPECT_TRUE(img.save(QString::fromStdString(shots + "locked-main-window.png")));
            setting->close();
        });
        setting->exec(frame.mapToGlobal(QPoint(80, 20)));
        app.SettingsLocked = 0;
    }
    frame.DestroyFrameWindow();
}
