// The unattended mode end to end: a program answers its boxes and dialogs
// from a script file and logs each one.
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>

#include "platform/ui/prompts.h"
#include "tests/support/comma_locale.h"
#include "tests/support/test_env.h"

namespace {

std::string readAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

struct DemoRun {
    int exitCode = -1;
    std::string out;
};

DemoRun runBoxDemo(const std::string& script, const std::string& log, const char* ctrl = nullptr) {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("CORVANE_UNATTENDED", QString::fromStdString(script));
    env.insert("CORVANE_BOX_LOG", QString::fromStdString(log));
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(BOXDEMO_PATH), {});
    DemoRun r;
    if (!p.waitForFinished(60000)) {
        r.out = p.program().toStdString() + ": " + p.errorString().toStdString();
        return r;
    }
    r.exitCode = p.exitCode();
    r.out = p.readAllStandardOutput().toStdString();
    return r;
}

}  // namespace

// Started under a comma-decimal locale (built for the test: the image has only
// C locales), the program still writes numbers with a decimal point.
TEST(NumericLocale, ProgramStartedUnderACommaLocaleWritesDecimalPoints) {
    const std::string dir = TEST_LOCALE_DIR;
    ASSERT_TRUE(testenv::buildCommaLocale(dir)) << "localedef could not build de_DE";
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("LOCPATH", QString::fromStdString(dir));
    env.insert("LC_ALL", "de_DE.UTF-8");
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(BOXDEMO_PATH), {QStringLiteral("--number")});
    ASSERT_TRUE(p.waitForFinished(60000));
    EXPECT_EQ(p.readAllStandardOutput().toStdString(), "0.5\n");
}

TEST(Unattended, AnswersComeFromTheScriptAndEveryBoxIsLogged) {
    const std::string dir = testenv::makeTempDir("unattended");
    {
        std::ofstream(dir + "answers.txt") << "NO\r\nCANCEL\nOK\n";
    }
    const DemoRun r = runBoxDemo(dir + "answers.txt", dir + "boxes.log");
    ASSERT_EQ(r.exitCode, 0) << r.out;
    EXPECT_EQ(r.out, "first=NO second=CANCEL dialog=OK name=abc\n");
    EXPECT_EQ(readAll(dir + "boxes.log"),
              "Sensor Setting\tConnect sensor 1?\\nIt is not connected yet.\tNO\n"
              "BoxDemo\tThe measurement is finished.\tCANCEL\n"
              "Sample Settings\t9001\tOK\n");
}

TEST(Unattended, UsedUpScriptTakesDefaultsAndCancelsDialogs) {
    const std::string dir = testenv::makeTempDir("unattended");
    {
        std::ofstream(dir + "answers.txt") << "YES\n";
    }
    const DemoRun r = runBoxDemo(dir + "answers.txt", dir + "boxes.log");
    ASSERT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out, "first=YES second=OK dialog=CANCEL name=abc\n");
}

TEST(Unattended, ScriptFileParsing) {
    const std::string dir = testenv::makeTempDir("script");
    {
        std::ofstream(dir + "s.txt") << "OK\n\nmaybe\nYES\nOK /data/file.kzs\n";
    }
    plat::ui::ScriptedBackend b;
    std::string error;
    EXPECT_FALSE(b.LoadScriptFile(dir + "s.txt", &error));
    EXPECT_NE(error.find(":3: unknown answer \"maybe\""), std::string::npos) << error;
    EXPECT_EQ(b.PendingAnswers(), 3u);  // the bad line is skipped, the rest applies
    EXPECT_FALSE(b.LoadScriptFile(dir + "missing.txt", &error));
}

TEST(Unattended, CtrlHeldFromTheEnvironment) {
    setenv("CORVANE_CTRL_HELD", "1", 1);
    plat::ui::ResetPromptEnvironment();
    EXPECT_TRUE(plat::ui::IsCtrlHeld());
    unsetenv("CORVANE_CTRL_HELD");
    plat::ui::ResetPromptEnvironment();
    EXPECT_FALSE(plat::ui::IsCtrlHeld());
}

// A dialog's own end code may be scripted as the number the log writes.
TEST(Unattended, NumericAnswersAreDialogEndCodes) {
    EXPECT_EQ(plat::ui::ParseAnswer("3"), 3);
    EXPECT_EQ(plat::ui::ParseAnswer(plat::ui::AnswerName(3)), 3);
    EXPECT_EQ(plat::ui::ParseAnswer("0"), 0);
    EXPECT_EQ(plat::ui::ParseAnswer("12345"), 0);
    EXPECT_EQ(plat::ui::ParseAnswer("3a"), 0);
}

// A Save dialog answered by the script gives the file the real dialog would:
// its default extension added to a name without one, nothing else changed.
TEST(Unattended, SaveAnswersTakeTheDefaultExtension) {
    struct Case {
        const char* answer;
        const char* extension;
        const char* chosen;
    } cases[] = {
        {"OK /data/run", "kzs", "/data/run.kzs"},
        {"OK /data/run.kzt", "kzs", "/data/run.kzt"},        // an extension of its own stays
        {"OK /data/v1.2/run", "kzt", "/data/v1.2/run.kzt"},  // a dot in the folder is not one
        {"OK /data/run", ".CSV", "/data/run.CSV"},
        {"OK /data/run", "", "/data/run"},                   // no default extension: as typed
        {"OK", "kzs", "/proposed/S1_261214_101010.kzs"},     // the proposal as it stands
    };
    const std::string dir = testenv::makeTempDir("script-ext");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        std::ofstream(dir + "s.txt") << c.answer << "\n";
        plat::ui::ScriptedBackend b;
        ASSERT_TRUE(b.LoadScriptFile(dir + "s.txt"));
        plat::ui::SetPromptBackend(&b);
        const auto chosen =
            plat::ui::ChooseSaveFile("Save", "Scan data (*.kzs)|*.kzs||", "/proposed/S1_261214_101010.kzs", c.extension);
        plat::ui::SetPromptBackend(nullptr);
        ASSERT_TRUE(chosen.has_value());
        EXPECT_EQ(*chosen, c.chosen);
    }
}
