/*
 * Plays one control unit: a command text goes into handle(), which applies scripted events that
 * have fallen due, picks the builder of the matching reply, and leaves all other texts to
 * applySettings(). What the unit remembers sits in state_, while generator_ supplies the currents,
 * pressure and voltages to be read. Most replies end in finish(), which adds label, check digits
 * and CR LF. Data replies also count themselves, and that count is the time axis along which the
 * generated currents change. Nothing here locks, so calls on one unit must not overlap.
 */
#include "tools/sensorsim/sim_sensor.h"

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "sensorlink/transport/frame_checks.h"

namespace sensorsim {

// Peaks as in air: nitrogen at 28 and oxygen at 32 lead, with hydrogen at 2, water at 18, argon at
// 40 and carbon dioxide at 44. Masses without an entry read the baseline.
Generator Generator::air() {
    Generator g;
    g.peaks[2].current = 2e-11;
    g.peaks[18].current = 8e-10;
    g.peaks[28].current = 5e-9;
    g.peaks[32].current = 1.2e-9;
    g.peaks[40].current = 6e-11;
    g.peaks[44].current = 3e-11;
    return g;
}

// Multiplies the peak's current by its ramp, its single step, its list of steps and its cycle,
// with the reply count as time. A current of 1e-9 with a ramp of 0.1 stands at 1.5e-9 on reply 5.
double Generator::currentAt(int mass, long reply) const {
    const auto it = peaks.find(mass);
    if (it == peaks.end())
        return baseline;
    const Peak& p = it->second;
    double v = p.current * (1.0 + p.rampPerReply * static_cast<double>(reply));
    // A negative stepAt switches the single step off.
    if (p.stepAt >= 0 && static_cast<double>(reply) >= p.stepAt)
        v *= p.stepFactor;
    double factor = 1.0;
    // With a step cycle the list starts over: reply 25 in a cycle of 10 is looked up as 5.
    const long stepReply = p.stepCycle > 0 ? reply % p.stepCycle : reply;
    // The last entry already reached wins, so the steps have to be listed in ascending order.
    // Before the first one the factor stays 1.
    for (const auto& [at, f] : p.steps)
        if (stepReply >= at) factor = f;
    v *= factor;
    // Reply 4 in a cycle of three factors uses the second one, as 4 % 3 = 1. The sign is dropped
    // because a negative remainder would make no valid index.
    if (!p.cycle.empty())
        v *= p.cycle[static_cast<std::size_t>(reply >= 0 ? reply : -reply) % p.cycle.size()];
    // Factors can bring the value to zero or below, which reads as the baseline, like a mass
    // without a peak.
    return v > 0 ? v : baseline;
}

// Five digits: three of the mantissa, then the negative exponent. 8e-10 prints as "8.00e-10" and
// becomes "80010"; 1.2e-9 becomes "12009".
std::string encodeCurrent(double value) {
    // Written as a negated comparison so that NaN is caught along with zero, negative and tiny
    // values.
    if (!(value >= 1e-99))
        return "00099";
    // The form has no positive exponent. Without the cap 9.996 would round to "1.00e+01", lose its
    // exponent and read as 1.00.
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

// Like encodeCurrent but with a single exponent digit: 2.5e-4 becomes "2504". Values below 1e-9,
// and NaN, read as the smallest one, "1009".
std::string encodePressure(double value) {
    if (!(value >= 1e-9))
        return "1009";
    if (value >= 9.99)
        return "9990";
    const std::string c = encodeCurrent(value);  // abc + two exponent digits, here "0d"
    // The range tested above keeps the exponent at 9 or less, so the digit left out is a zero.
    return c.substr(0, 3) + c.substr(4, 1);
}

// Cuts a text into names of one or two capitals, each with the value behind it: "G1MC00MM018"
// gives G = 1, MC = 00 and MM = 018. What follows the first letter decides: a digit or blank makes
// it a one-letter name, a capital a two-letter one. So "SFST" is SF and ST with empty values,
// while a lone "F" is refused. After false, `out` may hold the items read so far.
bool splitCommandItems(std::string_view text, std::vector<CommandItem>& out) {
    out.clear();
    auto isUpper = [](char c) { return c >= 'A' && c <= 'Z'; };
    auto isDigit = [](char c) { return c >= '0' && c <= '9'; };
    std::size_t i = 0;
    while (i < text.size()) {
        if (!isUpper(text[i]))
            return false;
        CommandItem item;
        if (i + 1 < text.size() && (isDigit(text[i + 1]) || text[i + 1] == ' ')) {
            item.name = std::string(1, text[i]);
            i += 1;
        } else if (i + 1 < text.size() && isUpper(text[i + 1])) {
            item.name = std::string(text.substr(i, 2));
            i += 2;
        } else {
            return false;
        }
        // Dots are let through for the address of "IP"; itemNumber() turns them down for numeric
        // settings.
        while (i < text.size() && (isDigit(text[i]) || text[i] == ' ' || text[i] == '.'))
            item.value += text[i++];
        out.push_back(std::move(item));
    }
    return !out.empty();
}

namespace {
// "a.bc" volts in three digits.
std::string encodeVolts(double v) {
    if (v < 0) v = 0;
    if (v > 9.99) v = 9.99;
    char buf[8];
    // Rounded, not cut: 0.29 * 100 comes out just below 29 in binary and would otherwise read as
    // "028".
    std::snprintf(buf, sizeof buf, "%03d", static_cast<int>(std::lround(v * 100)));
    return buf;
}
// Pads with zeros up to the width but does not cut a longer number. A negative value, such as the
// emission code before it is first set, prints as zero.
std::string digits(int value, int width) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%0*d", width, value < 0 ? 0 : value);
    return buf;
}
// substr() stops at the end of a short text, so a prefix longer than the text simply does not
// match.
bool startsWith(std::string_view s, std::string_view p) { return s.substr(0, p.size()) == p; }
// Decimal digits from `pos`; -1 for anything else or a value past what an
// int holds (no setting of the unit is that long).
int numberAt(std::string_view s, std::size_t pos, std::size_t len) {
    int v = 0;
    // Stops at the end of the text, so fewer than `len` digits are read as they stand, and no
    // digits at all give 0. Callers that need an exact width check it themselves.
    for (std::size_t i = pos; i < pos + len && i < s.size(); ++i) {
        // Tested before the multiplication, so v * 10 + 9 still fits an int.
        if (s[i] < '0' || s[i] > '9' || v > (INT_MAX - 9) / 10)
            return -1;
        v = v * 10 + (s[i] - '0');
    }
    return v;
}
// Decimal value of a setting (leading blanks allowed, as "%2d" writes them);
// -1 when empty, not a number or longer than `maxDigits`.
int itemNumber(const std::string& v, std::size_t maxDigits = 5) {
    std::size_t i = 0;
    while (i < v.size() && v[i] == ' ')
        ++i;
    // Blanks count only in front: " 5" is 5, but "5 " is refused. Six digits exceed the default
    // limit and give -1 too, which is why the six-digit settings go through allDigits().
    if (i == v.size() || v.size() - i > maxDigits)
        return -1;
    return numberAt(v, i, v.size() - i);
}
// Exact width without blanks: "12" fails for width 3 although itemNumber() takes it.
bool allDigits(const std::string& v, std::size_t width) {
    return v.size() == width && numberAt(v, 0, width) >= 0;
}
}  // namespace

SimState::SimState() {
    dac[0] = 0;
    // The peak of mass m sits at 20m - 10, so mass 28 is at 550; analogReply() uses the same
    // formula for its peaks.
    for (int m = 1; m <= kTableMasses; ++m)
        dac[static_cast<std::size_t>(m)] = 20 * m - 10;
    for (int r = 0; r < kImAiRows; ++r) {
        // The first eight rows get the masses 4, 8 and so on up to 32, the others mass 0.
        const int mass = r < 8 ? (r + 1) * 4 : 0;
        imAi[static_cast<std::size_t>(r)] = digits(mass, 3) + ",10005,10007,100005,100006,";
    }
}

SimSensor::SimSensor(int number) : number_(number), generator_(Generator::air()) {}

// Builds a fresh state and copies over what outlives a loss of power. All that is not named here
// falls back to its default, such as the filament, the modes, the recipe and a silence set by an
// event. A new field of SimState that should survive has to be added to this list.
void SimSensor::restart() {
    const SimState& was = state_;
    SimState s;
    // The unit itself and what it stores.
    s.unitCommandMode = was.unitCommandMode;
    s.highestMass = was.highestMass;
    s.typeData = was.typeData;
    s.versionData = was.versionData;
    s.serial = was.serial;
    s.filamentHours = was.filamentHours;
    s.filament2Hours = was.filament2Hours;
    s.semHours = was.semHours;
    s.emissionSwitch = was.emissionSwitch;
    s.fcDigits = was.fcDigits;
    s.faultsWhenOn = was.faultsWhenOn;
    s.errorFlags = was.errorFlags;
    s.tpSetpointReached = was.tpSetpointReached;
    s.dac = was.dac;
    s.imAi = was.imAi;
    s.resolutionMass = was.resolutionMass;
    s.resolutionSetting = was.resolutionSetting;
    s.warnings = was.warnings;
    s.analogShift = was.analogShift;
    s.adjustMs = was.adjustMs;
    s.adjustReads = was.adjustReads;
    s.refuseInit = was.refuseInit;
    s.parameterFields = was.parameterFields;
    s.ipAddress = was.ipAddress;
    // The total count, the events and their starting time carry on, so a script keeps its schedule
    // over a restart and finished events do not fire again.
    s.totalDataReplies = was.totalDataReplies;
    s.valuesRunOn = was.valuesRunOn;
    s.events = was.events;
    s.servingSince = was.servingSince;
    // The relays drop with the power.
    s.relayLog = was.relayLog;
    // Only a relay that was on leaves an entry, as relayLog records changes.
    if (was.errorRelay)
        s.relayLog.push_back("E0");
    if (was.warningRelay)
        s.relayLog.push_back("W0");
    s.restarts = was.restarts + 1;
    // `was` refers to state_ itself, so this assignment has to come after the last read from it.
    state_ = std::move(s);
}

// The sum covers label and body but not the CR LF. Callers pass the body alone.
std::string SimSensor::finish(std::string body) const {
    std::string r = sensorlink::SensorLabel(number_) + body;
    r += sensorlink::SumDigits(r);
    r += "\r\n";
    return r;
}

std::string SimSensor::ack() const { return finish(std::string(1, sensorlink::kAck)); }
std::string SimSensor::nak() const { return finish(std::string(1, sensorlink::kNak)); }

bool SimSensor::ionsReachCollector() const {
    // No emission without the filament; on the SEM collector the signal
    // needs the multiplier's high voltage as well.
    return state_.filament && (state_.faradayCup || state_.sem);
}

// The gain grows tenfold for each semGainDecade of setting: with a reference of 1000 and a decade
// of 200, a setting of 1200 gives ten times semGain. A decade of 0 makes the gain the same at all
// settings, which also avoids dividing by zero.
double Generator::semGainAt(int setting) const {
    if (semGainDecade == 0.0)
        return semGain;
    return semGain * std::pow(10.0, (setting - semGainSetting) / semGainDecade);
}

// Without ions the current is 0, which encodeCurrent() writes as "00099". The multiplier's gain
// counts only on the SEM collector; the Faraday cup reads the plain current.
double SimSensor::measuredCurrent(int mass, long reply) const {
    if (!ionsReachCollector())
        return 0.0;
    const double gain = !state_.faradayCup && state_.sem ? generator_.semGainAt(state_.semVoltage) : 1.0;
    return generator_.currentAt(mass, reply) * gain;
}

// Five fields in 17 characters, for example "2504,125,000,0,1,": total pressure, two analog
// inputs, the error flag and the set point flag. The width never varies, so the length of a data
// reply depends on its number of values alone.
std::string SimSensor::tail() const {
    std::string t;
    // The total-pressure electrode reads nothing without emission.
    t += (state_.filament ? encodePressure(generator_.totalPressure * totalPressureFactor()) : std::string("0000")) + ",";
    t += encodeVolts(generator_.analogInput1) + ",";
    t += encodeVolts(generator_.analogInput2) + ",";
    t += reportedErrors() ? "1" : "0";
    t += ",";
    t += state_.tpSetpointReached ? "1" : "0";
    t += ",";
    return t;
}

// To be called once per data reply, as it moves the count on. The count since "ST" starts at 0.
// With valuesRunOn the total is used instead; handle() has already raised it for this "DD", so it
// starts at 1 and does not fall back at a new "ST".
long SimSensor::nextValueReply() {
    const long sinceStart = state_.dataReplies++;
    return state_.valuesRunOn ? state_.totalDataReplies : sinceStart;
}

std::string SimSensor::scanReply() {
    std::string body;
    // Read once, so all masses of a reply belong to the same moment.
    const long t = nextValueReply();
    // A last mass below the first is treated as a range of one mass, so the reply holds at least
    // one value.
    const int first = state_.firstMass, last = state_.lastMass < first ? first : state_.lastMass;
    for (int m = first; m <= last; ++m)
        body += encodeCurrent(measuredCurrent(m, t)) + ",";
    return finish(body + tail());
}

std::string SimSensor::trendReply() {
    std::string body;
    const long t = nextValueReply();
    // All 20 channels are sent, so the length is fixed; a channel without a mass is filled with
    // "00099". Entry 0 of the array is not a channel, as "MC00" stands for clearing them all.
    for (int k = 1; k <= 20; ++k) {
        const int mass = state_.channelMass[static_cast<std::size_t>(k)];
        body += (mass > 0 ? encodeCurrent(measuredCurrent(mass, t)) : std::string("00099")) + ",";
    }
    return finish(body + tail());
}

std::string SimSensor::analogReply() {
    // 20 points of the sweep from the current start position on. Point p sits
    // at DAC value p - 1; one mass is 20 points wide, so a peak shows as a
    // bell over its neighbours. The peaks stay where the head puts them
    // (20m - 10 + the shift), so a calibration has something to correct.
    if (state_.analogPosition < analogStartPosition() || state_.analogPosition > analogEndPosition())
        state_.analogPosition = analogStartPosition();
    std::string body = digits(state_.analogPosition, 4);
    const long t = nextValueReply();
    // Position 551 is DAC value 550 and, without a shift, gives (550 + 10) / 20 = 28, the top of
    // mass 28.
    for (int i = 0; i < 20; ++i) {
        const int pos = state_.analogPosition + i;
        const double mass = (pos - 1 - state_.analogShift + 10) / 20.0;
        const int nearest = static_cast<int>(std::lround(mass));
        // The factor sets the width of the bell: a quarter of a mass away d is 1 and about 37 % is
        // left, half a mass away d is 2 and about 2 %.
        const double d = (mass - nearest) * 4.0;
        const double v = ionsReachCollector()
                             ? generator_.currentAt(nearest, t) * std::exp(-d * d) + generator_.baseline
                             : 0.0;
        // Only the twentieth point carries the error flag; the others report 0.
        body += " " + encodeCurrent(v) + (i == 19 ? std::string(reportedErrors() ? ",1,0," : ",0,0,") : ",0,0,");
    }
    // The next "DD" goes on where this one ended and starts over once the sweep's end is passed.
    // The test at the top covers a range that was changed in between.
    state_.analogPosition += 20;
    if (state_.analogPosition > analogEndPosition())
        state_.analogPosition = analogStartPosition();
    return finish(body);
}

std::string SimSensor::degasReply() const {
    // Degas current flows only in degas mode with a power step set.
    const bool heating = state_.degasMode && state_.degasCode > 0;
    return finish(digits(heating ? generator_.degasCurrentTenths : 0, 3) + "," + digits(state_.degasCode, 3) + ",00,");
}

std::string SimSensor::gaugeReply() const {
    return finish(encodeVolts(generator_.analogInput1) + "," + encodeVolts(generator_.analogInput2) + ",");
}

// Joins the standing errors with those that show only while their part is switched on: 16 for the
// filament, 8 for the SEM, 4 for the RF. With faultsWhenOn at 24, the filament on and the SEM off,
// only 16 is added.
int SimSensor::reportedErrors() const {
    int on = 0;
    if (state_.filament) on |= 16;
    if (state_.sem) on |= 8;
    if (state_.rf) on |= 4;
    return state_.errorFlags | (state_.faultsWhenOn & on);
}

std::string SimSensor::errorStatusReply() const {
    const int f = reportedErrors();
    std::string body = "ES";
    // Highest bit first, so 20 is sent as "ES10100".
    for (int bit : {16, 8, 4, 2, 1})
        body += (f & bit) ? '1' : '0';
    return finish(body);
}

std::string SimSensor::tableReply(int firstMassOfBlock, int values) const {
    // 20 free characters (the FC factor field among them), then lines of ten
    // 5-digit values (7 characters each) padded to 72 characters.
    std::string head = state_.fcDigits.empty() ? std::string() : "CD(FC)=" + state_.fcDigits;
    // Pads a short head and would cut a long one, so the values begin at the same column with or
    // without the factor.
    head.resize(20, ' ');
    std::string body = head;
    for (int k = 0; k < values; ++k) {
        const int m = firstMassOfBlock + k;
        // Masses past the end of the table are sent as zero, which keeps a block at its full
        // length.
        body += digits(m <= kTableMasses ? state_.dac[static_cast<std::size_t>(m)] : 0, 5) + ", ";
        // Ten values of seven characters and these two blanks make 72, so a block of 100 values is
        // 20 + 720 = 740 characters long.
        if (k % 10 == 9)
            body += "  ";
    }
    return finish(body);
}

// 256 entries of four hex digits from mass 0 on, with commas between them and none after the last.
// 550 is sent as "0226"; the mask keeps an entry from growing past four digits.
std::string SimSensor::dacTableModeZero() const {
    std::string body;
    for (int m = 0; m <= 255; ++m) {
        char buf[8];
        std::snprintf(buf, sizeof buf, "%04X", static_cast<unsigned>(state_.dac[static_cast<std::size_t>(m)] & 0xFFFF));
        body += buf;
        if (m < 255)
            body += ",";
    }
    return finish(body);
}

std::string SimSensor::parameterListReply(int list) const {
    const SimState& s = state_;
    std::string body;
    // Each entry has the form "EE=070,", so a reader can look up a name without counting columns.
    auto item = [&body](const std::string& name, const std::string& value) { body += name + "=" + value + ","; };
    switch (list) {
    case 1:  // ion source
        item("EE", digits(s.electronEnergy, 3));
        item("IE", digits(s.emissionCode, 3));
        item("VG", digits(s.focusVoltage, 3));
        item("VS", digits(s.extractVoltage, 3));
        item("SD", digits(s.speedCode, 1));
        break;
    case 2:  // detector: the FC factor where the program reads it
        // Left out altogether as long as no factor has been set.
        if (!s.fcDigits.empty())
            item("CD(FC)", s.fcDigits);
        item("SE", digits(s.semVoltage, 4));
        item("RH", digits(s.amplification, 2));
        item("IH", digits(s.movingAverage, 2));
        break;
    default:  // unit
        item("UC", digits(s.pressureUnit, 1));
        item("IL", digits(s.interlockCommand, 1));
        item("IP", s.ipAddress);
        break;
    }
    return finish(body);
}

// An adjustment ends either after a number of status reads or after a time; adjustReads of 0 or
// more selects the count. With 2 reads the first two answer '3' for running and the third '1'. The
// number behind "GC" stays after the end, as only a new "GC" command changes it.
std::string SimSensor::adjustStatusReply() {
    SimState& s = state_;
    bool running = false;
    if (s.adjustment != 0) {
        if (s.adjustReads >= 0) {
            running = s.adjustReadsLeft > 0;
            if (running)
                --s.adjustReadsLeft;
        } else {
            running = std::chrono::steady_clock::now() - s.adjustSince < std::chrono::milliseconds(s.adjustMs);
        }
    }
    char body[32];
    std::snprintf(body, sizeof body, "GC%d STATUS:%c", s.adjustment, running ? '3' : '1');
    return finish(body);
}

// Draws a straight line between the ten stored points and holds the end values outside them. With
// points at mass 10 set to 100 and mass 20 set to 120, mass 15 gets 110. Points are numbered from
// 1, and their masses must ascend for the search to find the right pair.
int SimSensor::resolutionAt(int mass) const {
    const auto& ou = state_.resolutionMass;
    const auto& od = state_.resolutionSetting;
    if (mass <= ou[1])
        return od[1];
    for (std::size_t k = 1; k < 10; ++k)
        if (mass <= ou[k + 1]) {
            if (ou[k + 1] == ou[k])
                return od[k + 1];
            const double f = double(mass - ou[k]) / double(ou[k + 1] - ou[k]);
            return static_cast<int>(std::lround(od[k] + (od[k + 1] - od[k]) * f));
        }
    return od[10];
}

std::string SimSensor::resolutionPageReply(int page) const {
    char head[32];
    std::snprintf(head, sizeof head, "RESOLUTION DP4%d", page);
    std::string body = head;
    body.resize(22, ' ');
    body += "\r\n";
    for (int g = 0; g < 10; ++g) {
        for (int j = 0; j < 10; ++j)
            body += digits(resolutionAt(100 * (page - 1) + 10 * g + j + 1), 3) + ", ";
        body += "\r\n";
    }
    return finish(body);
}

std::string SimSensor::statusValuesReply(int k) const {
    char head[32];
    std::snprintf(head, sizeof head, "STATUS DP12%d", k);
    std::string body = head;
    body.resize(18, ' ');
    for (int i = 0; i < 4; ++i) {
        // Made-up values that tell block and position apart: block 2, entry 3 is 2317, sent in
        // decimal and hex as "2317(090Dh),".
        const int v = 1000 * k + 100 * i + 17;
        char field[24];
        std::snprintf(field, sizeof field, "%4d(%04Xh),", v, static_cast<unsigned>(v));
        body += field;
    }
    return finish(body);
}

// Gives the column, counted from 0 and with the label included, at which a parameter page's first
// field begins, or -1 if the command names no such page. "DP45" gives 89, "DP512" gives 84.
int parameterPageStart(std::string_view c) {
    if (!startsWith(c, "DP"))
        return -1;
    if (c.size() == 4) {
        const int n = numberAt(c, 2, 2);
        // numberAt() gives -1 for letters, so this one test turns away both low numbers and texts
        // that are no number.
        if (n < 20)
            return -1;
        return n < 40 ? 84 : n < 60 ? 89 : n < 80 ? 85 : 90;
    }
    if (c.size() == 5 && (c[2] == '5' || c[2] == '6')) {
        const int m = numberAt(c, 3, 2);
        if (m < 0)
            return -1;
        return c[2] == '5' ? (m < 40 ? 84 : 89) : (m < 40 ? 85 : 90);
    }
    return -1;
}

// Distance of field `i`, counted from 1, from the first one. Fields are 7 apart, with 8 after the
// fifth and 18 after the tenth of a line: field 5 is at 28, field 6 at 36, field 10 at 64 and
// field 11 at 82.
int parameterFieldOffset(int i) {
    int offset = 0;
    for (int k = 1; k < i; ++k)
        offset += k % 10 == 5 ? 8 : k % 10 == 0 ? 18 : 7;
    return offset;
}

// Returns nothing for a command that names no parameter page, so that handle() goes on with its
// other tests.
std::optional<std::string> SimSensor::parameterPageReply(std::string_view command) const {
    const int start = parameterPageStart(command);
    if (start < 0)
        return std::nullopt;
    const std::string cmd(command);
    const int number = numberAt(command, 2, command.size() - 2);
    // The label "#nn" is the reply's first three columns.
    const std::size_t label = sensorlink::SensorLabel(number_).size();
    std::string body = "PARAMETER " + cmd;
    // Blanks first, up to just behind the last field, so each field can then be written in place.
    // The label is taken off the column because finish() puts it in front later.
    body.resize(static_cast<std::size_t>(start) - label + static_cast<std::size_t>(parameterFieldOffset(kParameterFields)) + 7, ' ');
    const auto set = state_.parameterFields.find(cmd);
    for (int i = 1; i <= kParameterFields; ++i) {
        // A made-up value that can be worked out again: field 2 of "DP45" is (74 + 495) % 191 =
        // 187. An entry in parameterFields replaces one field of its page.
        int v = (i * 37 + number * 11) % 191;
        if (set != state_.parameterFields.end() && set->second.first == i)
            v = set->second.second;
        const std::size_t at = static_cast<std::size_t>(start + parameterFieldOffset(i)) - label;
        // Five digits and a comma overwrite six blanks, so the columns behind stay in place.
        body.replace(at, 6, digits(v, 5) + ",");
    }
    return finish(body);
}

// Reads the four digits as a.bc times ten to the power d - 5: "1005" is 1, "2506" is 25. It relies
// on four digits being there, which handle() checks before it stores a "CO" value.
double SimSensor::totalPressureFactor() const {
    const std::string& c = state_.coCode;
    return ((c[0] - '0') + (c[1] - '0') / 10.0 + (c[2] - '0') / 100.0) * std::pow(10.0, (c[3] - '0') - 5);
}

std::string SimSensor::imAiReply() const {
    std::string body;
    for (const auto& row : state_.imAi)
        body += row;
    return finish(body);
}

// Builds its datagrams without finish(), since label and check digits belong to the reply as a
// whole: the label stands in the first one only, the check digits in the last.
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
            // The sum runs over all earlier datagrams with their CR LF, plus the last line without
            // its own.
            whole += line;
            line += sensorlink::SumDigits(whole);
        }
        line += "\r\n";
        parts.push_back(line);
    }
    return parts;
}

