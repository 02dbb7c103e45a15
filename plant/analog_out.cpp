/*
 * Converts volts and pressures to output codes and sends them, with the digital bits, through the
 * board library to two analog output boards. The folder backend stands in for a real board: it
 * keeps the last values in memory and rewrites a text file at each output. A board class must
 * first get through OpenBoard, which loads the library, initialises the device and checks the
 * model; until then its outputs go nowhere. Both board classes work on one library object and the
 * application's BoardId, and AnalogBoards limits each of them to a single opening attempt.
 */
#include "plant/analog_out.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/varnix_app.h"
#include "platform/ipc/local_channel.h"

namespace plant {

namespace {

constexpr std::int16_t kRange0To10V = 50;
const char* const kNoLibrary = "caio.dll call was not. Analog board cannot be used.";
const char* const kBadModel = "This analog output board cannot be used.";

bool contains(const std::string& text, const char* part) { return text.find(part) != std::string::npos; }

std::string readText(const std::string& path) {
    std::ifstream f(path);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

// Replaces a file whole: written beside it, then renamed over it, so a
// reader never sees half a file.
void replaceFile(const std::string& path, const std::string& text) {
    // The temporary file lies in the same folder, so the rename stays within one file system and
    // can swap the files in one step.
    const std::string tmp = path + ".new";
    {
        // The inner block closes the stream, and so flushes the text, before the rename below.
        std::ofstream f(tmp, std::ios::trunc);
        if (!f) return;
        f << text;
    }
    // With an error code the rename does not throw; if it fails, the former file stays in place.
    std::error_code ec;
    std::filesystem::rename(tmp, path, ec);
}

}  // namespace

// ------------------------------------------------------------ simulated board

std::string FolderAioLibrary::DefaultFolder(const std::string& deviceName) {
    // The device name comes from a settings file: only plain characters
    // reach the path.
    std::string name;
    // "a/b.c" becomes "a_b_c", so neither slashes nor dots can lead out of the runtime folder. The
    // cast matters because isalnum is undefined for negative char values.
    for (char c : deviceName)
        name += (std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_') ? c : '_';
    return ipc::runtimeDir() + "aio-board-" + (name.empty() ? "_" : name) + "/";
}

// Matches whole lines, and a missing file means no faults. It takes no lock itself: Init and
// ResetDevice call it with m_ held, and a std::mutex cannot be locked twice by one thread.
bool FolderAioLibrary::fault(const char* name) const {
    std::istringstream in(readText(folder_ + "faults"));
    std::string line;
    while (std::getline(in, line))
        if (line == name) return true;
    return false;
}

bool FolderAioLibrary::Load() {
    // Faults of a given folder can be read before the device is known.
    return folder_.empty() || !fault("load");
}

long FolderAioLibrary::Init(const std::string& deviceName, std::int16_t* id) {
    std::lock_guard lock(m_);
    device_ = deviceName;
    // The first Init fixes the folder; a later one with another device name keeps it.
    if (folder_.empty()) folder_ = DefaultFolder(deviceName);
    // No folder, no board: the program then runs without analog outputs.
    std::error_code ec;
    if (!std::filesystem::is_directory(folder_, ec)) return 1;
    // Load could not look for its own fault while the folder was still unknown, so "load" is
    // tested again here.
    if (fault("load") || fault("init")) return 1;
    if (id) *id = 1;
    // Publishes the values held in memory, -1 for outputs never written. A second Init on the same
    // object, as when both boards are opened, therefore keeps the earlier codes.
    writeFiles();
    return 0;
}

void FolderAioLibrary::Exit(std::int16_t) {}

long FolderAioLibrary::ResetDevice(std::int16_t) {
    std::lock_guard lock(m_);
    return fault("reset") ? 1 : 0;
}

void FolderAioLibrary::QueryDeviceName(int, std::string& device, std::string& model) {
    std::lock_guard lock(m_);
    device = device_;
    // Editors end the file with a line break, which is stripped so that the model text is exact;
    // an empty file counts like a missing one.
    std::string m = readText(folder_ + "model");
    while (!m.empty() && (m.back() == '\n' || m.back() == '\r')) m.pop_back();
    model = m.empty() ? kModelDa16 : m;
}

void FolderAioLibrary::SetAoRange(std::int16_t, std::int16_t channel, std::int16_t range) {
    std::lock_guard lock(m_);
    if (channel >= 0 && channel < kAioChannels) range_[std::size_t(channel)] = range;
}

void FolderAioLibrary::SingleAo(std::int16_t, std::int16_t channel, long code) {
    std::lock_guard lock(m_);
    if (channel < 0 || channel >= kAioChannels) return;
    ao_[std::size_t(channel)] = code;
    writeOutputs();
}

void FolderAioLibrary::InputDiBit(std::int16_t, std::int16_t bit, std::int16_t* value) {
    std::lock_guard lock(m_);
    int v = 0;
    // The file is read anew at each call, so a tool can change an input while the program runs. If
    // a bit is listed twice, the last line wins.
    std::istringstream in(readText(folder_ + "di"));
    int b = 0, x = 0;
    while (in >> b >> x)
        if (b == bit) v = x;
    if (value) *value = std::int16_t(v);
}

void FolderAioLibrary::OutputDoBit(std::int16_t, std::int16_t bit, std::int16_t value) {
    std::lock_guard lock(m_);
    if (bit < 0 || bit > 1) return;
    do_[std::size_t(bit)] = value;
    writeDigital();
}

void FolderAioLibrary::writeFiles() {
    writeOutputs();
    writeDigital();
}

void FolderAioLibrary::writeOutputs() {
    if (folder_.empty()) return;
    // A line needs at most 23 characters: one digit, a space, a 64-bit long of up to 20 and the
    // line end. Eight lines and the closing zero fit in 192 bytes.
    char text[kAioChannels * 24];
    int len = 0;
    for (int c = 0; c < kAioChannels; ++c)
        len += std::snprintf(text + len, sizeof text - std::size_t(len), "%d %ld\n", c, ao_[std::size_t(c)]);
    replaceFile(folder_ + "ao", std::string(text, std::size_t(len)));
}

void FolderAioLibrary::writeDigital() {
    if (folder_.empty()) return;
    char text[64];
    const int len = std::snprintf(text, sizeof text, "0 %d\n1 %d\n", do_[0], do_[1]);
    replaceFile(folder_ + "do", std::string(text, std::size_t(len)));
}

std::array<long, kAioChannels> FolderAioLibrary::ReadOutputs(const std::string& folder) {
    std::array<long, kAioChannels> v;
    v.fill(-1);
    // Reading stops at the first text that is not a pair of numbers; channels not reached keep -1.
    std::istringstream in(readText(folder + "ao"));
    int c = 0;
    long code = 0;
    while (in >> c >> code)
        if (c >= 0 && c < kAioChannels) v[std::size_t(c)] = code;
    return v;
}

std::array<int, 2> FolderAioLibrary::ReadDigitalOutputs(const std::string& folder) {
    std::array<int, 2> v{-1, -1};
    std::istringstream in(readText(folder + "do"));
    int b = 0, x = 0;
    while (in >> b >> x)
        if (b >= 0 && b < 2) v[std::size_t(b)] = x;
    return v;
}

// ------------------------------------------------------------ conversion

long VoltsToCode(float volts, const std::string& model) {
    // Float to integer is undefined outside the integer's range: the board
    // takes 0..10 V, and a value that is no number the lowest.
    volts = std::isnan(volts) ? 0.0f : std::clamp(volts, 0.0f, 10.0f);
    // 12-bit scale: 10 V gives 4095, and 5 V gives 2047.5, cut to 2047.
    if (contains(model, kModelDa12)) return long(volts * 4095.0f / 10.0f);
    // Offset binary: 0 V is mid-scale.
    return long(volts * 32767.0f / 10.0f + 32768.0f);
}

// ------------------------------------------------------------ first option

CAnalogOut::~CAnalogOut() {
    // Tests initialised_ and not open_, because a board refused for its model was initialised all
    // the same and has to be released. The application and the library must outlive this object.
    if (app_.AnaOutFlag && initialised_) lib_.Exit(app_.BoardId);
}

bool CAnalogOut::OpenBoard() {
    if (!lib_.Load()) {
        if (box_) box_(kNoLibrary, "Error");
        return false;
    }
    const long init = lib_.Init(app_.DeviceName, &app_.BoardId);
    initialised_ = init == 0;
    std::string device;
    // The model is asked for even when Init failed, so an unknown model still brings up its
    // message; a known one then ends with open_ false and no box.
    lib_.QueryDeviceName(0, device, model_);
    // Only the 12-bit model has its range set here. model_ is kept because VoltsToCode chooses the
    // scale by it at each output.
    if (contains(model_, kModelDa12)) {
        for (std::int16_t ch = 0; ch < 4 && init == 0; ++ch) lib_.SetAoRange(app_.BoardId, ch, kRange0To10V);
    } else if (!contains(model_, kModelDa16)) {
        if (box_) box_(kBadModel, "Board Type Error");
        return false;
    }
    open_ = init == 0;
    return open_;
}

void CAnalogOut::OutputVoltage(float volts, int channel) {
    if (!open_ || channel < 1 || channel > 4) return;
    lib_.SingleAo(app_.BoardId, std::int16_t(channel - 1), VoltsToCode(volts, model_));
}

// With range -5, 3e-5 gives 3 V, 5e-6 gives 0.5 V, and 1e-4 or more stays at 10 V. NaN and values
// up to 1e-14 give 0 V.
void CAnalogOut::OutputPressure(float value, int channel) {
    if (channel < 1 || channel > 4) return;
    // The application's channel ranges are the one source of the scale.
    const int e = app_.AnaOutChannelRange[std::size_t(channel)];
    const double oneVolt = std::pow(10.0, e);
    float volts;
    if (std::isnan(value) || double(value) <= 1e-14)
        volts = 0.0f;
    else if (double(value) >= std::pow(10.0, e + 1))
        volts = 10.0f;
    else
        volts = value / float(oneVolt);
    OutputVoltage(volts, channel);
}

// ------------------------------------------------------------ Ver.2

CAnalogOut2::~CAnalogOut2() {
    if (open_) lib_.Exit(app_.BoardId);
}

bool CAnalogOut2::OpenBoard() {
    if (!lib_.Load()) {
        if (box_) box_(kNoLibrary, "Error");
        return false;
    }
    open_ = false;
    const long init = lib_.Init(app_.DeviceName, &app_.BoardId);
    // The reset is called whatever Init returned; both results must be 0 for the board to count as
    // open.
    const long reset = lib_.ResetDevice(app_.BoardId);
    std::string device, model;
    lib_.QueryDeviceName(0, device, model);
    if (!contains(model, kModelDa16)) {
        if (box_) box_(kBadModel, "Board Type Error");
        return false;
    }
    open_ = init == 0 && reset == 0;
    return open_;
}

// Channels count from 0 here, unlike in CAnalogOut. OpenBoard accepts a single model, so the
// 16-bit scale is fixed: 0 V is code 32768, 5 V 49151 and 10 V 65535.
void CAnalogOut2::OutputVoltage(float volts, int channel) {
    if (!open_ || channel < 0 || channel >= kAioChannels) return;
    lib_.SingleAo(app_.BoardId, std::int16_t(channel), VoltsToCode(volts, kModelDa16));
}

// One volt per decade: 1e-14 gives 1 V, 1e-9 gives 6 V and 1e-5 gives 10 V. The lowest value is 1
// V, also for NaN, so 0 V stays distinct from a small pressure.
void CAnalogOut2::OutputLogPressure(float value, int channel) {
    if (channel < 0 || channel > 3) return;
    float volts;
    if (std::isnan(value) || double(value) <= 1e-14)
        volts = 1.0f;
    else if (double(value) >= 1e-5)
        volts = 10.0f;
    else
        volts = float(std::log10(double(value)) + 15.0);
    OutputVoltage(volts, channel);
}

void CAnalogOut2::OutputStatusLevel(int level, int channel) {
    if (!open_ || channel != 4) return;
    OutputVoltage(level >= 1 && level <= 4 ? float(level) : 0.0f, 4);
}

namespace {
// Swapping 0 and 1 is its own inverse, so the same function serves inputs and outputs.
int applyPolarity(int polarity, int v) {
    if (polarity != 0) return v;
    return v == 1 ? 0 : v == 0 ? 1 : v;
}
}  // namespace

int CAnalogOut2::ReadDigitalInput(int polarity, int bit) {
    // A closed board reads as 0 before the polarity is applied; otherwise polarity 0 would turn it
    // into 1.
    if (!open_) return 0;
    std::int16_t v = 0;
    lib_.InputDiBit(app_.BoardId, std::int16_t(bit), &v);
    return applyPolarity(polarity, v);
}

void CAnalogOut2::WriteDigitalOutput(int polarity, int bit, int value) {
    if (!open_) return;
    lib_.OutputDoBit(app_.BoardId, std::int16_t(bit), std::int16_t(applyPolarity(polarity, value)));
}

// ------------------------------------------------------------ both boards

AnalogBoards::AnalogBoards(CVarnixMVXApp& app, AioLibrary& lib, CAnalogOut::Box box)
    : app_(app), ver1_(app, lib, box), ver2_(app, lib, box) {}

bool AnalogBoards::OpenFirst() {
    if (!app_.AnaOutFlag || triedVer1_) return ver1_.IsOpen();
    // Set before the attempt, so a failed opening is not repeated and its message box does not
    // come back at each call.
    triedVer1_ = true;
    return ver1_.OpenBoard();
}

bool AnalogBoards::OpenVer2() {
    if (!app_.AnaOut2Flag || triedVer2_) return ver2_.IsOpen();
    triedVer2_ = true;
    // Brings both digital outputs to logical 0 as soon as the board opens; with polarity 0 the bit
    // itself is then written as 1.
    if (ver2_.OpenBoard()) WriteDigitalOutputs(0, 0);
    return ver2_.IsOpen();
}

void AnalogBoards::WriteDigitalOutputs(int bit0, int bit1) {
    ver2_.WriteDigitalOutput(app_.SignalStatic, 0, bit0);
    ver2_.WriteDigitalOutput(app_.SignalError, 1, bit1);
}

// The settings count channels from 1, the board from 0. Board channel 4 with the status level is
// left alone.
void AnalogBoards::ZeroVer2() {
    for (int ch = 1; ch <= 4; ++ch)
        if (app_.AnaOut2Ch[std::size_t(ch)].OutFlag) ver2_.OutputVoltage(0.0f, ch - 1);
}

}  // namespace plant
