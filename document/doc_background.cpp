// Background subtraction over the document's records, with the copy that
// lets it be undone.
#include <algorithm>

#include "document/varnix_doc.h"

int CVarnixMVXDoc::AllocateBackgroundRecord(int index, int valueCount) {
    return BackgroundRecords.allocateForFilling(index, valueCount) != nullptr ? 1 : 0;
}

void CVarnixMVXDoc::FreeBackgroundCopy() {
    if (BackgroundRecordCount == 0)
        return;
    BackgroundRecords.clear();
    BackgroundRecordCount = 0;
}

namespace {

void copyRecord(const CMVXData& from, CMVXData& to) {
    to.TimeStamp = from.TimeStamp;
    to.ElapsedSeconds = from.ElapsedSeconds;
    std::copy_n(from.Values(), std::min(from.ValueCount(), to.ValueCount()), to.Values());
}

}  // namespace

int CVarnixMVXDoc::SubtractBackground(unsigned recordIndex) {
    const int count = std::clamp(RecordCount, 0, doc::kMaxRecords);
    // A reset while the record was chosen leaves nothing to subtract.
    if (recordIndex >= static_cast<unsigned>(count) || !Records[static_cast<int>(recordIndex)])
        return 0;
    FreeBackgroundCopy();
    BackgroundRecords.clear();
    for (int i = 0; i < count; ++i) {
        const CMVXData* r = Records[i];
        const int n = r ? r->ValueCount() : 0;
        if (!AllocateBackgroundRecord(i, n)) {
            BackgroundRecords.clear();
            BackgroundRecordCount = 0;
            ui_->messageBox("Background processing is stopped because of lack of memory capacity.",
                            "Background processing stops", doc::BoxOk | doc::BoxIconStop);
            return 0;
        }
        ++BackgroundRecordCount;
        if (r)
            copyRecord(*r, *BackgroundRecords[i]);
    }
    const CMVXData& b = *BackgroundRecords[static_cast<int>(recordIndex)];
    const float floor = SensorKind == 1 ? 1e-10f : 1e-14f;
    for (int j = 0; j < count; ++j) {
        CMVXData* r = Records[j];
        if (!r)
            continue;
        float* v = r->Values();
        const int n = r->ValueCount();
        const int shared = std::min(n, b.ValueCount());
        for (int k = 0; k < n; ++k) {
            const float d = v[k] - (k < shared ? b.Values()[k] : 0.0f);
            v[k] = d <= 0.0f ? floor : d;
        }
    }
    UpdateAllViews();
    return 1;
}

void CVarnixMVXDoc::RestoreBackgroundCopy() {
    const int count = std::min(BackgroundRecordCount, RecordCount);
    for (int i = 0; i < count; ++i) {
        const CMVXData* copy = BackgroundRecords[i];
        CMVXData* r = Records[i];
        if (copy && r)
            copyRecord(*copy, *r);
    }
    UpdateAllViews();
}
