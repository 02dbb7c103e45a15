#pragma once
// A private virtual X server for tests that run a built program with its real
// windows (the xcb platform): the server picks a free display itself, key
// strokes go in through the X test extension (xdotool), windows are found by
// their names and the screen is read back through xwd.
//
// A check built on this never skips: when a tool is missing, start() fails
// with the names of the missing tools and the package list that brings them.
#include <gtest/gtest.h>

#include <QImage>
#include <QRect>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSet>
#include <QStringList>
#include <algorithm>
#include <chrono>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <spawn.h>
#include <optional>
#include <string>
#include <sys/wait.h>
#include <poll.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace testsupport {

class XvfbSession {
public:
    XvfbSession() = default;
    ~XvfbSession() { stop(); }
    XvfbSession(const XvfbSession&) = delete;
    XvfbSession& operator=(const XvfbSession&) = delete;

    // The tools a session needs that are not on the search path.
    static std::vector<std::string> missingTools() {
        std::vector<std::string> out;
        for (const char* tool : {"Xvfb", "xdotool", "xwd"})
            if (!onPath(tool)) out.push_back(tool);
        return out;
    }

    // Starts the server with one screen of `screen` ("WxHxD"); false with the
    // reason in `why` when it could not.
    bool start(std::string* why, const std::string& screen = "1280x1024x24") {
        stop();
        const auto missing = missingTools();
        if (!missing.empty()) {
            std::string names;
            for (const auto& m : missing) names += (names.empty() ? "" : ", ") + m;
            return fail(why, "missing " + names + " (packages xvfb, xdotool, x11-apps: run scripts/setup-deps.sh)");
        }
        int fds[2];
        if (::pipe(fds) != 0) return fail(why, std::string("pipe: ") + std::strerror(errno));
        // The server writes the display number it took to the pipe once it
        // accepts clients: no guessed number, no race with other servers.
        const std::string fd = std::to_string(fds[1]);
        std::vector<std::string> args = {"Xvfb", "-displayfd", fd, "-screen", "0", screen, "-nolisten", "tcp",
                                         "-noreset"};
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addclose(&actions, fds[0]);
        const int rc = ::posix_spawnp(&pid_, "Xvfb", &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        ::close(fds[1]);
        if (rc != 0) {
            ::close(fds[0]);
            pid_ = -1;
            return fail(why, std::string("Xvfb did not start: ") + std::strerror(rc));
        }
        std::string number;
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(15);
        while (number.find('\n') == std::string::npos && std::chrono::steady_clock::now() < end) {
            pollfd p{fds[0], POLLIN, 0};
            if (::poll(&p, 1, 100) <= 0) continue;
            char buf[32];
            const ssize_t n = ::read(fds[0], buf, sizeof buf);
            if (n <= 0) break;
            number.append(buf, std::size_t(n));
        }
        ::close(fds[0]);
        if (number.find('\n') == std::string::npos) {
            stop();
            return fail(why, "Xvfb gave no display number");
        }
        display_ = ":" + number.substr(0, number.find('\n'));
        return true;
    }

    void stop() {
        expectNoBoxHeldAMeasuringUnit();
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            int status = 0;
            ::waitpid(pid_, &status, 0);
        }
        pid_ = -1;
        display_.clear();
    }

    // A box the program logged as opened inside the reply processing of a
    // unit that still measured (its "HOLDS" field) fails the test: the
    // unit's requests waited for a person.
    void expectNoBoxHeldAMeasuringUnit() {
        for (const std::string& path : boxLogs_) {
            std::ifstream in(path);
            for (std::string line; std::getline(in, line);)
                if (line.find("\tHOLDS ") != std::string::npos)
                    ADD_FAILURE() << "a box opened inside the reply processing of a measuring unit: " << line;
        }
        boxLogs_.clear();
    }

    // ":N" of the running server; empty when none runs.
    const std::string& display() const { return display_; }

