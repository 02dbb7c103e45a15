/*
 * Integrates Trend records over a span and shows or saves the result, and writes the calibration
 * logs and end-of-step files of a sensor. Files that mirror a table in memory are rewritten whole
 * through replaceFile, while logs that grow by one line per event go through appendText, which
 * puts a header into an empty file. The texts are composed with "\n" and pass through crlf once,
 * just before they are written. The day and history files are read back by the readers in
 * end_of_step.cpp, so their token order must stay in step with those.
 */
#include "document/history_files.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <unistd.h>

#include "platform/core/cformat.h"
#include "platform/core/clock.h"
#include "app/varnix_app.h"
#include "platform/core/paths.h"
#include "platform/core/text_file.h"

using namespace doc;

namespace doc {

namespace {

// Stands in while no dialog layer is installed, so integralUi() has an object to return at any
// time.
IntegralUi g_nullIntegralUi;
IntegralUi* g_integralUi = nullptr;

// The fields come back as the C library counts them, years from 1900 and months from 0, which is
// why the callers add 1900 and 1. localtime_r fills the caller's own struct instead of a shared
// one.
std::tm localTm(std::int64_t t) {
    std::tm tm{};
    const std::time_t tt = static_cast<std::time_t>(t);
    localtime_r(&tt, &tm);
    return tm;
}

std::string hms(std::int64_t t) {
    const std::tm tm = localTm(t);
    char buf[32];
    std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", tm.tm_hour, tm.tm_min, tm.tm_sec);
    return buf;
}

// Text with CR LF line ends from "\n" ends.
std::string crlf(const std::string& s) {
    std::string out;
    out.reserve(s.size() + s.size() / 16);
    for (char c : s) {
        // Each "\n" gains a "\r" without a look at what stands before it, so the input must not
        // hold CR LF already. The files are opened without text translation, so nothing is added a
        // second time.
        if (c == '\n') out += '\r';
        out += c;
    }
    return out;
}

// Replaces `path` with `text` whole: a temporary file, then a rename, so a
// reader never sees half a file.
bool replaceFile(const std::string& path, const std::string& text) {
    // The temporary file lies in the same folder, which keeps the rename within one file system,
    // where it replaces the target in one step.
    const std::string tmp = path + ".tmp";
    std::FILE* fp = std::fopen(tmp.c_str(), "wb");
    if (!fp) return false;
    bool ok = std::fwrite(text.data(), 1, text.size(), fp) == text.size();
    if (std::fflush(fp) != 0) ok = false;
    // The data is forced to disk before the rename, so that after a power loss the name does not
    // lead to a file whose contents never arrived. EINVAL means that the target cannot be synced
    // and does not count as a failure.
    if (ok && ::fsync(::fileno(fp)) != 0 && errno != EINVAL) ok = false;
    if (std::fclose(fp) != 0) ok = false;
    // On a failure the old file stays as it was and only the temporary one is removed.
    if (!ok || std::rename(tmp.c_str(), path.c_str()) != 0) {
        std::remove(tmp.c_str());
        return false;
    }
    return true;
}

bool appendText(const std::string& path, const std::string& header, const std::string& line) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666);
    if (fd < 0) return false;
    std::string text;
    // An end offset of 0 means that the file is new or empty, and only then does the header go in
    // front of the line. Both leave in a single write, so the header is not left waiting for its
    // first line.
    if (::lseek(fd, 0, SEEK_END) == 0) text = header;
    text += line;
    const std::string bytes = crlf(text);
    bool ok = ::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
    if (::close(fd) != 0) ok = false;
    return ok;
}

// The folder named by the services goes first, the application's own is the fallback. Callers add
// file names straight to the result, so it has to end with a separator.
std::string programFolderOf(SplitServices& sv) {
    std::string p = sv.programFolder();
    return p.empty() ? theApp().ProgramFolder : p;
}

}  // namespace

// Only the pointer is kept: the object stays the caller's and must live as long as it is
// installed. Null brings back the default.
void SetIntegralUi(IntegralUi* ui) { g_integralUi = ui; }
IntegralUi& integralUi() { return g_integralUi ? *g_integralUi : g_nullIntegralUi; }

const char* HeCalibEndState(int kind) {
    switch (kind) {
    case 0: return "Normal end";
    case 1: return "Forced end (SEM value at forced end adopted)";
    case 2: return "Forced end (SEM value before He sensitivity calibration adopted)";
    default: return "Retrial";
    }
}

