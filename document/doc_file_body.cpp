// Scan and Trend bodies of the data files: settings part, records, trailer.
#include <bit>
#include <charconv>
#include <cinttypes>
#include <cstdlib>
#include <cstring>

#include "document/varnix_doc.h"
#include "platform/core/clock.h"

using namespace doc;

namespace {

constexpr int kScanAlarmGroups = 303;    // group 0 = the reserved row, then rows 0..301
constexpr int kTrendAlarmRows = 22;      // Ch1..Ch20, Ratio1, Ratio2
constexpr int kOldTrendAlarmRows = 20;
constexpr int kMultiSetRows = 22;
// 5 pairs of counts, then 17 entries of 16 bytes for each of the 22 rows: 40 + 22 * 17 * 16 = 6024
// bytes. It must match what the alarm block of StoreTrendBody writes, since the reader tests the
// remaining length against it.
constexpr std::size_t kMultiBlockBytes = 5 * 8 + kMultiSetRows * (4 + 4 + 3 + 3 + 3) * 16;

// Recipe offsets of a threshold: real-time sets are [row][quantity][level]
// floats (48 bytes a row) with enables [row][level]; end-of-step sets are
// [row][quantity][slot] (36 bytes a row) with enables [row][slot].
struct RealTimeSet { std::size_t thresholds, enables; };
struct EndOfStepSet { std::size_t thresholds, enables; };
constexpr RealTimeSet kSingleSet{rcp::SingleThresholds, rcp::SingleEnables};
constexpr RealTimeSet kIdleSet{rcp::IdleSet, rcp::IdleEnables};
constexpr RealTimeSet kProcessSet{rcp::ProcessSet, rcp::ProcessEnables};
constexpr EndOfStepSet kEndSets[3] = {{rcp::MaxSet, rcp::MaxEnables}, {rcp::MinSet, rcp::MinEnables},
                                      {rcp::AveSet, rcp::AveEnables}};
// Each offset names a pair in the recipe: the judgment count, then the keep-output value 4 bytes
// on. The file holds the pair the other way round.
constexpr std::size_t kMultiCounts[5] = {rcp::IdleCounts, rcp::ProcessCounts, rcp::MaxCounts, rcp::MinCounts,
                                         rcp::AveCounts};
constexpr int kRealTimeLevels = 4;
constexpr int kEndOfStepSlots = 3;

// One row of a set as the file holds it: for each of its N levels (or slots)
// the three quantities, then the enable.
template <int N>
void writeAlarmRow(plat::ArchiveWriter& ar, const doc::ByteImage& r, std::size_t thresholds, std::size_t enables,
                   int row) {
    // The recipe groups a row by quantity, the file by level. For N = 3, row 2 and level 1 the
    // quantities lie at 76, 88 and 100 behind the thresholds and the enable at 28 behind the
    // enables. For N = 4 the row stride 12 * N becomes 48.
    for (int l = 0; l < N; ++l) {
        const std::size_t t = thresholds + 12 * N * row + 4 * l;
        ar.writeFloat(r.f32(t));
        ar.writeFloat(r.f32(t + 4 * N));
        ar.writeFloat(r.f32(t + 8 * N));
        ar.writeInt32(r.i32(enables + 4 * N * row + 4 * l));
    }
}

// Mirror of writeAlarmRow; the two must keep the same order and the same offsets, or thresholds
// land in the wrong level. Each level consumes 16 bytes.
template <int N>
void readAlarmRow(plat::ArchiveReader& ar, doc::ByteImage& r, std::size_t thresholds, std::size_t enables, int row) {
    for (int l = 0; l < N; ++l) {
        const std::size_t t = thresholds + 12 * N * row + 4 * l;
        r.setF32(t, ar.readFloat());
        r.setF32(t + 4 * N, ar.readFloat());
        r.setF32(t + 8 * N, ar.readFloat());
        r.setI32(enables + 4 * N * row + 4 * l, ar.readInt32());
    }
}

// Local calendar seconds of a time (the local date and time read as if UTC).
std::int64_t localCalendarSeconds(std::int64_t t) {
    // Going through the local calendar makes differences follow the wall clock, so a change to or
    // from summer time between two records shows up in their distance.
    plat::LocalTime lt = plat::toLocalTime(t);
    // Days from civil date (proleptic Gregorian).
    int y = lt.year - (lt.month <= 2 ? 1 : 0);
    // Years are counted from March, which puts the leap day at the end, and grouped into eras of
    // 400 years with 146097 days. For 1 March 2000 this gives era 5 and doe 0, so days is 5 *
    // 146097 - 719468 = 11017, counted from 1 January 1970.
    const int era = (y >= 0 ? y : y - 399) / 400;
    const int yoe = y - era * 400;
    const int mp = (lt.month + 9) % 12;
    const int doy = (153 * mp + 2) / 5 + lt.day - 1;
    const int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    const std::int64_t days = static_cast<std::int64_t>(era) * 146097 + doe - 719468;
    return days * 86400 + lt.hour * 3600 + lt.minute * 60 + lt.second;
}

// Blocks of 32-bit values: the file is little-endian, so on such a host the
// block goes through as it is; elsewhere value by value.
void readFloats(plat::ArchiveReader& ar, float* v, int n) {
    // A negative count would turn into a huge size in the cast below.
    if (n <= 0) return;
    if constexpr (std::endian::native == std::endian::little) {
        ar.readBytes(v, 4 * static_cast<std::size_t>(n));
    } else {
        for (int i = 0; i < n; ++i) v[i] = ar.readFloat();
    }
}

// Text without leading digits gives 0, and so does a number outside 32 bits. Whatever follows the
// digits is ignored: "12a" gives 12.
std::int32_t parseStep(const std::string& text) {
    char* end = nullptr;
    long v = std::strtol(text.c_str(), &end, 10);
    if (v > INT32_MAX || v < INT32_MIN) return 0;
    return static_cast<std::int32_t>(v);
}

}  // namespace

// ---------------------------------------------------------------------------
// Shared pieces

bool CVarnixMVXDoc::IsWrittenContinuously(int bodyMode) const {
    // A document read from a file never measures: it is always written whole.
    if (WriteAllFlag || LoadedFromFileFlag) return false;
    // bodyMode is 1 for Scan and 2 for Trend. Mode 6 shares the Trend body but does not equal 2,
    // so it can only qualify through the two tests that follow.
    if (RemoteStartFlag == 1 && MeasurementMode == bodyMode && host_->plcRemoteMeasurementOf(*this, SensorNumber))
        return true;
    if (bodyMode == 2 && host_->tolimarRemoteMeasurementOf(*this, SensorNumber)) return true;
    return DataSaveSetting() == 3;
}

// Writes the four limits of sets 0, 4 and 8 behind the first log switch: 13 values, or 52 bytes.
// Scan and Trend add sets 1 to 3, each behind its own log switch, which makes 28 values. Sets 5 to
// 7 do not go into the file.
void CVarnixMVXDoc::writeYRanges(plat::ArchiveWriter& ar, bool analog) {
    auto four = [&](int i) {
        ar.writeInt32(YRanges.Top1[i]);
        ar.writeInt32(YRanges.Top2[i]);
        ar.writeInt32(YRanges.Bottom1[i]);
        ar.writeInt32(YRanges.Bottom2[i]);
    };
    ar.writeInt32(YRanges.Log[0]);
    four(0);
    four(4);
    four(8);
    if (analog) return;
    for (int c = 1; c <= 3; ++c) {
        ar.writeInt32(YRanges.Log[c]);
        four(c);
    }
}

