// The disk-space monitor: one query per file system, the low test, the
// warning text and window, failures named by their file system.
#include <gtest/gtest.h>

#include <QApplication>
#include <filesystem>
#include <map>
#include <sys/mount.h>
#include <unistd.h>
#include <fstream>

#include "app/varnix_app.h"
#include "mainframe/disk_monitor.h"
#include "mainframe/main_frame.h"
#include "mainframe/message_windows.h"
#include "platform/core/disk_space.h"
#include "platform/ui/prompts.h"
#include "tests/support/test_env.h"

namespace {

// File systems by folder prefix: "/a..." lives on device 1 mounted at "/a".
class FakeDisks : public mf::DiskSpaceHost {
public:
    // `status` defaults to 0, so a case may give just mount, free and total. A fourth value other
    // than 0 makes the query fail.
    struct Fs {
        std::string mount;
        std::uint64_t free, total;
        int status = 0;
    };
    std::map<std::string, Fs> byPrefix;  // folder prefix -> file system
    std::vector<std::string> queries, failures, shown;
    int closes = 0;

    // The longest matching prefix wins, as with nested mounts: "/data/s1" matches both "/" and
    // "/data" and gets "/data", while "/missing/sub" falls back to "/". Without a match there is
    // no drive.
    std::optional<plat::DriveInfo> DriveOf(const std::string& folder) override {
        const Fs* best = nullptr;
        std::string bestPrefix;
        for (auto& [prefix, fs] : byPrefix)
            if (folder.rfind(prefix, 0) == 0 && prefix.size() >= bestPrefix.size()) {
                best = &fs;
                bestPrefix = prefix;
            }
        if (!best)
            return std::nullopt;
        plat::DriveInfo d;
        // Hashing the mount point gives folders on the same file system the same device number, as
        // on a real system.
        d.device = dev_t(std::hash<std::string>{}(best->mount));
        d.mountPoint = best->mount;
        return d;
    }
    plat::FreeSpace Query(const std::string& mount) override {
        // Recorded on each call, so a test can check both the number of queries and their order.
        queries.push_back(mount);
        plat::FreeSpace r;
        for (auto& [prefix, fs] : byPrefix)
            if (fs.mount == mount) {
                r.status = fs.status;
                r.free = fs.free;
                r.total = fs.total;
                // Integer division, like the tenths checked in RealFileSystems. A total of 1000
                // gives a tenth of 100: 100 free is not below it, 99 is.
                r.tenthFree = fs.free / 10;
                r.tenthTotal = fs.total / 10;
            }
        return r;
    }
    // This and the next two overrides just record the call, so the rule can be tested without a
    // window.
    void ReportFailure(const std::string& name) override { failures.push_back(name); }
    void ShowWarning(const std::string& text) override { shown.push_back(text); }
    void CloseWarning() override { ++closes; }
};

}  // namespace

TEST(DiskMonitor, OneQueryPerFileSystemAndTheLowRule) {
    CVarnixMVXApp app;
    // `queries`, `low` and `failures` are compared as ordered lists. In the third case sensor 1
    // brings in "/data" and sensor 2 "/big", sensor 3 adds nothing new, and sensor 4 leads to "/".
    struct Case {
        std::vector<std::pair<std::string, FakeDisks::Fs>> disks;
        std::vector<std::string> folders;  // sensors 1.. (the rest on "/")
        std::vector<std::string> queries, low, failures;
    } cases[] = {
        // 32 folders on one file system: one query; exactly a tenth free is not low.
        {{{"/", {"/", 100, 1000}}}, {}, {"/"}, {}, {}},
        {{{"/", {"/", 99, 1000}}}, {}, {"/"}, {"/"}, {}},
        // Two low ones in order of first appearance; one fine one.
        {{{"/", {"/", 1, 1000}}, {"/data", {"/data", 5, 1000}}, {"/big", {"/big", 900, 1000}}},
         {"/data/s1", "/big/x", "/data/s3/", "/missing/sub"},
         {"/data", "/big", "/"}, {"/data", "/"}, {}},
        // A failing query is reported, named by its mount point, and not low.
        {{{"/", {"/", 1, 1000}}, {"/bad", {"/bad", 0, 0, 1}}}, {"/bad/s1"}, {"/bad", "/"}, {"/"}, {"/bad"}},
    };
    for (const Case& c : cases) {
        // A new fake per case starts with empty records. The app can be shared because the loop
        // below overwrites the folders of all 32 sensors.
        FakeDisks disks;
        for (auto& [prefix, fs] : c.disks)
            disks.byPrefix[prefix] = fs;
        // Sensors count from 1 and the vector from 0. Sensors beyond the end of the list save to
        // "/".
        for (int s = 1; s <= 32; ++s)
            app.Sensor[s].SaveFolder = s <= int(c.folders.size()) ? c.folders[std::size_t(s - 1)] : "/";
        EXPECT_EQ(mf::CheckDiskSpace(app, disks), c.low);
        EXPECT_EQ(disks.queries, c.queries);
        EXPECT_EQ(disks.failures, c.failures);
        // With nothing low the monitor asks for the warning to be closed, even though none was
        // shown. Otherwise a single warning names all the low file systems together.
        if (c.low.empty()) {
            EXPECT_EQ(disks.closes, 1);
            EXPECT_TRUE(disks.shown.empty());
        } else {
            ASSERT_EQ(disks.shown.size(), 1u);
            EXPECT_EQ(disks.shown[0], mf::LowSpaceText(c.low));
        }
    }
}

