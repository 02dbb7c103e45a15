// Split data files: the run, date, lot, substrate and hour files that a
// measurement streams its records into, one flushed record at a time, so a
// file on disk always ends after a complete record.
#include "document/split_files.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "document/doc_naming.h"
#include "platform/core/clock.h"

using namespace doc;

namespace doc {

namespace {

// Used while no default has been installed, so SplitSvc() can hand out a reference and its callers
// need no null check.
SplitServices g_nullSplitServices;
SplitServices* g_defaultSplitServices = nullptr;

std::tm localTm(std::int64_t t) {
    std::tm tm{};
    const std::time_t tt = static_cast<std::time_t>(t);
    localtime_r(&tt, &tm);
    return tm;
}

// strftime returns 0 when the text does not fit the 64 bytes, which gives an empty string here.
// The longest format used in this file, "_%y%m%d_%H%M%S", takes 14 characters.
std::string strftimeOf(const char* fmt, std::int64_t t) {
    const std::tm tm = localTm(t);
    char buf[64];
    const std::size_t n = std::strftime(buf, sizeof buf, fmt, &tm);
    return std::string(buf, n);
}

const char* kindFolder(int kind) {
    switch (kind) {
    case SplitLot: return "LotData/";
    case SplitSubstrate: return "GlassData/";
    case SplitHour: return "HourData/";
    case SplitDate: return "DateData/";
    default: return "";
    }
}

// One level only: the data save folder itself is not made here.
void makeFolder(const std::string& folder) {
    // Trailing slashes go before mkdir, but a lone "/" stays. The result of mkdir is ignored
    // because an existing folder is the normal case; a folder that really could not be made shows
    // up when CreateUniqueFile fails to open a file in it.
    std::string f = folder;
    while (f.size() > 1 && f.back() == '/') f.pop_back();
    ::mkdir(f.c_str(), 0777);
}

// Tries the error number first and then the archive's message, since errno may have been
// overwritten by the time a failed flush returns. A file size limit and an exhausted quota count
// as no space too.
bool noSpace(int err, const std::string& text) {
    if (err == ENOSPC || err == EFBIG || err == EDQUOT) return true;
    return text.find(std::strerror(ENOSPC)) != std::string::npos ||
           text.find(std::strerror(EFBIG)) != std::string::npos;
}

// The format must take the sensor number first and then at most two strings, in that order;
// arguments it does not use are ignored. Longer results are cut at 1023 characters.
std::string printfString(const char* fmt, int sensor, const std::string& a, const std::string& b = {}) {
    char buf[1024];
    std::snprintf(buf, sizeof buf, fmt, sensor, a.c_str(), b.c_str());
    return buf;
}

}  // namespace

// Last resort for files still open when the state goes away: it closes them but writes no trailer
// and deletes nothing. The regular way out is finishSplitFile.
SplitState::~SplitState() {
    for (auto& f : Files)
        if (f.Archive) f.Archive->close();
    for (auto& t : Twins)
        if (t.Fd >= 0) ::close(t.Fd);
}

// The pointer is kept, not owned, so the services must outlive their use. Passing null goes back
// to the built-in object.
void SetDefaultSplitServices(SplitServices* services) { g_defaultSplitServices = services; }
SplitServices& defaultSplitServices() { return g_defaultSplitServices ? *g_defaultSplitServices : g_nullSplitServices; }

std::string TrimTrailingBlanks(std::string s) {
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

// Creates the file and leaves it empty and closed, so the name is reserved before anything is
// written. O_EXCL makes the test and the creation one step, so two callers in the same second
// cannot get the same path. Returns an empty string on failure, with errno telling why.
std::string CreateUniqueFile(const std::string& folder, const std::string& stem, const std::string& ext) {
    for (int n = 0; n < 10000; ++n) {
        // With stem S1_240131_235959 and extension .kzt, the first try is S1_240131_235959.kzt,
        // the next S1_240131_235959_1.kzt, and so on up to _9999.
        const std::string path = folder + stem + (n == 0 ? std::string() : "_" + std::to_string(n)) + ext;
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) {
            ::close(fd);
            return path;
        }
        // A higher number helps only against a name already taken; with a missing folder or a full
        // disk, further tries would fail the same way.
        if (errno != EEXIST) return {};
    }
    errno = EEXIST;
    return {};
}

}  // namespace doc

