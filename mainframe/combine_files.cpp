#include "mainframe/combine_files.h"

#include <cstring>
#include <ctime>
#include <string>
#include <string_view>

#include "document/varnix_doc.h"
#include "platform/ui/prompts.h"
#include "resources/mainframe_resources.h"

namespace mf {
namespace {

constexpr const char* kCaution = "Caution!";
constexpr const char* kModeOther = "Because the measurement mode is other than Trend or Scan, the file can not be opened. ";
constexpr const char* kModeDiffers = "Because the measurement mode is different, the file can not be opened. ";
constexpr const char* kSensorDiffers = "Because the sensor number is different, the file can not be opened.";
constexpr const char* kRecipeDiffers = "Because the recipe number is different, the file can not be opened.";
constexpr const char* kMassDiffers = "Because the condition of Mass to be measured is different, the file can not be opened.";
constexpr const char* kNoSpace = "There is not enough space for the data.";
constexpr const char* kNoRecords = "Because the file holds no records, the file can not be opened.";
constexpr const char* kOverlap = "Because the measurement times of the files overlap, the file can not be opened.";
constexpr const char* kNoMemory = "Because there is not enough memory for the data, the file can not be opened.";

// One file merged so far, in the order its records lie in the target.
struct Segment {
    std::int64_t first = 0, last = 0;  // time stamps of its first and last record
    int count = 0;
    // Seconds still to add to every elapsed value of its records: a file
    // inserted before it moves them on, and they are moved once, at the end.
    double shift = 0.0;
};

bool scanOrTrend(const CVarnixMVXDoc& d) { return d.MeasurementMode == 1 || d.MeasurementMode == 2; }

int valuesPerRecord(const CVarnixMVXDoc& d) {
    return (d.MeasurementMode == 2 ? d.TrendValueCount : d.ScanPointCount) + d.ExtraValueCount;
}

// The 20 channels and the entry before them: masses at 78..119, flags at 120..203.
bool sameChannelTable(const CVarnixMVXDoc& a, const CVarnixMVXDoc& b) {
    const auto* x = reinterpret_cast<const unsigned char*>(&a.AppliedRecipe);
    const auto* y = reinterpret_cast<const unsigned char*>(&b.AppliedRecipe);
    return std::memcmp(x + 78, y + 78, 204 - 78) == 0;
}

void shiftElapsed(CMVXData& r, double by) {
    r.ElapsedSeconds += by;
    for (double& s : r.SplitElapsed)
        s += by;
}

// Elapsed and split-elapsed values continue from `base` (each field from its
// own counterpart) plus `gap`.
void continueFrom(CMVXData& r, const CMVXData& base, double gap) {
    r.ElapsedSeconds = base.ElapsedSeconds + r.ElapsedSeconds + gap;
    for (int k = 0; k < doc::kSplitKinds; ++k)
        r.SplitElapsed[k] = base.SplitElapsed[k] + r.SplitElapsed[k] + gap;
}

// The carried fields of a record; the step number is not carried.
void copyRecord(CMVXData& to, const CMVXData& from, int valueCount) {
    for (int i = 0; i < valueCount && i < to.ValueCount(); ++i)
        to.Values()[i] = from.Value(i);
    std::memcpy(to.SubstrateText, from.SubstrateText, sizeof to.SubstrateText);
    std::memcpy(to.LotText, from.LotText, sizeof to.LotText);
    to.TimeStamp = from.TimeStamp;
    to.ElapsedSeconds = from.ElapsedSeconds;
    for (int k = 0; k < doc::kSplitKinds; ++k)
        to.SplitElapsed[k] = from.SplitElapsed[k];
    to.ClearCalcValues();
    if (from.HasCalcValues())
        for (int i = 0; i < doc::kCalcValueCount; ++i)
            to.SetCalcWord(i, from.CalcWord(i));
    to.ReferenceRatio = from.ReferenceRatio;
    to.HostPressure = from.HostPressure;
}

std::string localDate(std::int64_t t) {
    std::time_t tt = static_cast<std::time_t>(t);
    std::tm tm{};
    if (!localtime_r(&tt, &tm))
        return {};
    char text[32];
    std::strftime(text, sizeof text, "%Y/%m/%d", &tm);
    return text;
}

// The first and last second of the local calendar day holding `t`; an
// empty span (first > last) when the day cannot be told.
void localDaySpan(std::int64_t t, std::int64_t& first, std::int64_t& last) {
    first = 1, last = 0;
    std::time_t tt = static_cast<std::time_t>(t);
    std::tm tm{};
    if (!localtime_r(&tt, &tm))
        return;
    tm.tm_hour = tm.tm_min = tm.tm_sec = 0;
    tm.tm_isdst = -1;
    std::tm next = tm;
    next.tm_mday += 1;
    const std::time_t start = std::mktime(&tm), end = std::mktime(&next);
    if (start == static_cast<std::time_t>(-1) || end == static_cast<std::time_t>(-1) || start > t || end <= t)
        return;
    first = start;
    last = static_cast<std::int64_t>(end) - 1;
}

void appendRun(std::vector<doc::LotDateEntry>& list, const std::string& text, int first, int last) {
    doc::LotDateEntry e;
    std::strncpy(e.Text, text.c_str(), sizeof e.Text - 1);
    e.FirstRecord = first;
    e.LastRecord = last;
    list.push_back(e);
}

}  // namespace

double LocalGapSeconds(std::int64_t from, std::int64_t to) {
    // Local calendar times to whole seconds, compared as if on one clock:
    // a change of daylight-saving time in between counts with its size.
    auto local = [](std::int64_t t) -> std::int64_t {
        std::time_t tt = static_cast<std::time_t>(t);
        std::tm tm{};
        if (!localtime_r(&tt, &tm))
            return t;
        return static_cast<std::int64_t>(timegm(&tm));
    };
    return static_cast<double>(local(to) - local(from));
}

void BuildLotAndDateLists(CVarnixMVXDoc& d) {
    std::string lot, date;
    int lotStart = -1, dateStart = -1;
    // The second span of the last date looked up: records in order mostly
    // stay within it, and its text is not made again for each of them.
    std::int64_t dayFirst = 1, dayLast = 0;
    std::string recDate;
    for (int i = 0; i < d.RecordCount; ++i) {
        const CMVXData* r = d.Record(i);
        if (!r)
            continue;
        const std::string_view recLot(r->LotText, strnlen(r->LotText, sizeof r->LotText));
        if (recLot != lot) {
            if (lotStart >= 0)
                appendRun(d.LotList, lot, lotStart, i - 1);
            lotStart = recLot.empty() ? -1 : i;
            lot = recLot;
        }
        if (r->TimeStamp < dayFirst || r->TimeStamp > dayLast) {
            recDate = localDate(r->TimeStamp);
            localDaySpan(r->TimeStamp, dayFirst, dayLast);
        }
        if (recDate != date) {
            if (dateStart >= 0)
                appendRun(d.DateList, date, dateStart, i - 1);
            dateStart = recDate.empty() ? -1 : i;
            date = recDate;
        }
    }
    const int last = d.RecordCount - 1;
    if (lotStart >= 0 && !lot.empty())
        appendRun(d.LotList, lot, lotStart, last);
    if (dateStart >= 0 && !date.empty())
        appendRun(d.DateList, date, dateStart, last);
}

CombineResult CombineDataFiles(const std::vector<std::string>& paths, CombineHost& host) {
    if (paths.empty())
        return CombineResult::Refused;
    CVarnixMVXDoc* target = host.OpenDocument(paths[0]);
    if (!target)
        return CombineResult::OpenFailed;
    host.Activate(target);
    host.ShowSearchButton(target);

    auto refuse = [&](CVarnixMVXDoc* merged, const char* text, const char* caption) {
        plat::ui::MessageBox(text, caption, plat::ui::MB_OK);
        if (merged)
            host.CloseDocument(merged);
        host.CloseDocument(target);
        return CombineResult::Refused;
    };
    if (!scanOrTrend(*target))
        return refuse(nullptr, kModeOther, kCaution);
    if (target->RecordCount <= 0 || !target->Record(0) || !target->Record(target->RecordCount - 1))
        return refuse(nullptr, kNoRecords, kCaution);

    std::vector<Segment> segments{{target->Record(0)->TimeStamp, target->Record(target->RecordCount - 1)->TimeStamp,
                                   target->RecordCount}};
    const int valueCount = valuesPerRecord(*target);

    for (std::size_t p = 1; p < paths.size(); ++p) {
        CVarnixMVXDoc* merged = host.OpenDocument(paths[p]);
        if (!merged) {
            host.CloseDocument(target);
            return CombineResult::OpenFailed;
        }
        host.Activate(merged);
        if (!scanOrTrend(*merged))
            return refuse(merged, kModeOther, kCaution);
        if (merged->MeasurementMode != target->MeasurementMode)
            return refuse(merged, kModeDiffers, kCaution);
        if (merged->SensorNumber != target->SensorNumber)
            return refuse(merged, kSensorDiffers, kCaution);
        if (merged->RecipeNumber != target->RecipeNumber)
            return refuse(merged, kRecipeDiffers, kCaution);
        if (!sameChannelTable(*merged, *target))
            return refuse(merged, kMassDiffers, kCaution);
        const int m = merged->RecordCount;
        if (m <= 0 || !merged->Record(0) || !merged->Record(m - 1))
            return refuse(merged, kNoRecords, kCaution);
        if (static_cast<long long>(target->RecordCount) + m > doc::kMaxRecords)
            return refuse(merged, kNoSpace, "");
        const std::int64_t mFirst = merged->Record(0)->TimeStamp;
        const std::int64_t mLast = merged->Record(m - 1)->TimeStamp;
        // Record times are whole seconds: a file may start in the second the
        // one before it ended (a lot switch or a renewal under 1 s polling).
        // Only files that really overlap are refused.
        for (const Segment& s : segments)
            if (mFirst < s.last && s.first < mLast)
                return refuse(merged, kOverlap, kCaution);

        // Where the file goes: after every file that ended no later than it
        // starts (the files held do not overlap, so their ends are in order).
        int index = 0;
        std::size_t position = 0;
        while (position < segments.size() && segments[position].last <= mFirst) {
            index += segments[position].count;
            ++position;
        }
        const int count = target->RecordCount;
        const double mergedLastElapsed = merged->Record(m - 1)->ElapsedSeconds;

        // The merged records go in at `index`; the target's records from
        // there on move up, continuing from the merged file's last record.
        // When every merged record has the target's layout they move over
        // with the storage they live in (no record is copied); otherwise
        // they move one by one, copied into fresh records where the layout
        // differs.
        bool sameLayout = true;
        for (int j = 0; j < m && sameLayout; ++j)
            sameLayout = merged->Record(j) && merged->Record(j)->ValueCount() == valueCount;
        const bool movedWhole = sameLayout && target->Records.moveAllFrom(merged->Records, m, index);
        if (!movedWhole && !target->Records.insertSlots(index, m))
            return refuse(merged, kNoMemory, kCaution);
        const CMVXData* base = index > 0 ? target->Record(index - 1) : nullptr;
        // `base` is the last record of the segment before: its values still
        // lack that segment's shift.
        const double baseShift = position > 0 ? segments[position - 1].shift : 0.0;
        const double gap = base ? LocalGapSeconds(base->TimeStamp, mFirst) : 0.0;
        for (int j = 0; j < m; ++j) {
            if (!movedWhole) {
                std::unique_ptr<CMVXData> rec = merged->Records.take(j);
                if (!rec || rec->ValueCount() != valueCount) {
                    if (!target->AllocateRecord(index + j, valueCount)) {
                        // The slots that stay empty are beyond any record the
                        // closing target will look at.
                        target->RecordCount = index;
                        return refuse(merged, kNoMemory, kCaution);
                    }
                    if (rec)
                        copyRecord(*target->Record(index + j), *rec, valueCount);
                } else {
                    target->Records.put(index + j, std::move(rec));
                }
            }
            CMVXData& r = *target->Record(index + j);
            r.StepNumber = 0;
            if (base)
                continueFrom(r, *base, gap + baseShift);
        }
        if (index < count) {
            // The records after the inserted ones continue from its last record.
            CMVXData& next = *target->Record(index + m);
            double shift;
            if (!base) {
                shift = mergedLastElapsed + LocalGapSeconds(mLast, next.TimeStamp);
            } else {
                // They already ran on from `base` across the whole gap that the
                // inserted file now fills: move them by what the file adds
                // beyond that gap, not by its whole span again.
                const CMVXData& newLast = *target->Record(index + m - 1);
                shift = newLast.ElapsedSeconds + LocalGapSeconds(mLast, next.TimeStamp) -
                        (base->ElapsedSeconds + baseShift + LocalGapSeconds(base->TimeStamp, next.TimeStamp));
            }
            for (std::size_t k = position; k < segments.size(); ++k)
                segments[k].shift += shift;
        }
        segments.insert(segments.begin() + static_cast<std::ptrdiff_t>(position), Segment{mFirst, mLast, m});
        target->RecordCount = count + m;
        merged->RecordCount = 0;
        host.CloseDocument(merged);
        host.DispatchOneMessage();
    }
    int first = 0;
    for (const Segment& seg : segments) {
        if (seg.shift != 0.0)
            for (int i = first; i < first + seg.count; ++i)
                shiftElapsed(*target->Record(i), seg.shift);
        first += seg.count;
    }
    BuildLotAndDateLists(*target);
    target->CombinedFlag = 1;
    host.Combined(target);
    return CombineResult::Combined;
}

}  // namespace mf

