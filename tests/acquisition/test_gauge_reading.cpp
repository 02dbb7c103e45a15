// The external gauge's reading: the "AN" reply converted by gauge kind and
// unit, and the gauge pressure of the data replies that the automatic check
// gets. Volt characters that are not digits are no reading.
#include <cmath>
#include <cstring>

#include "acquisition/reply_values.h"
#include "tests/acquisition/acq_fakes.h"

using namespace acqtest;

namespace {

// "#01" + gauge 1 + "," + gauge 2 + "," + sum + CR LF (17 bytes).
std::string GaugeReply(const std::string& g1, const std::string& g2 = "000") {
    std::string b = "#01" + g1 + "," + g2 + ",";
    return b + Hex4(Sum(b)) + "\r\n";
}

struct GaugeCase {
    const char* name;
    const char* volts;
    int kind, unit;
    bool reading;
    double pressure;
};

class GaugeReplyTable : public AcqTest, public ::testing::WithParamInterface<GaugeCase> {};

TEST_P(GaugeReplyTable, ConvertsByKindAndUnit) {
    const GaugeCase& c = GetParam();
    doc->GaugeKind = c.kind;
    doc->PressureUnit = c.unit;
    const std::string reply = GaugeReply(c.volts);
    ASSERT_EQ(reply.size(), 17u);
    std::memcpy(doc->ReplyBuffer, reply.data(), reply.size());
    const std::optional<float> p = acq::GaugeReplyPressure(*doc);
    ASSERT_EQ(p.has_value(), c.reading);
    if (c.reading)
        EXPECT_NEAR(*p, c.pressure, std::fabs(c.pressure) * 1e-5);
}

INSTANTIATE_TEST_SUITE_P(
    Table, GaugeReplyTable,
    ::testing::Values(GaugeCase{"kind2_4V_1Pa", "400", 2, 0, true, 1.0},
                      GaugeCase{"kind3_1V", "100", 3, 0, true, std::pow(10.0, 1.0 - 7.875)},
                      GaugeCase{"kind2_2V_torr", "200", 2, 1, true, 7.5e-5},
                      GaugeCase{"kind2_mbar", "500", 2, 2, true, 0.1},
                      GaugeCase{"other_kind_reads_as_ion_gauge", "100", 0, 0, true, std::pow(10.0, 1.0 - 7.875)},
                      GaugeCase{"letter_is_no_reading", "4A0", 2, 0, false, 0},
                      GaugeCase{"sign_is_no_reading", "-10", 2, 0, false, 0},
                      GaugeCase{"space_is_no_reading", " 40", 3, 0, false, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// A Trend reply whose analog input 1 is not three digits: the check gets no
// pressure and is not asked (a made-up 1e-4 Pa would start the sensor).
TEST_F(AcqTest, DataReplyWithoutGaugeDigitsAsksNoCheck) {
    trendRecipe({28});
    host.autoMes = true;
    doc->RemoteModeFlag = 1;
    doc->GaugeKind = 2;
    std::string body = TrendReply({1e-9});
    body.replace(128, 3, "x00");
    body = body.substr(0, body.size() - 6);
    const std::string reply = body + Hex4(Sum(body)) + "\r\n";
    feed(reply, 1000, 0);
    EXPECT_FALSE(rec.has("autoByPressure"));
    // Digits again: the check is asked.
    Extras x;
    x.a1 = 4.0;
    feed(TrendReply({1e-9}, x), 1001, 1000);
    EXPECT_TRUE(rec.has("autoByPressure"));
    EXPECT_FLOAT_EQ(steps.gauge, 1.0f);
}

}  // namespace
