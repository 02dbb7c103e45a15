// CSV exports of a measurement (by hand or automatic), the continuous CSV
// file that grows by one row per record, and the CSV twins of split files.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "document/csv_text.h"
#include "document/doc_naming.h"
#include "document/split_files.h"
#include "app/varnix_app.h"
#include "platform/core/paths.h"

using namespace doc;

namespace {

// Formats local time. A result that does not fit the 64 bytes makes strftime return 0, which gives
// an empty string.
std::string strftimeOf(const char* fmt, std::int64_t t) {
    std::tm tm{};
    const std::time_t tt = static_cast<std::time_t>(t);
    localtime_r(&tt, &tm);
    char buf[64];
    const std::size_t n = std::strftime(buf, sizeof buf, fmt, &tm);
    return std::string(buf, n);
}

// Writes all of `data` at `offset` (retrying short writes).
bool writeAllAt(int fd, const char* data, std::size_t n, long long offset) {
    // pwrite takes its own offset and leaves the file position alone, so header updates and row
    // appends can share one descriptor. On failure errno still holds the cause for the caller.
    while (n > 0) {
        const ssize_t w = ::pwrite(fd, data, n, static_cast<off_t>(offset));
        if (w < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data += w;
        n -= static_cast<std::size_t>(w);
        offset += w;
    }
    return true;
}

// The size of a CSV file of `size` bytes without the row a killed program
// left half written: cut back to just after its last CR LF. A file that
// ends in CR LF, or holds none at all, stays as it is. -1 on a read error.
long long cutBackTornRow(int fd, long long size) {
    char tail[2] = {};
    if (size < 2) return size;
    if (::pread(fd, tail, 2, static_cast<off_t>(size - 2)) != 2) return -1;
    // The usual case ends here after one two-byte read, whatever the file size.
    if (tail[0] == '\r' && tail[1] == '\n') return size;
    constexpr long long kChunk = 4096;
    char buf[kChunk + 1];
    // Each chunk reads one byte of the next, so a CR LF across their edge is seen.
    for (long long end = size; end > 0;) {
        const long long begin = end > kChunk ? end - kChunk : 0;
        // The chunk at the file's end has no following byte to borrow. For 5000 bytes the first
        // read covers 904..4999 and the second 0..904, so byte 904 is seen twice.
        const long long want = std::min(end + 1, size) - begin;
        if (::pread(fd, buf, static_cast<std::size_t>(want), static_cast<off_t>(begin)) != want) return -1;
        // Searching backwards finds the last CR LF first. The start at want - 2 keeps buf[i + 1]
        // inside the bytes read.
        for (long long i = want - 2; i >= 0; --i) {
            if (buf[i] == '\r' && buf[i + 1] == '\n') {
                const long long keep = begin + i + 2;
                return ::ftruncate(fd, static_cast<off_t>(keep)) == 0 ? keep : -1;
            }
        }
        end = begin;
    }
    return size;
}

// Appends `row` (ending in CR LF) to a CSV file of `size` bytes; returns the
// new size, or -1 on a write error.
//
// The row goes out in one write, so a killed program leaves at most one cut
// row at the end; the next append cuts it back first. A failed write is cut
// off again, so the file keeps ending in a whole row.
long long appendRowWhole(int fd, const std::string& row, long long size) {
    // The row goes to the size returned here, which may be smaller than the one passed in.
    size = cutBackTornRow(fd, size);
    if (size < 0) return -1;
    if (!writeAllAt(fd, row.data(), row.size(), size)) {
        // ftruncate may overwrite errno, so the write's own error is kept across it.
        const int err = errno;
        if (::ftruncate(fd, static_cast<off_t>(size)) != 0) { /* the error below says enough */ }
        errno = err;
        return -1;
    }
    return size + static_cast<long long>(row.size());
}

// The folder given by the services comes first; the application's own folder serves when that one
// is empty.
std::string programFolderOf(SplitServices& sv) {
    std::string p = sv.programFolder();
    return p.empty() ? theApp().ProgramFolder : p;
}

// Creates one level only, so callers make parents first. The result of mkdir is ignored: an
// existing folder is fine, and a missing one shows up when the file in it is opened.
void makeFolder(const std::string& folder) {
    std::string f = folder;
    while (f.size() > 1 && f.back() == '/') f.pop_back();
    ::mkdir(f.c_str(), 0777);
}

std::string baseName(const std::string& path) {
    const auto slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The "_BG" mark of a background-subtracted Trend proposal.
std::string withBackgroundMark(std::string p) {
    if (p.find("_BG.CSV") != std::string::npos) return p;
    // "T1.CSV" becomes "T1_BG.CSV".
    const auto at = p.find(".CSV");
    p.insert(at == std::string::npos ? 0 : at, "_BG");
    return p;
}

}  // namespace

// ---------------------------------------------------------------------------
// Save As Text

void CVarnixMVXDoc::OnSaveAsText() {
    switch (MeasurementMode) {
    case 1: SaveScanAsText(); break;
    case 2:
    case 6: SaveTrendAsText(); break;
    case 3: SaveAnalogAsText(); break;
    default: break;
    }
}

void CVarnixMVXDoc::SaveScanAsText() { saveRecordsAsText(true); }
void CVarnixMVXDoc::SaveTrendAsText() { saveRecordsAsText(false); }

void CVarnixMVXDoc::saveRecordsAsText(bool scan) {
    // An empty string covers a finished file, a document without records and a cancelled dialog
    // alike, so none of these raises a message.
    const std::string failure = writeRecordsAsText(scan);
    if (!failure.empty())
        ui_->messageBox(failure, "File error", BoxOk | BoxIconExclamation | BoxTaskModal);
}

// Hands the failure text to the caller instead of showing it. The save dialog still appears unless
// AutoCsvExport is 1.
std::string CVarnixMVXDoc::SaveRecordsAsTextQuietly() {
    switch (MeasurementMode) {
    case 1: return writeRecordsAsText(true);
    case 2:
    case 6: return writeRecordsAsText(false);
    default: return {};
    }
}

std::string CVarnixMVXDoc::writeRecordsAsText(bool scan) {
    if (RecordCount < 1 || !Records.at(0)) return {};
    SplitServices& sv = SplitSvc();
    const bool automatic = AutoCsvExport == 1;
    const CMVXData& first = *Records.at(0);
    // A missing last record falls back to the first, which makes the end time equal to the start
    // time.
    const CMVXData& last = Records.at(RecordCount - 1) ? *Records.at(RecordCount - 1) : first;

    // A single space stands for a document without a path. Automatic export takes that route too,
    // so its data name comes from the first record's time.
    std::string name = automatic ? std::string(" ") : PathName();
    if (name.empty()) name = " ";
    std::string dataName, proposal;
    if (name != " ") {
        dataName = name;
        const auto dot = name.find_last_of('.');
        const auto slash = name.find_last_of('/');
        // A dot counts only behind the last slash: "/run.1/trend" becomes "/run.1/trend.CSV", not
        // "/run.CSV".
        proposal = (dot == std::string::npos || (slash != std::string::npos && dot < slash) ? name : name.substr(0, dot)) + ".CSV";
    } else {
        const std::string stem = DataSaveFolder() + AutomaticName(first.TimeStamp);
        dataName = stem + (scan ? ".kzs" : ".kzt");
        proposal = stem + ".CSV";
    }
    if (!scan && BackgroundActiveFlag) proposal = withBackgroundMark(proposal);

    std::string target;
    if (automatic) {
        target = AutoCsvFolder(sv.autoCsvSavePath(), programFolderOf(sv)) + AutomaticName(first.TimeStamp) + ".CSV";
    } else {
        SaveDialogRequest r;
        char title[64];
        std::snprintf(title, sizeof title, "Save As Text.  Sensor%2d", SensorNumber);
        r.title = title;
        r.defaultExtension = "CSV";
        r.proposedPath = proposal;
        r.filter = "Text file (*.CSV)|*.CSV|All files (*.*)|*.*||";
        auto chosen = ui_->getSaveFileName(r);
        // Returning before the member is touched keeps the earlier CSV path after a cancel.
        if (!chosen) return {};
        target = *chosen;
    }
    // appendCsvRow later adds its rows to the path remembered here, separately for Scan and Trend.
    std::string& member = scan ? ScanCsvPath : TrendCsvPath;
    member.clear();
    member = target;

    // appendCsvRow makes the same choice, so that rows added later have the columns this header
    // announces.
    const bool host = scan ? (sv.plcFlag() || sv.ccLinkFlag()) : sv.hostDataShown(*this);
    hooks_->showWindowMessage("Writing");
    std::FILE* fp = std::fopen(target.c_str(), "wb");
    bool ok = fp != nullptr;
    if (fp) {
        // The stream uses this buffer until fclose, so it has to outlive fp; static storage also
        // keeps 64 KB off the stack.
        static thread_local char streamBuffer[1 << 16];
        std::setvbuf(fp, streamBuffer, _IOFBF, sizeof streamBuffer);
        CsvLayout layout;
        layout.scan = scan;
        layout.host = host;
        layout.dataFileName = dataName;
        layout.startTime = first.TimeStamp;
        layout.endTime = last.TimeStamp;
        std::string text = CsvHeaderText(*this, sv, layout);
        ok = std::fwrite(text.data(), 1, text.size(), fp) == text.size();
        const RowStyle style = !host ? RowStyle::Plain : scan ? RowStyle::ScanHost : RowStyle::TrendHost;
        std::string row;
        row.reserve(8192);
        for (int i = 0; ok && i < RecordCount; ++i) {
            const CMVXData* rec = Records.at(i);
            if (!rec) continue;
            row.clear();
            // The count is the record's position, so a missing record leaves a gap in the
            // numbering.
            AppendCsvRowText(row, *this, sv, *rec, scan, style, i + 1, rec->ElapsedSeconds, first.TimeStamp);
            ok = std::fwrite(row.data(), 1, row.size(), fp) == row.size();
        }
        // fclose writes out what is still buffered, so a full disk may show up only here.
        if (std::fclose(fp) != 0) ok = false;
    }
    if (!ok) {
        // The text is taken before the window is closed, since that call could change errno.
        const std::string why = std::strerror(errno);
        hooks_->closeWindowMessage();
        return "An error occurred while writing " + target + ": " + why + ".";
    }
    hooks_->closeWindowMessage();
    return {};
}

void CVarnixMVXDoc::SaveAnalogAsText() {
    // A start time of 0 means there is no sweep measurement to export.
    if (StartTime == 0) return;
    SplitServices& sv = SplitSvc();
    std::string name = PathName();
    if (name.empty()) name = " ";
    std::string dataName, proposal;
    if (name != " ") {
        dataName = name;
        const auto dot = name.find_last_of('.');
        proposal = (dot == std::string::npos ? name : name.substr(0, dot)) + ".CSV";
    } else {
        const std::string stem = DataSaveFolder() + AutomaticName(StartTime);
        dataName = stem + ".kza";
        proposal = stem + ".CSV";
    }
    SaveDialogRequest r;
    char title[64];
    std::snprintf(title, sizeof title, "Save As Text.  Sensor%2d", SensorNumber);
    r.title = title;
    r.defaultExtension = "CSV";
    r.proposedPath = proposal;
    r.filter = "Text file (*.CSV)|*.CSV|All files (*.*)|*.*||";
    auto chosen = ui_->getSaveFileName(r);
    if (!chosen) return;
    // The whole text is built before the file is opened, so an existing file is not truncated
    // until the new content is ready.
    const std::string text = AnalogCsvText(*this, sv, dataName);
    hooks_->showWindowMessage("Writing");
    std::FILE* fp = std::fopen(chosen->c_str(), "wb");
    bool ok = fp && std::fwrite(text.data(), 1, text.size(), fp) == text.size();
    // The file is closed after a failed write as well; the test of fp keeps fclose from a null
    // stream.
    if (fp && std::fclose(fp) != 0) ok = false;
    if (!ok) {
        hooks_->closeWindowMessage();
        ui_->messageBox("An error occurred while writing " + *chosen + ".", "File error",
                        BoxOk | BoxIconExclamation | BoxTaskModal);
        return;
    }
    hooks_->closeWindowMessage();
}

// ---------------------------------------------------------------------------
// Continuous CSV

bool CVarnixMVXDoc::AppendScanCsvRow() { return appendCsvRow(true); }
bool CVarnixMVXDoc::AppendTrendCsvRow() { return appendCsvRow(false); }

// Adds the newest record to the CSV file written last. The end time in the header is updated
// before the row goes out, and the file is open only for the length of this call.
bool CVarnixMVXDoc::appendCsvRow(bool scan) {
    const std::string& path = scan ? ScanCsvPath : TrendCsvPath;
    if (path.empty() || RecordCount < 1) return false;
    const CMVXData* rec = Records.at(RecordCount - 1);
    const CMVXData* first = Records.at(0);
    if (!rec || !first) return false;
    // Read access is needed as well, for finding the end time line and for checking the file's
    // last two bytes.
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) return false;
    SplitServices& sv = SplitSvc();

    // Only the header is read: the cost stays the same however long the file.
    char head[16384];
    ssize_t got = ::pread(fd, head, sizeof head, 0);
    // An unreadable header only skips the end time update; the row is still appended.
    if (got < 0) got = 0;
    bool ok = true;
    if (auto at = FindEndTimeLine(head, static_cast<std::size_t>(got))) {
        const std::string t = HeaderClockText(rec->TimeStamp);
        // The value is overwritten in place, so another length would leave old characters behind
        // or run into the line end.
        if (t.size() == at->valueLength) ok = writeAllAt(fd, t.data(), t.size(), static_cast<long long>(at->valueOffset));
    }
    struct stat st{};
    if (ok) ok = ::fstat(fd, &st) == 0;
    if (ok) {
        const bool host = scan ? (sv.plcFlag() || sv.ccLinkFlag()) : sv.hostDataShown(*this);
        // Continuous Trend rows use other separators than the ones written by writeRecordsAsText.
        const RowStyle style = !host ? RowStyle::Plain : scan ? RowStyle::ScanHost : RowStyle::TrendContinuous;
        std::string row;
        AppendCsvRowText(row, *this, sv, *rec, scan, style, RecordCount, rec->ElapsedSeconds, first->TimeStamp);
        ok = appendRowWhole(fd, row, static_cast<long long>(st.st_size)) >= 0;
    }
    // Some file systems report a failed write only on close.
    if (::close(fd) != 0) ok = false;
    // A row that did not reach the disk is a failed append: the caller stops
    // the measurement before it says so.
    return ok;
}

// ---------------------------------------------------------------------------
// CSV twins

bool CVarnixMVXDoc::OpenScanCsvTwin(int kind) { return openCsvTwin(kind, true); }
bool CVarnixMVXDoc::OpenTrendCsvTwin(int kind) { return openCsvTwin(kind, false); }
// Rows and closing need no scan flag, because the twin keeps the one it was opened with.
bool CVarnixMVXDoc::AppendScanCsvTwinRow(int kind) { return appendCsvTwinRow(kind); }
bool CVarnixMVXDoc::AppendTrendCsvTwinRow(int kind) { return appendCsvTwinRow(kind); }
void CVarnixMVXDoc::CloseScanCsvTwin(int kind) { closeCsvTwin(kind); }
void CVarnixMVXDoc::CloseTrendCsvTwin(int kind) { closeCsvTwin(kind); }

bool CVarnixMVXDoc::openCsvTwin(int kind, bool scan) {
    // The kind indexes the twins, their times, the split files and the folder names below, so it
    // is checked first.
    if (kind < SplitLot || kind > SplitDate) return false;
    SplitState& st = Extension<SplitState>();
    SplitServices& sv = SplitSvc();
    CsvTwinFile& t = st.Twins[kind];
    // A reopen would otherwise lose the old descriptor.
    if (t.isOpen()) closeCsvTwin(kind);
    static const char* const folders[] = {"", "LotData/", "GlassData/", "HourData/", "DateData/"};
    const std::int64_t opened = st.CsvTwinTimes[kind];
    std::string folder = AutoCsvFolder(sv.autoCsvSavePath(), programFolderOf(sv)) + folders[kind];
    // The kind's folder has to exist before the month folder inside it can be made.
    makeFolder(folder);
    folder += strftimeOf("%Y_%m", opened) + "/";
    makeFolder(folder);

    // The twin takes the name of its split data file without the extension, so Files[kind].Path
    // must be set before this call.
    std::string stem = baseName(st.Files[kind].Path);
    const auto dot = stem.find_last_of('.');
    if (dot != std::string::npos) stem.resize(dot);
    // Never replaces an existing file (a same-second reopen names a new one).
    const std::string path = CreateUniqueFile(folder, stem, ".CSV");
    if (path.empty()) return false;
    // There is no O_CREAT, so this relies on CreateUniqueFile having made the file.
    const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) return false;

