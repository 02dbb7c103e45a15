// The ANY mass number and the FC sensitivity factor of a sensor window: the
// "DP2" field reader, the "CD0" encoding, the dialog's checks and the
// exchange's command order against a recording host.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <functional>
#include <map>
#include <memory>

#include "app/varnix_app.h"
#include "document/varnix_doc.h"
#include "platform/ui/prompts.h"
#include "resources/calibration_setting_resources.h"
#include "sensorlink/connect/doc_commands.h"
#include "sensorwindow/fc_settings.h"
#include "tests/support/prompt_test.h"
#include "tests/support/ui_test_util.h"

using namespace sensorwindow;

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

}  // namespace

TEST(FcSettings, FactorFieldOfTheDp2Reply) {
    struct Case {
        const char* reply;
        bool ok;
        double factor;
    };
    // Of the five characters after "CD(FC)=", the second to fourth are the mantissa digits and the
    // fifth is the exponent: "01235" gives 1.23 and 5, so 1.23e5, and "05002" gives 5.00e2 = 500.
    // Text before the field and after its five characters is ignored. A mantissa of 000 is refused
    // whatever the exponent, as "00009" shows.
    const Case cases[] = {
        {"CD(FC)=01235", true, 1.23e5},
        {"xxCD(FC)=05002  00001, 00002,", true, 500},
        {"CD(FC)=X1000", true, 1.0},          // the first character is not used
        {"CD(FC)=09999", true, 9.99e9},
        {"CD(FC)=0123", false, 0},            // four characters
        {"CD(FC)=", false, 0},
        {"CD(FC)=0A235", false, 0},
        {"CD(FC)=0-235", false, 0},
        {"CD(FC)=00000", false, 0},           // a factor of 0
        {"CD(FC)=00009", false, 0},
        {"CD(SEM)=01235", false, 0},
        {"", false, 0},
    };
    for (const auto& c : cases) {
        // No valid reply can give -7, so finding it again after a refusal proves that the reader
        // left the output alone.
        double f = -7;
        EXPECT_EQ(ReadFcFactorField(c.reply, f), c.ok) << c.reply;
        if (c.ok)
            EXPECT_NEAR(f, c.factor, c.factor * 1e-12) << c.reply;
        else
            EXPECT_EQ(f, -7) << c.reply;   // untouched
    }
}