// Must consume exactly what writeYRanges wrote for the same kind of body, as all later fields
// depend on the position. Files below version 4 have no set 8; it gets fixed limits and nothing is
// read for it.
void CVarnixMVXDoc::readYRanges(plat::ArchiveReader& ar, bool analog) {
    auto four = [&](int i) {
        YRanges.Top1[i] = ar.readInt32();
        YRanges.Top2[i] = ar.readInt32();
        YRanges.Bottom1[i] = ar.readInt32();
        YRanges.Bottom2[i] = ar.readInt32();
    };
    YRanges.Log[0] = ar.readInt32();
    four(0);
    four(4);
    if (DataFileVersion >= 4) {
        four(8);
    } else {
        YRanges.Top1[8] = 1;
        YRanges.Top2[8] = 8;
        YRanges.Bottom1[8] = 1;
        YRanges.Bottom2[8] = 0;
    }
    if (analog) return;
    for (int c = 1; c <= 3; ++c) {
        YRanges.Log[c] = ar.readInt32();
        four(c);
    }
}

// An alarm switch counts only when its value is recorded too: switches {1,0,1} with alarms {1,1,0}
// give 2 values and 1 alarm. ExtraValueCount is part of the length of each record, so it must be
// right before records are read or written.
void CVarnixMVXDoc::recountExtraValues(const int* sw, const int* alarm) {
    ExtraValueCount = 0;
    ExtraAlarmSwitchCount = 0;
    for (int i = 0; i < 3; ++i) {
        if (sw[i]) {
            ++ExtraValueCount;
            if (alarm[i]) ++ExtraAlarmSwitchCount;
        }
    }
}

// The tag 2 tells the trailer from a record, which starts with tag 1. Each row behind it takes 20
// bytes.
void CVarnixMVXDoc::StoreTrailer(plat::ArchiveWriter& ar) {
    ar.writeByte(2);
    for (const ImAiRow& row : ImAiTable) {
        ar.writeInt32(row.Mass);
        ar.writeFloat(row.FcWarning);
        ar.writeFloat(row.SemWarning);
        ar.writeFloat(row.OffIntegral);
        ar.writeFloat(row.MeasurementIntegral);
    }
}

// Expects the tag to have been consumed by readRecords already. Rows the file does not provide
// keep the values they had.
void CVarnixMVXDoc::LoadTrailer(plat::ArchiveReader& ar) {
    // A cut trailer ends quietly: only complete rows are taken.
    for (ImAiRow& row : ImAiTable) {
        if (!ar.ok() || ar.remaining() < 20) return;
        row.Mass = ar.readInt32();
        row.FcWarning = ar.readFloat();
        row.SemWarning = ar.readFloat();
        row.OffIntegral = ar.readFloat();
        row.MeasurementIntegral = ar.readFloat();
    }
}

// ---------------------------------------------------------------------------
// Records

namespace doc {

// Records are encoded into one buffer and handed to the archive in large
// pieces: per record, one copy instead of a dozen small writes. The bytes are
// those of the archive's own writers (little-endian, time with its marker,
// strings with a one-byte length).
class RecordEncoder {
public:
    // `room`: the buffer's first size (one record's worth for a file
    // written a record at a time, which must not pay for a large buffer).
    explicit RecordEncoder(plat::ArchiveWriter& ar, std::size_t room = kFlushBytes) : ar_(ar), buf_(room) {}
    // Whatever is still buffered goes out here, so the archive must outlive the encoder. The
    // encoder must also be gone, or flushed, before anything else is written to the same archive;
    // otherwise the bytes would change places.
    ~RecordEncoder() { flush(); }

    // Room for the next `bytes` bytes (the writers below write without
    // looking again).
    void reserve(std::size_t bytes) {
        // Buffered bytes are passed on before the buffer grows, so it only ever has to hold the
        // largest single request. With 2048 bytes of room, a request for 3000 flushes first and
        // then enlarges the buffer to 3000.
        if (used_ + bytes > buf_.size()) {
            flush();
            if (bytes > buf_.size()) buf_.resize(bytes);
        }
    }
    // Relies on an earlier reserve that covers this and the following writes; no bounds are tested
    // here.
    void byte(std::uint8_t v) { buf_[used_++] = v; }
    // Lowest byte first whatever the host: 0x8000000A becomes 0A 00 00 80.
    void u32(std::uint32_t v) {
        std::uint8_t* p = buf_.data() + used_;
        p[0] = static_cast<std::uint8_t>(v);
        p[1] = static_cast<std::uint8_t>(v >> 8);
        p[2] = static_cast<std::uint8_t>(v >> 16);
        p[3] = static_cast<std::uint8_t>(v >> 24);
        used_ += 4;
    }
    // The low word goes first, which keeps all eight bytes in little-endian order.
    void u64(std::uint64_t v) {
        u32(static_cast<std::uint32_t>(v));
        u32(static_cast<std::uint32_t>(v >> 32));
    }
    void f32(float v) { u32(std::bit_cast<std::uint32_t>(v)); }
    void f64(double v) { u64(std::bit_cast<std::uint64_t>(v)); }
    // Takes 12 bytes. The marker lets a reader tell this form from an old time that is only a
    // 32-bit second count.
    void time(std::int64_t t) {
        u32(kTimeMarker);
        u64(static_cast<std::uint64_t>(t));
    }
    void floats(const float* v, int n) {
        if (n <= 0) return;
        if constexpr (std::endian::native == std::endian::little) {
            std::memcpy(buf_.data() + used_, v, 4 * static_cast<std::size_t>(n));
            used_ += 4 * static_cast<std::size_t>(n);
        } else {
            for (int i = 0; i < n; ++i) f32(v[i]);
        }
    }
    // Also called with 0 when a text fills its field completely.
    void zeros(std::size_t n) {
        std::memset(buf_.data() + used_, 0, n);
        used_ += n;
    }
    // NUL-padded or cut to n bytes.
    void chars(const char* text, std::size_t n) {
        // strnlen stops at n, so a text that fills its field without a closing NUL is not read
        // beyond its end.
        const std::size_t used = strnlen(text, n);
        std::memcpy(buf_.data() + used_, text, used);
        used_ += used;
        zeros(n - used);
    }
    // A short string (below 255 bytes): its length byte, then its bytes.
    void shortString(const char* text, std::size_t n) {
        byte(static_cast<std::uint8_t>(n));
        std::memcpy(buf_.data() + used_, text, n);
        used_ += n;
    }
    void flush() {
        // Handing over an empty buffer is skipped, so an explicit flush followed by the one in the
        // destructor writes nothing twice.
        if (used_ > 0) ar_.writeBytes(buf_.data(), used_);
        used_ = 0;
    }

private:
    static constexpr std::size_t kFlushBytes = 256 * 1024;
    // The same value is tested by readCurrentRecord when it decides how long the time of a record
    // is.
    static constexpr std::uint32_t kTimeMarker = 0x8000000Au;
    plat::ArchiveWriter& ar_;
    std::vector<std::uint8_t> buf_;
    std::size_t used_ = 0;
};

}  // namespace doc

