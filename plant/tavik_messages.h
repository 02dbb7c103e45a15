#pragma once
// The texts the TAVIK host data link sends: one result header per sensor
// (how it measures) and one sample line per Trend record (time stamp and
// values). Both are formatted into fixed buffers without allocating; each
// ends with CR and a NUL.
#include <cstddef>
#include <string_view>

class CVarnixMVXDoc;
class CVarnixMVXApp;

namespace plant::tavik {

inline constexpr int kHeaderSize = 300;  // result header slot, NUL included
inline constexpr int kLineSize = 250;    // sample line slot, NUL included
inline constexpr int kUnknownHeadCode = 99;

// "%.2E" (or "%+.2E") with exactly two exponent digits; a value that is not
// finite gives the missing-value text ("1.00E-99", "+1.00E-99"). Returns
// the length written (at most cap - 1).
int FormatExponent(char* out, std::size_t cap, bool withSign, double value);
// "%+.3f" widened to at least 9 characters by zeros after the sign
// (+0025.500); not finite: "+1.00E-99".
int FormatFixed9(char* out, std::size_t cap, double value);
// Code of a sensor model text compared as a whole; kUnknownHeadCode when
// the model is not in the table.
int HeadTypeCode(std::string_view model);
// Emission current field ("100:") of a head family and emission code.
const char* EmissionField(int family, int code);
// Measuring time per channel in ms of a speed code (2000 outside 0..5).
int SpeedMs(int code);

// The result header of the document's sensor with `sampleCount` lines per
// block, CR-terminated, into `out` (kHeaderSize bytes, zero-filled first).
// Returns the length.
int BuildResultHeader(char* out, const CVarnixMVXDoc& doc, const CVarnixMVXApp& app, int sampleCount);

// The sample line of record number `record` (1-based) of the document,
// carrying `lineNumber` and the record's `millisecond`, CR-terminated,
// into `out` (kLineSize bytes). Returns the length, 0 when the document
// has no such record.
int BuildSampleLine(char* out, const CVarnixMVXDoc& doc, int record, int lineNumber, int millisecond);

}  // namespace plant::tavik
