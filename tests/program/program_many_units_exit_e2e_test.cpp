// The real main program with 32 sensors measuring the shipped Trend recipe
// against the simulated units, ended by one termination request (SIGTERM)
// as a service manager would, or by File > Exit typed on a virtual X server
// as a person would (each save question answered No): the units are
// stopped and closed side by side, each with its own steps, so the program
// ends within seconds and every unit is stopped within 5 s of the request,
// once, before it is let go ("DC").
#include <gtest/gtest.h>

#include <QProcess>
#include <QProcessEnvironment>

#include <algorithm>
#include <array>
#include <optional>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include <fstream>

#include "tests/support/program_run.h"
#include "tests/support/test_env.h"
#include "tests/support/xvfb_session.h"
#include "tools/sensorsim/sim_engine.h"

using namespace std::chrono_literals;

namespace {

constexpr int kUnits = 32;

std::string joined(const std::vector<std::string>& v) {
    std::string s;
    for (const auto& c : v)
        if (c != "DD" && c != "ES" && c != "AN" && c != "DS")
            s += c + " ";
    return s;
}

enum class EndBy { Termination, FileExit };

void endThirtyTwoMeasuringUnits(EndBy by) {
    const std::string dir = testenv::makeTempDir(by == EndBy::Termination ? "many-units-exit" : "many-units-file-exit");
    sensorsim::SimEngine sim;
    const std::string ports = testsupport::trendUnitsMeasuringFromStart(dir, sim, kUnits, 7);
    ASSERT_FALSE(ports.empty());

    std::optional<testsupport::XvfbSession> x;
    QProcessEnvironment env = testsupport::programEnvironment(dir, dir + "home/", dir + "rt/", ports);
    if (by == EndBy::FileExit) {
        x.emplace();
        std::string why;
        ASSERT_TRUE(x->start(&why)) << "no virtual X server: " << why;
        env = x->programEnvironment(env);
        // The person's No to each sensor's "Save the measurement data?".
        std::ofstream answers(dir + "answers.txt");
        for (int n = 1; n <= kUnits; ++n)
            answers << "NO\n";
    }
    QProcess p;
    ASSERT_TRUE(testsupport::startMainProgram(p, env));
    const bool allMeasuring = testsupport::waitFor([&] { return testsupport::unitsMeasuring(sim, kUnits); }, 600s);
    if (!allMeasuring) {
        p.kill();
        p.waitForFinished(10000);
    }
    ASSERT_TRUE(allMeasuring) << "not every unit measures";

    std::array<std::size_t, kUnits + 1> mark{};
    for (int n = 1; n <= kUnits; ++n)
        mark[std::size_t(n)] = sim.commands(n).size();
    auto since = [&](int n) {
        const auto c = sim.commands(n);
        return std::vector<std::string>(c.begin() + std::ptrdiff_t(std::min(mark[std::size_t(n)], c.size())), c.end());
    };
    if (by == EndBy::FileExit) {
        const std::string main = x->largestWindow("^CorvaneRGA");
        ASSERT_FALSE(main.empty()) << "no main window on " << x->display();
        ASSERT_TRUE(x->focus(main));
    }
    const auto signalled = std::chrono::steady_clock::now();
    if (by == EndBy::Termination)
        p.terminate();  // SIGTERM
    else
        ASSERT_TRUE(x->menuCommand("alt+f", "x"));
    // When each unit got its "SP".
    std::array<long long, kUnits + 1> stopAt{};
    stopAt.fill(-1);
    bool ended = false;
    while (!ended && std::chrono::steady_clock::now() - signalled < 90s) {
        const long long at =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - signalled).count();
        for (int n = 1; n <= kUnits; ++n) {
            if (stopAt[std::size_t(n)] >= 0)
                continue;
            const auto c = since(n);
            if (std::find(c.begin(), c.end(), "SP") != c.end())
                stopAt[std::size_t(n)] = at;
        }
        ended = p.waitForFinished(20);
    }
    const auto took =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - signalled).count();
    if (!ended) {
        p.kill();
        p.waitForFinished(10000);
    }
    ASSERT_TRUE(ended) << "still running 90 s after the request";
    ::testing::Test::RecordProperty("exit_ms", int(took));
    EXPECT_LT(took, 30000) << "the program took " << took << " ms to end";
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(p.exitCode(), 0);
    for (int n = 1; n <= kUnits; ++n) {
        const auto c = since(n);
        const auto sp = std::find(c.begin(), c.end(), "SP");
        const auto dc = std::find(c.begin(), c.end(), "DC");
        EXPECT_EQ(std::count(c.begin(), c.end(), "SP"), 1) << "unit " << n << ": " << joined(c);
        EXPECT_TRUE(sp != c.end() && dc != c.end() && sp < dc) << "unit " << n << ": " << joined(c);
        EXPECT_TRUE(stopAt[std::size_t(n)] >= 0 && stopAt[std::size_t(n)] <= 5000)
            << "unit " << n << " stopped " << stopAt[std::size_t(n)] << " ms after the request";
    }
    if (::testing::Test::HasFailure())
        std::printf("box log:\n%s\n", testsupport::readAll(dir + "box.log").c_str());
    sim.stop();
}

TEST(ProgramManyUnitsExitE2E, OneTerminationEndsThirtyTwoMeasuringUnitsWithinSeconds) {
    endThirtyTwoMeasuringUnits(EndBy::Termination);
}

TEST(ProgramManyUnitsExitOnXServer, FileExitEndsThirtyTwoMeasuringUnitsWithinSeconds) {
    endThirtyTwoMeasuringUnits(EndBy::FileExit);
}

}  // namespace
