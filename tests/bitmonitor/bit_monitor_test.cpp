// The bit monitor window on a real image, its words set by the simulated
// PLC's engine.
#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <fstream>
#include <sys/mman.h>
#include <unistd.h>

#include "bitmonitor/bit_monitor.h"
#include "bitmonitor/ten_key_pad.h"
#include "platform/core/clock.h"
#include "platform/plcimage/kavlet.h"
#include "platform/ui/messages.h"
#include "platform/ui/prompts.h"
#include "tests/support/test_env.h"
#include "tests/support/ui_test_util.h"
#include "tools/plcsim/plc_sim.h"

using namespace bitmonitor;

namespace {

// Gives each test a PLC image of its own, an engine that writes words into it from outside the
// window, and a scripted prompt backend that answers dialogs and records message boxes. Tests work
// the window through its named widgets and compare the texts with the words in the image.
class Monitor : public ::testing::Test {
protected:
    // The order matters: the image name has to be set before attaching, the engine needs the
    // attached image, and D2000 is written before FormCreate so that the first display already
    // shows 32769.
    void SetUp() override {
        // Counts up across the tests of one process so that no two of them share an image name.
        static int run = 0;
        name_ = testenv::plcTestImageName("bitwatch-") + std::to_string(run++);
        plcimage::SetImageName(name_);
        plcimage::LinkedBinder binder;
        std::string why;
        ASSERT_TRUE(BindMonitorLibrary(binder, lib_, &why)) << why;
        ASSERT_TRUE(plcimage::Attach(&why)) << why;
        img_ = plcimage::AttachedImage();
        engine_ = std::make_unique<plcsim::Engine>(*img_);
        plat::ui::SetPromptBackend(&prompts_);
        w_ = std::make_unique<TBitMonitor>(lib_, kDefaultOffset);
        set("set D2000=32769");
        w_->FormCreate();
    }
    // Takes things down in reverse: the window goes while its library and prompt backend still
    // exist, and the engine before the image it refers to is closed. Unlinking then removes the
    // shared memory name, which would otherwise outlive the process.
    void TearDown() override {
        w_.reset();
        engine_.reset();
        plat::ui::SetPromptBackend(nullptr);
        KavletClose();
        ::shm_unlink(name_.c_str());
    }
    // A failed ASSERT leaves only this helper; the calling test carries on.
    void set(const std::string& command) {
        std::string error;
        ASSERT_TRUE(engine_->Apply(command, &error)) << error;
    }
    template <class T>
    T* get(const char* name) {
        T* c = w_->findChild<T*>(name);
        EXPECT_NE(c, nullptr) << name;
        return c;
    }
    // Looks for a label first and a line edit second, so a test can read a bit, a value or an
    // address by name alone. An unknown name fails the test and gives an empty text.
    std::string text(const char* name) {
        if (auto* l = w_->findChild<QLabel*>(name))
            return l->text().toStdString();
        if (auto* e = w_->findChild<QLineEdit*>(name))
            return e->text().toStdString();
        ADD_FAILURE() << name;
        return {};
    }
    // Setting the text does not submit it; the Return key does. Tests that want a text left in
    // place unchecked call setText alone.
    void enter(const char* name, const std::string& t) {
        auto* e = get<QLineEdit>(name);
        e->setText(QString::fromStdString(t));
        QTest::keyClick(e, Qt::Key_Return);
    }
    // The count runs from the start of the test and is not reset between steps, so the tests
    // compare it with a running total. Records of other kinds are skipped.
    int boxes() {
        int n = 0;
        for (const auto& r : prompts_.Records())
            n += r.kind == plat::ui::PromptRecord::Kind::Box;
        return n;
    }
    std::string name_;
    plcimage::Image* img_ = nullptr;
    // Declared before the window, like the prompt backend, so that both outlive it when the
    // members are destroyed in reverse order.
    MonitorLibrary lib_;
    std::unique_ptr<plcsim::Engine> engine_;
    plat::ui::ScriptedBackend prompts_;
    std::unique_ptr<TBitMonitor> w_;
};

}  // namespace

