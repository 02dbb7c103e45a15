/*
 * Composes the bytes of a data file for a chosen version and mode, and walks such bytes again to
 * pull out one block of a Trend file. build() writes the common header, then the scan, trend or
 * analog body; scan and trend bodies end with the shared record writer, while the analog body
 * writes its own sweeps. The fields carry no tags, so the version number alone decides which are
 * present and where later ones start. The walker repeats the header and Trend layout as skip
 * lengths, so a field added, removed or resized in the writer has to be changed there as well.
 */
#include "tests/document/fixture_writer.h"

#include <cstring>

#include "platform/core/archive.h"

namespace fixture {

// Versions 0 to 8 come from the table, and from 9 on the printed number is three less than the
// version: 9 gives "KESTO VarnixMVX 6" and 26 gives "KESTO VarnixMVX 23". The argument must not be
// negative, as it indexes the table directly.
std::string signatureOf(int v) {
    static const char* kOld[] = {"KESTO MVX3 2", "KESTO MVX3 4", "KESTO MVX3 5", "KESTO MVX3 6",
                                 "KESTO VarnixMVX 1", "KESTO VarnixMVX 2", "", "KESTO VarnixMVX 4", ""};
    if (v <= 8) return kOld[v];
    return "KESTO VarnixMVX " + std::to_string(v - 3);
}

namespace {

void header(plat::ArchiveWriter& w, const Spec& s) {
    const int v = s.version;
    // A signature set in the spec replaces only this text; the layout below still follows
    // s.version, so the two can be made to disagree on purpose.
    w.writeString(s.signature.empty() ? signatureOf(v) : s.signature);
    w.writeInt32(s.sensor);
    if (v >= 23) {
        w.writeString(s.chamber);
        w.writeString(s.equipment);
    }
    w.writeInt32(s.recipe);
    w.writeString(s.comment);
    w.writeString(s.recipeName);
    w.writeInt32(s.sensorTypeCode);
    w.writeByte(static_cast<std::uint8_t>(s.mode));
    w.writeByte(70);   // ionisation voltage
    w.writeByte(2);    // speed index
    w.writeByte(1);    // quantity
    w.writeByte(1);    // reference
    w.writeByte(0);    // data save
    w.writeString(s.model);
    w.writeInt16(s.highestMass);  // value 3
    w.writeInt16(1);              // value 2
    w.writeInt32(1);              // value 5
    for (int i = 0; i < 4; ++i) w.writeInt16(static_cast<std::int16_t>(100 + i));  // values 6..9
    w.writeInt32(1);              // 10
    w.writeInt16(2);              // 11
    w.writeInt16(0);              // 12
    w.writeInt32(1);              // 13
    w.writeInt16(70);             // 14
    w.writeInt16(70);             // 15
    w.writeInt32(0);              // 16
    w.writeInt32(1);              // 17
    w.writeInt16(60);             // 18
    w.writeInt32(1);              // collector: Faraday cup
    w.writeInt32(0);
    w.writeInt32(0);
    w.writeInt32(850);            // SEM voltage setting
    for (int i = 0; i < 3; ++i) w.writeInt32(1);
    w.writeFloat(2e-3f);          // sensitivity pressure
    w.writeFloat(4e-9f);          // sensitivity current
    for (int i = 0; i < 4; ++i) w.writeInt32(i);
    w.writeFloat(1.5f);
    w.writeFloat(0.5f);
    // The version checks alternate because the fields of version 12 lie between and after those of
    // version 8. Version 8 stores two floats here (auto start, 2.0); version 12 stores six (auto
    // start, 0.5, 2.0, 3.0, 4.0, 5.0). Merging the checks would change the order.
    if (v >= 8) w.writeFloat(s.autoStart);
    if (v >= 12) w.writeFloat(0.5f);
    if (v >= 8) w.writeFloat(2.0f);
    if (v >= 12) {
        w.writeFloat(3.0f);
        w.writeFloat(4.0f);
        w.writeFloat(5.0f);
    }
    if (v >= 26)
        for (int i = 0; i < 8; ++i) w.writeFloat(10.0f + i);
    if (v >= 8) w.writeInt32(2);   // gauge kind 1
    if (v >= 15) w.writeInt32(3);  // gauge kind 2
    for (int i = 0; i < 4; ++i) w.writeInt32(10 + i);
    w.writeFloat(2.5f);
    w.writeFloat(-0.5f);
    // Versions 0 and 1 have no such field; analogBody() settles the layout for them from the
    // version alone.
    if (v >= 2) w.writeInt32(s.extendedFlag);
    if (v >= 3) w.writeInt32(1);   // Torr
    if (v >= 5) w.writeByte(s.linearity);
    if (v >= 7) {
        w.writeInt32(s.emission);
        w.writeInt32(1);
        w.writeFloat(0.02f);
    }
    if (v >= 9)
        for (int i = 0; i < 4; ++i) w.writeInt32(1);
}

// Writes 9 integers, 4 more from version 4, and 15 more unless the file is analog. A version 26
// scan or trend block is therefore 28 integers, or 112 bytes.
void yBlock(plat::ArchiveWriter& w, int v, bool analog) {
    w.writeInt32(1);  // log flag C0
    for (int i = 0; i < 8; ++i) w.writeInt32(-i);  // C0 and P
    if (v >= 4)
        for (int i = 0; i < 4; ++i) w.writeInt32(-20 - i);
    if (analog) return;
    for (int i = 0; i < 15; ++i) w.writeInt32(i);
}

void fixedText(plat::ArchiveWriter& w, const std::string& text, const std::vector<std::uint8_t>& raw, std::size_t n) {
    if (!raw.empty()) {
        // Raw bytes take precedence over the text and are zero-filled or cut to exactly n, so the
        // fields after them keep their place.
        std::vector<std::uint8_t> b(raw);
        b.resize(n, 0);
        w.writeBytes(b.data(), n);
    } else {
        w.writeChars(text, n);
    }
}

void records(plat::ArchiveWriter& w, const Spec& s, bool trend) {
    const int v = s.version;
    for (const Record& r : s.records) {
        // From version 12 a byte 1 announces a record and a byte 2 announces the closing block, so
        // the end can be found without a record count.
        if (v >= 12) w.writeByte(1);
        // Continuous files store their times in another form than finished ones: a raw time from
        // version 12, a 32-bit integer before that.
        if (s.continuous) {
            if (v >= 12) w.writeRawTime(r.time);
            else w.writeInt32(static_cast<std::int32_t>(r.time));
        } else {
            w.writeTime(r.time);
        }
        if (trend) w.writeDouble(r.elapsed);
        // No count precedes the values, so the spec must supply as many per record as the counts
        // and switches in the body call for.
        for (float f : r.values) w.writeFloat(f);
        // Trend records gain the substrate and lot texts at version 10, scan records only at
        // version 17. The substrate field is 6 bytes in Trend versions 10 to 16 and 17 bytes
        // otherwise; the lot field is 31 in both.
        const bool texts = trend ? v >= 10 : v >= 17;
        if (texts) {
            fixedText(w, r.substrate, r.rawSubstrate, (trend && v < 17) ? 6 : 17);
            fixedText(w, r.lot, {}, 31);
        }
        if (v >= 20) {
            w.writeFloat(r.hostPressure);
            w.writeFloat(r.referenceRatio);
        }
        if (v >= 23) w.writeString(r.step);
        if (!trend && v >= 22) {
            w.writeFloat(r.calc0);
            // Completes 100 calculated floats, of which just the first can be set from the spec.
            w.writeZeros(99 * 4);
        }
    }
    if (v >= 12 && s.trailer) {
        w.writeByte(2);
        // The closing block is 400 bytes after its marker; the first integer comes from the spec
        // and the remaining 396 bytes are zero.
        w.writeInt32(s.imAiMass0);
        w.writeZeros(400 - 4);
    }
}

// A continuous file stores 0 even when it holds records and even when overrideCount is set.
// Otherwise the override wins: three records with storedCount 5 and overrideCount on store 5,
// which gives a file whose count and contents differ.
int storedCount(const Spec& s) {
    if (s.continuous) return 0;
    return s.overrideCount ? s.storedCount : static_cast<int>(s.records.size());
}

void scanBody(plat::ArchiveWriter& w, const Spec& s) {
    const int v = s.version;
    // This signature selects a layout that departs from its version number: here it leaves out the
    // alarm-sized block of version 18, and in trendBody() it adds an integer that otherwise begins
    // at version 24.
    const bool variant = s.signature == "KESTO VarnixMVX 4052";
    w.writeInt16(static_cast<std::int16_t>(s.firstMass));
    // The last mass is inclusive: first mass 1 with 4 points stores 1 and 4.
    w.writeInt16(static_cast<std::int16_t>(s.firstMass + s.points - 1));
    w.writeInt32(1); w.writeInt32(50); w.writeInt32(2);
    w.writeInt32(0); w.writeInt32(60); w.writeInt32(1); w.writeInt32(10);
    if (v >= 18 && !variant) {
        w.writeInt32(3); w.writeInt32(1);
        // 303 groups of 4 entries at 16 bytes each, 19392 bytes after the two leading integers.
        for (int g = 0; g < 303; ++g)
            for (int l = 0; l < 4; ++l) {
                w.writeInt32(1);
                w.writeFloat(1e-9f); w.writeFloat(1e-5f); w.writeFloat(5.0f);
            }
    }
    if (v >= 22) w.writeZeros(4 * 35 + 4 * 5 + 10400 + 8 + 6800);
    w.writeInt32(0);  // display selector
    yBlock(w, v, false);
    for (int x : s.extraSwitch) w.writeInt32(x);
    for (int i = 0; i < 3; ++i) w.writeInt32(0);
    w.writeInt32(0);
    // Version 21 stores 310 pairs and version 22 on 410. Older files hold 300 pairs (19 and 20),
    // 20 pairs (16 to 18) or 8 pairs, with one integer before them and one after, so the older
    // form is not just a shorter list.
    if (v >= 21) {
        const int pairs = v >= 22 ? 410 : 310;
        for (int i = 0; i < pairs; ++i) { w.writeInt32(1); w.writeInt32(i); }
    } else {
        const int n = v >= 19 ? 300 : (v >= 16 ? 20 : 8);
        w.writeInt32(1);
        for (int i = 1; i <= n; ++i) { w.writeInt32(1); w.writeInt32(i); }
        w.writeInt32(77);
    }
    if (v >= 25) w.writeInt32(1);
    w.writeInt32(2);
    w.writeInt32(0);
    w.writeTime(1704164645);
    w.writeInt32(storedCount(s));
    w.writeInt32(s.points);
    w.writeInt32(s.scanCursor);
    w.writeInt32(s.trendCursor);
    if (v >= 2) w.writeZeros(1024);
    records(w, s, false);
}

void trendBody(plat::ArchiveWriter& w, const Spec& s) {
    const int v = s.version;
    const bool variant = s.signature == "KESTO VarnixMVX 4052";
    for (int k = 0; k < 20; ++k) {
        // Switches on the first trendValues channels out of 20. Their masses run 36, 40, 4, 5 and
        // so on.
        w.writeInt32(k < s.trendValues ? 1 : 0);
        w.writeInt16(static_cast<std::int16_t>(k == 0 ? 36 : (k == 1 ? 40 : 2 + k)));
        w.writeInt32(1);
    }
    w.writeInt32(1); w.writeInt32(0); w.writeInt32(3);
    if (v >= 11) {
        // From version 11 there are 22 rows of 16-byte entries; the last two rows get fixed values
        // because the spec arrays have only 20. Before that there are 20 rows, with 12-byte
        // entries that grow to 16 at version 4.
        for (int row = 0; row < 22; ++row)
            for (int l = 0; l < 4; ++l) {
                w.writeFloat(row < 20 ? s.singleIon[row][l] : 7.0f);
                w.writeFloat(0.0f); w.writeFloat(0.0f);
                w.writeInt32(row < 20 ? s.singleEnable[row][l] : 1);
            }
    } else {
        for (int row = 0; row < 20; ++row)
            for (int f = 0; f < 4; ++f) {
                w.writeFloat(s.singleIon[row][f]);
                w.writeFloat(0.0f);
                if (v >= 4) w.writeFloat(0.0f);
                w.writeInt32(s.singleEnable[row][f]);
            }
    }
    // 6024 bytes whose presence is not marked in the file, so whoever reads it has to know the
    // setting from elsewhere.
    if (v >= 17 && s.multiAlarm) w.writeZeros(5 * 8 + 22 * 17 * 16);
    if (v >= 10) w.writeInt32(1);
    w.writeInt32(0); w.writeInt32(60); w.writeInt32(0); w.writeInt32(s.trendPeriodTenths);
    w.writeInt32(0);
    w.writeInt32(0);
    yBlock(w, v, false);
    w.writeInt32(s.extraSwitch[0]);
    if (v >= 11) {
        w.writeInt32(s.extraSwitch[1]); w.writeInt32(s.extraSwitch[2]);
        w.writeInt32(0); w.writeInt32(0);
        for (int i = 0; i < 4; ++i) w.writeInt32(0);
    } else {
        w.writeInt32(s.extraSwitch[1]); w.writeInt32(s.extraSwitch[2]);
    }
    for (int i = 0; i < 3; ++i) w.writeInt32(0);
    if (v >= 24 || variant) w.writeInt32(1);
    w.writeInt32(0);
    w.writeInt32(storedCount(s));
    w.writeInt32(s.trendValues);
    w.writeInt32(s.trendCursor);
    if (v >= 2)
        for (int i = 0; i < 26; ++i)
            w.writeInt32(s.trendGraphSettings.empty() ? i : s.trendGraphSettings[std::size_t(i)]);
    if (v >= 13)
        for (int i = 0; i < 20; ++i) w.writeInt32(i == 0 ? 99 : 1);
    if (v >= 10) {
        w.writeString(s.chamber);
        w.writeInt32(1);
    }
    if (v >= 2) w.writeZeros(1024);
    records(w, s, true);
}

void analogBody(plat::ArchiveWriter& w, const Spec& s) {
    const int v = s.version;
    w.writeInt16(1);
    w.writeInt16(100);
    w.writeInt32(0); w.writeInt32(100); w.writeInt32(20);
    yBlock(w, v, true);
    w.writeTime(1704164645);
    w.writeTime(1704164700);
    w.writeInt32(0);
    if (v >= 2) w.writeZeros(1024);
    // Version 0 is never extended, version 1 always is, and from version 2 the header flag
    // decides.
    const bool extended = (v >= 2 ? s.extendedFlag : (v == 1 ? 1 : 0)) != 0;
    const int entries = extended ? 400 : 300;
    // A sample range of 300 gives 300 * 20 = 6000 samples, the same as the fixed layout; the
    // extended file still differs by its range field and its 400 table entries.
    const int samples = extended ? s.sampleRange * 20 : 6000;
    if (extended) w.writeInt16(static_cast<std::int16_t>(s.sampleRange));
    for (int m = 1; m <= entries; ++m) {
        // Every 50th entry is marked and has its own value, 20 * m (1000 for entry 50); the others
        // hold -1. Entry 300 takes its last number from the spec, so one table value can be
        // varied.
        w.writeInt32(m % 50 == 0 ? 1 : 0);
        w.writeInt32(m % 50 == 0 ? 20 * m : -1);
        w.writeInt32(m == 300 ? s.dac300 : 20 * m);
    }
    for (int sweep = 0; sweep < s.sweeps; ++sweep) {
        // The first sweep has no number in front; the second is preceded by 2, the third by 3.
        if (sweep > 0) w.writeInt32(sweep + 1);
        // Sample values tell sweep and position: 10002 is sample 2 of the second sweep. They stay
        // distinct between sweeps up to 10000 samples per sweep.
        for (int i = 0; i < samples; ++i) w.writeFloat(static_cast<float>(sweep * 10000 + i));
    }
}

}  // namespace

namespace {

// Little-endian fields from the front of a file.
struct Walker {
    const std::vector<std::uint8_t>& b;
    std::size_t at = 0;
    bool ok = true;
    bool take(std::size_t n) {
        if (!ok || b.size() - at < n || at > b.size()) return ok = false;
        at += n;
        return true;
    }
    std::uint32_t u(std::size_t n) {
        std::uint32_t v = 0;
        const std::size_t from = at;
        if (!take(n)) return 0;
        // Puts the bytes together lowest first: 0x2C 0x01 becomes 0x012C, which is 300.
        for (std::size_t i = 0; i < n; ++i) v |= std::uint32_t(b[from + i]) << (8 * i);
        return v;
    }
    std::int32_t i32() { return static_cast<std::int32_t>(u(4)); }
    std::string text() {
        std::size_t n = u(1);
        // A length byte of 0xFF says that the real length follows in two bytes.
        if (n == 0xFF) n = u(2);   // the long forms are not used by these files
        const std::size_t from = at;
        if (!take(n)) return {};
        return std::string(b.begin() + std::ptrdiff_t(from), b.begin() + std::ptrdiff_t(from + n));
    }
};

// Inverts signatureOf() by trying versions 0 to 60 and skipping empty signatures. An unknown text
// gives -1; "KESTO VarnixMVX 4052" is one, since its number lies far beyond the range tried.
int versionOf(const std::string& signature) {
    for (int v = 0; v <= 60; ++v)
        if (!signatureOf(v).empty() && signatureOf(v) == signature) return v;
    return -1;
}

}  // namespace

// Skips by byte counts that mirror header() and trendBody(). The file does not say whether it has
// the five-condition block, so multiAlarm must equal the value it was built with; a wrong one
// moves the walk by 6024 bytes.
std::vector<std::int32_t> trendGraphSettingsOf(const std::vector<std::uint8_t>& file, bool multiAlarm) {
    Walker w{file};
    const int v = versionOf(w.text());
    if (v < 23) return {};
    w.take(4);                       // sensor
    w.text();                        // chamber
    w.text();                        // equipment
    w.take(4);                       // recipe
    w.text();                        // comment
    w.text();                        // recipe name
    w.take(4);                       // sensor type code
    const int mode = int(w.u(1));
    if (mode != 2 && mode != 6) return {};
    w.take(5);                       // voltage, speed, quantity, reference, data save
    w.text();                        // model
    w.take(2 + 2 + 4 + 8 + 4 + 2 + 2 + 4 + 2 + 2 + 4 + 4 + 2);   // values 3 .. 18
    w.take(4 * 4 + 3 * 4 + 2 * 4 + 4 * 4 + 2 * 4);   // collector .. two floats
    w.take(4 + 4 + 4 + 3 * 4);       // auto start and the pressure floats (8, 12)
    if (v >= 26) w.take(8 * 4);
    w.take(4);                       // gauge kind 1
    if (v >= 15) w.take(4);          // gauge kind 2
    w.take(4 * 4 + 2 * 4);
    w.take(4 + 4 + 1 + 12 + 16);     // extended flag, unit, linearity, emission block, four flags
    // Trend settings.
    w.take(20 * (4 + 2 + 4) + 3 * 4 + 22 * 4 * 16);
    if (multiAlarm) w.take(5 * 8 + 22 * 17 * 16);
    w.take(4 + 4 * 4 + 4 + 4);       // r1744, timing, selector, graph display mode
    w.take((1 + 8 + 4 + 15) * 4);    // Y-axis range block
    w.take(4 + 8 * 4 + 3 * 4 + 4 + 4 * 4);   // switches .. cursor index
    std::vector<std::int32_t> out;
    for (int i = 0; i < 26; ++i) out.push_back(w.i32());
    // One check covers the whole walk, because a short file leaves ok false and the integers
    // gathered above would be zeros.
    if (!w.ok) return {};
    return out;
}

// Modes 2 and 6 share the trend body. A mode other than 1, 2, 3 or 6 yields the header alone.
std::vector<std::uint8_t> build(const Spec& s) {
    plat::ArchiveWriter w;
    header(w, s);
    if (s.mode == 1) scanBody(w, s);
    else if (s.mode == 2 || s.mode == 6) trendBody(w, s);
    else if (s.mode == 3) analogBody(w, s);
    return w.buffer();
}

}  // namespace fixture