void CVarnixMVXDoc::writeRecord(RecordEncoder& out, const CMVXData& rec, bool trend, int elapsedKind,
                                bool continuous) {
    // The count comes from the document, not from the record, because the reader knows only the
    // document's counts. Each record must have this length, or those behind it would be read from
    // the wrong place.
    const int n = (trend ? TrendValueCount : ScanPointCount) + ExtraValueCount;
    const std::size_t values = n > 0 ? 4 * static_cast<std::size_t>(n) : 0;
    // tag, time, elapsed, values, texts, pressures, step text, calculated values
    out.reserve(1 + 12 + 8 + values + kSubstrateTextSize + kLotTextSize + 8 + 16 + 4 * kCalcValueCount);
    out.byte(1);
    // A continuously written record holds the bare 8 bytes, which the reader takes with
    // readRawTime. A record in a counted body has the marker in front, so the two forms cannot be
    // exchanged.
    if (continuous) out.u64(static_cast<std::uint64_t>(rec.TimeStamp));
    else out.time(rec.TimeStamp);
    if (trend) out.f64(rec.ElapsedOfKind(elapsedKind));
    // A record with more values than the body declares is cut to n; one with fewer is filled up
    // with zeros.
    const int have = rec.ValueCount() < n ? rec.ValueCount() : n;
    out.floats(rec.Values(), have);
    if (have < n && n > 0) out.zeros(4 * static_cast<std::size_t>(n - (have > 0 ? have : 0)));  // a short record is padded
    out.chars(rec.SubstrateText, kSubstrateTextSize);
    out.chars(rec.LotText, kLotTextSize);
    out.f32(rec.HostPressure);
    out.f32(rec.ReferenceRatio);
    char step[16];
    // A 32-bit number needs at most 11 characters, so step is large enough and the text with its
    // length byte fits the 16 bytes reserved above.
    const auto r = std::to_chars(step, step + sizeof step, rec.StepNumber);
    out.shortString(step, static_cast<std::size_t>(r.ptr - step));
    // Only Scan records have this part. Zeros take its place when a record has no calculated
    // values, because the size must stay the same; the reader stores nothing for zero words.
    if (!trend) {
        // Raw words, so every bit pattern comes back as it was stored.
        if (rec.HasCalcValues()) {
            for (int i = 0; i < kCalcValueCount; ++i) out.u32(rec.CalcWord(i));
        } else {
            out.zeros(4 * kCalcValueCount);
        }
    }
}

void CVarnixMVXDoc::storeRecords(plat::ArchiveWriter* ar, bool trend, int elapsedKind) {
    if (!ar) return;
    // This decision must agree with the one startBodyRecords made for the stored count.
    // WriteAllFlag is therefore cleared only at the end of a whole write, after both have asked.
    if (IsWrittenContinuously(trend ? 2 : 1)) {
        RecordEncoder out(*ar, 2048);
        // Only the record at index RecordCount is written, the next one in line. Directly after
        // startBodyRecords has set the count to 0, that is the first record. The encoder's
        // destructor hands the bytes to the archive.
        if (const CMVXData* rec = Records.at(RecordCount)) writeRecord(out, *rec, trend, elapsedKind, true);
        return;
    }
    RecordEncoder out(*ar);
    for (int k = 0; k < RecordCount; ++k)
        if (const CMVXData* rec = Records.at(k)) writeRecord(out, *rec, trend, elapsedKind, false);
    out.flush();
    // The request to write everything holds for one save; the next one decides again by the other
    // conditions.
    WriteAllFlag = 0;
}

void CVarnixMVXDoc::StoreScanRecords(plat::ArchiveWriter* ar) { storeRecords(ar, false, 0); }

void CVarnixMVXDoc::StoreTrendRecords(int elapsedKind, plat::ArchiveWriter* ar) { storeRecords(ar, true, elapsedKind); }

// The record count a body stores: 0 for a file written record by record,
// whose records then start again from the first.
int CVarnixMVXDoc::startBodyRecords(int bodyMode) {
    // Both outcomes must be fetched before the body stores its count. For a continuous file the 0
    // also tells readRecords to go by the tags instead of a number.
    if (!IsWrittenContinuously(bodyMode)) return RecordCount;
    RecordCount = 0;
    return 0;
}

// Reports data that was dropped while the rest is kept. It also serves when a limit on records or
// sweeps is reached, and it does not make the read fail by itself.
void CVarnixMVXDoc::memoryFailure() {
    ui_->messageBox("Allocate memory failed. Only data in which reading succeeds is displayed.",
                    "File reading error", BoxOk | BoxIconExclamation | BoxTaskModal);
}

// Items of a record after its time (and elapsed time) and values.
bool CVarnixMVXDoc::readOneRecord(plat::ArchiveReader& ar, CMVXData& rec, bool trend, bool continuous) {
    // Each part is present only from a certain version on, and the parts come in file order, so a
    // test must not be moved. In a continuous file the remaining length is tested before each
    // part, so that a cut record returns false and the caller can drop it.
    const int v = DataFileVersion;
    const bool texts = trend ? v >= 10 : v >= 17;
    if (texts) {
        const std::size_t substrateSize = (trend && v < 17) ? 6 : kSubstrateTextSize;
        if (continuous && ar.remaining() < substrateSize + kLotTextSize) return false;
        // Cleared first, because old Trend files provide only 6 bytes and the whole array is
        // copied into the record.
        char sub[kSubstrateTextSize] = {};
        ar.readBytes(sub, substrateSize);
        SanitizeFixedText(sub, substrateSize);
        std::memcpy(rec.SubstrateText, sub, sizeof sub);
        ar.readBytes(rec.LotText, kLotTextSize);
        SanitizeFixedText(rec.LotText, kLotTextSize);
    }
    if (v >= 20) {
        if (continuous && ar.remaining() < 8) return false;
        rec.HostPressure = ar.readFloat();
        rec.ReferenceRatio = ar.readFloat();
    }
    if (v >= 23) {
        // Only the length byte can be tested ahead, since the text varies in length. A text cut
        // behind it has to show up in the archive's state, which is returned at the end.
        if (continuous && ar.remaining() < 1) return false;
        rec.StepNumber = parseStep(ar.readString(32));
    }
    if (!trend && v >= 22) {
        if (continuous && ar.remaining() < 4 * kCalcValueCount) return false;
        std::uint32_t words[kCalcValueCount];
        if constexpr (std::endian::native == std::endian::little) {
            ar.readBytes(words, sizeof words);
        } else {
            for (std::uint32_t& w : words) w = ar.readUInt32();
        }
        // Zero words are not passed on, so a record stored without calculated values gets no
        // SetCalcWord call.
        for (int i = 0; i < kCalcValueCount; ++i)
            if (words[i] != 0) rec.SetCalcWord(i, words[i]);
    }
    return ar.ok();
}

// Reads a record with few large reads: 5 bytes to learn the form of the time, then everything of
// fixed size at once. The step text varies in length and must be read separately. Errors are left
// in the archive's state, which readRecords tests after each record.
void CVarnixMVXDoc::readCurrentRecord(plat::ArchiveReader& ar, CMVXData& rec, bool trend, int n,
                                      std::vector<std::uint8_t>& fixed) {
    // Tag and the first word of the time: the time's marker, or an old
    // 32-bit second count.
    const std::size_t values = 4 * static_cast<std::size_t>(n);
    // The values of a new record are not cleared when it is allocated, so each early exit before
    // they are filled has to do it.
    auto clearValues = [&] {
        if (values) std::memset(rec.Values(), 0, values);
    };
    std::uint8_t head[5];
    if (!ar.readBytes(head, sizeof head)) return clearValues();
    const std::uint32_t first = static_cast<std::uint32_t>(head[1]) | static_cast<std::uint32_t>(head[2]) << 8 |
                                static_cast<std::uint32_t>(head[3]) << 16 | static_cast<std::uint32_t>(head[4]) << 24;
    const bool longTime = first == 0x8000000Au;
    // An old time is already complete in the head, so nothing is added for it. For a Trend record
    // with a long time and 20 values the sum starts with 8 + 8 + 80 = 96 bytes, followed by the
    // two texts and 8 bytes of pressures.
    const std::size_t size = (longTime ? 8 : 0) + (trend ? 8 : 0) + values + kSubstrateTextSize + kLotTextSize + 8;
    // The buffer belongs to the caller and is reused for each record; it only grows.
    if (fixed.size() < size) fixed.resize(size);
    if (!ar.readBytes(fixed.data(), size)) return clearValues();
    const std::uint8_t* p = fixed.data();
    // This and f32 move p onward, so the calls below must stay in the order of the file.
    auto u64 = [&p] {
        std::uint64_t v = 0;
        for (int i = 7; i >= 0; --i) v = v << 8 | p[i];
        p += 8;
        return v;
    };
    auto f32 = [&p] {
        const std::uint32_t w = static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
                                static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
        p += 4;
        return std::bit_cast<float>(w);
    };
    // An old time goes through a signed 32-bit type, so a value with the top bit set becomes
    // negative, not a large positive number.
    rec.TimeStamp = longTime ? static_cast<std::int64_t>(u64()) : static_cast<std::int32_t>(first);
    if (trend) rec.ElapsedSeconds = std::bit_cast<double>(u64());
    if (values) {
        if constexpr (std::endian::native == std::endian::little) {
            std::memcpy(rec.Values(), p, values);
            p += values;
        } else {
            for (int i = 0; i < n; ++i) rec.Values()[i] = f32();
        }
    }
    // Copied as stored and then passed through SanitizeFixedText, since the bytes come straight
    // from the file.
    std::memcpy(rec.SubstrateText, p, kSubstrateTextSize);
    SanitizeFixedText(rec.SubstrateText, kSubstrateTextSize);
    p += kSubstrateTextSize;
    std::memcpy(rec.LotText, p, kLotTextSize);
    SanitizeFixedText(rec.LotText, kLotTextSize);
    p += kLotTextSize;
    rec.HostPressure = f32();
    rec.ReferenceRatio = f32();
    rec.StepNumber = parseStep(ar.readString(32));
    if (!trend && DataFileVersion >= 22) {
        std::uint8_t words[4 * kCalcValueCount];
        // The record keeps what it has so far; the caller sees the failed read and gives up the
        // file.
        if (!ar.readBytes(words, sizeof words)) return;
        for (int i = 0; i < kCalcValueCount; ++i) {
            const std::uint8_t* w = words + 4 * i;
            const std::uint32_t word = static_cast<std::uint32_t>(w[0]) | static_cast<std::uint32_t>(w[1]) << 8 |
                                       static_cast<std::uint32_t>(w[2]) << 16 | static_cast<std::uint32_t>(w[3]) << 24;
            if (word != 0) rec.SetCalcWord(i, word);
        }
    }
}

