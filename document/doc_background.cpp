// Background subtraction over the document's records, with the copy that
// lets it be undone.
#include <algorithm>
#include <vector>

#include "document/varnix_doc.h"

int CVarnixMVXDoc::AllocateBackgroundRecord(int index, int valueCount) {
    return BackgroundRecords.make(index, valueCount) ? 1 : 0;
}

void CVarnixMVXDoc::FreeBackgroundCopy() {
    if (BackgroundRecordCount == 0)
        return;
    BackgroundRecords.clear();
    BackgroundRecordCount = 0;
}

int CVarnixMVXDoc::SubtractBackground(unsigned recordIndex) {
    const int count = std::clamp(RecordCount, 0, doc::kMaxRecords);
    // A reset while the record was chosen leaves nothing to subtract.
    if (recordIndex >= static_cast<unsigned>(count) || !Records[static_cast<int>(recordIndex)])
        return 0;
    FreeBackgroundCopy();
    const CMVXData& chosen = *Records[static_cast<int>(recordIndex)];
    const std::vector<float> background(chosen.Values(), chosen.Values() + chosen.ValueCount());
    const float floor = SensorKind == 1 ? 1e-10f : 1e-14f;
    // One pass: each record is copied as measured, then has the background
    // taken off (a result at or below 0 becomes the floor, never 0).
    const bool started = BackgroundRecords.start(count);
    for (int i = 0; i < count; ++i) {
        CMVXData* r = Records[i];
        const int n = r ? r->ValueCount() : 0;
        if (!started || !AllocateBackgroundRecord(i, n)) {
            RestoreBackgroundCopy();   // the records done so far, as measured
            BackgroundRecords.clear();
            BackgroundRecordCount = 0;
            ui_->messageBox("Background processing is stopped because of lack of memory capacity.",
                            "Background processing stops", doc::BoxOk | doc::BoxIconStop);
            return 0;
        }
        ++BackgroundRecordCount;
        if (!r)
            continue;
        BackgroundRecords.fill(i, *r);
        float* v = r->Values();
        const int shared = std::min(n, static_cast<int>(background.size()));
        for (int k = 0; k < shared; ++k) {
            const float d = v[k] - background[static_cast<std::size_t>(k)];
            v[k] = d <= 0.0f ? floor : d;
        }
        for (int k = shared; k < n; ++k)
            v[k] = v[k] <= 0.0f ? floor : v[k];
    }
    Records.valuesChanged();
    UpdateAllViews();
    return 1;
}

void CVarnixMVXDoc::RestoreBackgroundCopy() {
    const int count = std::min(BackgroundRecordCount, RecordCount);
    for (int i = 0; i < count; ++i)
        if (CMVXData* r = Records[i])
            BackgroundRecords.restore(i, *r);
    Records.valuesChanged();
    UpdateAllViews();
}