// 32769 is 0x8001, so bits 0 and F are lit. Clicking bit 1 adds 2 and gives 0x8003; clicking bit F
// then takes 0x8000 away and leaves 0x0003. The image is read back each time to show that the
// click wrote the word.
TEST_F(Monitor, ShowsAWordAndTogglesABit) {
    EXPECT_EQ(text("Add01"), "D2000");
    EXPECT_EQ(text("Add06"), "D2000");
    EXPECT_EQ(text("Bit01_F"), "1");
    EXPECT_EQ(text("Bit01_0"), "1");
    EXPECT_EQ(text("Bit01_1"), "0");
    EXPECT_EQ(text("DecData01"), "32769");
    EXPECT_EQ(text("HexData01"), "8001");
    QTest::mouseClick(get<QLabel>("Bit01_1"), Qt::LeftButton);
    EXPECT_EQ(KavletGetData('D', 2000), 0x8003);
    EXPECT_EQ(text("HexData06"), "8003");  // the same word on row 06
    QTest::mouseClick(get<QLabel>("Bit01_F"), Qt::LeftButton);
    EXPECT_EQ(KavletGetData('D', 2000), 0x0003);
    QTest::mouseClick(get<QLabel>("DecData01"), Qt::LeftButton);  // does nothing
    EXPECT_EQ(KavletGetData('D', 2000), 0x0003);
}

TEST_F(Monitor, TimerRefreshesAndAFailedCheckCloses) {
    // With a manual clock the refresh comes only when the test pumps time, so the old 0000 can be
    // checked before the new value, 4660 or 0x1234, appears.
    plat::ManualClock clock;
    plat::ScopedClock scoped(clock);
    w_->FormCreate();  // re-arms the timer on the manual clock
    w_->show();
    set("set D2001=4660");
    EXPECT_EQ(text("HexData02"), "0000");
    plat::ui::PumpMessagesFor(1000);
    EXPECT_EQ(text("HexData02"), "1234");
    // With the image down, the next timed check fails, which hides the window and closes its
    // library.
    img_->setDown(true);
    plat::ui::PumpMessagesFor(1000);
    EXPECT_FALSE(w_->isVisible());
    EXPECT_FALSE(w_->LibraryOpen());
    img_->setDown(false);
}

TEST_F(Monitor, SpreadStepsAndUnits) {
    // The address goes to row 1 and each later row gets the next one, so row k shows 2995 + k - 1.
    enter("SetAdd", "D2995");
    for (int k = 1; k <= 10; ++k)
        EXPECT_EQ(text(QString::asprintf("Add%02d", k).toUtf8().constData()), "D" + std::to_string(2994 + k));
    // The spread stops at 999999: row 5 reaches it and rows 6 to 10 repeat it. The letter typed
    // also selects the matching radio button.
    enter("SetAdd", "R999995");
    EXPECT_TRUE(get<QRadioButton>("rdbDevFile")->isChecked());
    EXPECT_EQ(text("Add04"), "R999998");
    for (int k = 5; k <= 10; ++k)
        EXPECT_EQ(text(QString::asprintf("Add%02d", k).toUtf8().constData()), "R999999");
    enter("SetAdd", "D500");
    EXPECT_TRUE(get<QRadioButton>("rdbDevData")->isChecked());
    // Rows 1 to 10 hold D500 to D509, and a result below zero becomes 0. The rows lose their
    // spacing, which is why row 3 shows D5 after the next step and not D7.
    get<QPushButton>("DecBtn3")->click();  // -1000
    EXPECT_EQ(text("Add01"), "D0");
    EXPECT_EQ(text("Add10"), "D0");
    get<QPushButton>("IncBtn0")->click();  // +5
    EXPECT_EQ(text("Add03"), "D5");
    // A missing file gives the default of 100000. Reading 500 from the second file does not touch
    // the open window, which keeps the offset passed to its constructor.
    EXPECT_EQ(ReadOffset(testenv::makeTempDir("noini") + "Bitwatch.ini"), 100000);
    const std::string ini = testenv::makeTempDir("ini") + "Bitwatch.ini";
    std::ofstream(ini) << "[Address]\r\nOffset=500\r\n";
    EXPECT_EQ(ReadOffset(ini), 500);
    get<QPushButton>("IncBtn4")->click();  // +Unit
    EXPECT_EQ(text("Add03"), "D100005");
    get<QPushButton>("DecBtn4")->click();
    EXPECT_EQ(text("Add03"), "D5");
}