// On failure the slot is released and the user is told here, so callers only have to stop reading
// and must not report it again.
CMVXData* CVarnixMVXDoc::newRecordOrFail(int k, int n) {
    // The reader fills every value of the record at once (a short read
    // fills with zeros), so they are not cleared first.
    if (CMVXData* rec = Records.allocateForFilling(k, n)) return rec;
    Records.release(k);
    memoryFailure();
    return nullptr;
}

// A storedCount above 0 means a body written whole, where a cut record fails the read. With 0 the
// records are taken one by one, and a cut at the end keeps the complete ones. ExtraValueCount and
// the point counts must be set before the call, since they give the record length.
bool CVarnixMVXDoc::readRecords(plat::ArchiveReader& ar, int storedCount, bool trend) {
    const int v = DataFileVersion;
    const int n = (trend ? TrendValueCount : ScanPointCount) + ExtraValueCount;
    // From version 12 on each record starts with a tag byte and a trailer follows the records.
    const bool tagged = v >= 12;
    RecordCount = 0;
    bool cutShort = false;  // records were dropped (memory, limit): the trailer is not searched for

    // Trend elapsed times are made continuous across restarts of the count
    // as the records come in.
    const double period = trend ? Recipe().i32(rcp::TrendTiming + 12) / 10.0 : 0.0;
    double offset = 0.0, previous = 0.0;
    auto settle = [&](CMVXData& rec, int k) {
        if (!trend) return;
        // An elapsed time of exactly 0 behind the first record marks a restart. With a period of
        // 1.0, stored times 0, 1, 2, 0, 1 become 0, 1, 2, 3, 4: the offset is set to 2 + 1 = 3 and
        // added from there on.
        if (k > 0 && rec.ElapsedSeconds == 0.0) offset = previous + period;
        rec.ElapsedSeconds += offset;
        previous = rec.ElapsedSeconds;
    };

    if (storedCount > 0) {
        // Smallest size a record of this version can have: refuse a count the
        // file cannot hold before anything is allocated for it.
        std::size_t minBytes = (tagged ? 1 : 0) + 4 + (trend ? 8 : 0) + 4 * static_cast<std::size_t>(n);
        // A lower bound: the time counts as 4 bytes and the step text as its length byte alone. A
        // Trend record of version 25 with 20 values comes to 93 + 48 + 8 + 1 = 150 bytes, so 1000
        // records need at least 150000 bytes left in the file. The product below is formed in 64
        // bits.
        if (trend ? v >= 10 : v >= 17) minBytes += (trend && v < 17 ? 6 : 17) + 31;
        if (v >= 20) minBytes += 8;
        if (v >= 23) minBytes += 1;
        if (!trend && v >= 22) minBytes += 400;
        if (static_cast<std::uint64_t>(storedCount) * minBytes > ar.remaining())
            return failRead("the record count exceeds the file");
        // Files of the current layout (tags, full texts, pressures and step
        // texts) take each record's fixed part in one piece.
        const bool fast = tagged && v >= 23 && n >= 0;
        std::vector<std::uint8_t> fixed;
        // The first kMaxRecords records are kept. Setting cutShort keeps the later code from
        // taking the next unread record for the trailer.
        int toRead = storedCount;
        if (toRead > kMaxRecords) {
            toRead = kMaxRecords;
            cutShort = true;
        }
        for (int k = 0; k < toRead; ++k) {
            CMVXData* slot = newRecordOrFail(k, n);
            if (!slot) {
                cutShort = true;
                break;
            }
            CMVXData& rec = *slot;
            if (fast) {
                readCurrentRecord(ar, rec, trend, n, fixed);
            } else {
                if (tagged) ar.readByte();
                rec.TimeStamp = ar.readTime();
                if (trend) rec.ElapsedSeconds = ar.readDouble();
                readFloats(ar, rec.Values(), n);
                // The result is not needed here, because the archive's state is tested for both
                // ways of reading.
                readOneRecord(ar, rec, trend, false);
            }
            if (!ar.ok()) return failRead(ar.error());
            settle(rec, k);
            // Raised only after a record is complete, so the count never includes a slot that is
            // only partly filled.
            RecordCount = k + 1;
        }
        // This message is for the record limit. When memory ran out, RecordCount is below toRead
        // and newRecordOrFail has already told the user.
        if (cutShort && toRead < storedCount && RecordCount == toRead) memoryFailure();
        if (!cutShort && tagged) ar.readByte();  // trailer tag
    } else {
        // Written continuously: records until the tag, or until the data end.
        for (;;) {
            // A body written whole but without records also stores 0 and comes through here: its
            // first tag is 2, so the loop ends at once with no records.
            if (RecordCount >= kMaxRecords) {
                memoryFailure();
                cutShort = true;
                break;
            }
            // The tag comes first: a trailer (tag 2 and 400 bytes) is
            // shorter than the head of a record with many values.
            if (tagged) {
                if (!ar.ok() || ar.remaining() < 1) {
                    cutShort = true;  // the file ended without a trailer
                    break;
                }
                // Anything but 1 ends the records. The tag is used up by this read, which is what
                // LoadTrailer expects.
                if (ar.readByte() != 1) break;  // the trailer tag
            }
            // Time, elapsed time and values together; the texts and the rest are tested part by
            // part in readOneRecord. A tagged Trend record with 20 values needs 8 + 8 + 80 = 96
            // bytes here.
            const std::size_t head = (tagged ? 8 : 4) + (trend ? 8 : 0) + 4 * static_cast<std::size_t>(n);
            if (!ar.ok() || ar.remaining() < head) {
                cutShort = true;  // cut inside a record
                break;
            }
            // No marker stands before this time, unlike in a body written whole. Files without
            // tags have the 32-bit form.
            const std::int64_t t = tagged ? ar.readRawTime() : static_cast<std::int64_t>(ar.readInt32());
            const double elapsed = trend ? ar.readDouble() : 0.0;
            const int k = RecordCount;
            CMVXData* slot = newRecordOrFail(k, n);
            if (!slot) {
                cutShort = true;
                break;
            }
            CMVXData& rec = *slot;
            rec.TimeStamp = t;
            rec.ElapsedSeconds = elapsed;
            readFloats(ar, rec.Values(), n);
            if (!readOneRecord(ar, rec, trend, true)) {
                Records.release(k);  // cut in the middle: keep the complete ones
                cutShort = true;
                break;
            }
            // Done only for complete records, so a dropped one has no influence on the running
            // offset.
            settle(rec, k);
            RecordCount = k + 1;
        }
    }

    // Scan elapsed times come from the clock times.
    if (!trend && RecordCount > 0) {
        // The first record is the zero point: records taken at 10:00:00 and 10:01:30 get 0 and 90
        // seconds.
        const std::int64_t t0 = localCalendarSeconds(Records.at(0)->TimeStamp);
        for (int k = 0; k < RecordCount; ++k) {
            CMVXData* rec = Records.at(k);
            rec->ElapsedSeconds = static_cast<double>(localCalendarSeconds(rec->TimeStamp) - t0);
        }
    }

    if (v >= 12 && !cutShort) {
        // Has to be determined before LoadTrailer moves the position. A cut trailer is accepted as
        // it is; only data left behind a full one is taken as a sign of the wrong layout.
        const bool fullTrailer = ar.ok() && ar.remaining() >= 20 * kImAiRows;
        LoadTrailer(ar);
        // Nothing follows a complete trailer. Data behind it means the body
        // was read with the other multi-condition alarm layout.
        if (trend && v >= 17 && fullTrailer && ar.remaining() > 0)
            return failRead("the alarm layout of this file does not match the multi-condition alarm setting");
    }

    // With no records both limits are 0, so the cursor becomes 0 and users of it must still test
    // RecordCount, as afterScanBody does.
    const int last = RecordCount > 0 ? RecordCount - 1 : 0;
    auto clampIndex = [last](int& i) {
        if (i > last) i = last;
        if (i < 0) i = 0;
    };
    clampIndex(TrendCursorIndex);
    if (!trend) clampIndex(ScanCursorIndex);
    return true;
}