// ---------------------------------------------------------------------------

namespace {
constexpr int kList = 2611;
constexpr int kSelect = 1029;
constexpr int kAllDelete = 1030;
}  // namespace

CDlgSetCombineFile::CDlgSetCombineFile(QWidget* parent) : plat::ui::Dialog(res::CombineFileTemplate(), parent) {
    OnCommand(kSelect, &CDlgSetCombineFile::OnSelectFile);
    OnCommand(kAllDelete, &CDlgSetCombineFile::OnAllDelete);
}

bool CDlgSetCombineFile::OnInitDialog() {
    plat::ui::Dialog::OnInitDialog();
    m_Paths.clear();
    return true;
}

void CDlgSetCombineFile::OnSelectFile() {
    for (const std::string& path : plat::ui::ChooseOpenFiles("Open", "すべてのファイル(*.*)|*.*||"))
        AddString(kList, path);
}

void CDlgSetCombineFile::OnAllDelete() { ResetContent(kList); }

void CDlgSetCombineFile::OnOK() {
    const int n = GetCount(kList);
    if (n == 0) {
        plat::ui::MessageBox("Select at least one file.");
        return;
    }
    std::vector<std::string> names;
    for (int i = 0; i < n; ++i) {
        const std::string path = GetLBText(kList, i);
        const auto slash = path.find_last_of('/');
        names.push_back(slash == std::string::npos ? path : path.substr(slash + 1));
    }
    for (int i = 0; i < n; ++i)
        for (int j = i + 1; j < n; ++j)
            if (names[std::size_t(i)] == names[std::size_t(j)]) {
                plat::ui::MessageBox("Same file name is NG. [" + names[std::size_t(i)] + "]");
                return;
            }
    m_Paths.clear();
    for (int i = 0; i < n; ++i)
        m_Paths.push_back(GetLBText(kList, i));
    EndDialog(plat::ui::IDOK);
}