TEST_F(Monitor, AddKeyDownAndRadios) {
    struct Row {
        const char* typed;
        const char* after;
    } rows[] = {{"D12", "D12"}, {"R7", "R7"}, {"E5", ""}, {"42", "D42"}, {"D4x", ""}, {"", ""}};
    // The rows run in order on the same field. A typed letter does not become the tag for later
    // digits: 42 turns into D42 although R7 was accepted before it.
    for (const auto& r : rows) {
        enter("Add03", r.typed);
        EXPECT_EQ(text("Add03"), r.after) << r.typed;
    }
    // The radio button swaps the letter of the addresses and keeps their numbers.
    QTest::mouseClick(get<QRadioButton>("rdbDevEData"), Qt::LeftButton);
    EXPECT_EQ(text("Add01"), "E2000");
    EXPECT_EQ(text("SetAdd"), "E2000");
    enter("Add02", "77");  // digits take the tag the radio set
    EXPECT_EQ(text("Add02"), "E77");
    set("set E2000=5");  // plcsim writes E words too
    get<QPushButton>("Reset02")->click();
    EXPECT_EQ(KavletGetData('E', 77), 0);
    // The engine wrote this 5 directly into the image; row 1 shows it because the rows are read
    // again after the Reset click.
    EXPECT_EQ(text("DecData01"), "5");
}

TEST_F(Monitor, InvalidRowsAndSetValues) {
    enter("Add02", "D");  // a letter alone stays, and is no address
    EXPECT_EQ(text("Add02"), "D");
    get<QLineEdit>("Add03")->setText("D12345678");
    plat::ui::PumpMessagesFor(3000);  // refreshes: no report
    w_->RefreshRows();
    EXPECT_EQ(boxes(), 0);
    get<QPushButton>("DecSet02")->click();
    EXPECT_EQ(boxes(), 1);  // one report per click
    get<QPushButton>("Reset03")->click();
    EXPECT_EQ(boxes(), 2);
    QTest::mouseClick(get<QLabel>("Bit02_3"), Qt::LeftButton);
    EXPECT_EQ(boxes(), 3);

    // A known value in the word, so that a rejected entry can be told from one that was written.
    KavletPutData('D', 2000, 7);
    get<QLineEdit>("SetData01")->setText("70000");
    get<QPushButton>("DecSet01")->click();
    EXPECT_EQ(boxes(), 4);
    EXPECT_EQ(prompts_.Records().back().text, "'70000' is not a valid integer value.");
    EXPECT_EQ(KavletGetData('D', 2000), 7);  // nothing written
    // A negative number is stored as its low 16 bits, so -1 reads back as 65535, whereas 70000
    // does not fit a word and is refused.
    enter("SetData01", "-1");
    EXPECT_EQ(KavletGetData('D', 2000), 65535);
    EXPECT_EQ(text("DecData01"), "65535");
    enter("SetData01", "1.5");  // not a value text: emptied, nothing written
    EXPECT_EQ(text("SetData01"), "");
    EXPECT_EQ(KavletGetData('D', 2000), 65535);
    get<QLineEdit>("SetData01")->setText("-");
    get<QPushButton>("DecSet01")->click();
    EXPECT_EQ(boxes(), 5);
    // A step button meets the bad row: reported, the rows before moved.
    get<QLineEdit>("Add01")->setText("D10");
    get<QLineEdit>("Add02")->setText("D");
    // Rows step in order and the first bad one ends the run: row 1 moves by 10, row 2 is reported,
    // and row 3, also invalid, adds no second box.
    get<QPushButton>("IncBtn1")->click();
    EXPECT_EQ(text("Add01"), "D20");
    EXPECT_EQ(text("Add03"), "D12345678");
    EXPECT_EQ(boxes(), 6);
}

TEST_F(Monitor, RowWithAnInvalidAddressShowsNoWord) {
    // Row 1 shows D2000 (32769); then its address turns invalid: stepped
    // past 999999, or typed with eight digits. Row 2 stays on its word.
    const auto expectBlank = [this](bool blank) {
        for (const char* name : {"Bit01_0", "Bit01_F", "DecData01", "HexData01"})
            EXPECT_EQ(text(name) == "-", blank) << name << " " << text(name);
        EXPECT_NE(text("DecData02"), "-");
    };
    EXPECT_EQ(text("DecData01"), "32769");
    get<QLineEdit>("Add01")->setText("D999999");
    // Unlike the spread, a step upwards is not held at 999999: 999999 + 5 gives D1000004, which is
    // no valid address.
    get<QPushButton>("IncBtn0")->click();  // +5
    EXPECT_EQ(text("Add01"), "D1000004");
    w_->RefreshRows();  // as the timer does every second
    expectBlank(true);
    get<QLineEdit>("Add01")->setText("D2000");
    w_->RefreshRows();
    expectBlank(false);
    EXPECT_EQ(text("HexData01"), "8001");
    get<QLineEdit>("Add01")->setText("D12345678");
    w_->RefreshRows();
    expectBlank(true);
    EXPECT_EQ(boxes(), 0) << "the refresh reports nothing";
}

