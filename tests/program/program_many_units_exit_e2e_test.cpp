// The real main program with 32 sensors measuring the shipped Trend recipe
// against the simulated units, ended by one termination request (SIGTERM)
// as a service manager would: the units are stopped and closed side by
// side, each with its own steps, so the program ends within seconds and
// every unit is stopped within 5 s of the request, once, before it is let
// go ("DC").
#include <gtest/gtest.h>

#include <QProcess>
#include <QProcessEnvironment>

#include <algorithm>
#include <array>
#include <chrono>
#include <string>
#include <vector>

#include "tests/support/program_run.h"
#include "tests/support/test_env.h"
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

TEST(ProgramManyUnitsExitE2E, OneTerminationEndsThirtyTwoMeasuringUnitsWithinSeconds) {
    const std::string dir = testenv::makeTempDir("many-units-exit");
    sensorsim::SimEngine sim;
    const std::string ports = testsupport::trendUnitsMeasuringFromStart(dir, sim, kUnits, 7);
    ASSERT_FALSE(ports.empty());

    QProcess p;
    ASSERT_TRUE(testsupport::startMainProgram(
        p, testsupport::programEnvironment(dir, dir + "home/", dir + "rt/", ports)));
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
    const auto signalled = std::chrono::steady_clock::now();
    p.terminate();  // SIGTERM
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
    RecordProperty("exit_ms", int(took));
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
    sim.stop();
}

}  // namespace
