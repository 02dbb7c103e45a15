// The processors' data-file calls onto the document's split-file, twin and
// CSV operations.
#include <string>
#include <unistd.h>
#include <vector>

#include "acquisition/acq_env.h"
#include "document/split_files.h"
#include "document/varnix_doc.h"

namespace acq {

// The four flags are copied out after the rules have run and whatever they returned, so the caller
// gets them filled in on false as well.
bool DocumentFiles::applySwitchingRules(CVarnixMVXDoc& doc, SplitChanges& changed) {
    const bool ok = doc.ApplySplitSwitchingRules();
    // lot changed, day changed, substrate changed, hour changed
    const int* flags = doc.Extension<doc::SplitState>().SplitChangeFlags;
    changed.lot = flags[0] != 0;
    changed.day = flags[1] != 0;
    changed.glass = flags[2] != 0;
    changed.hour = flags[3] != 0;
    return ok;
}

// False can come only from the split-file renewal; the plain reset counts as success.
bool DocumentFiles::renewWhenFull(CVarnixMVXDoc& doc) {
    // A list without split files only starts again.
    if (!doc.SplitFilesInUse()) {
        doc.ResetForNewMeasurement();
        return true;
    }
    return doc.RenewSplitFilesWhenFull();
}

bool DocumentFiles::renewForRepeat(CVarnixMVXDoc& doc) {
    // Only setting 3 goes through the split-file renewal; any other value restarts the list in
    // place and reports true.
    if (doc.DataSaveSetting() != 3) {
        doc.ResetForNewMeasurement();
        return true;
    }
    return doc.RenewSplitFilesForRepeat();
}

void DocumentFiles::discardOpenedFiles(CVarnixMVXDoc& doc) {
    // The files were opened for a list that got no record: finish them and
    // remove what is left of them and their twins.
    doc::SplitState& st = doc.Extension<doc::SplitState>();
    // Slots and counters are read, and the paths copied, before FinishSplitFiles, so the choice
    // does not depend on what finishing leaves in the slots.
    std::vector<std::string> paths;
    for (int k = 0; k < doc::kSplitSlots; ++k) {
        if (!st.Files[k].isOpen()) continue;
        // The run slot is judged by the document's record count, the others by their own counters.
        // With RecordCount 5 and another open slot's counter at 0, only that slot's file and its
        // open twin go.
        const bool empty = k == doc::SplitRun ? doc.RecordCount == 0 : st.RecordCounters[k] == 0;
        if (!empty) continue;
        paths.push_back(st.Files[k].Path);
        if (st.Twins[k].isOpen()) paths.push_back(st.Twins[k].Path);
    }
    doc.FinishSplitFiles();
    // The result is ignored, so a path that no longer exists is simply passed over.
    for (const std::string& p : paths) ::unlink(p.c_str());
}

AcqFiles::WriteResult DocumentFiles::appendRecord(CVarnixMVXDoc& doc) {
    switch (doc.AppendSplitRecord()) {
    case doc::SplitAppend::Ok: return WriteResult::Ok;
    case doc::SplitAppend::DiskFull: return WriteResult::DiskFull;
    case doc::SplitAppend::FileError: break;
    }
    // FileError lands here, as would any value the switch does not list.
    return WriteResult::OtherError;
}

bool DocumentFiles::reportAppendFailure(CVarnixMVXDoc& doc, WriteResult result) {
    // Reverses appendRecord's mapping: OtherError turns back into FileError, so the document gets
    // its own kind of result.
    const doc::SplitAppend r = result == WriteResult::Ok         ? doc::SplitAppend::Ok
                               : result == WriteResult::DiskFull ? doc::SplitAppend::DiskFull
                                                                 : doc::SplitAppend::FileError;
    return doc.ReportSplitAppendFailure(r);
}

std::string DocumentFiles::takeFileError(CVarnixMVXDoc& doc) { return doc.TakeSplitFileError(); }

std::string DocumentFiles::saveAsText(CVarnixMVXDoc& doc, bool automatic) {
    // AutoCsvExport serves as the argument of the save: it is set for this one call and then put
    // back, so the user's value outlasts both kinds of export.
    const int previous = doc.AutoCsvExport;
    doc.AutoCsvExport = automatic ? 1 : 0;
    std::string failure = doc.SaveRecordsAsTextQuietly();
    doc.AutoCsvExport = previous;
    return failure;
}

bool DocumentFiles::appendCsvRow(CVarnixMVXDoc& doc) {
    return doc.MeasurementMode == 1 ? doc.AppendScanCsvRow() : doc.AppendTrendCsvRow();
}

}  // namespace acq