// Applies a settings command: one setting ("SE1200"), or several chained in
// one text as the recipe download sends them ("G1MC00MM0000MC01MM018SD1EE70").
// The items are checked on a copy first, so a rejected text changes nothing.
// Returns false (NAK) for a value the unit cannot take; a single command the
// unit does not know is acknowledged and ignored.
bool SimSensor::applySettings(std::string_view command) {
    std::vector<CommandItem> items;
    const bool split = splitCommandItems(command, items);
    // A text that begins with "G" and a digit counts as a recipe, even if it is "G1" alone.
    // Recipes are judged strictly; other texts that cannot be split are acknowledged.
    const bool recipeText = command.size() >= 2 && command[0] == 'G' && command[1] >= '0' && command[1] <= '9';
    if (!split)
        return !recipeText;
    SimState s = state_;
    // These link items that come in pairs: FM with LM, MC with MM, MN with DA. The second one uses
    // the value up and sets it back to -1, so a second LM without its own FM is refused.
    int pendingFirst = -1, pendingChannel = -1, pendingMass = -1, imRow = -1, imMass = -1;
    std::string imFields[4];
    bool unknown = false;
    for (const auto& [name, v] : items) {
        // -1 stands for an empty or unreadable value, so the range tests below refuse those as
        // well.
        const int n = itemNumber(v);
        const bool none = v.empty();
        auto onOff = [&](bool& flag) {
            if (n != 0 && n != 1)
                return false;
            flag = n == 1;
            return true;
        };
        // Many branches store the value even when it is out of range. That does no harm, as a
        // failed item returns before the copy is taken over.
        bool ok = true;
        if (name == "G") {
            ok = n >= 0 && n <= 2;
            s.measurementGroup = n;
        } else if (name == "FM") {
            ok = n >= 1 && n <= 999;
            pendingFirst = n;
        } else if (name == "LM") {
            ok = pendingFirst >= 1 && n >= pendingFirst && n <= 999;
            // The group decides which range is meant, so "G" has to stand before "FM" and "LM". An
            // analog range may go up to 999, the other one only as far as the mass table.
            if (ok && s.measurementGroup == 2) {
                s.analogFirst = pendingFirst;
                s.analogLast = n;
            } else if (ok) {
                ok = n <= kTableMasses;
                s.firstMass = pendingFirst;
                s.lastMass = n;
            }
            pendingFirst = -1;
        } else if (name == "MC") {
            ok = n >= 0 && n <= 20;
            pendingChannel = n;
        } else if (name == "MM") {
            ok = pendingChannel >= 0 && n >= 0 && (pendingChannel == 0 || n <= kTableMasses);
            // Channel 0 clears all channels, which is why a recipe starts with "MC00MM000"; the
            // mass given with it is not used.
            if (ok && pendingChannel == 0)
                s.channelMass.fill(0);
            else if (ok)
                s.channelMass[static_cast<std::size_t>(pendingChannel)] = n;
            pendingChannel = -1;
        } else if (name == "SD") {
            ok = n >= 1 && n <= 6;
            s.speedCode = n;
        } else if (name == "EE") {
            ok = n >= 0 && n <= 255;
            s.electronEnergy = n;
        } else if (name == "VG" || name == "VS") {
            ok = n >= 0;
            (name == "VG" ? s.focusVoltage : s.extractVoltage) = n;
        } else if (name == "SF" || name == "SS") {
            ok = none;
            s.faradayCup = name == "SF";
        } else if (name == "SE") {
            // The setting's width is fixed by the type's command mode: three
            // digits in mode 1, four in mode 2; a unit refuses the other form.
            ok = allDigits(v, s.semWidthMode == 1 ? 3 : 4);
            s.semVoltage = n;
        } else if (name == "FA" || name == "FB") {
            ok = none;
            s.filamentSelect = name == "FB" ? 1 : 0;
        } else if (name == "F") {
            ok = onOff(s.filament);
        } else if (name == "S") {
            ok = onOff(s.sem);
        } else if (name == "R") {
            ok = onOff(s.rf);
        } else if (name == "E" || name == "W") {
            bool& relay = name == "E" ? s.errorRelay : s.warningRelay;
            const bool was = relay;
            ok = onOff(relay);
            // Only a change is noted, so switching on a relay that is on leaves no second entry.
            if (ok && relay != was)
                s.relayLog.push_back(name + (relay ? "1" : "0"));
        } else if (name == "IE") {
            ok = allDigits(v, 3);
            s.emissionCode = n;
        } else if (name == "IH") {
            ok = n >= 0;
            s.movingAverage = n;
        } else if (name == "RA") {
            ok = none;
            s.amplification = 0;
        } else if (name == "RH") {
            ok = n > 0;
            s.amplification = n;
        } else if (name == "UC") {
            ok = n >= 0 && n <= 2;
            s.pressureUnit = n;
        } else if (name == "TP" || name == "EP") {
            ok = allDigits(v, 4);
            (name == "TP" ? s.tpInterlockCode : s.tpSetpointCode) = v;
        } else if (name == "LC") {
            ok = n >= 0;
            s.linearityCode = n;
        } else if (name == "CM") {
            ok = n >= 0 && n <= 2;
            s.commandMode = n;
            // The first "CM" after "CN" fixes how many digits "SE" must have. A mode of 0 leaves
            // the width as it was, and any later "CM" changes only the command mode.
            if (ok && s.modeAfterConnect && n != 0)
                s.semWidthMode = n;
            s.modeAfterConnect = false;
        } else if (name == "AM") {
            ok = allDigits(v, 3) && n >= 1;
            s.anyMass = n;
        } else if (name == "IL") {
            ok = n == 0 || n == 1;
            s.interlockCommand = n;
        } else if (name == "CD") {
            // "CD0" + three digits + exponent: the FC factor the table replies
            // carry; "CD1..." the SEM factor, which no reply shows.
            ok = v.size() >= 5 && numberAt(v, 0, v.size()) >= 0 && (v[0] == '0' || v[0] == '1');
            if (ok && v[0] == '0') {
                // "CD012305" has the digits 123 and the exponent 05, kept as "01235". Only one
                // place is left for the exponent, hence the limit of 9.
                const int exponent = numberAt(v, 4, v.size() - 4);
                ok = exponent <= 9;
                s.fcDigits = "0" + v.substr(1, 3) + std::to_string(exponent);
            }
        } else if (name == "DM") {
            ok = onOff(s.degasMode);
            // Leaving degas mode also forgets the power step, so coming back to it does not heat
            // at once.
            if (ok && !s.degasMode)
                s.degasCode = 0;
        } else if (name == "ST" || name == "SP") {
            ok = none;
            s.measuring = name == "ST";
            // Starting sets the reply count to 0 and the sweep to its first position: first mass 5
            // begins at (5 - 1) * 20 + 1 = 81. Stopping leaves both as they are.
            if (s.measuring) {
                s.dataReplies = 0;
                s.analogPosition = (s.analogFirst - 1) * 20 + 1;
            }
        } else if (name == "MA") {
            ok = none;
        } else if (name == "MN") {
            ok = n >= 0 && n <= kTableMasses;
            pendingMass = n;
        } else if (name == "DA") {
            ok = pendingMass >= 0 && n >= 0 && n <= 0xFFFF;
            if (ok)
                s.dac[static_cast<std::size_t>(pendingMass)] = n;
            pendingMass = -1;
        } else if (name == "IM") {
            // Rows are filled in the order they arrive, the first "IM" taking row 0. One more than
            // the table holds refuses the whole text.
            ok = allDigits(v, 3) && imRow + 1 < kImAiRows;
            ++imRow;
            imMass = n;
        } else if (name == "WF" || name == "WS") {
            ok = imRow >= 0 && allDigits(v, 5);
            imFields[name == "WF" ? 0 : 1] = v;
        } else if (name == "SI" || name == "AI") {
            ok = imRow >= 0 && allDigits(v, 6);
            imFields[name == "SI" ? 2 : 3] = v;
            // "AI" completes a row and writes it, so the mass and the other three fields have to
            // come before it.
            if (ok && name == "AI")
                s.imAi[static_cast<std::size_t>(imRow)] = digits(imMass, 3) + "," + imFields[0] + "," +
                                                          imFields[1] + "," + imFields[2] + "," + imFields[3] + ",";
        } else if (name == "IP") {
            int o[4];
            // Four groups of exactly three digits with dots between, 15 characters in all, so
            // group k begins at 4k. Each must be 255 or less.
            ok = v.size() == 15 && v[3] == '.' && v[7] == '.' && v[11] == '.';
            for (int k = 0; ok && k < 4; ++k) {
                o[k] = numberAt(v, static_cast<std::size_t>(4 * k), 3);
                ok = o[k] >= 0 && o[k] <= 255;
            }
            s.ipAddress = v;
        } else if (name == "FR" || name == "SR") {
            ok = name == "SR" ? none : (v == "1" || v == "2");
            (name == "SR" ? s.semHours : v == "1" ? s.filamentHours : s.filament2Hours) = 0;
        } else if (name == "CN" || name == "IN") {
            ok = true;
            // Remembers that a connection was just made, which the next "CM" looks at.
            if (name == "CN")
                s.modeAfterConnect = true;
        } else {
            unknown = true;
        }
        // Leaves without touching state_, so items already read from this text have no effect
        // either.
        if (!ok)
            return false;
    }
    // The copy is dropped here as well: known items that stand beside an unknown one are not taken
    // over, even though the text is acknowledged.
    if (unknown)
        return !recipeText;  // an unknown setting inside a recipe text is refused
    if (recipeText)
        s.lastRecipe = std::string(command);
    // The one place where the checked copy becomes the unit's state.
    state_ = std::move(s);
    return true;
}