    // `env` with the program's windows on this server.
    QProcessEnvironment programEnvironment(QProcessEnvironment env) const {
        if (env.contains("CORVANE_BOX_LOG"))
            boxLogs_.push_back(env.value("CORVANE_BOX_LOG").toStdString());
        env.insert("QT_QPA_PLATFORM", "xcb");
        env.insert("DISPLAY", QString::fromStdString(display_));
        env.remove("WAYLAND_DISPLAY");
        return env;
    }

    struct Output {
        int code = -1;  // -1: did not start, crashed or timed out
        QByteArray out;
        QByteArray err;
    };

    // Runs `program` against this server and waits for it.
    Output run(const QString& program, const QStringList& args, int timeoutMs = 10000) const {
        QProcess p;
        p.setProcessEnvironment(programEnvironment(QProcessEnvironment::systemEnvironment()));
        p.start(program, args);
        Output o;
        if (!p.waitForStarted(5000)) return o;
        if (!p.waitForFinished(timeoutMs)) {
            p.kill();
            p.waitForFinished(2000);
            return o;
        }
        o.out = p.readAllStandardOutput();
        o.err = p.readAllStandardError();
        if (p.exitStatus() == QProcess::NormalExit) o.code = p.exitCode();
        return o;
    }

    Output xdotool(const QStringList& args) const { return run("xdotool", args); }

    // Ids of the viewable windows whose name matches the regular expression.
    std::vector<std::string> windows(const std::string& namePattern) const {
        const Output o = xdotool({"search", "--onlyvisible", "--name", QString::fromStdString(namePattern)});
        std::vector<std::string> ids;
        for (const QByteArray& line : o.out.split('\n'))
            if (!line.trimmed().isEmpty()) ids.push_back(line.trimmed().toStdString());
        return ids;
    }

    // The largest viewable window whose name matches `namePattern` (a
    // program's main window among its windows); empty when none.
    std::string largestWindow(const std::string& namePattern) const {
        std::string largest;
        int area = 0;
        for (const std::string& w : windows(namePattern)) {
            const QRect r = geometry(w);
            if (r.width() * r.height() > area) {
                area = r.width() * r.height();
                largest = w;
            }
        }
        return largest;
    }