// ---------------------------------------------------------------------------
// Services

void CVarnixMVXDoc::SetSplitServices(SplitServices* services) { Extension<SplitState>().Services = services; }

SplitServices& CVarnixMVXDoc::SplitSvc() {
    // Looked up on each call: the document's own services win, and a default installed later still
    // takes effect.
    SplitServices* s = Extension<SplitState>().Services;
    return s ? *s : defaultSplitServices();
}

// A failed file stops the measurement first: the unit must not go on
// measuring into nothing while the box waits for a person. The first
// failure's text is the one shown.
void CVarnixMVXDoc::keepSplitFileError(const char* text) {
    std::string& pending = Extension<SplitState>().PendingErrorText;
    if (pending.empty()) pending = text;
}

// The swap empties the pending text, so a second call returns nothing and the next failure can be
// recorded again.
std::string CVarnixMVXDoc::TakeSplitFileError() {
    std::string text;
    text.swap(Extension<SplitState>().PendingErrorText);
    return text;
}

// ---------------------------------------------------------------------------
// Opening

// group 0: run, date and lot files; 1: the substrate file; 2: the hour file.
int CVarnixMVXDoc::openSplitGroup(bool trend, int group, int which) {
    // Works in two passes: the first reserves a file name for each kind wanted, the second writes
    // the heads and opens the CSV twins. If either pass fails, failGroup takes back what was
    // created, so the group ends up open as a whole (1) or closed (0).
    SplitState& st = Extension<SplitState>();
    SplitServices& sv = SplitSvc();
    // Read once, so the files of one opening share the same time stamp and month folder even if
    // the second changes meanwhile.
    const std::int64_t now = plat::clock().now();
    // Has to come before the stems are built, because lot and substrate names contain these ids.
    if (RemoteModeFlag == 1) sv.readLotAndGlassId(*this);

    std::vector<int> kinds;
    if (group == 0) {
        // For this group `which` selects the files: 0 run, 1 date, 2 lot, 3 date and lot. Lot
        // files drop out when the services have them switched off.
        const bool lotOn = sv.lotFilesOn(SensorNumber);
        if (which == 0) kinds.push_back(SplitRun);
        // A partner file that an earlier failed opening finished is made
        // anew with the file asked for, so the group is whole again.
        // (Lot files exist only under PLC remote control.)
        const bool plc = host_->plcRemoteMeasurementOf(*this, SensorNumber);
        // Example: a lot switch (which 2) under PLC control while the date file is not open gives
        // the kinds date and lot instead of lot alone.
        const bool dateToo = plc && which == 2 && !st.Files[SplitDate].isOpen();
        const bool lotToo = plc && which == 1 && !st.Files[SplitLot].isOpen();
        if (which == 1 || which == 3 || dateToo) kinds.push_back(SplitDate);
        if ((which == 2 || which == 3 || lotToo) && lotOn) kinds.push_back(SplitLot);
    } else if (group == 1) {
        if (sv.substrateFilesOn(SensorNumber)) kinds.push_back(SplitSubstrate);
    } else {
        if (sv.hourFilesOn(SensorNumber)) kinds.push_back(SplitHour);
    }
    int& groupFlag = group == 0 ? st.LotDateFilesOpen : group == 1 ? st.SubstrateFileOpen : st.HourFileOpen;
    const std::string ext = trend ? ".kzt" : ".kzs";

    // Holds just the kinds whose file this call has created on disk; failGroup deletes these and
    // no others.
    std::vector<int> created;
    // Files of the group that this call did not replace are finished too, so
    // their records and trailer reach the disk while the group is closed.
    auto failGroup = [&](bool clearAlarms) {
        for (int k : created) {
            SplitFile& f = st.Files[k];
            if (f.Archive) f.Archive->close();
            f.Archive.reset();
            ::unlink(f.Path.c_str());
            // Marks the kind as not open, so the loop further down does not try to finish a file
            // that has just been deleted.
            f.Handle = kFileInvalid;
            CsvTwinFile& t = st.Twins[k];
            if (t.isOpen()) {
                ::close(t.Fd);
                ::unlink(t.Path.c_str());
                t.Fd = -1;
            }
        }
        // Set for any failed opening, whatever the cause; the next successful opening of a group
        // clears it.
        sv.setDiskFullBit(SensorNumber, true);
        if (clearAlarms) sv.clearAlarmsAfterFileError(*this, !trend);
        groupFlag = 0;
        const int members[3] = {SplitRun, SplitDate, SplitLot};
        if (group == 0) {
            for (int k : members)
                if (st.Files[k].isOpen()) finishSplitFile(k, true);
        } else {
            const int k = group == 1 ? SplitSubstrate : SplitHour;
            if (st.Files[k].isOpen()) finishSplitFile(k, true);
        }
        return 0;
    };

    for (int k : kinds) {
        SplitFile& f = st.Files[k];
        f.Handle = kFileInvalid;
        std::string folder = PreparedDataSaveFolder();
        if (k != SplitRun) {
            folder += kindFolder(k);
            makeFolder(folder);
            // makeFolder makes one level at a time, so the kind folder has to exist before the
            // month folder, as in DateData/ and then DateData/2024_01/.
            folder += strftimeOf("%Y_%m", now) + "/";
            makeFolder(folder);
        }
        std::string stem;
        if (k == SplitRun) {
            stem = "S" + std::to_string(SensorNumber) + "_" + strftimeOf("%y%m%d_%H%M%S", now);
        } else {
            stem = "S" + std::to_string(SensorNumber) + strftimeOf("_%y%m%d_%H%M%S", now);
            if (k == SplitLot || k == SplitSubstrate) {
                // A reference, so the document's own id is trimmed in place. What
                // SafeNameComponent returns goes into the file name alone.
                std::string& id = k == SplitLot ? LotId : GlassId;
                id = TrimTrailingBlanks(id);
                stem += "_" + SafeNameComponent(id);
            }
        }
        const std::string path = CreateUniqueFile(folder, stem, ext);
        // No head has been written at this point, so the files created so far are removed without
        // clearing alarms.
        if (path.empty()) return failGroup(false);
        f.Path = path;
        created.push_back(k);
    }

    const bool autoCsv = sv.autoCsvSaveFlag();
    bool failed = false;
    for (int k : created) {
        SplitFile& f = st.Files[k];
        f.Archive = std::make_unique<plat::ArchiveWriter>();
        plat::ArchiveWriter& ar = *f.Archive;
        if (!ar.open(f.Path, true)) {
            failed = true;
            break;
        }
        StoreFileHeader(ar);
        if (trend) StoreTrendBody(ar);
        else StoreScanBody(ar);
        // Flushing the head here makes a full disk fail the opening instead of the first record.
        if (!ar.flush()) {
            failed = true;
            break;
        }
        f.Handle = kFileOpen;
        // The run file has neither a counter of its own nor a CSV twin; RecordCount serves as its
        // count when it is finished.
        if (k == SplitRun) continue;
        st.RecordCounters[k] = 0;
        if (autoCsv) {
            st.CsvTwinTimes[k] = now;
            if (!(trend ? OpenTrendCsvTwin(k) : OpenScanCsvTwin(k))) {
                failed = true;
                break;
            }
        }
    }
    if (failed) return failGroup(true);

    // Also reached with no kinds at all, when the services have them switched off: the group then
    // counts as open and the caller sees success.
    sv.setDiskFullBit(SensorNumber, false);
    groupFlag = 1;
    return 1;
}