// ---------------------------------------------------------------------------
// Scan body

void CVarnixMVXDoc::StoreScanBody(plat::ArchiveWriter& ar) {
    auto r = Recipe();
    // Runs first because it may set RecordCount to 0; the returned number is stored further down,
    // long before the records follow.
    const int storedCount = startBodyRecords(1);
    ar.writeInt16(r.i16(rcp::ScanFirstMass));
    ar.writeInt16(r.i16(rcp::ScanLastMass));
    ar.writeInt32(ScanGraphXStart);
    ar.writeInt32(ScanGraphXEnd);
    ar.writeInt32(ScanGraphValue);
    for (int i = 0; i < 4; ++i) ar.writeInt32(r.i32(rcp::ScanTiming + 4 * i));
    ar.writeInt32(r.i32(rcp::ScanJudgmentCount));
    ar.writeInt32(r.i32(rcp::ScanKeepOutput));
    // Group g takes 48 bytes of thresholds and 16 of enables. For group 2, level 1, the three
    // quantities lie at 100, 116 and 132 and the enable at 36. Unlike in writeAlarmRow, the enable
    // goes into the file ahead of the quantities.
    for (int g = 0; g < kScanAlarmGroups; ++g) {
        for (int l = 0; l < 4; ++l) {
            const std::size_t t = rcp::ScanGroupThresholds + 48 * g + 4 * l;
            ar.writeInt32(r.i32(rcp::ScanGroupEnables + 16 * g + 4 * l));
            ar.writeFloat(r.f32(t));
            ar.writeFloat(r.f32(t + 16));
            ar.writeFloat(r.f32(t + 32));
        }
    }
    // This and the next four blocks are copied from the recipe byte for byte. Changing the size or
    // inner layout of one changes the file format.
    ar.writeBytes(r.data() + rcp::GasAlarmBlock, 4 * 35);        // S6
    ar.writeBytes(r.data() + rcp::HostPressureBlock, 4 * 5);     // S7
    ar.writeBytes(r.data() + rcp::CalcDefinitions, 100 * rcp::CalcDefinitionSize);       // S8
    ar.writeBytes(r.data() + rcp::AndAlarmCounts, 8);                                      // S9
    ar.writeBytes(r.data() + rcp::AndAlarmDefinitions, 100 * rcp::AndAlarmDefinitionSize); // S10
    ar.writeInt32(ScanDisplaySelector);
    writeYRanges(ar, false);
    for (int s : ScanExtraSwitch) ar.writeInt32(s);
    for (int s : ScanExtraAlarmSwitch) ar.writeInt32(s);
    ar.writeInt32(ExtraAlarmSwitchCount);
    for (const TraceEntry& e : TraceTable) {
        ar.writeInt32(e.Selected);
        ar.writeInt32(e.TraceId);
    }
    ar.writeInt32(RemoteStartFlag);
    ar.writeInt32(ScanViewValue);
    ar.writeInt32(GraphDisplayMode);
    ar.writeTime(StartTime);
    ar.writeInt32(storedCount);
    ar.writeInt32(ScanPointCount);
    ar.writeInt32(ScanCursorIndex);
    ar.writeInt32(TrendCursorIndex);
    // Reserved space; the reader skips the same 1024 bytes from version 2 on.
    ar.writeZeros(1024);
}

// The order is fixed: the settings tell the reader how long a record is, and the trailer can be
// found only behind the records.
bool CVarnixMVXDoc::SerializeScanBody(plat::ArchiveWriter& ar, int) {
    StoreScanBody(ar);
    StoreScanRecords(&ar);
    StoreTrailer(ar);
    return true;
}