TEST_F(Monitor, AddressThroughThePad) {
    // The action is queued before the click because the pad is modal and the click returns only
    // after it has closed.
    prompts_.PushDialogAction([](QDialog& d) {
        auto* pad = dynamic_cast<TTenKeyDlg*>(&d);
        EXPECT_NE(pad, nullptr);
        EXPECT_EQ(d.findChild<QLabel*>("Label6")->text(), "2000");
        EXPECT_EQ(d.findChild<QLabel*>("Label9")->text(), "[ DM]");
        // The first digit replaces the 2000 shown, so the result is 2100 with the field's letter D
        // put back in front. Row 10 then gets 2100 + 9.
        for (const char* b : {"Button2", "Button1", "Button0", "Button0"})
            d.findChild<QPushButton*>(b)->click();
        d.findChild<QPushButton*>("Button15")->click();  // OK
        return 13;
    });
    QTest::mouseClick(get<QLineEdit>("SetAdd"), Qt::LeftButton);
    EXPECT_EQ(text("SetAdd"), "D2100");
    EXPECT_EQ(text("Add10"), "D2109");
    // An arrow key accepts too, but the spread needs OK or Enter.
    prompts_.PushDialogAction([](QDialog& d) {
        auto* e = d.findChild<QLineEdit*>("Edit1");
        e->setText("300");
        QTest::keyClick(e, Qt::Key_Down);
        // The result tells the two ways of accepting apart: 13 spreads the address over the rows,
        // 40 changes the clicked field alone.
        return 40;
    });
    QTest::mouseClick(get<QLineEdit>("SetAdd"), Qt::LeftButton);
    EXPECT_EQ(text("SetAdd"), "D300");
    EXPECT_EQ(text("Add10"), "D2109");
    // Cancel changes nothing.
    prompts_.PushAnswer(plat::ui::IDCANCEL);
    QTest::mouseClick(get<QLineEdit>("Add04"), Qt::LeftButton);
    EXPECT_EQ(text("Add04"), "D2103");
}

// Writes the documentation's screenshots when CORVANE_SCREENSHOTS names a folder.
TEST_F(Monitor, Screenshots) {
    const char* out = std::getenv("CORVANE_SCREENSHOTS");
    // Without the variable the pictures go to a temporary folder, so the drawing is still
    // exercised in an ordinary run.
    const std::string shots = out ? std::string(out) + "/" : testenv::makeTempDir("shots");
    set("set D2001=4660,0,255,65535");
    w_->RefreshRows();
    w_->show();
    uitest::processEvents();
    EXPECT_TRUE(uitest::grabToPng(w_.get(), shots + "bitwatch.png"));
    prompts_.PushDialogAction([&](QDialog& d) {
        for (const char* b : {"Button2", "Button1", "Button0", "Button0"})
            d.findChild<QPushButton*>(b)->click();
        uitest::processEvents();
        // The pad has to be grabbed inside the action, the only time it is open; cancelling
        // afterwards leaves the address as it was.
        EXPECT_TRUE(uitest::grabToPng(&d, shots + "ten-key-pad.png"));
        return plat::ui::IDCANCEL;
    });
    QTest::mouseClick(get<QLineEdit>("Add01"), Qt::LeftButton);
}

TEST_F(Monitor, PopupLetters) {
    auto* add = get<QLineEdit>("Add05");
    // The popup changes the letter and keeps the number, D2004 becoming R2004. Unlike a typed
    // letter, it also sets the tag for digits entered later.
    w_->PopupLetter(add, 'R');
    EXPECT_EQ(text("Add05"), "R2004");
    enter("Add05", "15");  // the tag follows the popup's letter
    EXPECT_EQ(text("Add05"), "R15");
    w_->PopupLetter(add, 'D');
    EXPECT_EQ(text("Add05"), "D15");
}