// Two names are joined by "and"; with three, the earlier ones are separated by a comma. The
// leading space belongs to the text.
TEST(DiskMonitor, WarningTexts) {
    EXPECT_EQ(mf::LowSpaceText({"/"}), " Free space of / is fewer than 10% of total capacity.");
    EXPECT_EQ(mf::LowSpaceText({"/data", "/"}), " Free space of /data and / is fewer than 10% of total capacity.");
    EXPECT_EQ(mf::LowSpaceText({"/a", "/b", "/c"}), " Free space of /a, /b and /c is fewer than 10% of total capacity.");
}

TEST(DiskMonitor, TheFrameShowsTheWarningAndRecoveryClosesIt) {
    plat::ui::ScriptedBackend prompts;
    plat::ui::SetPromptBackend(&prompts);
    CVarnixMVXApp app;
    app.SetProgramFolder(testenv::makeTempDir("disk"));
    CMainFrame frame(app);
    ASSERT_TRUE(frame.LoadFrame());
    frame.show();
    FakeDisks disks;
    disks.byPrefix["/"] = {"/", 1, 1000};
    // These folders match just the "/" prefix, so all 32 sensors share the one low file system and
    // the warning names "/".
    for (int s = 1; s <= 32; ++s)
        app.Sensor[s].SaveFolder = "/data/" + std::to_string(s) + "/";
    // The frame works with a pointer to a local object that is destroyed before the frame, so the
    // host is taken away again at the end of the test.
    frame.SetDiskSpaceHost(&disks);
    frame.CheckDiskSpace();
    ASSERT_TRUE(frame.m_pDiskErrorMsg);
    auto* w = dynamic_cast<CTextMessageWindow*>(frame.m_pDiskErrorMsg.data());
    ASSERT_TRUE(w);
    EXPECT_EQ(w->MessageText(), " Free space of / is fewer than 10% of total capacity.");
    // Half of the capacity is free now, so the next check has to close the window, and the frame's
    // pointer to it then tests as empty.
    disks.byPrefix["/"].free = 500;
    frame.CheckDiskSpace();
    EXPECT_FALSE(frame.m_pDiskErrorMsg);
    // No low drive and no window: nothing happens.
    frame.CheckDiskSpace();
    EXPECT_FALSE(frame.m_pDiskErrorMsg);
    frame.SetDiskSpaceHost(nullptr);
    // The frame window goes while the prompt backend is still registered.
    frame.DestroyFrameWindow();
    plat::ui::SetPromptBackend(nullptr);
}

TEST(DiskSpace, RealFileSystems) {
    const std::string dir = testenv::makeTempDir("diskreal");
    auto d = plat::DriveOf(dir);
    ASSERT_TRUE(d);
    // A folder that does not exist yet counts at its nearest existing parent.
    auto missing = plat::DriveOf(dir + "not/yet/there");
    ASSERT_TRUE(missing);
    EXPECT_EQ(missing->device, d->device);
    EXPECT_EQ(missing->mountPoint, d->mountPoint);
    auto root = plat::DriveOf("/");
    ASSERT_TRUE(root);
    EXPECT_EQ(root->mountPoint, "/");
    plat::FreeSpace fs = plat::QueryFreeSpace(d->mountPoint);
    EXPECT_EQ(fs.status, 0);
    EXPECT_GT(fs.total, 0u);
    // Holds on any machine; the real sizes are unknown, so the test checks relations instead of
    // values.
    EXPECT_LE(fs.free, fs.total);
    EXPECT_EQ(fs.tenthTotal, fs.total / 10);
    // Unlike DriveOf, the query does not climb to an existing parent: a path that is not there
    // gives status 1.
    EXPECT_EQ(plat::QueryFreeSpace(dir + "not/yet/there").status, 1);
}