// Runs only when a command arrives, so an event timed for a quiet period takes effect with the
// next command. Each event fires once.
void SimSensor::applyDueEvents(std::chrono::steady_clock::time_point now) {
    SimState& s = state_;
    const long ms = static_cast<long>(
        std::chrono::duration_cast<std::chrono::milliseconds>(now - s.servingSince).count());
    for (SimEvent& e : s.events) {
        if (e.done)
            continue;
        // Either condition is enough, and a negative value switches its condition off. The current
        // "DD" is not counted yet: an event after 3 replies fires with the first command that
        // follows the third "DD".
        const bool due = (e.atMs >= 0 && ms >= e.atMs) || (e.afterReplies >= 0 && s.totalDataReplies >= e.afterReplies);
        if (!due)
            continue;
        e.done = true;
        switch (e.action) {
        case SimEvent::Action::Errors: s.errorFlags = e.value; break;
        case SimEvent::Action::FaultsWhenOn: s.faultsWhenOn = e.value; break;
        case SimEvent::Action::Silence: s.silent = true; break;
        case SimEvent::Action::Resume: s.silent = false; break;
        case SimEvent::Action::Analog1: generator_.analogInput1 = e.volts; break;
        case SimEvent::Action::TotalPressure: generator_.totalPressure = e.pascals; break;
        }
    }
}