    // The first viewable window matching `namePattern` within `limit`; empty
    // when none came.
    std::string waitForWindow(const std::string& namePattern, std::chrono::milliseconds limit) const {
        const auto end = std::chrono::steady_clock::now() + limit;
        for (;;) {
            auto ids = windows(namePattern);
            if (!ids.empty()) return ids.front();
            if (std::chrono::steady_clock::now() >= end) return {};
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    }

    // True once no viewable window matches `namePattern` within `limit`.
    bool waitForWindowGone(const std::string& namePattern, std::chrono::milliseconds limit) const {
        const auto end = std::chrono::steady_clock::now() + limit;
        for (;;) {
            if (windows(namePattern).empty()) return true;
            if (std::chrono::steady_clock::now() >= end) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    }

    std::string windowName(const std::string& window) const {
        return xdotool({"getwindowname", QString::fromStdString(window)}).out.trimmed().toStdString();
    }

    // Gives `window` the keyboard focus (there is no window manager).
    bool focus(const std::string& window) const {
        // Without a window manager the server can refuse a focus request
        // for a moment on a busy machine (5 s were once too few beside a
        // build); a refusal that lasts fails, and says what xdotool said.
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        for (;;) {
            const Output o = xdotool({"windowfocus", "--sync", QString::fromStdString(window)});
            if (o.code == 0) return true;
            // A window that is gone will not come back.
            if (o.err.contains("BadWindow") || std::chrono::steady_clock::now() >= end) {
                std::fprintf(stderr, "xdotool windowfocus %s: exit %d, %s\n", window.c_str(), o.code,
                             o.err.trimmed().constData());
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        }
    }

    // Moves `window` into the screen's bottom-right corner. Without a window
    // manager Qt can miss the first exposure of a dialog shown over its main
    // window, leaving it unpainted; a move to where it covers nothing it
    // covered before exposes all of it again, as a manager's placement would.
    bool expose(const std::string& window) const {
        const QRect r = geometry(window);
        const auto screen = xdotool({"getdisplaygeometry"}).out.trimmed().split(' ');
        if (!r.isValid() || screen.size() != 2) return false;
        const int x = std::max(0, screen[0].toInt() - r.width() - 1);
        const int y = std::max(0, screen[1].toInt() - r.height() - 1);
        return xdotool({"windowmove", "--sync", QString::fromStdString(window), QString::number(x),
                        QString::number(y)})
                   .code == 0;
    }

    // Where `window` lies on the screen; an invalid rectangle when unknown.
    QRect geometry(const std::string& window) const {
        const auto o = xdotool({"getwindowgeometry", "--shell", QString::fromStdString(window)});
        int v[4] = {0, 0, 0, 0};
        const char* keys[4] = {"X=", "Y=", "WIDTH=", "HEIGHT="};
        for (const QByteArray& line : o.out.split('\n'))
            for (int k = 0; k < 4; ++k)
                if (line.startsWith(keys[k])) v[k] = line.mid(int(std::strlen(keys[k]))).toInt();
        return {v[0], v[1], v[2], v[3]};
    }

    // Presses `keys` ("ctrl+d", "Escape") as a keyboard would: the events go
    // to the window holding the focus, not as sent events to a chosen window.
    bool key(const std::string& keys) const {
        return xdotool({"key", "--clearmodifiers", QString::fromStdString(keys)}).code == 0;
    }

    // Opens a menu of the focused window's menu bar with `altKey`
    // ("alt+s") and presses `item` once the menu is on the screen. The
    // menu is a viewable window the server did not have before; on a busy
    // machine it can take far longer than a person would wait to show, and
    // a key pressed before then goes to the main window instead.
    bool menu(const std::string& altKey, const std::string& item,
              std::chrono::milliseconds limit = std::chrono::seconds(20)) const {
        return openMenu(altKey, limit).has_value() && key(item);
    }

    // As menu(), for an item that runs a command: it returns once the menu
    // has gone again, that is once the program has taken the item (its
    // command has run or been posted), so that what the test does next
    // comes after it.
    bool menuCommand(const std::string& altKey, const std::string& item,
                     std::chrono::milliseconds limit = std::chrono::seconds(20)) const {
        const auto end = std::chrono::steady_clock::now() + limit;
        const std::optional<std::string> popup = openMenu(altKey, limit);
        if (!popup || !key(item)) return false;
        for (;;) {
            const std::vector<std::string> now = windows("");
            if (std::find(now.begin(), now.end(), *popup) == now.end()) return true;
            if (std::chrono::steady_clock::now() >= end) {
                std::fprintf(stderr, "xvfb: the menu of %s stayed open after %s\n", altKey.c_str(), item.c_str());
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }

    // Opens a menu with `altKey` and returns its window once it shows.
    std::optional<std::string> openMenu(const std::string& altKey, std::chrono::milliseconds limit) const {
        const std::vector<std::string> before = windows("");
        if (!key(altKey)) return std::nullopt;
        const auto end = std::chrono::steady_clock::now() + limit;
        for (;;) {
            for (const std::string& w : windows(""))
                if (std::find(before.begin(), before.end(), w) == before.end()) return w;
            if (std::chrono::steady_clock::now() >= end) {
                std::fprintf(stderr, "xvfb: %s opened no menu\n", altKey.c_str());
                return std::nullopt;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }

    // The whole screen as the server holds it; a null image with the reason
    // in `why` when it could not be read.
    QImage screenshot(std::string* why = nullptr) const {
        const Output o = run("xwd", {"-root", "-silent"});
        if (o.code != 0) {
            if (why) *why = "xwd failed: " + o.err.toStdString();
            return {};
        }
        return fromXwd(o.out, why);
    }

    // A ZPixmap dump of 24 or 32 bits per pixel in an xwd file, as an image.
    static QImage fromXwd(const QByteArray& bytes, std::string* why = nullptr) {
        auto u32 = [&](int at) -> std::uint32_t {
            const auto* b = reinterpret_cast<const unsigned char*>(bytes.constData()) + at;
            return std::uint32_t(b[0]) << 24 | std::uint32_t(b[1]) << 16 | std::uint32_t(b[2]) << 8 | b[3];
        };
        auto bad = [&](const std::string& what) {
            if (why) *why = "xwd dump: " + what;
            return QImage();
        };
        if (bytes.size() < 100) return bad("short header");
        const std::uint32_t headerSize = u32(0), format = u32(8), width = u32(16), height = u32(20);
        const std::uint32_t byteOrder = u32(28), bpp = u32(44), bytesPerLine = u32(48);
        const std::uint32_t redMask = u32(56), greenMask = u32(60), blueMask = u32(64), colours = u32(76);
        if (format != 2 || (bpp != 32 && bpp != 24)) return bad("not a 24/32-bit ZPixmap");
        if (width == 0 || height == 0 || width > 16384 || height > 16384 || bytesPerLine < width * (bpp / 8))
            return bad("bad size");
        const std::uint64_t data = std::uint64_t(headerSize) + 12ull * colours;
        if (data + std::uint64_t(bytesPerLine) * height > std::uint64_t(bytes.size())) return bad("short pixels");
        auto channel = [](std::uint32_t px, std::uint32_t mask) -> int {
            if (!mask) return 0;
            int shift = 0;
            while (!(mask & 1u)) mask >>= 1, ++shift;
            return int(((px >> shift) & mask) * 255 / mask);
        };
        QImage img(int(width), int(height), QImage::Format_RGB32);
        const auto* base = reinterpret_cast<const unsigned char*>(bytes.constData()) + data;
        const int step = int(bpp / 8);
        for (std::uint32_t y = 0; y < height; ++y) {
            const unsigned char* row = base + std::uint64_t(y) * bytesPerLine;
            auto* out = reinterpret_cast<QRgb*>(img.scanLine(int(y)));
            for (std::uint32_t x = 0; x < width; ++x) {
                const unsigned char* p = row + x * step;
                std::uint32_t px = 0;
                for (int k = 0; k < step; ++k)
                    px |= std::uint32_t(p[k]) << (byteOrder == 0 ? 8 * k : 8 * (step - 1 - k));
                out[x] = qRgb(channel(px, redMask), channel(px, greenMask), channel(px, blueMask));
            }
        }
        return img;
    }

    // The number of different colours in `img`, counted up to `cap`.
    static int distinctColours(const QImage& img, int cap = 1 << 16) {
        QSet<QRgb> seen;
        const QImage rgb = img.convertToFormat(QImage::Format_RGB32);
        for (int y = 0; y < rgb.height(); ++y) {
            const auto* row = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
            for (int x = 0; x < rgb.width(); ++x) {
                seen.insert(row[x]);
                if (seen.size() >= cap) return cap;
            }
        }
        return int(seen.size());
    }

private:
    static bool onPath(const std::string& tool) {
        const char* path = std::getenv("PATH");
        std::string all = path ? path : "/usr/bin:/bin";
        std::size_t from = 0;
        while (from <= all.size()) {
            const std::size_t to = std::min(all.find(':', from), all.size());
            const std::string file = all.substr(from, to - from) + "/" + tool;
            if (::access(file.c_str(), X_OK) == 0) return true;
            from = to + 1;
        }
        return false;
    }
    static bool fail(std::string* why, const std::string& text) {
        if (why) *why = text;
        return false;
    }

    pid_t pid_ = -1;
    std::string display_;
    // The box logs of the programs run against this server.
    mutable std::vector<std::string> boxLogs_;
};

}  // namespace testsupport
