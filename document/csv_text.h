#pragma once
// The CSV text layout of measurements: number and time formats, header
// lines, column headings and rows, shared by the Save As Text export, the
// continuous CSV files and the CSV twins of the split data files.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

class CVarnixMVXDoc;
class CMVXData;

namespace doc {

class SplitServices;

// "%9.2e" cut to two exponent digits with a capital E ("1.50E-10",
// "0.00E+00", "-5.00E+00"); infinities and NaN give "INF", "-INF", "NAN".
std::string FormatValueE(float value);
// The same into `out` (at least 16 bytes); returns the length.
std::size_t FormatValueE(float value, char* out);

// "%03d:%02d:%06.3f" of elapsed seconds ("001:02:05.250").
std::string ElapsedText(double seconds);
// Local time of `base` plus `elapsed` seconds as "%u/%u/%u  %u:%u:%u:%u"
// with milliseconds ("2024/3/7  9:5:3:250").
std::string RowClockText(std::int64_t base, double elapsed);
// "%Y/%m/%d %H:%M:%S" of a local time.
std::string HeaderClockText(std::int64_t t);

// Control bytes of a plant or settings text become blanks, so a record
// stays on one line; everything else is kept as it is.
std::string CsvSafeText(const std::string& text);

// The "End   Time" header line of a CSV file: where its value starts and its
// length up to the line end. Nothing when the bytes hold no such line
// before the column heading.
struct EndTimeLine {
    std::size_t valueOffset = 0;
    std::size_t valueLength = 0;
};
std::optional<EndTimeLine> FindEndTimeLine(const char* data, std::size_t size);

// Which row starts a writer uses; they differ only in blanks.
enum class RowStyle {
    Plain,            // "%8d  ,%s ,%s ,%s ,%s "
    ScanHost,         // the Scan export's host row
    ScanTwinHost,     // the Scan twin's host row
    TrendHost,        // the Trend export's and Trend twin's host row
    TrendContinuous,  // the continuous Trend CSV's host row
};

struct CsvLayout {
    bool scan = true;              // Scan layout, else Trend and He leak
    bool host = false;             // host layout
    std::string dataFileName;      // "Data File Name"
    std::int64_t startTime = 0;    // "Start Time"
    std::int64_t endTime = 0;      // "End   Time"
};

// Header lines and column heading of a Scan or Trend CSV file, CR LF ends.
std::string CsvHeaderText(const CVarnixMVXDoc& d, SplitServices& sv, const CsvLayout& layout);
// One row (with its CR LF) appended to `out`: `count` the row number,
// `elapsed` the row's elapsed seconds, `clockBase` the time its clock counts from.
void AppendCsvRowText(std::string& out, const CVarnixMVXDoc& d, SplitServices& sv, const CMVXData& rec, bool scan,
                      RowStyle style, int count, double elapsed, std::int64_t clockBase);
// The same in two parts: the row start (count, times, plant texts, analog
// and T.P. fields) and the value fields with the line end, which are the
// same for every twin of one record.
void AppendCsvRowStart(std::string& out, const CVarnixMVXDoc& d, const CMVXData& rec, bool scan, RowStyle style,
                       int count, double elapsed, std::int64_t clockBase);
void AppendCsvRowValues(std::string& out, const CVarnixMVXDoc& d, SplitServices& sv, const CMVXData& rec, bool scan);
// Whole Analog export text: header, heading and one row per DAC channel.
std::string AnalogCsvText(const CVarnixMVXDoc& d, SplitServices& sv, const std::string& dataFileName);

// The automatic CSV folder from the stored setting: Windows separators
// mapped, a final separator added, a relative path taken in `programFolder`.
std::string AutoCsvFolder(const std::string& setting, const std::string& programFolder);

}  // namespace doc