// Tests run from top to bottom and the first match answers, so exact commands stand before the
// prefixes that would also take them. An empty result means no reply at all.
std::vector<std::string> SimSensor::handle(std::string_view c) {
    SimState& s = state_;
    auto one = [](std::string r) { return std::vector<std::string>{std::move(r)}; };

    // Has to come before the silence test, or the event that ends a silence could never fire.
    applyDueEvents(std::chrono::steady_clock::now());
    if (s.silent)
        return {};
    // A silent unit does not get this far, so the total stands still during a silence and events
    // that wait for a count wait as well.
    if (c == "DD")
        ++s.totalDataReplies;

    if (c == "DC")
        return {};
    // The measurement group alone picks the form of the data; whether a measurement was started is
    // not asked.
    if (c == "DD") {
        if (s.measurementGroup == 2) return one(analogReply());
        if (s.measurementGroup == 1) return one(trendReply());
        return one(scanReply());
    }
    if (c == "AN") return one(gaugeReply());
    if (c == "ES") return one(errorStatusReply());
    // Cut to the first five characters, so longer stored type data cannot stretch the reply.
    if (c == "CS") return one(finish(s.typeData.substr(0, 5)));
    if (c == "VR") return one(finish(s.versionData.substr(0, 6)));
    // The octets as three-digit fields at reply characters 5, 9, 13 and 17.
    if (c == "IR") return one(finish("IR" + s.ipAddress + " "));
    if (c == "LF1") return one(finish(digits(s.filamentHours, 5)));
    if (c == "LF2") return one(finish(digits(s.filament2Hours, 5)));
    if (c == "LS") return one(finish(digits(s.semHours, 5)));
    // The emission-current switch of the head: ACK, then the switch character.
    if (c == "ZR") return one(finish(std::string(1, sensorlink::kAck) + "0" + s.emissionSwitch + "0000"));
    if (startsWith(c, "ZB") && c.size() > 2) {
        s.emissionSetting = std::string(c.substr(2));
        return one(ack());
    }
    // Stands before the parameter pages, whose "DPnn" form would also take "DP80" in command mode
    // 0.
    if (c == "DP80") return one(imAiReply());
    if (c == "DP9") {
        // Serial number at reply characters 16..20, the version text "Vd.dd"
        // (from the "VR" digits) at 23..27, then the check value.
        const std::string& v = s.versionData;
        // Characters 3 to 5 reading 142 give "V1.42"; the placeholder for short version data has
        // the same width, so the columns hold.
        const std::string text = v.size() >= 6 ? std::string("V") + v[3] + "." + v.substr(4, 2) : std::string("V?.??");
        return one(finish("SERIAL NUMBER" + s.serial + ", " + text));
    }
    // In command mode 0 the first three reads list the unit's parameters
    // instead of the mass table.
    if (s.commandMode == 0 && (c == "DP1" || c == "DP2" || c == "DP3"))
        return one(parameterListReply(c[2] - '0'));
    // Stands before the resolution pages, as "DP41" to "DP44" name parameter pages in command mode
    // 0 and resolution pages in the others.
    if (s.commandMode == 0)
        if (auto page = parameterPageReply(c))
            return one(std::move(*page));
    if (c == "DP13") return one(tableReply(301, 100));
    if (c == "DP1") {
        // The table form belongs to the unit's type, not to the last "CM".
        if (s.unitCommandMode == 0) return one(dacTableModeZero());
        // The first block is cut to 50 values for a unit whose highest mass is 50, the later ones
        // are sent in full.
        return one(tableReply(1, s.highestMass == 50 ? 50 : 100));
    }
    if (c == "DP2") return one(tableReply(101, 100));
    if (c == "DP3") return one(tableReply(201, 100));
    // The size test keeps these apart from the plain "DP2" and "DP3" above.
    if (c.size() == 5 && startsWith(c, "DP2")) return multiDatagramReply(6);
    if (c.size() == 5 && startsWith(c, "DP3")) return multiDatagramReply(3);
    if (c.size() == 12 && startsWith(c, "OU") && c.substr(7, 2) == "OD") {
        // One resolution point; a point outside the table is acknowledged
        // but only noted.
        const int k = numberAt(c, 2, 2), ou = numberAt(c, 4, 3), od = numberAt(c, 9, 3);
        if (k >= 1 && k <= 10 && ou >= 0 && od >= 80 && od <= 255) {
            s.resolutionMass[static_cast<std::size_t>(k)] = ou;
            s.resolutionSetting[static_cast<std::size_t>(k)] = od;
        } else {
            s.warnings.push_back("resolution point ignored: " + std::string(c));
        }
        return one(ack());
    }
    if (c == "DS") return one(adjustStatusReply());
    if (c == "GC0" || c == "GC1" || c == "GC2") {
        // Clock and read count both start over, so adjustStatusReply() can use either one.
        s.adjustment = c[2] - '0';
        s.adjustSince = std::chrono::steady_clock::now();
        s.adjustReadsLeft = s.adjustReads;
        return one(ack());
    }
    if (s.commandMode != 0 && c.size() == 4 && startsWith(c, "DP4") && c[3] >= '1' && c[3] <= '4')
        return one(resolutionPageReply(c[3] - '0'));
    if (c.size() == 5 && startsWith(c, "DP12") && c[4] >= '0' && c[4] <= '3')
        return one(statusValuesReply(c[4] - '0'));
    // Turns down as many "IN1" commands as refuseInit says, then lets the next one through.
    if (c == "IN1" && s.refuseInit > 0) {
        --s.refuseInit;
        return one(nak());
    }
    if (c == "IN1") {
        // The mass table back to the factory scale.
        for (int m = 1; m <= kTableMasses; ++m)
            s.dac[static_cast<std::size_t>(m)] = 20 * m - 10;
        s.lastInit = 1;
        return one(ack());
    }
    // Settings kept for later queries: "IN%d", "RF%d" and "CO" + four digits.
    if ((startsWith(c, "IN") || startsWith(c, "RF")) && c.size() > 2) {
        // "IN1" has been dealt with above, so only other numbers arrive here; they are stored
        // without touching the mass table.
        const int v = itemNumber(std::string(c.substr(2)));
        if (v < 0)
            return one(nak());
        (c[0] == 'I' ? s.lastInit : s.rfValue) = v;
        return one(ack());
    }
    if (startsWith(c, "CO") && c.size() > 2) {
        const std::string v(c.substr(2));
        // The exact width matters, since totalPressureFactor() reads all four digits by position.
        if (!allDigits(v, 4))
            return one(nak());
        s.coCode = v;
        return one(ack());
    }
    // Answered with the degas reading instead of an ACK. The code is kept even outside degas mode,
    // but the reply then shows no current.
    if (startsWith(c, "DG") && c.size() >= 5) {
        s.degasCode = numberAt(c, 2, 3);
        return one(degasReply());
    }
    // What is left is a setting or a recipe; applySettings() decides between ACK and NAK.
    return one(applySettings(c) ? ack() : nak());
}

}  // namespace sensorsim