// Fills the recipe and the document's fields, and returns the record count through storedCount.
// The ranges are tested only after everything has been read, when the archive's state is known;
// false means the file was refused.
bool CVarnixMVXDoc::readScanSettings(plat::ArchiveReader& ar, int& storedCount) {
    const int v = DataFileVersion;
    auto r = Recipe();
    r.setI16(rcp::ScanFirstMass, ar.readInt16());
    r.setI16(rcp::ScanLastMass, ar.readInt16());
    ScanGraphXStart = ar.readInt32();
    ScanGraphXEnd = ar.readInt32();
    ScanGraphValue = ar.readInt32();
    for (int i = 0; i < 4; ++i) r.setI32(rcp::ScanTiming + 4 * i, ar.readInt32());
    // Without this part in the file nothing is read and the recipe keeps its values for now;
    // afterScanBody sets most of them to fixed ones later.
    if (v >= 18 && !FileVariantFlag) {
        r.setI32(rcp::ScanJudgmentCount, ar.readInt32());
        r.setI32(rcp::ScanKeepOutput, ar.readInt32());
        for (int g = 0; g < kScanAlarmGroups; ++g) {
            for (int l = 0; l < 4; ++l) {
                const std::size_t t = rcp::ScanGroupThresholds + 48 * g + 4 * l;
                r.setI32(rcp::ScanGroupEnables + 16 * g + 4 * l, ar.readInt32());
                r.setF32(t, ar.readFloat());
                r.setF32(t + 16, ar.readFloat());
                r.setF32(t + 32, ar.readFloat());
            }
        }
    }
    // Files before version 22 do not have these blocks. They are zeroed so that no setting of an
    // earlier recipe is left in them.
    auto block = [&](std::size_t off, std::size_t len) {
        if (v >= 22) ar.readBytes(r.data() + off, len);
        else r.zero(off, len);
    };
    block(rcp::GasAlarmBlock, 4 * 35);
    block(rcp::HostPressureBlock, 4 * 5);
    block(rcp::CalcDefinitions, 100 * rcp::CalcDefinitionSize);
    block(rcp::AndAlarmCounts, 8);
    block(rcp::AndAlarmDefinitions, 100 * rcp::AndAlarmDefinitionSize);
    ScanDisplaySelector = ar.readInt32();
    readYRanges(ar, false);
    for (int& s : ScanExtraSwitch) s = ar.readInt32();
    for (int& s : ScanExtraAlarmSwitch) s = ar.readInt32();
    ExtraAlarmSwitchCount = ar.readInt32();
    // The recipe holds the three extra switches as consecutive 32-bit values in the same order as
    // the document.
    for (int i = 0; i < 3; ++i) r.setI32(rcp::TotalPressureOn + 4 * i, ScanExtraSwitch[i]);

    // Trace table: its size grew with the versions.
    if (v >= 21) {
        const int pairs = v >= 22 ? kTraceEntries : 310;
        for (int i = 0; i < pairs; ++i) {
            TraceTable[i].Selected = ar.readInt32();
            TraceTable[i].TraceId = ar.readInt32();
        }
    } else {
        // The older table is shifted by half a pair: entry 0 has only its Selected value and entry
        // n + 1 only its TraceId. For version 16 that means entries 1 to 20 in full and the
        // TraceId of entry 21, together 42 values.
        const int n = v >= 19 ? 300 : (v >= 16 ? 20 : 8);
        TraceTable[0].Selected = ar.readInt32();
        for (int i = 1; i <= n; ++i) {
            TraceTable[i].Selected = ar.readInt32();
            TraceTable[i].TraceId = ar.readInt32();
        }
        TraceTable[n + 1].TraceId = ar.readInt32();
    }
    if (v >= 25) RemoteStartFlag = ar.readInt32();
    ScanViewValue = ar.readInt32();
    GraphDisplayMode = ar.readInt32();
    StartTime = ar.readTime();
    storedCount = ar.readInt32();
    ScanPointCount = ar.readInt32();
    ScanCursorIndex = ar.readInt32();
    TrendCursorIndex = ar.readInt32();
    if (v >= 2) ar.skip(1024);
    if (!ar.ok()) return failRead(ar.error());

    const int first = r.i16(rcp::ScanFirstMass);
    if (storedCount < 0) return failRead("negative record count");
    if (ScanPointCount < 0 || ScanPointCount > kMaxScanPoints) return failRead("Scan point count out of range");
    // afterScanBody writes CursorValues from index first on, one for each point. This test keeps
    // the highest of those indexes at or below kMaxMassNumber.
    if (first < 0 || first + ScanPointCount > kMaxMassNumber + 1) return failRead("Scan mass range out of range");
    // Replaces the stored alarm count by one derived from the switches and sets ExtraValueCount,
    // which readRecords needs for the record length.
    recountExtraValues(ScanExtraSwitch, ScanExtraAlarmSwitch);
    return true;
}

bool CVarnixMVXDoc::SerializeScanBody(plat::ArchiveReader& ar, int) {
    int storedCount = 0;
    if (!readScanSettings(ar, storedCount)) return false;
    // The settings must have been read before this, and afterScanBody needs both the records and
    // the cursor index that readRecords has brought into range.
    if (!readRecords(ar, storedCount, false)) return false;
    afterScanBody();
    return true;
}

// Shared by the Scan and Analog readers, whose files carry no channel settings.
void CVarnixMVXDoc::resetChannelsForNonTrend() {
    auto r = Recipe();
    r.setI32(rcp::JudgmentCount, 1);
    r.setI32(rcp::PressureWarningActive, 0);
    r.setI32(rcp::KeepOutput, 0);
    for (int k = 0; k < 20; ++k) {
        // Channels 1 to 20 get masses 2 to 21.
        r.setI16(rcp::ChannelMass + 2 * k, static_cast<std::int16_t>(k + 2));
        r.setI32(rcp::ChannelOn + 4 * k, 0);
        r.zero(rcp::SingleThresholds + 48 * k, 48);
        r.setI32(rcp::SingleEnables + 16 * k, 0);
    }
}

// Brings the document and the recipe into a consistent state once settings and records are in:
// switches and counts, request period, values at the cursor, trace table, and finally the recipe
// parts that a Scan file does not define.
void CVarnixMVXDoc::afterScanBody() {
    auto r = Recipe();
    recountExtraValues(ScanExtraSwitch, ScanExtraAlarmSwitch);
    if (AnalogInput[0].DataType == 0 && host_->gaugeKind(SensorNumber) != 0 && RecipeMode() == 1) {
        ScanExtraAlarmSwitch[1] = 0;
        // The alarm switch has changed, so the counts taken above no longer fit.
        recountExtraValues(ScanExtraSwitch, ScanExtraAlarmSwitch);
    }
    ScanRequestPeriodMs = RequestPeriodMs(r.i32(rcp::ScanTiming + 8) != 0, ScanPointCount, r.u8(rcp::Speed),
                                          r.i32(rcp::ScanTiming + 12));

    // Values of the record under the cursor.
    const int first = r.i16(rcp::ScanFirstMass);
    // Without a record the values below become 1e-15, the same start value that
    // ResetForNewMeasurement uses.
    const CMVXData* rec = RecordCount > 0 ? Records.at(ScanCursorIndex) : nullptr;
    for (int j = 0; j < ScanPointCount; ++j) CursorValues[first + j] = rec ? rec->Value(j) : 1e-15f;
    // Only recorded extras occupy a place behind the scan points, but each has its fixed slot.
    // With 49 points and switches {1,0,1}, value 49 goes to slot 401 and value 50 to slot 403.
    int extra = ScanPointCount;
    for (int i = 0; i < 3; ++i)
        if (ScanExtraSwitch[i]) CursorValues[401 + i] = rec ? rec->Value(extra++) : 1e-15f;

    // Trace table entries must name masses of the sweep.
    const int last = r.i16(rcp::ScanLastMass);
    const int width = last - first + 1;
    // With masses 2 to 50 the width is 49. An entry naming mass 60 is moved to 50 and deselected,
    // and entries 50 to 300 are cleared because the sweep has no more masses to offer. The width
    // test comes last so that it overrides the other two.
    for (int i = 1; i <= 300; ++i) {
        TraceEntry& e = TraceTable[i];
        if (e.TraceId < first) { e.TraceId = first; e.Selected = 0; }
        else if (e.TraceId > last) { e.TraceId = last; e.Selected = 0; }
        if (i > width) { e.TraceId = 0; e.Selected = 0; }
    }
    // The extra trace (entry 301: 1 total pressure, 2 and 3 the analog
    // inputs) may only name an extra value that is recorded. The numeric
    // display switch is kept as stored.
    TraceEntry& auxTrace = TraceTable[301];
    if (auxTrace.TraceId >= 1 && auxTrace.TraceId <= 3 && !ScanExtraSwitch[auxTrace.TraceId - 1]) auxTrace.TraceId = 0;

    // The recipe copy: only the Scan part is meaningful in a Scan file.
    r.setI16(rcp::AnalogFirstMass, r.i16(rcp::ScanFirstMass));
    r.setI16(rcp::AnalogLastMass, r.i16(rcp::ScanLastMass));
    const std::int32_t timing[4] = {0, 60, 1, 10};
    for (int i = 0; i < 4; ++i) r.setI32(rcp::TrendTiming + 4 * i, timing[i]);
    resetChannelsForNonTrend();
    r.setI32(rcp::ScanJudgmentCount, 1);
    r.setI32(rcp::ScanKeepOutput, 0);
    // Starting one group in leaves group 0 as it was read; the other 302 of the 303 groups lose
    // their thresholds here and their enables in the next line.
    r.zero(rcp::ScanGroupThresholds + 48, 302 * 48);
    r.zero(rcp::ScanGroupEnables + 16, 302 * 16);
}

// ---------------------------------------------------------------------------
// Trend body