    CsvLayout layout;
    layout.scan = scan;
    // Trend twins carry the host columns whatever the services report.
    layout.host = scan ? (sv.plcFlag() || sv.ccLinkFlag()) : true;
    layout.dataFileName = baseName(path);
    layout.startTime = opened;
    layout.endTime = opened;
    const std::string text = CsvHeaderText(*this, sv, layout);
    if (!writeAllAt(fd, text.data(), text.size(), 0)) {
        ::close(fd);
        ::unlink(path.c_str());
        return false;
    }
    // The twin's state is filled in only after the header is on file, so a failed open does not
    // leave it half set.
    t.Fd = fd;
    t.Path = path;
    t.Scan = scan;
    t.HostLayout = layout.host;
    // Keeping the size here saves asking the file for it on each append.
    t.Size = static_cast<long long>(text.size());
    t.EndTimeShown = opened;
    if (auto at = FindEndTimeLine(text.data(), text.size())) {
        t.EndTimeOffset = static_cast<long long>(at->valueOffset);
        t.EndTimeLength = at->valueLength;
    } else {
        // A negative offset turns the end time update off for this twin.
        t.EndTimeOffset = -1;
    }
    return true;
}

// `valuesCache` keeps the value fields of the record between the twins of
// one append (empty: not made yet).
bool CVarnixMVXDoc::appendCsvTwinRow(int kind, std::string* valuesCache) {
    if (kind < SplitLot || kind > SplitDate) return false;
    SplitState& st = Extension<SplitState>();
    CsvTwinFile& t = st.Twins[kind];
    // This reads index RecordCount, where appendCsvRow reads RecordCount - 1, so it must run
    // before the new record is counted.
    const CMVXData* rec = Records.at(RecordCount);
    // A twin that is not open is no failure, so callers may try each kind.
    if (!t.isOpen() || !rec) return true;
    SplitServices& sv = SplitSvc();
    // Records of one second leave the line as it is.
    if (t.EndTimeOffset >= 0 && rec->TimeStamp != t.EndTimeShown) {
        const std::string v = HeaderClockText(rec->TimeStamp);
        if (v.size() == t.EndTimeLength) {
            if (!writeAllAt(t.Fd, v.data(), v.size(), t.EndTimeOffset)) return false;
            t.EndTimeShown = rec->TimeStamp;
        }
    }
    std::string row;
    const RowStyle style = !t.HostLayout ? RowStyle::Plain : t.Scan ? RowStyle::ScanTwinHost : RowStyle::TrendHost;
    // Count, elapsed time and clock base belong to this split, not to the whole measurement.
    // SplitElapsed starts at 0 for kind 1.
    AppendCsvRowStart(row, *this, *rec, t.Scan, style, st.RecordCounters[kind], rec->SplitElapsed[kind - 1],
                      st.CsvTwinTimes[kind]);
    if (valuesCache) {
        // The values do not depend on the kind, so the first twin formats them and the others
        // copy. The caller must pass an empty string for each new record.
        if (valuesCache->empty()) AppendCsvRowValues(*valuesCache, *this, sv, *rec, t.Scan);
        row += *valuesCache;
    } else {
        AppendCsvRowValues(row, *this, sv, *rec, t.Scan);
    }
    const long long size = appendRowWhole(t.Fd, row, t.Size);
    if (size < 0) return false;
    // Size moves on only after a whole row, so after a failed append the next row starts at the
    // old end.
    t.Size = size;
    return true;
}

void CVarnixMVXDoc::closeCsvTwin(int kind) {
    if (kind < SplitLot || kind > SplitDate) return;
    CsvTwinFile& t = Extension<SplitState>().Twins[kind];
    if (t.Fd >= 0) ::close(t.Fd);
    // The -1 marks the twin closed and keeps a second call from closing a descriptor that may
    // since belong to another file.
    t.Fd = -1;
}
