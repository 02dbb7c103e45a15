// The simulated PLC's commands, script and answers.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/plcimage/plc_image.h"
#include "platform/plcimage/pressure_word.h"
#include "tests/support/comma_locale.h"
#include "tools/plcsim/plc_sim.h"
#include "tests/support/test_env.h"

using namespace plcsim;

// Checks the simulated PLC at three levels: its text readers without an image, an Engine stepped
// by hand on a test image, and RunCommand with the argument lists a shell would give. The engine
// tests pass their own millisecond times to Step, so none of them waits for real time. The fixture
// gives each engine test a named image and unlinks it afterwards; the command tests work on the
// image under the default name instead.
TEST(PlcSim, Addresses) {
    struct Case {
        const char* text;
        bool ok;
        char device;
        int address;
    };
    // The limits sit side by side: 999999 is the last address taken and 1000000 is refused. A
    // small device letter comes back as a capital. Device and address of the refused rows are
    // never compared.
    const Case cases[] = {
        {"D100", true, 'D', 100}, {"r0", true, 'R', 0},  {"E999999", true, 'E', 999999},
        {"D1000000", false, 0, 0}, {"X5", false, 0, 0},  {"D-1", false, 0, 0},
        {"D", false, 0, 0},        {"D12a", false, 0, 0}, {"", false, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        auto a = ParseAddress(c.text);
        // Fatal on purpose: the lines below dereference the optional, which must hold a value by
        // then.
        ASSERT_EQ(a.has_value(), c.ok);
        if (c.ok) {
            EXPECT_EQ(a->device, c.device);
            EXPECT_EQ(a->address, c.address);
        }
    }
    // Two characters share a word, the first in the high byte: A and B give 0x4142. An odd last
    // character keeps the high byte over a zero low byte, so C gives 0x4300.
    EXPECT_EQ(TextWords("ABC"), (std::vector<int>{0x4142, 0x4300}));
}

TEST(PlcSim, ScriptErrorsNameTheLine) {
    struct Case {
        const char* text;
        const char* error;
    };
    // Blank and comment lines count towards the line number. In "set D999999=1,2" the first value
    // fits, but the second would need address 1000000. A cycle takes period, closed time and first
    // closing; 1000 closed out of 1000 is refused because the word would never open.
    const Case cases[] = {
        {"mode 4\n", "line 1"},
        {"# ok\nalive D5\n", "line 2"},
        {"set D5\n", "line 1"},
        {"\n\nfly D1=2\n", "line 3"},
        {"set D110=70000\n", "line 1: bad word \"70000\""},
        {"mode 1\npw D111=abc\n", "line 2: bad pressure"},
        {"set D1=1,x\n", "line 1"},
        {"set D999999=1,2\n", "line 1"},
        {"mode 1\n\npw D5=1e-3junk\n", "line 3"},
        {"cycle D5 1000 1000 0\n", "line 1: expected cycle"},
        {"cycle D5 1000\n", "line 1: expected cycle"},
        {"cycle Q5 1000 100 0\n", "line 1: expected cycle"},
    };
    for (const Case& c : cases) {
        std::string why;
        EXPECT_FALSE(ParseScript(c.text, &why));
        // Only a part of the message is compared, so the wording around it may change.
        EXPECT_NE(why.find(c.error), std::string::npos) << why;
    }
    auto s = ParseScript("mode 1,3 # answers\nalive D7 100\ntext D10=LOT\n", nullptr);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->modes, (std::vector<int>{1, 3}));
    ASSERT_EQ(s->counters.size(), 1u);
    EXPECT_EQ(s->counters[0].periodMs, 100u);
    // Silence parses to an empty list. A script with no mode line is another case: the engine test
    // below expects it to answer 1.
    EXPECT_TRUE(ParseScript("mode silence\n", nullptr)->modes.empty());
}

class PlcSimImage : public ::testing::Test {
protected:
    void SetUp() override {
        name = testenv::plcTestImageName("sim");
        image = plcimage::Image::Open(name, plcimage::Image::Mode::OpenOrCreate, nullptr);
        // A fatal failure in SetUp makes gtest skip the test body, so the tests may dereference
        // the image unchecked.
        ASSERT_TRUE(image);
    }
    void TearDown() override { ::shm_unlink(name.c_str()); }
    std::string name;
    std::unique_ptr<plcimage::Image> image;
};

