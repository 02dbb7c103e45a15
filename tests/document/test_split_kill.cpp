// A measurement killed at any moment leaves data files that read to their
// last complete record and CSV twins that read to their last complete row.
// A kill can land inside the write of a row (the kernel stops a write between
// pages), so a twin may end with one cut row; the next append cuts it back.
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <random>

#include "tests/document/split_fakes.h"

using namespace splitfakes;

namespace {

struct Report {
    int records = 0;  // appended to every file and twin
};

const char* const kFiles[4] = {
    "DateData/2024_05/S3_240517_140309",
    "LotData/2024_05/S3_240517_140309_A123",
    "GlassData/2024_05/S3_240517_140309_G7",
    "HourData/2024_05/S3_240517_140309",
};

// The measuring program: a PLC remote Trend measurement with every kind of
// split file and twins, reporting each record once it was appended.
[[noreturn]] void measureUntilKilled(const std::string& folder, int fd) {
    plat::ManualClock clock(kMay17);
    plat::setClock(&clock);
    Host host;
    host.folder = folder;
    host.plc = true;
    Plant plant;
    plant.program = folder;
    plant.autoCsv = true;
    plant.csvPath = folder + "csv/";
    plant.nextLot = "A123";
    plant.nextGlass = "G7";
    fakes::Services s;
    CVarnixMVXDoc d;
    d.SetServices(&s.ui, &s.link, &s.hooks, &host);
    d.SetSplitServices(&plant);
    d.SensorNumber = 3;
    d.MeasurementMode = 2;
    d.Recipe().setU8(doc::rcp::Mode, 2);
    d.AppliedRecipe.channelOn[0] = d.AppliedRecipe.channelOn[2] = 1;
    d.AppliedRecipe.channelMass[0] = 4;
    d.AppliedRecipe.channelMass[2] = 28;
    d.TrendValueCount = 2;
    d.TrendExtraSwitch[0] = 1;
    d.ExtraValueCount = 1;
    d.RemoteStartFlag = 1;
    d.RemoteModeFlag = 1;
    d.MeasuringFlag = 1;
    if (!d.StartSplitFiles()) _exit(2);
    for (int i = 0; i < 3000; ++i) {
        const std::int64_t t = kMay17 + i / 4;  // four replies a second, within the hour
        clock.setNow(t);
        d.ReplyTime = t;
        if (!d.ApplySplitSwitchingRules()) _exit(3);
        const int k = d.RecordCount;
        if (!d.AllocateRecord(k, 3)) _exit(4);
        CMVXData& rec = *d.Record(k);
        rec.TimeStamp = t;
        rec.ElapsedSeconds = i * 0.25;
        rec.Values()[0] = 1e-9f * static_cast<float>(i);
        rec.Values()[1] = 2e-9f;
        rec.Values()[2] = 3e-4f;
        if (d.AppendSplitRecord() != doc::SplitAppend::Ok) _exit(5);
        ++d.RecordCount;
        Report r{i + 1};
        if (::write(fd, &r, sizeof r) != static_cast<ssize_t>(sizeof r)) _exit(6);
    }
    _exit(0);
}

// Count field of the last complete row of a twin (0 while it holds only its
// heading, -1 when even that is incomplete). What follows the last CR LF is
// the row the kill cut short.
int lastTwinRow(const std::string& text) {
    const auto end = text.rfind("\r\n");
    if (end == std::string::npos) return -1;
    const auto start = end == 0 ? std::string::npos : text.rfind("\r\n", end - 1);
    const std::size_t from = start == std::string::npos ? 0 : start + 2;
    const std::string row = text.substr(from, end - from);
    if (row.size() < 11 || row.compare(8, 3, "  ,") != 0) return 0;  // heading: no row yet
    return std::atoi(row.substr(0, 8).c_str());
}

class SplitKill : public SplitTest {};

TEST_F(SplitKill, EveryFileReadsToItsLastCompleteRecordAfterSigkill) {
    std::mt19937 rng(12345);
    for (int round = 0; round < 16; ++round) {
        SCOPED_TRACE(round);
        const std::string dir = testenv::makeTempDir("kill");
        ASSERT_EQ(::mkdir((dir + "csv").c_str(), 0777), 0);
        int fds[2];
        ASSERT_EQ(::pipe(fds), 0);
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            ::close(fds[0]);
            measureUntilKilled(dir, fds[1]);
        }
        ::close(fds[1]);
        const int target = std::uniform_int_distribution<int>(1, 600)(rng);
        const int spinUs = std::uniform_int_distribution<int>(0, 400)(rng);
        Report last{};
        Report r{};
        while (last.records < target && ::read(fds[0], &r, sizeof r) == static_cast<ssize_t>(sizeof r)) last = r;
        if (spinUs > 0) ::usleep(static_cast<useconds_t>(spinUs));
        ::kill(pid, SIGKILL);
        // Reports already in the pipe came before the kill.
        while (::read(fds[0], &r, sizeof r) == static_cast<ssize_t>(sizeof r)) last = r;
        ::close(fds[0]);
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFSIGNALED(status) || (WIFEXITED(status) && WEXITSTATUS(status) == 0)) << status;

        for (const char* f : kFiles) {
            SCOPED_TRACE(f);
            folder = dir;
            const int n = recordsIn(dir + f + ".kzt");
            EXPECT_GE(n, last.records);
            EXPECT_LE(n, last.records + 1);
            const int row = lastTwinRow(readAll(dir + "csv/" + f + ".CSV"));
            EXPECT_GE(row, n - 1);
            EXPECT_LE(row, n);
        }
    }
}

}  // namespace
