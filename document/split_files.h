#pragma once
// Bookkeeping of the split data files of a measuring document: the run file
// and the date, lot, substrate and hour files that grow by one record per
// data reply, and the CSV twin of each split file. Held as an extension of
// the document (CVarnixMVXDoc::Extension<doc::SplitState>()); the operations
// are members of the document (split_files.cpp, csv_twins.cpp).
#include <cstdint>
#include <memory>
#include <string>

#include "document/split_services.h"
#include "document/varnix_doc.h"
#include "platform/core/archive.h"

namespace doc {

// Kinds of split files; the numbers are those the record writers and the
// twins use to pick a record's elapsed time.
enum SplitKind : int { SplitRun = 0, SplitLot = 1, SplitSubstrate = 2, SplitHour = 3, SplitDate = 4 };
inline constexpr int kSplitSlots = 5;

// Handle states of a split file object.
inline constexpr int kFileClosed = 0;
inline constexpr int kFileInvalid = -1;  // opening in progress or failed
inline constexpr int kFileOpen = 1;

struct SplitFile {
    int Handle = kFileClosed;
    std::string Path;
    std::unique_ptr<plat::ArchiveWriter> Archive;
    bool isOpen() const { return Handle != kFileClosed && Handle != kFileInvalid; }
};

// A CSV twin: an open text file that gets one row per record of its data
// file. Each row reaches the file with one write, so a killed program leaves
// only complete rows.
struct CsvTwinFile {
    int Fd = -1;
    std::string Path;
    bool Scan = false;               // the Scan layout, else the Trend layout
    bool HostLayout = false;
    long long EndTimeOffset = -1;    // where the "End   Time" value starts, -1 none
    std::size_t EndTimeLength = 0;   // its length in bytes
    std::int64_t EndTimeShown = 0;   // the time stamp the line holds
    long long Size = 0;              // bytes written so far
    bool isOpen() const { return Fd >= 0; }
};

// Results of appending one record to the split files.
enum class SplitAppend {
    Ok,          // written (or nothing to write)
    DiskFull,    // no space left for a data file or twin
    FileError,   // any other write failure
};

struct SplitState final : DocExtension {
    ~SplitState() override;
    SplitServices* Services = nullptr;   // null: the default services

    SplitFile Files[kSplitSlots];         // by SplitKind
    CsvTwinFile Twins[kSplitSlots];       // by SplitKind; the run entry stays closed
    std::int64_t CsvTwinTimes[kSplitSlots] = {};   // opening time of each file, by SplitKind
    int RecordCounters[kSplitSlots] = {};          // by SplitKind; the run file uses RecordCount

    int LotDateFilesOpen = 0;
    int SubstrateFileOpen = 0;
    int HourFileOpen = 0;

    std::string PrevLotId, PrevGlassId;
    int PrevDay = 0;
    int PrevHour = -1;
    // lot changed, day changed, substrate changed, hour changed
    int SplitChangeFlags[4] = {};
    // The failure box waiting for the stop of the measurement.
    std::string PendingErrorText;
};

// Message texts of the split-file failures (caption "File error").
inline constexpr const char* kFileErrorCaption = "File error";
inline constexpr const char* kCannotCreateMessage = "Data saving file cannot be created. Stop measurement.";
inline constexpr const char* kCannotCreateGlassMessage = "Data saving file(Glass) cannot be created. Stop measurement.";
inline constexpr const char* kDiskFullMessage = "It became a disk full while saving data. Stop measurement.";
inline constexpr const char* kWriteErrorMessage = "The file error occurred while saving data. Stop measurement.";

// Removes trailing blanks (leading ones stay).
std::string TrimTrailingBlanks(std::string s);

// Creates `folder` + `stem` + `ext` for writing without ever replacing an
// existing file: when the name is taken, "_1", "_2" ... go before the
// extension. The created path, or empty (errno set) when none could be made.
std::string CreateUniqueFile(const std::string& folder, const std::string& stem, const std::string& ext);

}  // namespace doc
