#pragma once
// Whether a data file the program wrote reads to its trailer, judged by the
// separate reader (`soakcheck read`, built beside the program) and by the
// file's own last bytes: the trailer is its tag 2 followed by the twenty
// rows of the IM-AI table, 20 bytes each.
//
// A file written continuously that ends without its trailer still reads "to
// its last byte" (its records run up to the file end), so the reader alone
// does not tell the two apart. The check therefore also reads the file with
// its last 401 bytes cut off: a trailer leaves the same records whole, the
// tail of a record does not.
#include <QProcess>
#include <QStringList>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <vector>

namespace testsupport {

struct ReaderVerdict {
    bool whole = false;
    int records = -1;
    std::string text;   // the reader's line
};

inline std::string readerBinDir() {
    const char* b = std::getenv("CORVANE_BUILD_DIR");
    return std::string(b && *b ? b : CORVANE_BINARY_DIR) + "/bin/";
}

// `soakcheck read FILE`: whether it read every byte, and its record count.
inline ReaderVerdict separateRead(const std::string& path) {
    ReaderVerdict v;
    QProcess reader;
    reader.start(QString::fromStdString(readerBinDir() + "soakcheck"), {"read", QString::fromStdString(path)});
    if (!reader.waitForFinished(60000)) {
        reader.kill();
        reader.waitForFinished(5000);
        v.text = "the reader did not finish";
        return v;
    }
    v.text = reader.readAllStandardOutput().toStdString();
    std::smatch m;
    if (std::regex_search(v.text, m, std::regex("\t([0-9]+) records\t([^\n]*)"))) {
        v.records = std::stoi(m[1].str());
        v.whole = reader.exitCode() == 0 && m[2].str() == "whole";
    }
    return v;
}

constexpr std::size_t kTrailerBytes = 1 + 20 * 20;

// Empty when `path` reads to its trailer; else what is wrong.
inline std::string trailerFault(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (bytes.size() <= kTrailerBytes)
        return path + ": too short for a trailer (" + std::to_string(bytes.size()) + " bytes)";
    const ReaderVerdict full = separateRead(path);
    if (!full.whole)
        return path + ": the reader does not read it whole: " + full.text;
    if (bytes[bytes.size() - kTrailerBytes] != 2)
        return path + ": no trailer tag in front of the last 401 bytes";
    const std::string cut = path + ".without-trailer";
    {
        std::ofstream out(cut, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size() - kTrailerBytes));
    }
    const ReaderVerdict less = separateRead(cut);
    std::filesystem::remove(cut);
    if (!less.whole || less.records != full.records)
        return path + ": its last 401 bytes are not a trailer behind " + std::to_string(full.records) +
               " records (without them: " + less.text + ")";
    return {};
}

}  // namespace testsupport