// Trapezoid rule over neighbouring records, where c is the value's index within a record as
// quantities() assigns it. Values 2 and 4 taken 10 s apart add (4 + 2) * 10 * 0.5 = 30. Record e
// is the last one used, as the right end of the last interval, so it must exist in the range; s
// equal to e gives 0.
float IntegrateSpan(const CVarnixMVXDoc& d, int c, int s, int e) {
    if (s > e) std::swap(s, e);  // the span in record order whatever order it came in
    float sum = 0.0f;
    for (int k = s; k < e; ++k) {
        const CMVXData* a = d.Records.at(k);
        const CMVXData* b = d.Records.at(k + 1);
        // A missing record drops both intervals it borders; the gap is not bridged from its
        // neighbours.
        if (!a || !b) continue;
        const float v = b->Value(c) + a->Value(c);
        sum = static_cast<float>(sum + static_cast<double>(v) * (b->ElapsedSeconds - a->ElapsedSeconds) * 0.5);
    }
    return sum;
}

}  // namespace doc

// ---------------------------------------------------------------------------
// Integral results

namespace {

std::string pressureText(int unit) { return unit == 1 ? "(Torr*s)" : unit == 2 ? "(mbar*s)" : "(Pa*s)"; }

// Quantities are numbered alike in all the integral code: 0 to 19 the channels, 20 the total
// pressure, 21 and 22 the two analog inputs. The unit is that of the plotted value times seconds.
std::string unitText(const CVarnixMVXDoc& d, int q) {
    if (q < 20) {
        const int u = d.AppliedRecipe.trendYAxisUnit;
        return u == 0 ? "(A*s)" : u == 1 ? pressureText(d.PressureUnit) : "(ppm*s)";
    }
    if (q == 20) return pressureText(d.PressureUnit);
    const int t = d.AnalogInput[q - 21].DataType;
    return t == 0 ? pressureText(d.PressureUnit) : t == 1 ? "(deg*s)" : t == 2 ? "( *s)" : "";
}

// Value index of each quantity in a Trend record (-1: not measured) and
// whether it is integrated.
void quantities(const CVarnixMVXDoc& d, int index[23], bool integrated[23]) {
    // A record holds only the values that are switched on, packed in this order. With channels 1
    // and 3 and the first extra switch on, index[0] is 0, index[1] is -1, index[2] is 1 and
    // index[20] is 2. Changing the order of the two loops would make the integrals read other
    // quantities.
    int n = 0;
    for (int k = 0; k < 20; ++k) {
        const bool on = d.AppliedRecipe.channelOn[k] != 0;
        index[k] = on ? n++ : -1;
    }
    for (int i = 0; i < 3; ++i) index[20 + i] = d.TrendExtraSwitch[i] ? n++ : -1;
    // A quantity that is not measured is settled by its index, and the window is not asked about
    // it.
    for (int q = 0; q < 23; ++q) integrated[q] = index[q] >= 0 && integralUi().traceShown(d, q);
}

}  // namespace

void CVarnixMVXDoc::ShowIntegralResult(const int span[2]) {
    int s = span[0], e = span[1];
    if (s > e) std::swap(s, e);
    // With the ends in order, checking the lower one against 0 and the upper one against the count
    // covers both. A span outside the records is ignored without a message.
    if (s < 0 || e >= RecordCount) return;
    int index[23];
    bool integrated[23];
    quantities(*this, index, integrated);
    float results[23] = {};
    IntegralUi::Texts texts;
    texts.fileName = DataFileTitle;
    texts.startTime = hms(Records.at(s) ? Records.at(s)->TimeStamp : 0);
    texts.endTime = hms(Records.at(e) ? Records.at(e)->TimeStamp : 0);
    for (int q = 0; q < 23; ++q) {
        if (integrated[q]) {
            results[q] = IntegrateSpan(*this, index[q], s, e);
            texts.values[q] = plat::cformat("%10.2e", static_cast<double>(results[q])) + " " + unitText(*this, q);
        } else {
            texts.values[q] = "---------- " + unitText(*this, q);
        }
    }
    // Only the answer 3 leads on to saving; after any other answer the results are dropped.
    if (integralUi().runIntegralDialog(texts) == 3) {
        const int ordered[2] = {s, e};
        SaveIntegralResult(results, ordered);
    }
}

