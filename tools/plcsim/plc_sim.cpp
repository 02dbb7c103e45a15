/*
 * Turns text commands into words of the PLC image and plays a script against it. ParseScript
 * checks a whole script first, its write commands through the same parseWrite that Engine::Apply
 * uses later. Engine::Load then writes the start values, and Step, called again and again with a
 * millisecond tick, answers transfer requests, advances the counters and switches the cycle words.
 * Load has to come before the first Step, which takes its tick as the time base of counters and
 * cycles. RunCommand is the one-shot way in: it opens the image itself, carries out one command
 * and returns an exit code.
 */
#include "tools/plcsim/plc_sim.h"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <sstream>

#include "platform/core/cformat.h"
#include "platform/plcimage/kavlet.h"
#include "platform/plcimage/pressure_word.h"

namespace plcsim {

namespace {

std::string trim(const std::string& s) {
    std::size_t a = s.find_first_not_of(" \t\r\n");
    // Text of blanks alone has to stop here, since substr() throws when it starts at npos.
    if (a == std::string::npos)
        return {};
    std::size_t b = s.find_last_not_of(" \t\r\n");
    return s.substr(a, b - a + 1);
}

// The whole text must be one decimal number within lo..hi; "12x" fails because strtoll stops at
// the x. On failure *out keeps its value, so a caller's default survives.
bool parseInt(const std::string& text, long long lo, long long hi, long long* out) {
    std::string t = trim(text);
    if (t.empty())
        return false;
    char* end = nullptr;
    // strtoll reports overflow through errno but never clears it, so an old error would refuse a
    // good number.
    errno = 0;
    long long v = std::strtoll(t.c_str(), &end, 10);
    if (errno != 0 || *end != '\0' || v < lo || v > hi)
        return false;
    *out = v;
    return true;
}

}  // namespace

std::optional<WordAddress> ParseAddress(const std::string& text) {
    std::string t = trim(text);
    // The digit test right behind the letter is needed because parseInt alone would also take a
    // sign or blanks, as in "D+5" or "D 5".
    if (t.size() < 2 || plcimage::DeviceIndex(t[0]) < 0 || !std::isdigit(static_cast<unsigned char>(t[1])))
        return std::nullopt;
    long long a = 0;
    if (!parseInt(t.substr(1), 0, plcimage::kDeviceWords - 1, &a))
        return std::nullopt;
    return WordAddress{char(std::toupper(static_cast<unsigned char>(t[0]))), int(a)};
}

// "ABC" becomes 0x4142 and 0x4300: an odd last character gets a low byte of 0. Empty text gives no
// words.
std::vector<int> TextWords(const std::string& text) {
    std::vector<int> words;
    for (std::size_t i = 0; i < text.size(); i += 2) {
        // Where char is signed, a byte above 0x7F would turn negative, and as the low byte it
        // would overwrite the high one in the OR below.
        int hi = static_cast<unsigned char>(text[i]);
        int lo = i + 1 < text.size() ? static_cast<unsigned char>(text[i + 1]) : 0;
        words.push_back(hi << 8 | lo);
    }
    return words;
}

namespace {

struct WriteCommand {
    WordAddress at;
    std::vector<int> words;
};

// A write command ("set D1=2,3", "text D5=AB", "pw D7=1e-3") checked whole:
// address, every value, and that the words fit below the device's end.
std::optional<WriteCommand> parseWrite(const std::string& command, std::string* error) {
    // Returns nullopt itself, so that each check can store its reason and leave in one statement.
    // Callers may pass a null error.
    auto fail = [&](const std::string& why) -> std::optional<WriteCommand> {
        if (error)
            *error = why;
        return std::nullopt;
    };
    std::string c = trim(command);
    std::size_t space = c.find(' ');
    std::string verb = c.substr(0, space);
    std::string rest = space == std::string::npos ? "" : trim(c.substr(space + 1));
    // Only the first '=' separates, so "text D5=A=B" writes "A=B". A command without any blank has
    // an empty rest and ends here too.
    std::size_t eq = rest.find('=');
    if (eq == std::string::npos)
        return fail("expected " + verb + " D<address>=<value>");
    auto at = ParseAddress(rest.substr(0, eq));
    if (!at)
        return fail("bad address \"" + rest.substr(0, eq) + "\"");
    // Blanks at the end of the command are already trimmed away, but one right after '=' is kept
    // and becomes part of a text value.
    std::string value = rest.substr(eq + 1);
    std::vector<int> words;
    if (verb == "set") {
        std::stringstream ss(value);
        std::string item;
        // A trailing comma is harmless, as getline yields no item after it: "2,3," gives two
        // words. In "2,,3" the middle item is empty and parseInt refuses it.
        while (std::getline(ss, item, ',')) {
            long long v = 0;
            // The range covers both spellings of a 16-bit word, signed and unsigned: -1 and 65535
            // have the same low 16 bits.
            if (!parseInt(item, -32768, 65535, &v))
                return fail("bad word \"" + item + "\"");
            words.push_back(int(v));
        }
        if (words.empty())
            return fail("no value");
    } else if (verb == "text") {
        words = TextWords(value);
    } else if (verb == "pw") {
        // A decimal point whatever the locale.
        char* end = nullptr;
        std::string t = trim(value);
        const double v = plat::strtodC(t.c_str(), &end);
        // Empty text is tested by itself, because the end pointer would then already stand on the
        // terminator and look like a complete number. Infinity and NaN are refused as well.
        if (t.empty() || *end != '\0' || !std::isfinite(v))
            return fail("bad pressure \"" + value + "\"");
        words.push_back(plcimage::EncodePressureWord(float(v)));
    } else {
        return fail("unknown command \"" + verb + "\"");
    }
    // A sum equal to kDeviceWords is allowed, the last word then lying at kDeviceWords - 1. The
    // test comes before any WriteCommand exists, so a block is never written in part.
    if (std::size_t(at->address) + words.size() > std::size_t(plcimage::kDeviceWords))
        return fail("the words do not fit below the end of the device");
    return WriteCommand{*at, std::move(words)};
}

}  // namespace

// The image is touched only after the whole command has parsed; on false it is unchanged.
bool Engine::Apply(const std::string& command, std::string* error) {
    auto w = parseWrite(command, error);
    if (!w)
        return false;
    image_.putBlock(w->at.device, w->at.address, int(w->words.size()), w->words.data());
    return true;
}

void Engine::Load(const Script& script) {
    script_ = script;
    // Errors can be dropped here for a script from ParseScript, which has put each of these lines
    // through parseWrite already.
    for (const std::string& w : script_.writes)
        Apply(w, nullptr);
}

void Engine::Step(std::uint32_t tick) {
    // Read once, so that the comparison and the remembered value agree. A request made during this
    // step shows up in the next one.
    std::uint32_t puts = image_.putModeCount();
    if (first_) {
        seenPuts_ = puts;
        first_ = false;
        for (Counter& c : script_.counters)
            c.lastTick = tick;
        startTick_ = tick;
        // The link asks once and waits for the answer: its last request,
        // made to a server that has gone, is answered now (with the
        // script's first answer, which stays first for the next request).
        if (puts != 0 && !script_.modes.empty())
            image_.setPeerState(script_.modes.front());
    }
    // A request is seen as a change of the count, so several between two steps get one answer.
    // Testing for "different" rather than "greater" also holds when the count wraps.
    if (puts != seenPuts_) {
        seenPuts_ = puts;
        if (!script_.modes.empty()) {
            // With modes 1,2 the answers run 1, 2, 1, 2. The answer given in the first step moves
            // neither nextMode_ nor answered_.
            image_.setPeerState(script_.modes[nextMode_ % script_.modes.size()]);
            ++nextMode_;
            ++answered_;
        }
    }
    for (Counter& c : script_.counters) {
        // Unsigned subtraction stays right when the tick wraps: from 0xFFFFFFF0 to 0x10 is 32 ms.
        // A late step adds one, not the periods missed, and the next period counts from this tick.
        if (std::uint32_t(tick - c.lastTick) >= c.periodMs) {
            // Counts on from what the image holds, so a value set from outside is continued and
            // not overwritten.
            image_.put(c.at.device, c.at.address, image_.get(c.at.device, c.at.address) + 1);
            c.lastTick = tick;
        }
    }
    // StartCycles knows no tick, so it leaves a flag and the time base is set here. This has to
    // precede the computation of `since`, or the cycles would still count from the first step.
    if (cyclesStartPending_) {
        cyclesStartPending_ = false;
        cyclesHeld_ = false;
        startTick_ = tick;
    }
    const std::uint32_t since = tick - startTick_;
    for (Cycle& c : script_.cycles) {
        // With every 60000, off 10000 and first 5000 the word is 0 from 5000 to 14999 ms, 1 until
        // 64999 and 0 again from 65000. Testing since >= firstMs first keeps the unsigned
        // subtraction from wrapping.
        const bool off = !cyclesHeld_ && since >= c.firstMs && (since - c.firstMs) % c.everyMs < c.offMs;
        const int value = off ? 0 : 1;
        // Written on a change only; between two switches a value put there by someone else stays.
        // As `shown` starts at -1, the first step always writes.
        if (value != c.shown) {
            image_.put(c.at.device, c.at.address, value);
            c.shown = value;
        }
    }
}

std::optional<Script> ParseScript(const std::string& text, std::string* error) {
    Script s;
    std::stringstream in(text);
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        ++number;
        // Cut before the command is looked at, so a text value cannot contain '#'.
        if (std::size_t hash = line.find('#'); hash != std::string::npos)
            line.resize(hash);
        line = trim(line);
        if (line.empty())
            continue;
        auto bad = [&](const std::string& why) -> std::optional<Script> {
            if (error)
                *error = "line " + std::to_string(number) + ": " + why;
            return std::nullopt;
        };
        std::string verb = line.substr(0, line.find(' '));
        std::string rest = line.size() > verb.size() ? trim(line.substr(verb.size())) : "";
        if (verb == "mode") {
            // Drops the default state 1 and the states of an earlier mode line, so the last one
            // counts. After "silence" the list stays empty, which Step takes as no answer.
            s.modes.clear();
            if (rest == "silence")
                continue;
            std::stringstream ss(rest);
            std::string item;
            while (std::getline(ss, item, ',')) {
                long long v = 0;
                if (!parseInt(item, 1, 3, &v))
                    return bad("a mode is 1, 2 or 3, or \"silence\"");
                s.modes.push_back(int(v));
            }
            if (s.modes.empty())
                return bad("mode needs states");
        } else if (verb == "alive") {
            std::size_t sp = rest.find(' ');
            auto at = ParseAddress(rest.substr(0, sp));
            long long ms = 0;
            // The test for the blank is needed because substr(0, npos) returns the whole rest:
            // "alive D10" has a good address but no period.
            if (!at || sp == std::string::npos || !parseInt(rest.substr(sp + 1), 1, 3600000, &ms))
                return bad("expected alive D<address> <milliseconds>");
            s.counters.push_back({*at, std::uint32_t(ms), 0});
        } else if (verb == "cycle") {
            std::stringstream ss(rest);
            // `more` catches a fifth value. A value left out stays empty and is refused by
            // parseInt.
            std::string address, every, off, first, more;
            ss >> address >> every >> off >> first >> more;
            auto at = ParseAddress(address);
            long long e = 0, o = 0, f = 0;
            // An off time as long as the period would never let the word return to 1.
            if (!at || !more.empty() || !parseInt(every, 1, 86400000, &e) || !parseInt(off, 1, 86400000, &o) ||
                !parseInt(first, 0, 86400000, &f) || o >= e)
                return bad("expected cycle D<address> <every ms> <off ms, below every> <first ms>");
            s.cycles.push_back({*at, std::uint32_t(e), std::uint32_t(o), std::uint32_t(f), -1});
        } else if (verb == "set" || verb == "text" || verb == "pw") {
            // Checked whole now: a value the start would drop refuses the file.
            std::string why;
            if (!parseWrite(line, &why))
                return bad(why);
            s.writes.push_back(line);
        } else {
            return bad("unknown command \"" + verb + "\"");
        }
    }
    return s;
}

