// Inside a reply handler or a timer step nothing waits for a person: every
// box of the reply processing goes through the sensor window's reporting
// (AcqWindow::reportBox), which shows it after the stop was asked or once
// the step has returned. Read from the sources: the processing (alarm steps,
// He calibration, Calibration run, the data-file calls), the window's side
// of it, and the document operations the processing calls.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

const std::string kRoot = std::string(CORVANE_SOURCE_DIR) + "/";

// Calls that open a box, a question, a dialog or a file chooser, and the
// window layer's prompts.
const std::regex kPrompt(
    R"(\b(MessageBox|AfxMessageBox|messageBox|askBox|DoModal|ChooseSaveFile|ChooseOpenFiles?|ChooseFolder|ChooseColour|PrintDialog|getSaveFileName|getOpenFileName)\s*\(|platform/ui/)");

std::string readSource(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

// The text without comments and string contents (their quotes kept), so a
// box text or a comment naming a call is no call.
std::string codeOnly(const std::string& s) {
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s.compare(i, 2, "//") == 0) {
            while (i < s.size() && s[i] != '\n') ++i;
            if (i < s.size()) out += '\n';
        } else if (s.compare(i, 2, "/*") == 0) {
            const std::size_t end = s.find("*/", i + 2);
            i = end == std::string::npos ? s.size() : end + 1;
        } else if (s[i] == '"' && !(i > 0 && s[i - 1] == '\'')) {
            out += '"';
            for (++i; i < s.size() && s[i] != '"'; ++i)
                if (s[i] == '\\') ++i;
            out += '"';
        } else {
            out += s[i];
        }
    }
    return out;
}

// "file:line: text" of every prompt call in `code` (the code of `name`).
std::vector<std::string> promptCalls(const std::string& name, const std::string& code, int firstLine = 1) {
    std::vector<std::string> found;
    std::istringstream in(code);
    std::string line;
    for (int n = firstLine; std::getline(in, line); ++n)
        if (line.find_first_of("(/") != std::string::npos && std::regex_search(line, kPrompt))
            found.push_back(name + ":" + std::to_string(n) + ": " + line);
    return found;
}

// The member functions of CVarnixMVXDoc defined in `code` of `file`: name
// -> "file (name)", first line, body.
struct Definition {
    std::string where;
    int line = 0;
    std::string body;
};
void docDefinitions(const std::string& file, const std::string& code, std::multimap<std::string, Definition>& out) {
    const std::string head = "CVarnixMVXDoc::";
    for (std::size_t at = code.find(head); at != std::string::npos; at = code.find(head, at + 1)) {
        std::size_t i = at + head.size();
        const std::size_t nameEnd = code.find_first_not_of(
            "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_", i);
        if (nameEnd == std::string::npos || nameEnd == i || code[nameEnd] != '(')
            continue;
        const std::string name = code.substr(i, nameEnd - i);
        // A definition: its parameter list is followed by the body, not by ";".
        const std::size_t open = code.find_first_of("{;", nameEnd);
        if (open == std::string::npos || code[open] != '{')
            continue;
        // Reading a data file (an archive reader) belongs to opening one,
        // never to a reply.
        if (code.substr(nameEnd, open - nameEnd).find("ArchiveReader") != std::string::npos)
            continue;
        Definition d;
        d.where = file + " (" + name + ")";
        d.line = 1 + int(std::count(code.begin(), code.begin() + std::ptrdiff_t(open), '\n'));
        int depth = 0;
        for (i = open; i < code.size(); ++i) {
            if (code[i] == '{') ++depth;
            if (code[i] == '}' && --depth == 0) break;
        }
        d.body = code.substr(open, i - open + 1);
        out.emplace(name, d);
    }
}

std::vector<std::string> sources(const std::string& folder) {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(kRoot + folder))
        if (e.path().extension() == ".cpp" || e.path().extension() == ".h")
            out.push_back(folder + "/" + e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
}

// Document functions the processing reaches that ask only on a path it
// never takes, and why.
const std::pair<const char*, const char*> kAsksOnlyOutsideTheProcessing[] = {
    {"writeRecordsAsText",
     "its chooser opens only without the automatic export; DocumentFiles::saveAsText, the processing's way in, "
     "is called with automatic export only"},
};

