#include "tools/sensorsim/sim_sensor.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "sensorlink/transport/frame_checks.h"

namespace sensorsim {

Generator Generator::air() {
    Generator g;
    g.peaks[2] = {2e-11};
    g.peaks[18] = {8e-10};
    g.peaks[28] = {5e-9};
    g.peaks[32] = {1.2e-9};
    g.peaks[40] = {6e-11};
    g.peaks[44] = {3e-11};
    return g;
}

double Generator::currentAt(int mass, long reply) const {
    const auto it = peaks.find(mass);
    if (it == peaks.end())
        return baseline;
    const Peak& p = it->second;
    double v = p.current * (1.0 + p.rampPerReply * static_cast<double>(reply));
    if (p.stepAt >= 0 && static_cast<double>(reply) >= p.stepAt)
        v *= p.stepFactor;
    return v > 0 ? v : baseline;
}

std::string encodeCurrent(double value) {
    if (!(value >= 1e-99))
        return "00099";
    if (value >= 9.99)
        value = 9.99;
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.2e", value);  // d.dde-XX
    const std::string s = buf;
    const int exponent = std::atoi(s.c_str() + s.find('e') + 1);
    const int negExp = exponent < 0 ? -exponent : 0;
    char out[8];
    std::snprintf(out, sizeof out, "%c%c%c%02d", s[0], s[2], s[3], negExp > 99 ? 99 : negExp);
    return out;
}

namespace {
// "d.dd" x 10^-d in four characters (total pressure).
std::string encodePressure(double value) {
    const std::string c = encodeCurrent(value);
    return c.substr(0, 3) + c.substr(4, 1);
}
// "a.bc" volts in three digits.
std::string encodeVolts(double v) {
    if (v < 0) v = 0;
    if (v > 9.99) v = 9.99;
    char buf[8];
    std::snprintf(buf, sizeof buf, "%03d", static_cast<int>(std::lround(v * 100)));
    return buf;
}
std::string digits(int value, int width) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%0*d", width, value < 0 ? 0 : value);
    return buf;
}
bool startsWith(std::string_view s, std::string_view p) { return s.substr(0, p.size()) == p; }
int numberAt(std::string_view s, std::size_t pos, std::size_t len) {
    int v = 0;
    for (std::size_t i = pos; i < pos + len && i < s.size(); ++i) {
        if (s[i] < '0' || s[i] > '9')
            return -1;
        v = v * 10 + (s[i] - '0');
    }
    return v;
}
}  // namespace

SimSensor::SimSensor(int number) : number_(number), generator_(Generator::air()) {}

std::string SimSensor::finish(std::string body) const {
    std::string r = sensorlink::SensorLabel(number_) + body;
    r += sensorlink::SumDigits(r);
    r += "\r\n";
    return r;
}

std::string SimSensor::ack() const { return finish(std::string(1, sensorlink::kAck)); }
std::string SimSensor::nak() const { return finish(std::string(1, sensorlink::kNak)); }

std::string SimSensor::tail() const {
    std::string t;
    t += encodePressure(generator_.totalPressure) + ",";
    t += encodeVolts(generator_.analogInput1) + ",";
    t += encodeVolts(generator_.analogInput2) + ",";
    t += state_.errorFlags ? "1" : "0";
    t += ",";
    t += state_.tpSetpoint ? "1" : "0";
    t += ",";
    return t;
}

std::string SimSensor::scanReply() {
    std::string body;
    const long t = state_.dataReplies++;
    const int first = state_.firstMass, last = state_.lastMass < first ? first : state_.lastMass;
    for (int m = first; m <= last; ++m)
        body += encodeCurrent(generator_.currentAt(m, t)) + ",";
    return finish(body + tail());
}

std::string SimSensor::trendReply() {
    std::string body;
    const long t = state_.dataReplies++;
    for (int k = 1; k <= 20; ++k) {
        const int mass = state_.channelMass[static_cast<std::size_t>(k)];
        body += (mass > 0 ? encodeCurrent(generator_.currentAt(mass, t)) : std::string("00099")) + ",";
    }
    return finish(body + tail());
}

std::string SimSensor::analogReply() {
    // 20 points of the sweep from the current start position on; one mass is
    // 20 DAC steps wide, so a peak shows as a bell over its neighbours.
    std::string body = digits(state_.analogPosition, 4);
    const long t = state_.dataReplies++;
    for (int i = 0; i < 20; ++i) {
        const int pos = state_.analogPosition + i;
        const double mass = (pos + 10) / 20.0;
        const int nearest = static_cast<int>(std::lround(mass));
        const double d = (mass - nearest) * 4.0;
        const double v = generator_.currentAt(nearest, t) * std::exp(-d * d) + generator_.baseline;
        body += " " + encodeCurrent(v) + (i == 19 ? std::string(state_.errorFlags ? ",1,0," : ",0,0,") : ",0,0,");
    }
    state_.analogPosition += 20;
    if (state_.analogPosition > 20 * state_.lastMass)
        state_.analogPosition = 1;
    return finish(body);
}

std::string SimSensor::degasReply() const {
    return finish(digits(generator_.degasCurrentTenths, 3) + "," + digits(state_.degasCode, 3) + ",00,");
}