void CVarnixMVXDoc::StoreTrendBody(plat::ArchiveWriter& ar) {
    auto r = Recipe();
    // As in the Scan body, this comes before the count is stored, because it may restart the
    // records from 0.
    const int storedCount = startBodyRecords(2);
    for (int k = 0; k < 20; ++k) {
        ar.writeInt32(r.i32(rcp::ChannelOn + 4 * k));
        ar.writeInt16(r.i16(rcp::ChannelMass + 2 * k));
        ar.writeInt32(ChannelDisplayValue[k]);
    }
    ar.writeInt32(r.i32(rcp::PressureWarningActive));
    ar.writeInt32(r.i32(rcp::KeepOutput));
    ar.writeInt32(r.i32(rcp::JudgmentCount));
    for (int row = 0; row < kTrendAlarmRows; ++row)
        writeAlarmRow<kRealTimeLevels>(ar, r, kSingleSet.thresholds, kSingleSet.enables, row);
    // The reader decides by its own flag whether to expect this block. If the two settings differ,
    // all fields behind it are read from the wrong place, which the checks in readTrendSettings
    // and readRecords look for.
    if (host_->multiAlarmFlag()) {
        for (std::size_t c : kMultiCounts) {
            ar.writeInt32(r.i32(c + 4));  // keep output
            ar.writeInt32(r.i32(c));      // judgment counts
        }
        for (int row = 0; row < kMultiSetRows; ++row) {
            for (const RealTimeSet& set : {kIdleSet, kProcessSet})
                writeAlarmRow<kRealTimeLevels>(ar, r, set.thresholds, set.enables, row);
            for (const EndOfStepSet& set : kEndSets)
                writeAlarmRow<kEndOfStepSlots>(ar, r, set.thresholds, set.enables, row);
        }
    }
    ar.writeInt32(r.i32(rcp::DvCloseOnly));
    for (int i = 0; i < 4; ++i) ar.writeInt32(r.i32(rcp::TrendTiming + 4 * i));
    ar.writeInt32(TrendDisplaySelector);
    ar.writeInt32(GraphDisplayMode);
    writeYRanges(ar, false);
    ar.writeInt32(TrendExtraSwitch[0]);
    // The reader takes the extra values each record carries from these
    // switches, so they are stored as the records were taken even when the
    // recipe was changed since: a switch without its recorded value, or a
    // recorded value without its switch, would shift every record read.
    std::int32_t analogOn[2], ratioOn[2];
    const bool ratiosKept = RecipeMode() != 6;   // the reader drops them for He leak
    for (int k = 0; k < 2; ++k) {
        const bool recorded = TrendExtraSwitch[k + 1] != 0;
        ratioOn[k] = recorded && ratiosKept && r.i32(k == 0 ? rcp::Ratio1On : rcp::Ratio2On) != 0;
        // A recorded value needs at least one switch. If neither the analog input nor a ratio is
        // on in the recipe any more, the analog switch is stored as 1, so the reader still counts
        // the value. Without a recorded value both stay 0.
        analogOn[k] = recorded && (r.i32(k == 0 ? rcp::Analog1On : rcp::Analog2On) != 0 || !ratioOn[k]);
    }
    ar.writeInt32(analogOn[0]);
    ar.writeInt32(analogOn[1]);
    ar.writeInt32(ratioOn[0]);
    ar.writeInt32(ratioOn[1]);
    for (int i = 0; i < 4; ++i) ar.writeInt32(r.i32(rcp::RatioMasses + 4 * i));
    for (int s : TrendExtraAlarmSwitch) ar.writeInt32(s);
    ar.writeInt32(r.i32(rcp::SortChannels));
    // Kept in the file for its place in the layout; on reading it is replaced by a count taken
    // from the switches.
    ar.writeInt32(ExtraAlarmSwitchCount);
    ar.writeInt32(storedCount);
    ar.writeInt32(TrendValueCount);
    ar.writeInt32(TrendCursorIndex);
    writeTrendGraphSettings(ar);
    ar.writeInt32(TrendMarkSpare);
    for (int k = 0; k < 19; ++k) ar.writeInt32(ChannelMarks[k]);
    ar.writeString(ChamberName);
    ar.writeInt32(RemoteStartFlag);
    ar.writeZeros(1024);
}

// The Trend graph settings of the file: the time span; the bar graph's 24
// switches, first whether it is drawn, then the bars of Ch1..Ch20, the total
// pressure and analog inputs 1 and 2; the cursor record. The document keeps
// "drawn" in the graph display mode (the file's earlier field, written with
// the same value) and the bars' pressure-warning marks outside the file.
void CVarnixMVXDoc::writeTrendGraphSettings(plat::ArchiveWriter& ar) const {
    ar.writeInt32(TrendGraphSettings[0]);
    ar.writeInt32(GraphDisplayMode);
    for (int i = 1; i <= kTrendBarItems; ++i) ar.writeInt32(TrendGraphSettings[i]);
    ar.writeInt32(TrendGraphSettings[kTrendGraphCursorSlot]);
}

void CVarnixMVXDoc::readTrendGraphSettings(plat::ArchiveReader& ar, int version) {
    // Cleared first, so slots that no branch below sets hold 0.
    for (std::int32_t& g : TrendGraphSettings) g = 0;
    if (version < 2) {
        // Files before the block: the settings of a new document.
        TrendGraphSettings[0] = 2;
        TrendGraphSettings[kTrendGraphCursorSlot] = -1;
        GraphDisplayMode = 0;
        return;
    }
    TrendGraphSettings[0] = ar.readInt32();
    // Overwrites the mode read earlier in the settings; both fields were written from the same
    // variable.
    GraphDisplayMode = ar.readInt32();
    for (int i = 1; i <= kTrendBarItems; ++i) TrendGraphSettings[i] = ar.readInt32();
    TrendGraphSettings[kTrendGraphCursorSlot] = ar.readInt32();
}

bool CVarnixMVXDoc::SerializeTrendBody(plat::ArchiveWriter& ar, int) {
    StoreTrendBody(ar);
    StoreTrendRecords(0, &ar);
    StoreTrailer(ar);
    return true;
}