namespace {

const char* kUsage =
    "usage: plcsim [serve [--script FILE]]\n"
    "       plcsim get D<a> [n] | set D<a>=<v>[,<v>...] | text D<a>=<s> | pw D<a>=<float>\n"
    "       plcsim down | up | info | remove\n";

}  // namespace

// Exit codes: 0 for done, 1 when the image cannot be examined, opened or removed, 2 for a bad
// command. Text is only collected in out and err; the caller prints it.
int RunCommand(const std::vector<std::string>& args, std::string& out, std::string& err) {
    const std::string name = plcimage::DefaultImageName();
    if (args.empty()) {
        err = kUsage;
        return 2;
    }
    const std::string& verb = args[0];
    // Handled before the general open further down, which would first create an absent image just
    // to remove it.
    if (verb == "remove") {
        std::string why;
        if (!plcimage::Image::Remove(name, &why)) {
            err = name + ": " + why + "\n";
            return 1;
        }
        return 0;
    }
    std::string why;
    if (verb == "info") {
        // What the object really is, also when the opener refuses it.
        plcimage::Image::ObjectInfo info;
        if (!plcimage::Image::Examine(name, &info, &why)) {
            err = "PLC image: " + name + ": " + why + "\n";
            return 1;
        }
        out = "name " + name + "\nmode " + plat::cformat("%04o", info.mode) + "\nsize " + std::to_string(info.size) +
              "\n";
        // OpenExisting, so that asking for information never creates an image. When the open is
        // refused, the name, mode and size gathered so far are still returned along with code 1.
        auto image = plcimage::Image::Open(name, plcimage::Image::Mode::OpenExisting, &why);
        if (!image) {
            out += "state refused\n";
            err = "PLC image: " + why + "\n";
            return 1;
        }
        out += std::string("state ") + (image->down() ? "down" : "up") + "\n";
        return 0;
    }
    // From here on an absent image is created, even for a mere get.
    auto image = plcimage::Image::Open(name, plcimage::Image::Mode::OpenOrCreate, &why);
    if (!image) {
        err = "PLC image: " + why + "\n";
        return 1;
    }
    if (verb == "down" || verb == "up") {
        image->setDown(verb == "down");
        return 0;
    }
    if (verb == "get") {
        auto at = args.size() >= 2 ? ParseAddress(args[1]) : std::nullopt;
        long long n = 1;
        if (!at || (args.size() >= 3 && !parseInt(args[2], 1, plcimage::kDeviceWords, &n))) {
            err = kUsage;
            return 2;
        }
        // Stops at the end of the device: a count reaching past it gives fewer lines and no error.
        for (long long i = 0; i < n && at->address + i < plcimage::kDeviceWords; ++i) {
            int a = int(at->address + i);
            out += std::string(1, at->device) + std::to_string(a) + " " + std::to_string(image->get(at->device, a)) + "\n";
        }
        return 0;
    }
    if (verb == "set" || verb == "text" || verb == "pw") {
        // The shell has split the command at its blanks; joining the pieces again lets "text D5=AB
        // CD" work without quotes.
        std::string command = verb;
        for (std::size_t i = 1; i < args.size(); ++i)
            command += " " + args[i];
        // Used for its Apply alone. Without Load and Step it answers no request and moves no
        // counter.
        Engine engine(*image);
        if (!engine.Apply(command, &why)) {
            err = why + "\n";
            return 2;
        }
        return 0;
    }
    err = kUsage;
    return 2;
}

}  // namespace plcsim