int CVarnixMVXDoc::OpenScanLotDateFiles(int which) { return openSplitGroup(false, 0, which); }
int CVarnixMVXDoc::OpenTrendLotDateFiles(int which) { return openSplitGroup(true, 0, which); }
// The substrate and hour groups have a single member, so openSplitGroup does not look at the last
// argument for them.
int CVarnixMVXDoc::OpenScanSubstrateFile() { return openSplitGroup(false, 1, 0); }
int CVarnixMVXDoc::OpenTrendSubstrateFile() { return openSplitGroup(true, 1, 0); }
int CVarnixMVXDoc::OpenScanHourFile() { return openSplitGroup(false, 2, 0); }
int CVarnixMVXDoc::OpenTrendHourFile() { return openSplitGroup(true, 2, 0); }

// ---------------------------------------------------------------------------
// Finishing

void CVarnixMVXDoc::finishSplitFile(int kind, bool shortTitle) {
    SplitState& st = Extension<SplitState>();
    SplitFile& f = st.Files[kind];
    // Makes finishing a file twice, or one that was not opened, do nothing.
    if (!f.isOpen()) return;
    if (f.Archive) StoreTrailer(*f.Archive);  // an error here is only noted by the archive

    // The document takes the name of each file as it is finished, so after several files the last
    // one finished gives the path and title.
    SetPathName(f.Path, true);
    const std::string chamber = host_->chamberName(SensorNumber);
    if (MeasuringFlag.load())
        SetTitle(printfString("Sensor %d %s %s -measuring-", SensorNumber, chamber, host_->equipmentName(SensorNumber)));
    else if (kind == SplitRun && !shortTitle)
        SetTitle(printfString("Sensor %d %s -connecting- %s", SensorNumber, chamber, FileTitleOf(f.Path)));
    else
        SetTitle(printfString("Sensor %d %s -connecting- ", SensorNumber, chamber));

    if (f.Archive) f.Archive->close();
    f.Archive.reset();

    const int count = kind == SplitRun ? RecordCount : st.RecordCounters[kind];
    // Flag 1 is raised once a date switch is done, so an empty substrate or hour file closed later
    // in the same pass stays on disk.
    const bool keepForDay = kind != SplitRun && kind != SplitDate && st.SplitChangeFlags[1] != 0;
    if (count == 0 && DataSaveSetting() == 3 && (MeasurementMode == 1 || MeasurementMode == 2) && !keepForDay)
        ::unlink(f.Path.c_str());
    // Set after the possible deletion, so the kind counts as closed whether or not its file was
    // kept.
    f.Handle = kFileClosed;
    if (kind != SplitRun) closeCsvTwin(kind);
}