TEST_F(PlcSimImage, AnswersTransferRequestsByItsScript) {
    struct Case {
        const char* script;
        std::vector<int> answers;
    };
    const Case cases[] = {
        {"", {1, 1, 1}},
        {"mode 1,2\n", {1, 2, 1}},
        {"mode 1,3\n", {1, 3, 1}},
        {"mode silence\n", {0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        Engine e(*image);
        e.Load(*ParseScript(c.script, nullptr));
        e.Step(0);
        // Drops whatever the first step left, so the loop starts with no answer pending.
        image->takePeerState();
        // Three requests against two listed modes show the list starting over: "mode 1,2" gives 1,
        // 2, 1.
        for (int expected : c.answers) {
            e.Step(1);                 // nothing new: no answer
            EXPECT_EQ(image->takePeerState(), 0);
            image->bumpPutMode();
            e.Step(2);
            EXPECT_EQ(image->takePeerState(), expected);
        }
    }
}

// The server restarted while the link waits for the answer to its request:
// the new server answers that request, by its script.
TEST_F(PlcSimImage, AnswersARequestWaitingAtItsStart) {
    struct Case {
        const char* script;
        int answer;
    };
    // "mode 3,1" is the telling row: the waiting request and the next one both get 3. If the
    // waiting one used up a turn, the second answer would be 1.
    for (const Case& c : {Case{"", 1}, Case{"mode 3,1\n", 3}, Case{"mode silence\n", 0}}) {
        SCOPED_TRACE(c.script);
        image->takePeerState();
        image->bumpPutMode();   // asked of the server that went
        Engine e(*image);
        e.Load(*ParseScript(c.script, nullptr));
        e.Step(0);
        EXPECT_EQ(image->takePeerState(), c.answer);
        image->bumpPutMode();
        e.Step(1);
        EXPECT_EQ(image->takePeerState(), c.answer);   // the script's turn starts with the next request
    }
}

TEST_F(PlcSimImage, CountersAndInputs) {
    Engine e(*image);
    e.Load(*ParseScript("alive D7 100\nset D20=1,2,65535\ntext D30=LOT1\npw D40=1.23e-5\n", nullptr));
    // The counter starts at 0 here. By 1050 no period of 100 ms is over; by 1250 two are, and the
    // odd 50 ms add nothing.
    e.Step(1000);
    e.Step(1050);
    EXPECT_EQ(image->get('D', 7), 0);
    e.Step(1100);
    e.Step(1250);
    EXPECT_EQ(image->get('D', 7), 2);
    EXPECT_EQ(image->get('D', 21), 2);
    EXPECT_EQ(image->get('D', 22), 65535);
    EXPECT_EQ(image->get('D', 30), 0x4C4F);
    EXPECT_EQ(image->get('D', 31), 0x5431);
    // 37891 is 0x8000 + 5123: 5 thousands for the exponent -5, then 123 for the mantissa 1.23
    // times 100.
    EXPECT_EQ(image->get('D', 40), 37891);
    std::string why;
    // A single line given to a running engine meets the same limits as a script line.
    EXPECT_FALSE(e.Apply("set D999999=1,2", &why));
    EXPECT_FALSE(e.Apply("set D5=70000", &why));
    EXPECT_FALSE(e.Apply("pw D5=abc", &why));
}

// A valve word that closes for 200 ms every second from 500 ms on.
TEST_F(PlcSimImage, CycleClosesTheWordNowAndThen) {
    Engine e(*image);
    e.Load(*ParseScript("cycle D101 1000 200 500\n", nullptr));
    // The times lie on both sides of each edge: closed from 500 up to but not including 700, and
    // again from 1500, one period later.
    const std::pair<std::uint32_t, int> steps[] = {{0, 1}, {499, 1}, {500, 0}, {699, 0}, {700, 1}, {1499, 1}, {1500, 0}, {1700, 1}};
    for (const auto& [at, word] : steps) {
        e.Step(10000 + at);
        EXPECT_EQ(image->get('D', 101), word) << at;
    }
}

// Held cycles: the word stays 1 however long the wait, and the closings
// count from the start that ends it.
TEST_F(PlcSimImage, HeldCycleCountsFromItsStart) {
    Engine e(*image);
    e.Load(*ParseScript("cycle D101 1000 200 500\n", nullptr));
    e.HoldCycles();
    // Unheld, the word would be 0 at 500, 699, 1500 and 5600, so these times show that the hold
    // works.
    for (const std::uint32_t at : {0u, 500u, 699u, 1500u, 5600u}) {
        e.Step(10000 + at);
        EXPECT_EQ(image->get('D', 101), 1) << at;
    }
    // Started between the steps at 5600 and 5650: the first closing at 6150.
    e.StartCycles();
    // The count begins at the first step after the start, 5650, and 5650 + 500 gives 6150. At 6500
    // the old count would have closed the word; the 1 there shows it is gone.
    const std::pair<std::uint32_t, int> steps[] = {{5650, 1}, {6149, 1}, {6150, 0}, {6349, 0},
                                                   {6350, 1}, {6500, 1}, {7150, 0}, {7350, 1}};
    for (const auto& [at, word] : steps) {
        e.Step(10000 + at);
        EXPECT_EQ(image->get('D', 101), word) << at;
    }
}

TEST_F(PlcSimImage, PressuresIgnoreACommaLocale) {
    testenv::CommaLocale german(TEST_LOCALE_DIR);
    // Without the comma locale the checks below would pass and prove nothing.
    ASSERT_TRUE(german.active) << "could not build the de_DE locale with localedef";
    auto script = ParseScript("pw D101=2e-3\npw D102=1.5e-3\n", nullptr);
    ASSERT_TRUE(script) << "a decimal point is read whatever the locale";
    Engine e(*image);
    e.Load(*script);
    // No Step comes before this: Load itself writes the pressure words. 2e-3 gives 3 thousands
    // plus 200.
    EXPECT_EQ(image->get('D', 101), 0x8000 + 3200);
    EXPECT_EQ(image->get('D', 102), 0x8000 + 3150);
}

TEST(PlcSimCommand, ReadsAndWritesTheUsersImage) {
    std::string out, err;
    EXPECT_EQ(RunCommand({"set", "D100=5,6"}, out, err), 0) << err;
    EXPECT_EQ(RunCommand({"get", "D100", "3"}, out, err), 0);
    EXPECT_EQ(out, "D100 5\nD101 6\nD102 0\n");
    out.clear();
    EXPECT_EQ(RunCommand({"text", "D200=AB"}, out, err), 0);
    EXPECT_EQ(RunCommand({"get", "D200"}, out, err), 0);
    // 16706 is 0x4142, the letters AB in one word.
    EXPECT_EQ(out, "D200 16706\n");
    out.clear();
    EXPECT_EQ(RunCommand({"down"}, out, err), 0);
    EXPECT_EQ(RunCommand({"info"}, out, err), 0);
    EXPECT_NE(out.find("state down"), std::string::npos) << out;
    EXPECT_NE(out.find("mode 0600"), std::string::npos);
    out.clear();
    EXPECT_EQ(RunCommand({"up"}, out, err), 0);
    // Exit code 2 means a command that can't be understood, such as an unknown device or verb; 1
    // means there is no image to work on, as after the first remove.
    EXPECT_EQ(RunCommand({"get", "Q1"}, out, err), 2);
    EXPECT_EQ(RunCommand({"fly"}, out, err), 2);
    EXPECT_EQ(RunCommand({"remove"}, out, err), 0);
    EXPECT_EQ(RunCommand({"remove"}, out, err), 1);
    EXPECT_EQ(RunCommand({"info"}, out, err), 1);
}

TEST(PlcSimCommand, InfoShowsTheObjectsRealModeAndSize) {
    // An object the opener refuses (open to the group, another size) is
    // shown as it is, and refused.
    const std::string name = plcimage::DefaultImageName();
    ::shm_unlink(name.c_str());
    const int fd = ::shm_open(name.c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
    ASSERT_GE(fd, 0);
    // The mode given to shm_open is cut by the umask; fchmod sets 0640 exactly.
    ASSERT_EQ(::fchmod(fd, 0640), 0);
    ASSERT_EQ(::ftruncate(fd, 4096), 0);
    ::close(fd);
    std::string out, err;
    // The command fails, yet mode, size and state must still reach the output, with the reason in
    // the error text.
    EXPECT_EQ(RunCommand({"info"}, out, err), 1);
    EXPECT_NE(out.find("mode 0640\n"), std::string::npos) << out;
    EXPECT_NE(out.find("size 4096\n"), std::string::npos) << out;
    EXPECT_NE(out.find("state refused"), std::string::npos) << out;
    EXPECT_NE(err.find("group or others"), std::string::npos) << err;
    ::shm_unlink(name.c_str());
}