bool CVarnixMVXDoc::SaveIntegralResult(const float results[23], const int span[2]) {
    int s = span[0], e = span[1];
    if (s > e) std::swap(s, e);
    std::string proposal;
    const std::string& name = PathName();
    // A path of one blank counts as no path, just like an empty one. A named document proposes its
    // own name, "S3/run.kzs" becoming "S3/run_IR.TXT"; otherwise the name comes from the save
    // folder and the time of the first record.
    if (!name.empty() && name != " ") {
        const auto dot = name.find_last_of('.');
        proposal = (dot == std::string::npos ? name : name.substr(0, dot)) + "_IR.TXT";
    } else {
        const CMVXData* first = Records.at(0);
        proposal = DataSaveFolder() + AutomaticName(first ? first->TimeStamp : 0) + "_IR";
    }
    SaveDialogRequest r;
    r.title = "Save of integral result";
    r.defaultExtension = "TXT";
    r.proposedPath = proposal;
    r.filter = "All files (*.*)|*.*||";
    auto chosen = ui_->getSaveFileName(r);
    // Cancelling the dialog is a normal outcome, so it returns true and writes nothing.
    if (!chosen) return true;

    int index[23];
    bool integrated[23];
    // The results carry no mark for quantities left out, whose entries are just 0, so the
    // selection is worked out again to skip them. The record indices it also fills are not needed
    // here.
    quantities(*this, index, integrated);
    std::string t;
    t += "\"Data file name : \",\"" + DataFileTitle + "\"\n";
    t += "\"Integral processing start time : \",\"" + hms(Records.at(s) ? Records.at(s)->TimeStamp : 0) + "\"\n";
    t += "\"Integral processing end time   : \",\"" + hms(Records.at(e) ? Records.at(e)->TimeStamp : 0) + "\"\n\n";
    for (int q = 0; q < 23; ++q) {
        if (!integrated[q]) continue;
        std::string label;
        if (q < 20) label = plat::cformat("Integral value CH%2d : ", q + 1);
        else if (q == 20) label = "Integral value T.P. : ";
        else label = q == 21 ? "Integral value An1 : " : "Integral value An2 : ";
        t += "\"" + label + "\"," + plat::cformat("%10.2e", static_cast<double>(results[q])) + ",\"" +
             unitText(*this, q) + "\"\n";
    }
    const std::string bytes = crlf(t);
    std::FILE* fp = std::fopen(chosen->c_str(), "wb");
    bool ok = fp && std::fwrite(bytes.data(), 1, bytes.size(), fp) == bytes.size();
    // Closing flushes the buffered bytes, so a full disk may show only now. A file that failed to
    // open has fp null and goes to the same message.
    if (fp && std::fclose(fp) != 0) ok = false;
    if (!ok)
        ui_->messageBox("An error occurred while writing " + *chosen + ".", "File error",
                        BoxOk | BoxIconExclamation | BoxTaskModal);
    return true;
}

// ---------------------------------------------------------------------------
// He calibration history and calibration result files

void CVarnixMVXDoc::RecordSemCorrection(int kind) {
    // The history is kept oldest first. Once it is full, the entries move down by one and the
    // oldest falls out, so the new entry is at Count - 1 in both cases. The ranges overlap, which
    // memmove allows and memcpy does not.
    HeCalibHistory& h = Extension<HeCalibHistory>();
    if (h.Count < kHeCalibLogSize) {
        ++h.Count;
    } else {
        std::memmove(&h.Records[0], &h.Records[1], sizeof(HeCalibLogRecord) * (kHeCalibLogSize - 1));
    }
    HeCalibLogRecord& r = h.Records[h.Count - 1];
    // After a shift this slot still holds a copy of the previous entry, so it is cleared before it
    // is filled.
    r = HeCalibLogRecord{};
    const std::tm tm = localTm(plat::clock().now());
    // The remainders bound each number to its printed width, so the date is ten characters at
    // most.
    std::snprintf(r.Date, sizeof r.Date, "%4u/%02u/%02u", static_cast<unsigned>(tm.tm_year + 1900) % 10000u,
                  static_cast<unsigned>(tm.tm_mon + 1) % 100u, static_cast<unsigned>(tm.tm_mday) % 100u);
    std::snprintf(r.Time, sizeof r.Time, "%02u:%02u:%02u", static_cast<unsigned>(tm.tm_hour) % 100u,
                  static_cast<unsigned>(tm.tm_min) % 100u, static_cast<unsigned>(tm.tm_sec) % 100u);
    r.InitialSetCurrent = h.InitialSetCurrent;
    r.TargetedCurrent = h.TargetedCurrent;
    // Logged with the sign turned and divided by 1000: 1500 from the service becomes -1.5. The two
    // adjust logs convert it the same way.
    r.SemVoltage = static_cast<float>(-SplitSvc().semVoltage(*this) / 1000.0);
    std::snprintf(r.EndState, sizeof r.EndState, "%s%s", HeCalibEndState(kind),
                  h.SemCorrectedFlag ? "[SEM voltage was corrected.]" : "");
    // The file is rewritten before the reload is requested, so the new entry is already in it by
    // then.
    WriteSemAdjustFile();
    SplitSvc().reloadHeCalibrationLog(SensorNumber);
}