void CVarnixMVXDoc::CloseLotDateFiles(int which) {
    SplitState& st = Extension<SplitState>();
    if (st.LotDateFilesOpen == 0) return;
    // One flag covers the run, date and lot files. Closing just one of them therefore stops
    // appending to the others under PLC control until openSplitGroup raises the flag again.
    st.LotDateFilesOpen = 0;
    const bool lotOn = SplitSvc().lotFilesOn(SensorNumber);
    std::vector<int> order;
    switch (which) {
    case 0: order = {SplitRun, SplitLot, SplitDate}; break;
    case 1: order = {SplitDate}; break;
    case 2: order = {SplitLot}; break;
    default: order = {SplitLot, SplitDate}; break;
    }
    for (int k : order) {
        if (k == SplitLot && !lotOn) continue;
        finishSplitFile(k, false);
    }
    SetModifiedFlag(false);
}

void CVarnixMVXDoc::CloseSubstrateFile() {
    SplitState& st = Extension<SplitState>();
    if (st.SubstrateFileOpen == 0) return;
    st.SubstrateFileOpen = 0;
    if (SplitSvc().substrateFilesOn(SensorNumber)) finishSplitFile(SplitSubstrate, true);
    SetModifiedFlag(false);
}

void CVarnixMVXDoc::CloseHourFile() {
    SplitState& st = Extension<SplitState>();
    if (st.HourFileOpen == 0) return;
    st.HourFileOpen = 0;
    if (SplitSvc().hourFilesOn(SensorNumber)) finishSplitFile(SplitHour, true);
    SetModifiedFlag(false);
}

// ---------------------------------------------------------------------------
// Events of a measurement

bool CVarnixMVXDoc::SplitFilesInUse() const {
    return host_->plcRemoteMeasurementOf(*this, SensorNumber) || host_->tolimarRemoteMeasurementOf(*this, SensorNumber) ||
           DataSaveSetting() == 3;
}