TEST(FcSettings, FactorCommandCutsDigitsAndTakesTheExponentAsANumber) {
    struct Case {
        double factor;
        const char* command;
    };
    // The digits come from the "%.5e" text: 1.23456e5 prints as 1.23456e+05, whose 1, 2, 3 and
    // exponent 5 make "CD01235". The rounding of that text happens before the cut, which is why
    // 9.99999e3 stays at 999 while 9.999996e3 moves up to 1.00e4. An empty string means that the
    // command cannot carry the factor: below 1, 1e10 and above, zero, negative or not finite.
    const Case cases[] = {
        {1.23456e5, "CD01235"},
        {500, "CD05002"},
        {1, "CD01000"},
        {9.99999e3, "CD09993"},                  // cut, not rounded to 1.00e+4
        {9.999996e3, "CD01004"},                 // "%.5e" itself rounds to 1.00000e+04
        {3.75e-6 / 1e-9 / 0.0075, "CD05005"},   // 3.75e-6 Torr at 1e-9 A
        {12399.9, "CD01234"},
        {9.99999e9, "CD09999"},
        {9.999996e9, ""},                        // rounds to 1.00000e+10
        {1e10, ""},
        {0.5, ""},                               // no "+" in its text
        {0.9999999, ""},
        {0, ""},
        {-500, ""},
        {kNaN, ""},
        {kInf, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FcFactorCommand(c.factor), c.command) << c.factor;
}

TEST(FcSettings, AbnormalPairsInTheDisplayUnitAndInPaPerA) {
    struct Case {
        double p, i;
        int unit;
        bool abnormal;
    };
    // A pair is normal while pressure divided by current is at least 1 and below 1e10. The upper
    // limit is applied to the displayed unit and again in Pa per A, so a Torr or mbar pair can
    // pass the first and fail the second. A current of 0 and a NaN count as abnormal too.
    const Case cases[] = {
        {1e-9, 1e-9, 0, false},      // ratio 1
        {1e-9, 1.1e-9, 0, true},     // current above the pressure
        {9.99e-4, 1e-13, 0, false},  // 9.99e9
        {1e-3, 1e-13, 0, true},      // 1e10
        {3.75e-6, 1e-9, 1, false},   // 3,750 Torr/A, 500,000 Pa/A
        {9e-5, 1e-14, 1, true},      // 9e9 Torr/A, but 1.2e12 Pa/A: one exponent digit cannot carry it
        {9e-5, 1e-14, 2, true},      // 9e11 Pa/A
        {5e-6, 1e-14, 2, true},      // 5e8 mbar/A is 5e10 Pa/A
        {5e-6, 1e-12, 2, false},     // 5e6 mbar/A, 5e8 Pa/A
        {1e-9, 0, 0, true},
        {kNaN, 1e-9, 0, true},
    };
    for (const auto& c : cases) {
        const double u = PressureUnitFactor(c.unit);
        EXPECT_EQ(FcPairAbnormal(c.p, c.i, u), c.abnormal) << c.p << " " << c.i << " unit " << c.unit;
    }
}

TEST(FcSettings, ProposedPairs) {
    // First use, Torr, head family 1, sensor factor 1e4.
    FcPair p = ProposeFcPair(true, 1, 1, 1e4, 0.01, 1e-9);
    EXPECT_DOUBLE_EQ(p.pressure, 3.75e-5);
    EXPECT_DOUBLE_EQ(p.current, 5.0e-7);     // 3.75e-5 / 1e4 / 0.0075, three digits
    // First use, Pa, family 1.
    p = ProposeFcPair(true, 0, 1, 1e4, 0.01, 1e-9);
    EXPECT_DOUBLE_EQ(p.pressure, 0.005);
    EXPECT_DOUBLE_EQ(p.current, 5.0e-7);
    // Other families, mbar; rounded to three significant digits.
    p = ProposeFcPair(true, 2, 3, 3e4, 0.01, 1e-9);
    // 5e-6 mbar is 5e-4 Pa, and 5e-4 / 3e4 = 1.6667e-8 A, which three significant digits turn into
    // 1.67e-8.
    EXPECT_DOUBLE_EQ(p.pressure, 5e-6);
    EXPECT_DOUBLE_EQ(p.current, 1.67e-8);
    // Afterwards the stored pair, the current back in A.
    p = ProposeFcPair(false, 1, 1, 1e4, 2e-5, 7.5e-12);
    // The stored current is kept multiplied by 0.0075, so the proposal divides it again: 7.5e-12 /
    // 0.0075 = 1e-9 A. The pressure comes back unchanged in the display unit.
    EXPECT_DOUBLE_EQ(p.pressure, 2e-5);
    EXPECT_NEAR(p.current, 1e-9, 1e-21);
}

namespace {

// Records commands, boxes and the dialog; answers as scripted.
struct FakeHost : FcSettingsHost {
    std::vector<std::string> log;
    bool readOk = true;
    std::string dp2 = "CD(FC)=01004";
    // Keyed by the first two letters of a command, such as "CD" or "AM". Looking up a prefix that
    // was not set inserts false, so commands are accepted unless a test refuses them.
    std::map<std::string, bool> refuse;
    int dialogCode = plat::ui::IDOK;
    std::function<void(plat::ui::Dialog&)> fill;
    bool SendCommand(const std::string& c, const std::string& op) override {
        log.push_back(c + " (" + op + ")");
        return !refuse[c.substr(0, 2)];
    }
    // The scripted reply is handed over even when the read reports failure. A caller that parsed
    // it without looking at the result would therefore be caught.
    bool ReadMultiLine(const std::string& c, std::string& reply) override {
        log.push_back("read " + c);
        reply = dp2;
        return readOk;
    }
    int MessageBox(const std::string& text, const std::string&, unsigned) override {
        // Only the first 20 characters are logged and the caption is dropped, so the expected logs
        // hold shortened texts such as "box The pressure value i".
        log.push_back("box " + text.substr(0, 20));
        return plat::ui::IDOK;
    }
    // The fill function plays the user by changing the dialog's members directly. The dialog's own
    // field checks do not run here, which lets a test pass on a pair that the real dialog would
    // refuse.
    int RunDialog(plat::ui::Dialog& d) override {
        log.push_back("dialog " + std::to_string(d.TemplateId()));
        if (fill)
            fill(d);
        return dialogCode;
    }
};

class FcExchange : public ::testing::Test {
protected:
    void SetUp() override {
        doc.SensorNumber = 3;
        doc.SensorKind = 1;
        doc.CollectorSelect = 1;
        doc.SensorTypeCopy.minMass = 1;
        doc.SensorTypeCopy.maxMass = 100;
        app.Sensor[3].SensFC1 = 0.01;
        app.Sensor[3].SensFC2 = 1e-9;
        // With the flag at 1 the stored pair above is not proposed; a successful exchange sets it
        // to 0, and from then on the stored pair is used.
        app.Sensor[3].SensFCCalibFirst = 1;
    }
    CVarnixMVXApp app;
    CVarnixMVXDoc doc;
    FakeHost host;
};

using Log = std::vector<std::string>;

}  // namespace

TEST_F(FcExchange, FailedOrUnusableDp2RestoresTheCommandMode) {
    struct Case {
        bool readOk;
        const char* reply;
    };
    // The first reply is well formed, so only the failed read can reject it. The others lack the
    // field, have four characters instead of five, or carry a mantissa of 000.
    const Case cases[] = {
        {false, "CD(FC)=01004"},
        {true, "no field here"},
        {true, "CD(FC)=0100"},
        {true, "CD(FC)=00003"},
    };
    for (const auto& c : cases) {
        host.log.clear();
        host.readOk = c.readOk;
        host.dp2 = c.reply;
        SetFcSensitivity(app, doc, host);
        // The CM2 at the end matters most: once CM0 has been sent, each way out of the exchange
        // must send CM2, or the sensor would stay in the other command mode.
        EXPECT_EQ(host.log, (Log{"CM0 (Old power supply)", "read DP2", "box DP2 Failed!!",
                                 "CM2 (CorvaneRGA Standard)"}))
            << c.reply;
    }
    EXPECT_EQ(app.Sensor[3].SensFCCalibFirst, 1);
}

TEST_F(FcExchange, CancelSendsNothingBetweenCm0AndCm2) {
    // The DP2 reply is usable here, so the exchange gets as far as the dialog, and the cancel is
    // the only reason why no CD command follows.
    host.dialogCode = plat::ui::IDCANCEL;
    SetFcSensitivity(app, doc, host);
    EXPECT_EQ(host.log, (Log{"CM0 (Old power supply)", "read DP2", "dialog 262", "CM2 (CorvaneRGA Standard)"}));
    EXPECT_DOUBLE_EQ(app.Sensor[3].SensFC1, 0.01);
}

TEST_F(FcExchange, OkSendsTheFactorInPaPerAAndStoresThePair) {
    doc.PressureUnit = 1;   // Torr
    float proposedP = 0, proposedI = 0;
    host.fill = [&](plat::ui::Dialog& d) {
        auto& f = dynamic_cast<CDlgFcCalibLocal&>(d);
        proposedP = f.m_fPressure;
        proposedI = f.m_fIonCurrent;
        EXPECT_EQ(f.m_nSensorNo, 3);
        EXPECT_EQ(f.m_nPressUnit, 1);
        // 3.75e-6 Torr / 1e-9 A / 0.0075 = 5e5 Pa per A, sent as "CD05005". The members are
        // floats, so the quotient may fall just short of 5e5; the rounding in the "%.5e" text
        // keeps the cut from turning that into 499.
        f.m_fPressure = 3.75e-6f;
        f.m_fIonCurrent = 1e-9f;
    };
    SetFcSensitivity(app, doc, host);
    // Sensor factor 1.00e+4, first calibration of family 1 in Torr.
    EXPECT_FLOAT_EQ(proposedP, 3.75e-5f);
    EXPECT_FLOAT_EQ(proposedI, 5.0e-7f);
    EXPECT_EQ(host.log, (Log{"CM0 (Old power supply)", "read DP2", "dialog 262",
                             "CD05005 (Setting the FC sensitivity factor)", "CM2 (CorvaneRGA Standard)"}));
    const SensorSettings& s = app.Sensor[3];
    // The pressure is stored in the display unit but the current is scaled by 0.0075, giving
    // 7.5e-12. The factor for the document stays in Pa per A.
    EXPECT_NEAR(s.SensFC1, 3.75e-6, 1e-12);
    EXPECT_NEAR(s.SensFC2, 1e-9 * 0.0075, 1e-18);
    EXPECT_EQ(s.SensFCCalibFirst, 0);
    EXPECT_NEAR(doc.AmpToPaFc, 5e5, 1.0);
    // The next time the stored pair is proposed.
    host.log.clear();
    // With the first-use flag now 0, the proposal comes from the stored pair, and the current must
    // return from its scaled form to 1e-9 A.
    host.fill = [&](plat::ui::Dialog& d) {
        auto& f = dynamic_cast<CDlgFcCalibLocal&>(d);
        EXPECT_FLOAT_EQ(f.m_fPressure, 3.75e-6f);
        EXPECT_NEAR(f.m_fIonCurrent, 1e-9f, 1e-15f);
    };
    host.dialogCode = plat::ui::IDCANCEL;
    SetFcSensitivity(app, doc, host);
}

TEST_F(FcExchange, RefusedFactorStoresNothingAndUnsendableFactorSendsNothing) {
    host.refuse["CD"] = true;
    // No unit is chosen yet, and 5e-4 / 1e-9 = 5e5 gives the same "CD05005" as the Torr pair of
    // the previous test.
    host.fill = [](plat::ui::Dialog& d) {
        auto& f = dynamic_cast<CDlgFcCalibLocal&>(d);
        f.m_fPressure = 5e-4f;
        f.m_fIonCurrent = 1e-9f;
    };
    doc.CollectorSelect = 0;
    SetFcSensitivity(app, doc, host);
    EXPECT_EQ(host.log.back(), "CM2 (CorvaneRGA Standard)");
    // Entry 3 follows CM0, the DP2 read and the dialog. The command did go out, so it is the
    // sensor's refusal that keeps the pair from being stored and the first-use flag from being
    // cleared.
    EXPECT_EQ(host.log[3], "CD05005 (Setting the FC sensitivity factor)");
    EXPECT_DOUBLE_EQ(app.Sensor[3].SensFC1, 0.01);
    EXPECT_EQ(app.Sensor[3].SensFCCalibFirst, 1);

    // A factor the command cannot carry (1.2e12 Pa/A) is never sent.
    host.log.clear();
    doc.PressureUnit = 1;
    // 9e-5 / 1e-14 is 9e9 Torr per A and would still fit, but dividing by 0.0075 gives 1.2e12,
    // whose exponent needs two digits. A box is shown in place of the command.
    host.fill = [](plat::ui::Dialog& d) {
        auto& f = dynamic_cast<CDlgFcCalibLocal&>(d);
        f.m_fPressure = 9e-5f;
        f.m_fIonCurrent = 1e-14f;
    };
    SetFcSensitivity(app, doc, host);
    EXPECT_EQ(host.log, (Log{"CM0 (Old power supply)", "read DP2", "dialog 262", "box The pressure value i",
                             "CM2 (CorvaneRGA Standard)"}));
}

TEST_F(FcExchange, AnyMassIsKeptOnlyWhenTheSensorTakesIt) {
    app.Sensor[3].ANYMassNo = 44;
    host.fill = [this](plat::ui::Dialog& d) {
        auto& a = dynamic_cast<CDlgANYMass&>(d);
        // Compared with the stored number rather than with 44, because the same function serves
        // all three runs and the last one starts from 7.
        EXPECT_EQ(a.m_nMass, app.Sensor[3].ANYMassNo);
        EXPECT_EQ(a.m_nMassMin, 1);
        EXPECT_EQ(a.m_nMassMax, 100);
        a.m_nMass = 7;
    };
    host.refuse["AM"] = true;
    SetAnyMassNumber(app, doc, host);
    // Unlike the FC exchange, this one sends no CM0 and CM2 around its command. The mass is padded
    // to three digits, so 7 becomes "AM007".
    EXPECT_EQ(host.log, (Log{"dialog 261", "AM007 (Setting ANY mass number)"}));
    EXPECT_EQ(app.Sensor[3].ANYMassNo, 44);
    host.refuse["AM"] = false;
    SetAnyMassNumber(app, doc, host);
    EXPECT_EQ(app.Sensor[3].ANYMassNo, 7);
    host.log.clear();
    host.dialogCode = plat::ui::IDCANCEL;
    SetAnyMassNumber(app, doc, host);
    EXPECT_EQ(host.log, (Log{"dialog 261"}));
}

// ------------------------------------------------------------- the dialog

namespace {

class FcDialog : public testsupport::ScriptedPromptTest {};

}  // namespace

TEST_F(FcDialog, ChecksTheFieldsAndTheRatio) {
    struct Case {
        const char* pressure;
        const char* current;
        int unit;
        int rc;
        const char* box;   // caption of the one box, or null
    };
    // An empty caption in this table stands for the range message, whose caption is not compared.
    // The pair 1e-3 and 1e-15 has a ratio of 1e12 as well, yet only the range message appears, so
    // the fields are checked before the ratio. The pair 1e-3 and 2e-5 has a harmless ratio of 50
    // and fails on its current alone.
    const Case cases[] = {
        {"1e-9", "1e-9", 0, plat::ui::IDOK, nullptr},
        {"3.75e-6", "1e-9", 1, plat::ui::IDOK, nullptr},
        {"1e-9", "2e-9", 0, plat::ui::IDCANCEL, "Fault of set value"},
        {"1e-3", "1e-13", 0, plat::ui::IDCANCEL, "Fault of set value"},
        {"9e-5", "1e-14", 1, plat::ui::IDCANCEL, "Fault of set value"},
        {"1e-3", "1e-15", 0, plat::ui::IDCANCEL, ""},      // the range message
        {"1e-3", "2e-5", 0, plat::ui::IDCANCEL, ""},
        {"0", "1e-9", 0, plat::ui::IDCANCEL, ""},
        {"abc", "1e-9", 0, plat::ui::IDCANCEL, ""},
    };
    for (const auto& c : cases) {
        CDlgFcCalibLocal dlg;
        dlg.m_nPressUnit = c.unit;
        prompts.PushDialogAction([&c](QDialog& q) {
            auto& d = dynamic_cast<CDlgFcCalibLocal&>(q);
            EXPECT_EQ(d.GetDlgItemText(res::IDC_FC_UNIT), PressureUnitText(c.unit));
            d.SetDlgItemText(res::IDC_FC_PRESSURE, c.pressure);
            d.SetDlgItemText(res::IDC_FC_CURRENT, c.current);
            return plat::ui::IDOK;
        });
        // The scripted user presses OK in each case; a refused entry shows up as IDCANCEL together
        // with one box.
        EXPECT_EQ(dlg.DoModal(), c.rc) << c.pressure << " " << c.current;
        // The counts below rely on boxes() returning just the boxes shown since its previous call,
        // as the fixture is shared by all cases of the loop.
        const auto b = boxes();
        if (!c.box) {
            EXPECT_TRUE(b.empty()) << c.pressure;
        } else {
            ASSERT_EQ(b.size(), 1u) << c.pressure << " " << c.current;
            if (*c.box)
                EXPECT_EQ(b[0], std::string(c.box) + "|" + kFcAbnormalText);
            else
                EXPECT_EQ(b[0].find("Enter a number"), b[0].find('|') + 1) << b[0];
        }
    }
}