// Every prompt reachable from the reply processing other than through the
// window's reporting.
std::vector<std::string> bypasses(const std::string& root) {
    std::vector<std::string> found;
    std::vector<std::string> pending;
    const std::regex docCall(R"(\bdoc_?\s*\.\s*(\w+)\s*\()");
    std::vector<std::string> files = sources("acquisition");
    files.push_back("sensorwindow/acq_bindings.cpp");
    for (const std::string& f : files) {
        const std::string code = codeOnly(readSource(root + f));
        for (const auto& c : promptCalls(f, code)) found.push_back(c);
        if (f.rfind("acquisition/", 0) == 0)
            for (std::sregex_iterator it(code.begin(), code.end(), docCall), end; it != end; ++it)
                pending.push_back((*it)[1]);
    }
    // The document's operations the processing calls (its data files,
    // records, saves), and the document's own functions they call.
    std::multimap<std::string, Definition> defs;
    for (const std::string& f : sources("document"))
        if (f.size() > 4 && f.compare(f.size() - 4, 4, ".cpp") == 0)
            docDefinitions(f, codeOnly(readSource(root + f)), defs);
    const std::regex call(R"(\b(\w+)\s*\()");
    std::set<std::string> seen;
    for (const auto& [name, why] : kAsksOnlyOutsideTheProcessing) {
        (void)why;
        seen.insert(name);
    }
    while (!pending.empty()) {
        const std::string name = pending.back();
        pending.pop_back();
        if (!seen.insert(name).second) continue;
        const auto range = defs.equal_range(name);
        for (auto it = range.first; it != range.second; ++it) {
            const Definition& d = it->second;
            for (const auto& c : promptCalls(d.where, d.body, d.line)) found.push_back(c);
            for (std::sregex_iterator c(d.body.begin(), d.body.end(), call), end; c != end; ++c)
                if (defs.count((*c)[1]) && !seen.count((*c)[1])) pending.push_back((*c)[1]);
        }
    }
    return found;
}

}  // namespace

TEST(BoxCallsSource, NoPromptOfTheReplyProcessingBypassesTheWindowsReporting) {
    const std::vector<std::string> found = bypasses(kRoot);
    EXPECT_TRUE(found.empty()) << ::testing::PrintToString(found);
}

// The exceptions still name functions of the document, and the processing
// still exports automatically only.
TEST(BoxCallsSource, TheExceptionsHoldAsStated) {
    std::multimap<std::string, Definition> defs;
    for (const std::string& f : sources("document"))
        if (f.size() > 4 && f.compare(f.size() - 4, 4, ".cpp") == 0)
            docDefinitions(f, codeOnly(readSource(kRoot + f)), defs);
    for (const auto& [name, why] : kAsksOnlyOutsideTheProcessing)
        EXPECT_TRUE(defs.count(name)) << name << ": " << why;
    for (const std::string& f : sources("acquisition")) {
        const std::string code = codeOnly(readSource(kRoot + f));
        for (std::size_t at = code.find("saveAsText("); at != std::string::npos; at = code.find("saveAsText(", at + 1)) {
            const std::string call = code.substr(at, code.find(')', at) - at + 1);
            if (call.find("bool") == std::string::npos)   // a call, not the declaration
                EXPECT_NE(call.find("true"), std::string::npos) << f << ": " << call;
        }
    }
}

// The check finds a planted bypass: a box opened straight from a processor
// and one from a document operation the processing calls.
TEST(BoxCallsSource, APlantedBypassIsFound) {
    const std::string copy = testing::TempDir() + "box-calls-source/";
    fs::remove_all(copy);
    for (const char* folder : {"acquisition", "sensorwindow", "document"})
        fs::create_directories(copy + folder);
    for (const auto& f : sources("acquisition")) fs::copy_file(kRoot + f, copy + f);
    for (const auto& f : sources("document")) fs::copy_file(kRoot + f, copy + f);
    fs::copy_file(kRoot + "sensorwindow/acq_bindings.cpp", copy + "sensorwindow/acq_bindings.cpp");
    ASSERT_TRUE(bypasses(copy).empty());

    std::ofstream(copy + "acquisition/record_process.cpp", std::ios::app)
        << "\nvoid planted(acq::AcqWindow& w) { w.messageBox(\"x\", \"y\", 0); }\n";
    std::string autosave = readSource(copy + "document/doc_autosave.cpp");
    const std::string at = "std::string CVarnixMVXDoc::AutoSaveWhenFull() {";
    ASSERT_NE(autosave.find(at), std::string::npos);
    autosave.insert(autosave.find(at) + at.size(), "\n    ui_->messageBox(\"x\", \"y\", 0);");
    std::ofstream(copy + "document/doc_autosave.cpp", std::ios::binary | std::ios::trunc) << autosave;

    const std::vector<std::string> found = bypasses(copy);
    ASSERT_EQ(found.size(), 2u) << ::testing::PrintToString(found);
    EXPECT_EQ(found[0].rfind("acquisition/record_process.cpp:", 0), 0u) << found[0];
    EXPECT_EQ(found[1].rfind("document/doc_autosave.cpp (AutoSaveWhenFull):", 0), 0u) << found[1];
    fs::remove_all(copy);
}