bool CVarnixMVXDoc::StartSplitFiles() {
    // keepSplitFileError keeps the first text, so a message left from an earlier measurement would
    // hide a failure of this one.
    Extension<SplitState>().PendingErrorText.clear();
    const bool plc = host_->plcRemoteMeasurementOf(*this, SensorNumber);
    const bool tolimar = host_->tolimarRemoteMeasurementOf(*this, SensorNumber);
    bool ok = true;
    switch (MeasurementMode) {
    case 1:
        if (!SplitFilesInUse()) return true;
        // PLC control gets date and lot files (3) with substrate and hour files besides; otherwise
        // a single run file (0) is opened. In Trend, Tolimar control gets the date file alone (1).
        ok = OpenScanLotDateFiles(plc ? 3 : 0) == 1;
        if (ok && plc) ok = OpenScanSubstrateFile() == 1 && OpenScanHourFile() == 1;
        break;
    case 2:
        if (!SplitFilesInUse()) return true;
        ok = OpenTrendLotDateFiles(plc ? 3 : tolimar ? 1 : 0) == 1;
        if (ok && plc) ok = OpenTrendSubstrateFile() == 1 && OpenTrendHourFile() == 1;
        break;
    case 6:
        if (DataSaveSetting() != 3) return true;
        ok = OpenTrendLotDateFiles(0) == 1;
        break;
    default: return true;
    }
    if (ok) return true;
    // An abandoned start leaves no file of it open.
    FinishSplitFiles();
    keepSplitFileError(kCannotCreateMessage);
    return false;
}

void CVarnixMVXDoc::FinishSplitFiles() {
    SplitServices& sv = SplitSvc();
    // 0 takes in the run, lot and date files. The close methods return at once when their flag is
    // 0, so this may be called with nothing open.
    CloseLotDateFiles(0);
    if (sv.substrateFilesOn(SensorNumber)) CloseSubstrateFile();
    if (sv.hourFilesOn(SensorNumber)) CloseHourFile();
}

namespace {
// Holds the flag at 1 for the length of a switch and drops it on every return path. It sets 0
// instead of restoring the earlier value, so guards on the same flag must not be nested.
struct SwitchGuard {
    int& flag;
    explicit SwitchGuard(int& f) : flag(f) { flag = 1; }
    ~SwitchGuard() { flag = 0; }
};
}  // namespace

bool CVarnixMVXDoc::SwitchLotFile() {
    SwitchGuard g(SplitSwitchFlag);
    CloseLotDateFiles(2);
    return (MeasurementMode == 1 ? OpenScanLotDateFiles(2) : OpenTrendLotDateFiles(2)) == 1;
}

bool CVarnixMVXDoc::SwitchDateFile() {
    SwitchGuard g(SplitSwitchFlag);
    CloseLotDateFiles(1);
    // Sits between closing and opening: the old file gets its trailer before the document is
    // reset, and the new file its head afterwards. A lot, substrate or hour switch does not reset.
    ResetForNewMeasurement();
    return (MeasurementMode == 1 ? OpenScanLotDateFiles(1) : OpenTrendLotDateFiles(1)) == 1;
}

bool CVarnixMVXDoc::SwitchSubstrateFile() {
    SwitchGuard g(SplitSwitchFlag);
    CloseSubstrateFile();
    return (MeasurementMode == 1 ? OpenScanSubstrateFile() : OpenTrendSubstrateFile()) == 1;
}

bool CVarnixMVXDoc::SwitchHourFile() {
    SwitchGuard g(SplitSwitchFlag);
    CloseHourFile();
    return (MeasurementMode == 1 ? OpenScanHourFile() : OpenTrendHourFile()) == 1;
}