bool CVarnixMVXDoc::WriteSemAdjustFile() {
    HeCalibHistory& h = Extension<HeCalibHistory>();
    // An empty history leaves an existing file alone. Otherwise the whole file is made anew from
    // memory, and true says that there was something to write, not that the write succeeded.
    if (h.Count == 0) return false;
    std::string t = "\"He calib. date\",    \"Time\",    \"Init. set current value\",   \"Targeted current value\",   "
                    "\"SEM voltage\",  \"Calibration complete state\"\n";
    for (int i = 0; i < h.Count; ++i) {
        const HeCalibLogRecord& r = h.Records[i];
        t += plat::cformat(" \"%s\",     \"%s\",         %3.2E,                   %3.2E,               %.3f,       \"%s\"\n",
                           r.Date, r.Time, static_cast<double>(r.InitialSetCurrent),
                           static_cast<double>(r.TargetedCurrent), static_cast<double>(r.SemVoltage), r.EndState);
    }
    // The file keeps the name it has, in whatever case it was made.
    const std::string folder = programFolderOf(SplitSvc());
    const std::string name = plat::cformat("SEMADJ%d.TXT", SensorNumber);
    replaceFile(plat::findFileNoCase(folder, name).value_or(folder + name), crlf(t));
    return true;
}

// Adds one line per calibration to the sensor's log. The header is built on each call but used
// only for an empty file, so the pressure unit it names is the one in force at the first entry.
bool CVarnixMVXDoc::WriteAdjustLog() {
    const std::tm tm = localTm(plat::clock().now());
    const double kv = -SplitSvc().semVoltage(*this) / 1000.0;
    const char* press = PressureUnit == 0 ? "\"Calib. press.[Pa]\",   " : PressureUnit == 1 ? "\"Calib. press.[Torr]\", "
                                                                                          : "\"Calib. press.[mbar]\", ";
    const std::string header = std::string("\"Calib. date\", \"Time\",     \"Mass No.\", ") + press +
                               "\"Calib. current[A]\", \"SEM voltage at end[kV]\"\n";
    const std::string date = plat::cformat("%4d/%02d/%02d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday);
    const std::string time = plat::cformat("%02d:%02d:%02d", tm.tm_hour, tm.tm_min, tm.tm_sec);
    const std::string line = plat::cformat("\"%s\",  \"%s\",  %3d,        %3.2E,             %3.2E,           %.3f\n",
                                           date.c_str(), time.c_str(), AppliedRecipe.calibrationMass,
                                           static_cast<double>(AppliedRecipe.calibrationPressure),
                                           static_cast<double>(AppliedRecipe.calibrationCurrent), kv);
    const std::string folder = programFolderOf(SplitSvc());
    const std::string name = plat::cformat("ADJUST%d.TXT", SensorNumber);
    // A file that exists under another letter case is continued instead of a second one being
    // started beside it.
    appendText(plat::findFileNoCase(folder, name).value_or(folder + name), header, line);
    return true;
}

bool CVarnixMVXDoc::WriteAdjustBySemGainLog() {
    // Currents and pressures of both measurements come from the calibration history object and
    // must have been stored there before this call; mass and gain come from the applied recipe.
    const HeCalibHistory& h = Extension<HeCalibHistory>();
    const std::tm tm = localTm(plat::clock().now());
    const double kv = -SplitSvc().semVoltage(*this) / 1000.0;
    const int u = PressureUnit;
    const char* fc = u == 0 ? "\"TP during FC[Pa]\",   " : u == 1 ? "\"TP during FC[Torr]\", " : "\"TP during FC[mbar]\", ";
    const char* sem = u == 0 ? "\"TP during SEM[Pa]\",   " : u == 1 ? "\"TP during SEM[Torr]\", " : "\"TP during SEM[mbar]\", ";
    const std::string header = std::string("\"Calib. date\", \"Time\",     \"Mass No.\", \"FC Ion Current[A]\", ") + fc +
                               "\"SEM Ion Current[A]\", " + sem + "\"Setting Gain\", \"SEM voltage at end[kV]\"\n";
    const std::string date = plat::cformat("%4d/%02d/%02d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday);
    const std::string time = plat::cformat("%02d:%02d:%02d", tm.tm_hour, tm.tm_min, tm.tm_sec);
    const std::string line = plat::cformat(
        "\"%s\", \"%s\",  %3d,          %3.2E,            %3.2E,            %3.2E,            %3.2E,              %d,           %.3f\n",
        date.c_str(), time.c_str(), AppliedRecipe.semGainMass, static_cast<double>(h.FcIonCurrent),
        static_cast<double>(h.FcPressure), static_cast<double>(h.SemIonCurrent), static_cast<double>(h.SemPressure),
        AppliedRecipe.semGain, kv);
    const std::string folder = programFolderOf(SplitSvc());
    const std::string name = plat::cformat("ADJUST_BySEMGain%d.TXT", SensorNumber);
    appendText(plat::findFileNoCase(folder, name).value_or(folder + name), header, line);
    return true;
}

// ---------------------------------------------------------------------------
// End-of-step day file

void CVarnixMVXDoc::WriteEndOfStepDayFile() {
    const EndOfStepDayStats& day = EndOfStepDay;
    const std::string folder = programFolderOf(SplitSvc()) + "EndOfStepLog/";
    // This writer does not create the folder: without it the day file is skipped. The step, year
    // and history writers do create it.
    if (!plat::isDirectory(folder)) return;
    // strnlen stops at the end of the array, so a day text that fills it without a terminator is
    // not read beyond.
    std::string t = std::string(day.DayText, strnlen(day.DayText, sizeof day.DayText)) + "\n";
    // ReadEndOfStepDayFile expects just this sequence: per row a label, then for MAX, MIN and AVE
    // a mean, a count and five reference columns. That makes 1 + 3 * 7 = 22 tokens a row. The line
    // breaks are only for people, since the reader splits at any white space.
    for (int r = 1; r <= 22; ++r) {
        t += plat::cformat("ch%d\n", r);
        for (int q = 0; q < 3; ++q) {
            t += plat::cformat2("%e %ld\n", static_cast<double>(day.Value[q][r]), static_cast<long>(day.StepCount[q][r]));
            const float* l = EndOfStepReference[q][r];
            t += plat::cformat2("%e %e %e %e %e\n", static_cast<double>(l[0]), static_cast<double>(l[1]),
                                static_cast<double>(l[2]), static_cast<double>(l[3]), static_cast<double>(l[4]));
        }
    }
    replaceFile(folder + plat::cformat("1Day_%ld.txt", static_cast<long>(SensorNumber)), crlf(t));
}

namespace {

// The mass of a log row: the channel's mass for rows 1..20; for the two
// ratio rows the 16-bit words that follow the channel masses in the record.
int endOfStepMass(const recipes::RecipeRecord& r, int row) {
    // The ratio masses are reached by their position behind the channel array, offset 0 for row 21
    // and 2 bytes for row 22. This ties the code to the layout of RecipeRecord: a field inserted
    // after channelMass would be logged in their place. Rows start at 1.
    if (row <= 20) return r.channelMass[row - 1];
    std::int16_t m = 0;
    std::memcpy(&m, reinterpret_cast<const unsigned char*>(&r.channelMass[0]) + sizeof r.channelMass +
                        sizeof m * static_cast<std::size_t>(row - 21),
                sizeof m);
    return m;
}

// A MAX still at its start value (the smallest normal float) or a MIN still
// at the largest float is logged as 0.
double loggedMax(float v) { return v == 1.1754944e-38f ? 0.0 : static_cast<double>(v); }
// The start value is matched exactly, so a real minimum, however large, is logged as it is.
double loggedMin(float v) { return v == 3.4028235e38f ? 0.0 : static_cast<double>(v); }

std::string endOfStepHeader(const char* first) {
    std::string h = first;
    // One group of five titles for each of the 22 rows; the loops that write the lines must keep
    // the same count and order.
    for (int i = 0; i < 22; ++i) h += "CH, m/z, MAX, MIN, AVE,";
    return h + "\n";
}

}  // namespace

// Appends one line per step to a file per day and sensor. Both the clock time in the line and the
// date in the name come from `when`, so the first step after midnight starts a new file with its
// own header: sensor 3 on 7 May 2024 writes to 20240507_3.csv. The first index of stepValue is the
// set: 0 MAX, 1 MIN, 2 AVE.
void CVarnixMVXDoc::WriteEndOfStepStepLog(std::int64_t when, const float stepValue[3][kEndOfStepRows]) {
    const std::string folder = programFolderOf(SplitSvc()) + "EndOfStepLog/";
    plat::makeDirs(folder);
    const std::tm tm = localTm(when);
    std::string line = plat::cformat("%02d:%02d:%02d,", tm.tm_hour, tm.tm_min, tm.tm_sec);
    for (int row = 1; row <= 22; ++row)
        line += plat::cformat2("%ld, %d, %e, %e, %e,", static_cast<long>(row), endOfStepMass(AppliedRecipe, row),
                               loggedMax(stepValue[0][row]), loggedMin(stepValue[1][row]),
                               static_cast<double>(stepValue[2][row]));
    line += "\n";
    const std::string name = plat::cformat("%04d%02d%02d_%ld.csv", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                                           static_cast<long>(SensorNumber));
    appendText(folder + name, endOfStepHeader("TIME, "), line);
}

void CVarnixMVXDoc::WriteEndOfStepYearLog(std::int64_t when) {
    const std::string folder = programFolderOf(SplitSvc()) + "EndOfStepLog/";
    plat::makeDirs(folder);
    const std::tm tm = localTm(when);
    std::string line = plat::cformat("%04d/%02d/%02d, ", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday);
    // Column 4 holds the reference itself; the thresholds in columns 0 to 3 are left out of this
    // log.
    for (int row = 1; row <= 22; ++row)
        line += plat::cformat2("%ld, %d, %e, %e, %e, ", static_cast<long>(row), endOfStepMass(AppliedRecipe, row),
                               loggedMax(EndOfStepReference[0][row][4]), loggedMin(EndOfStepReference[1][row][4]),
                               static_cast<double>(EndOfStepReference[2][row][4]));
    line += "\n";
    const std::string name = plat::cformat("%04d_%ld.csv", tm.tm_year + 1900, static_cast<long>(SensorNumber));
    appendText(folder + name, endOfStepHeader("Date, "), line);
}

void CVarnixMVXDoc::WriteEndOfStepHistoryFile() {
    const std::string folder = programFolderOf(SplitSvc()) + "EndOfStepLog/";
    plat::makeDirs(folder);
    const EndOfStepHistoryTable& h = EndOfStepHistory;
    std::string t;
    for (int slot = 0; slot < kEndOfStepDays; ++slot) {
        // The date has to be one token without blanks, and an empty slot needs its "Non": an empty
        // text here would shift each later value by one when the file is read.
        t += std::string(h.Date[slot], strnlen(h.Date[slot], sizeof h.Date[slot])) + " ";
        for (int row = 1; row <= 22; ++row)
            t += plat::cformat2("%e %ld ", static_cast<double>(h.Average[slot][row]),
                                static_cast<long>(h.StepCount[slot][row]));
        t += "\n";
    }
    replaceFile(folder + plat::cformat("30Day_Ave_%ld.txt", static_cast<long>(SensorNumber)), crlf(t));
}

void CVarnixMVXDoc::DeleteEndOfStepHistoryFile() {
    const std::string folder = programFolderOf(SplitSvc()) + "EndOfStepLog/";
    // The result is ignored, as a file that is already gone is just as good. The history in memory
    // is not touched, so a later WriteEndOfStepHistoryFile creates the file again from it.
    std::remove((folder + plat::cformat("30Day_Ave_%ld.txt", static_cast<long>(SensorNumber))).c_str());
}