std::string SimSensor::gaugeReply() const {
    return finish(encodeVolts(generator_.gauge1) + "," + encodeVolts(generator_.gauge2) + ",");
}

std::string SimSensor::errorStatusReply() const {
    const int f = state_.errorFlags;
    std::string body = "ES";
    for (int bit : {16, 8, 4, 2, 1})
        body += (f & bit) ? '1' : '0';
    return finish(body);
}

std::string SimSensor::tableReply(int firstMassOfBlock, int values) const {
    // 20 free characters, then lines of ten 5-digit values (7 characters
    // each) padded to 72 characters.
    std::string body = "CD(FC)=05000        ";
    for (int k = 0; k < values; ++k) {
        body += digits(dacOf(firstMassOfBlock + k), 5) + ", ";
        if (k % 10 == 9)
            body += "  ";
    }
    return finish(body);
}

std::string SimSensor::dacTableModeZero() const {
    std::string body;
    for (int m = 0; m <= 255; ++m) {
        char buf[8];
        std::snprintf(buf, sizeof buf, "%04X", 20 * m);
        body += buf;
        if (m < 255)
            body += ",";
    }
    return finish(body);
}

std::string SimSensor::imAiReply() const {
    std::string body;
    for (int r = 0; r < 20; ++r) {
        const int mass = r < 8 ? (r + 1) * 4 : 0;
        body += digits(mass, 3) + ",10005,10007,100005,100006,";
    }
    return finish(body);
}

std::vector<std::string> SimSensor::multiDatagramReply(int datagrams) const {
    std::vector<std::string> parts;
    std::string all = sensorlink::SensorLabel(number_);
    for (int i = 0; i < datagrams; ++i) {
        std::string line = "LINE" + digits(i + 1, 2) + ":";
        for (int k = 0; k < 8; ++k)
            line += digits(1000 * (i + 1) + k, 5) + ",";
        if (i == 0)
            line = all + line;
        if (i + 1 == datagrams) {
            std::string whole;
            for (const auto& p : parts) whole += p;
            whole += line;
            line += sensorlink::SumDigits(whole);
        }
        line += "\r\n";
        parts.push_back(line);
    }
    return parts;
}

std::vector<std::string> SimSensor::handle(std::string_view c) {
    SimState& s = state_;
    auto one = [](std::string r) { return std::vector<std::string>{std::move(r)}; };

    if (c == "DC")
        return {};
    if (c == "DD") {
        if (s.measurementGroup == 2) return one(analogReply());
        if (s.measurementGroup == 1) return one(trendReply());
        return one(scanReply());
    }
    if (c == "AN") return one(gaugeReply());
    if (c == "ES") return one(errorStatusReply());
    if (c == "CS") return one(finish(s.typeData.substr(0, 5)));
    if (c == "VR") return one(finish(s.versionData.substr(0, 6)));
    if (c == "IR") return one(finish("127.000.000.001   "));
    if (c == "LF1" || c == "LF2") return one(finish(digits(s.filamentHours, 5)));
    if (c == "LS") return one(finish(digits(s.semHours, 5)));
    if (c == "DP80") return one(imAiReply());
    if (c == "DP9") return one(finish("SERIAL NUMBER" + s.serial + ", V1.40  "));
    if (c == "DP13") return one(tableReply(301, 100));
    if (c == "DP1") {
        if (s.commandMode == 0) return one(dacTableModeZero());
        return one(tableReply(1, s.highestMass == 50 ? 50 : 100));
    }
    if (c == "DP2") return one(tableReply(101, 100));
    if (c == "DP3") return one(tableReply(201, 100));
    if (c.size() == 5 && startsWith(c, "DP2")) return multiDatagramReply(6);
    if (c.size() == 5 && startsWith(c, "DP3")) return multiDatagramReply(3);
    if (startsWith(c, "DG") && c.size() >= 5) {
        s.degasCode = numberAt(c, 2, 3);
        return one(degasReply());
    }
    if (c == "ST") {
        s.measuring = true;
        s.dataReplies = 0;
        s.analogPosition = 1;
    } else if (c == "SP") {
        s.measuring = false;
    } else if (c.size() == 3 && startsWith(c, "CM")) {
        s.commandMode = numberAt(c, 2, 1);
    } else if (c == "G0" || c == "G1" || c == "G2") {
        s.measurementGroup = c[1] - '0';
    } else if (c.size() == 10 && startsWith(c, "FM") && c.substr(5, 2) == "LM") {
        s.firstMass = numberAt(c, 2, 3);
        s.lastMass = numberAt(c, 7, 3);
    } else if (c.size() == 9 && startsWith(c, "MC") && c.substr(4, 2) == "MM") {
        const int pos = numberAt(c, 2, 2);
        if (pos == 0)
            s.channelMass.fill(0);
        else if (pos > 0 && pos <= 20)
            s.channelMass[static_cast<std::size_t>(pos)] = numberAt(c, 6, 3);
    } else if (c == "F1" || c == "F0") {
        s.filament = c[1] == '1';
    } else if (c == "R1" || c == "R0") {
        s.rf = c[1] == '1';
    }
    return one(ack());
}

}  // namespace sensorsim