bool CVarnixMVXDoc::RenewSplitFilesWhenFull() {
    if (!SplitFilesInUse()) return true;
    const bool plc = host_->plcRemoteMeasurementOf(*this, SensorNumber);
    const bool tolimar = host_->tolimarRemoteMeasurementOf(*this, SensorNumber);
    const bool scan = MeasurementMode == 1;
    SwitchGuard g(SplitSwitchFlag);
    FinishSplitFiles();
    ResetForNewMeasurement();
    // The same choice as in StartSplitFiles, so a renewed measurement goes on with the same set of
    // files.
    const int which = plc ? 3 : (tolimar && !scan) ? 1 : 0;
    if ((scan ? OpenScanLotDateFiles(which) : OpenTrendLotDateFiles(which)) != 1) {
        keepSplitFileError(kCannotCreateMessage);
        return false;
    }
    if (plc) {
        const bool ok = scan ? OpenScanSubstrateFile() == 1 && OpenScanHourFile() == 1
                             : OpenTrendSubstrateFile() == 1 && OpenTrendHourFile() == 1;
        if (!ok) {
            keepSplitFileError(scan ? kCannotCreateGlassMessage : kCannotCreateMessage);
            return false;
        }
    }
    return true;
}

bool CVarnixMVXDoc::RenewSplitFilesForRepeat() {
    if (DataSaveSetting() != 3) return true;
    SwitchGuard g(SplitSwitchFlag);
    FinishSplitFiles();
    ResetForNewMeasurement();
    if ((MeasurementMode == 1 ? OpenScanLotDateFiles(0) : OpenTrendLotDateFiles(0)) != 1) {
        keepSplitFileError(kCannotCreateMessage);
        return false;
    }
    return true;
}

bool CVarnixMVXDoc::ApplySplitSwitchingRules() {
    const bool plc = host_->plcRemoteMeasurementOf(*this, SensorNumber);
    const bool tolimar = !plc && MeasurementMode == 2 && host_->tolimarRemoteMeasurementOf(*this, SensorNumber);
    if (!plc && !tolimar) return true;
    SplitState& st = Extension<SplitState>();
    SplitServices& sv = SplitSvc();
    // The flags describe this pass only; finishSplitFile reads flag 1 while later switches of the
    // pass run.
    for (int& f : st.SplitChangeFlags) f = 0;

    // The time of the reply decides, not the clock: a reply from 23:59:59 handled just after
    // midnight still belongs to the old day. It is loaded once so that day and hour come from the
    // same moment.
    const std::int64_t reply = ReplyTime.load();
    std::tm tm{};
    const std::time_t tt = static_cast<std::time_t>(reply);
    const bool converted = localtime_r(&tt, &tm) != nullptr;
    const int day = converted ? tm.tm_mday : 0;
    const int hour = converted ? tm.tm_hour : -1;
    bool ok = true;

    if (tolimar) {
        // The first record sets the day to compare with, so files opened just before are not
        // switched at once.
        if (RecordCount == 0) st.PrevDay = day;
        if (day != st.PrevDay) {
            ok = SwitchDateFile();
            st.PrevDay = day;
            st.SplitChangeFlags[1] = 1;
        }
    } else {
        if (RemoteModeFlag == 1) sv.readLotAndGlassId(*this);
        if (RecordCount == 0) {
            if (RemoteModeFlag == 0) {
                LotId.clear();
                GlassId.clear();
            }
            st.PrevDay = day;
            st.PrevHour = hour;
            st.PrevLotId = LotId;
            st.PrevGlassId = GlassId;
        }
        if (LotId != st.PrevLotId) {
            st.SplitChangeFlags[0] = 1;
            if (sv.lotFilesOn(SensorNumber)) {
                // The switch stands before `&& ok` so that it runs even when an earlier one
                // failed; the other way round, one failure would skip the remaining switches.
                ok = SwitchLotFile() && ok;
                st.PrevLotId = LotId;
            }
        }
        if (day != st.PrevDay) {
            ok = SwitchDateFile() && ok;
            st.PrevDay = day;
            st.SplitChangeFlags[1] = 1;
        }
        if (GlassId != st.PrevGlassId) {
            st.SplitChangeFlags[2] = 1;
            if (sv.substrateFilesOn(SensorNumber)) {
                ok = SwitchSubstrateFile() && ok;
                st.PrevGlassId = GlassId;
            }
        }
        if (sv.hourFilesOn(SensorNumber) && hour != st.PrevHour) {
            ok = SwitchHourFile() && ok;
            st.PrevHour = hour;
            st.SplitChangeFlags[3] = 1;
        }
    }
    // Scan goes on measuring (the failed group receives nothing, status bit 8
    // stays set); Trend stops.
    if (ok || MeasurementMode == 1) return true;
    keepSplitFileError(kCannotCreateMessage);
    return false;
}