// Counterpart of StoreTrendBody, with a branch wherever an older version has a different layout.
// Each branch must consume exactly the bytes of its version, and values an old file lacks are
// either set to fixed ones or left alone.
bool CVarnixMVXDoc::readTrendSettings(plat::ArchiveReader& ar, int& storedCount) {
    const int v = DataFileVersion;
    auto r = Recipe();
    for (int k = 0; k < 20; ++k) {
        r.setI32(rcp::ChannelOn + 4 * k, ar.readInt32());
        r.setI16(rcp::ChannelMass + 2 * k, ar.readInt16());
        ChannelDisplayValue[k] = ar.readInt32();
    }
    r.setI32(rcp::PressureWarningActive, ar.readInt32());
    r.setI32(rcp::KeepOutput, ar.readInt32());
    r.setI32(rcp::JudgmentCount, ar.readInt32());
    if (v >= 11) {
        for (int row = 0; row < kTrendAlarmRows; ++row)
            readAlarmRow<kRealTimeLevels>(ar, r, kSingleSet.thresholds, kSingleSet.enables, row);
    } else {
        // Older files: channels only, levels stored as Error(Low), Error(Hi),
        // Warning(Low), Warning(Hi); concentrations from version 4.
        static constexpr int kLevelOf[4] = {0, 3, 1, 2};
        for (int row = 0; row < kOldTrendAlarmRows; ++row) {
            for (int f = 0; f < 4; ++f) {
                // The position in the file is turned into the level of the recipe. For row 2 and f
                // = 1 the level is 3, so the first quantity goes to 96 + 12 = 108 and the enable
                // to 32 + 12 = 44.
                const int l = kLevelOf[f];
                const std::size_t t = kSingleSet.thresholds + 48 * row + 4 * l;
                r.setF32(t, ar.readFloat());
                r.setF32(t + 16, ar.readFloat());
                // Before version 4 nothing may be read here, or the enable that follows would be
                // taken for a threshold.
                r.setF32(t + 32, v >= 4 ? ar.readFloat() : 0.0f);
                r.setI32(kSingleSet.enables + 16 * row + 4 * l, ar.readInt32());
            }
        }
        // Old files have 20 rows only; the last two of the 22 are cleared instead of keeping the
        // thresholds of an earlier recipe.
        r.zero(kSingleSet.thresholds + 48 * 20, 48 * 2);
        r.zero(kSingleSet.enables + 16 * 20, 16 * 2);
    }
    if (v >= 17 && host_->multiAlarmFlag()) {
        // The whole block is tested at once, so a file that ends too early is refused before part
        // of it has replaced recipe values.
        if (ar.remaining() < kMultiBlockBytes) return failRead(ar.ok() ? "file ends in the alarm block" : ar.error());
        for (std::size_t c : kMultiCounts) {
            r.setI32(c + 4, ar.readInt32());
            r.setI32(c, ar.readInt32());
        }
        for (int row = 0; row < kMultiSetRows; ++row) {
            for (const RealTimeSet& set : {kIdleSet, kProcessSet})
                readAlarmRow<kRealTimeLevels>(ar, r, set.thresholds, set.enables, row);
            for (const EndOfStepSet& set : kEndSets)
                readAlarmRow<kEndOfStepSlots>(ar, r, set.thresholds, set.enables, row);
        }
    }
    r.setI32(rcp::DvCloseOnly, v >= 10 ? ar.readInt32() : 0);
    for (int i = 0; i < 4; ++i) r.setI32(rcp::TrendTiming + 4 * i, ar.readInt32());
    TrendDisplaySelector = ar.readInt32();
    GraphDisplayMode = ar.readInt32();
    readYRanges(ar, false);
    TrendExtraSwitch[0] = ar.readInt32();
    r.setI32(rcp::TotalPressureOn, TrendExtraSwitch[0]);
    if (v >= 11) {
        r.setI32(rcp::Analog1On, ar.readInt32());
        r.setI32(rcp::Analog2On, ar.readInt32());
        r.setI32(rcp::Ratio1On, ar.readInt32());
        r.setI32(rcp::Ratio2On, ar.readInt32());
        for (int i = 0; i < 4; ++i) r.setI32(rcp::RatioMasses + 4 * i, ar.readInt32());
        // Must come before the switches are derived below. With the ratios dropped, only the
        // analog switches decide whether a record carries the value, which is what StoreTrendBody
        // allows for.
        if (RecipeMode() == 6) {
            r.setI32(rcp::Ratio1On, 0);
            r.setI32(rcp::Ratio2On, 0);
        }
        // Analog input and ratio share one place in the record, so either switch, or both
        // together, means one value.
        TrendExtraSwitch[1] = (r.i32(rcp::Analog1On) || r.i32(rcp::Ratio1On)) ? 1 : 0;
        TrendExtraSwitch[2] = (r.i32(rcp::Analog2On) || r.i32(rcp::Ratio2On)) ? 1 : 0;
    } else {
        // Before version 11 there were no ratios in the file: the two switches are stored directly
        // and stand for the analog inputs.
        TrendExtraSwitch[1] = ar.readInt32();
        TrendExtraSwitch[2] = ar.readInt32();
        r.setI32(rcp::Analog1On, TrendExtraSwitch[1]);
        r.setI32(rcp::Analog2On, TrendExtraSwitch[2]);
        r.setI32(rcp::Ratio1On, 0);
        r.setI32(rcp::Ratio2On, 0);
    }
    for (int& s : TrendExtraAlarmSwitch) s = ar.readInt32();
    if (v >= 24 || FileVariantFlag) r.setI32(rcp::SortChannels, ar.readInt32());
    ExtraAlarmSwitchCount = ar.readInt32();
    storedCount = ar.readInt32();
    TrendValueCount = ar.readInt32();
    TrendCursorIndex = ar.readInt32();
    readTrendGraphSettings(ar, v);
    if (v >= 13) {
        TrendMarkSpare = ar.readInt32();
        for (int k = 0; k < 19; ++k) ChannelMarks[k] = ar.readInt32();
    }
    if (v >= 10) {
        ChamberName = ar.readString(kMaxHeaderString);
        RemoteStartFlag = ar.readInt32();
    }
    if (v >= 2) ar.skip(1024);
    if (!ar.ok()) return failRead(ar.error());
    // A file written with the other multi-condition alarm setting is read from
    // the wrong place from the alarm block on; these checks catch it.
    if (storedCount < 0) return failRead("negative record count (alarm settings of another installation?)");
    // The count decides how much is allocated and read for each record, so it has to be in range
    // before readRecords uses it.
    if (TrendValueCount < 0 || TrendValueCount > kMaxTrendValues)
        return failRead("Trend value count out of range (alarm settings of another installation?)");
    // Sets ExtraValueCount for readRecords and replaces the stored alarm count.
    recountExtraValues(TrendExtraSwitch, TrendExtraAlarmSwitch);
    return true;
}

bool CVarnixMVXDoc::SerializeTrendBody(plat::ArchiveReader& ar, int) {
    int storedCount = 0;
    if (!readTrendSettings(ar, storedCount)) return false;
    if (!readRecords(ar, storedCount, true)) return false;
    afterTrendBody();
    return true;
}

void CVarnixMVXDoc::afterTrendBody() {
    auto r = Recipe();
    recountExtraValues(TrendExtraSwitch, TrendExtraAlarmSwitch);
    ErrWarBarSwitch() = 1;
    // These hold channel numbers from 1 to 20, with 0 for no such channel. When several channels
    // have the same mass, the first one is kept; whether a channel is switched on is not looked
    // at.
    ArChannel36 = ArChannel40 = 0;
    if (ArDisplayActive) {
        for (int k = 0; k < 20; ++k) {
            const int mass = r.i16(rcp::ChannelMass + 2 * k);
            if (mass == 36 && !ArChannel36) ArChannel36 = k + 1;
            if (mass == 40 && !ArChannel40) ArChannel40 = k + 1;
        }
    }
    // Uses the timing just read from the file, with the number of channel values but without the
    // extra ones.
    TrendRequestPeriodMs = RequestPeriodMs(r.i32(rcp::TrendTiming + 8) != 0, TrendValueCount, r.u8(rcp::Speed),
                                           r.i32(rcp::TrendTiming + 12));
    // A Trend file has no mass range for Scan or Analog, so both get the range 2 to 50, and the
    // Scan timing gets the same fixed values the other readers use.
    r.setI16(rcp::ScanFirstMass, 2);
    r.setI16(rcp::ScanLastMass, 50);
    r.setI16(rcp::AnalogFirstMass, 2);
    r.setI16(rcp::AnalogLastMass, 50);
    const std::int32_t timing[4] = {0, 60, 1, 10};
    for (int i = 0; i < 4; ++i) r.setI32(rcp::ScanTiming + 4 * i, timing[i]);
}

// ---------------------------------------------------------------------------
// Whole document

void CVarnixMVXDoc::Serialize(plat::ArchiveWriter& ar) {
    StoreFileHeader(ar);
    // Modes 2 and 6 share the Trend body. Any mode outside these four leaves a file that consists
    // of the header alone.
    switch (MeasurementMode) {
    case 1: SerializeScanBody(ar, 1); break;
    case 2:
    case 6: SerializeTrendBody(ar, 1); break;
    case 3: SerializeAnalogBody(ar); break;
    default: break;
    }
}

bool CVarnixMVXDoc::Serialize(plat::ArchiveReader& ar) {
    // From here on IsWrittenContinuously returns false for this document, so a later save writes
    // all its records and never restarts the count at 0.
    LoadedFromFileFlag = 1;
    GraphOnlyFlag = 0;
    // Cleared before reading so that an error found afterwards belongs to this file and not to an
    // earlier attempt.
    lastReadError_.clear();
    return LoadFileHeader(ar, 1);
}