// ---------------------------------------------------------------------------
// Appending

SplitAppend CVarnixMVXDoc::AppendSplitRecord() {
    SplitState& st = Extension<SplitState>();
    SplitServices& sv = SplitSvc();
    // The new record sits at index RecordCount, just behind the counted ones, so this must run
    // before the count is raised. With 10 records counted, it is slot 10.
    CMVXData* rec = Records.at(RecordCount);
    if (!rec) return SplitAppend::Ok;
    const bool trend = MeasurementMode == 2 || MeasurementMode == 6;
    const bool autoCsv = sv.autoCsvSaveFlag();
    std::string values;  // value fields of the twins' rows, made once

    auto writeTo = [&](int kind, bool twin) -> SplitAppend {
        SplitFile& f = st.Files[kind];
        if (!f.isOpen() || !f.Archive) return SplitAppend::Ok;
        // The record's per-kind elapsed times are the reply processor's: it
        // keeps them running while a file outlives the record list (a lot
        // that goes on over midnight).
        errno = 0;
        if (trend) StoreTrendRecords(kind, f.Archive.get());
        else StoreScanRecords(f.Archive.get());
        if (!f.Archive->flush()) {
            // Saved at once, because the calls that follow may change errno.
            const int err = errno;
            return noSpace(err, f.Archive->error()) ? SplitAppend::DiskFull : SplitAppend::FileError;
        }
        if (kind == SplitRun) return SplitAppend::Ok;
        // Counted after a successful flush, so the number that decides whether an empty file is
        // deleted covers complete records only.
        ++st.RecordCounters[kind];
        if (twin && autoCsv && st.Twins[kind].isOpen()) {
            errno = 0;
            if (!appendCsvTwinRow(kind, &values)) return noSpace(errno, {}) ? SplitAppend::DiskFull : SplitAppend::FileError;
        }
        return SplitAppend::Ok;
    };

    SplitAppend r = SplitAppend::Ok;
    auto step = [&](int kind, bool twin) {
        // The first failure ends the round: if the date file reports a full disk, the lot,
        // substrate and hour files do not get this record, and that result is returned.
        if (r == SplitAppend::Ok) r = writeTo(kind, twin);
    };
    if (host_->plcRemoteMeasurementOf(*this, SensorNumber)) {
        if (st.LotDateFilesOpen == 1) {
            step(SplitDate, true);
            if (sv.lotFilesOn(SensorNumber)) step(SplitLot, true);
        }
        if (st.SubstrateFileOpen == 1 && sv.substrateFilesOn(SensorNumber)) step(SplitSubstrate, true);
        if (st.HourFileOpen == 1 && sv.hourFilesOn(SensorNumber)) step(SplitHour, true);
    } else if (MeasurementMode == 2 && host_->tolimarRemoteMeasurementOf(*this, SensorNumber)) {
        // Needs no check of the group flag, as writeTo passes over a file that is not open.
        step(SplitDate, true);
    } else if (DataSaveSetting() == 3) {
        step(SplitRun, false);
    }
    return r;
}

bool CVarnixMVXDoc::ReportSplitAppendFailure(SplitAppend result) {
    if (result == SplitAppend::Ok) return false;
    // True means the failure was recorded for the operator. While the run, date and lot group is
    // not marked open, the failure is passed over and the result is false, as for Ok.
    if (Extension<SplitState>().LotDateFilesOpen != 1) return false;
    SplitSvc().setDiskFullBit(SensorNumber, true);
    keepSplitFileError(result == SplitAppend::DiskFull ? kDiskFullMessage : kWriteErrorMessage);
    return true;
}
