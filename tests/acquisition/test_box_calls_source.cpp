// Inside a reply handler or a timer step nothing waits for a person: every
// box of the reply processing goes through the sensor window's reporting
// (AcqWindow::reportBox), which shows it after the stop was asked or once
// the step has returned. Read from the sources: the processing (alarm steps,
// He calibration, Calibration run, the data-file calls), the window's side
// of it, and the document operations the processing calls.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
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

// The slash at the end matters: paths are made by plain joining, as in root +
// "document/doc_autosave.cpp", and the functions that take a root expect it in this form.
const std::string kRoot = std::string(CORVANE_SOURCE_DIR) + "/";

// Calls that open a box, a question, a dialog or a file chooser, and the
// window layer's prompts.
const std::regex kPrompt(
    R"(\b(MessageBox|AfxMessageBox|messageBox|askBox|DoModal|ChooseSaveFile|ChooseOpenFiles?|ChooseFolder|ChooseColour|PrintDialog|getSaveFileName|getOpenFileName)\s*\(|platform/ui/)");

// Reads the bytes unchanged, so a text that is edited and written back differs only by the edit. A
// file that can't be opened gives an empty text and no error, and an empty text holds no call, so
// callers pass paths they have listed or know to exist.
std::string readSource(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

// The text without comments and string contents (their quotes kept), so a
// box text or a comment naming a call is no call.
std::string codeOnly(const std::string& s) {
    std::string out;
    out.reserve(s.size());
    // One pass over the characters. Comments are tested before quotes, but a string is consumed
    // whole once it opens, so two slashes inside a string never start a comment, and a quote
    // inside a comment never starts a string.
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s.compare(i, 2, "//") == 0) {
            while (i < s.size() && s[i] != '\n') ++i;
            // The inner loop stopped on the line break, which the outer step then passes over. It
            // is written here so that the lines after such a comment keep their numbers.
            if (i < s.size()) out += '\n';
        } else if (s.compare(i, 2, "/*") == 0) {
            const std::size_t end = s.find("*/", i + 2);
            // end points at the star, so end + 1 is the slash and the loop's own step moves past
            // it. A comment that never closes runs to the end of the text.
            i = end == std::string::npos ? s.size() : end + 1;
        } else if (s[i] == '"' && !(i > 0 && s[i - 1] == '\'')) {
            // A quote right after an apostrophe is a character literal and falls to the plain copy
            // below; taken as a string start it would swallow code up to the next quote. For a
            // real string the two quotes stay and the contents go, so f("MessageBox(") becomes
            // f("").
            out += '"';
            // The character after a backslash is skipped as well, or an escaped quote would end
            // the string too early and turn the rest of it into code.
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
    // Matching line by line gives each hit its number. firstLine is where the code starts in its
    // file: 1 for a whole file, the line of the opening brace for a function body. Lines without
    // "(" or "/" are passed over before the slower regex, since kPrompt can't match without one of
    // the two.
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
    // Stands in front of a hit in place of the plain file name, for example
    // "document/doc_autosave.cpp (AutoSaveWhenFull)".
    std::string where;
    // Line of the opening brace, not of the name, because body starts at the brace and its lines
    // are counted from there.
    int line = 0;
    std::string body;
};
// Finds definitions by text alone: after "CVarnixMVXDoc::" comes a name, then "(", and then
// whichever of "{" and ";" is met first decides. The code has to come through codeOnly, since a
// brace in a string or a comment would upset both that choice and the brace count. Overloads share
// a name, hence the multimap.
void docDefinitions(const std::string& file, const std::string& code, std::multimap<std::string, Definition>& out) {
    const std::string head = "CVarnixMVXDoc::";
    for (std::size_t at = code.find(head); at != std::string::npos; at = code.find(head, at + 1)) {
        std::size_t i = at + head.size();
        const std::size_t nameEnd = code.find_first_not_of(
            "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_", i);
        // Drops what is no plain member function: a destructor, whose "~" leaves the name empty,
        // or a nested type or constant, which has no "(" right after it.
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
        // The depth goes to 1 at the opening brace and back to 0 at its partner, where i stays, so
        // the substr below takes in both braces. Inner blocks only raise and lower the count in
        // between.
        for (i = open; i < code.size(); ++i) {
            if (code[i] == '{') ++depth;
            if (code[i] == '}' && --depth == 0) break;
        }
        d.body = code.substr(open, i - open + 1);
        out.emplace(name, d);
    }
}

// Lists one folder without its subfolders, always under kRoot and relative to it. A directory
// gives its entries in no fixed order, so they are sorted to keep reports the same from run to
// run.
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
    // Works in two stages. First the processing's own files are searched for prompts and the
    // document functions called from acquisition are collected; then those functions are followed
    // through the document, body by body. The file names come from kRoot but the texts from root,
    // so a copy passed as root has to hold the same files, and a file that exists only in the copy
    // isn't read.
    std::vector<std::string> found;
    std::vector<std::string> pending;
    // Matches a call with a dot on an object named doc or doc_ and captures the function:
    // "doc_.save(" gives "save".
    const std::regex docCall(R"(\bdoc_?\s*\.\s*(\w+)\s*\()");
    std::vector<std::string> files = sources("acquisition");
    // The bindings are searched for prompts like the rest, but the prefix test in the loop keeps
    // their document calls out of the second stage.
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
    // Takes any word before a parenthesis, also "if" and "while"; the look-up in defs then keeps
    // just the words that are document functions.
    const std::regex call(R"(\b(\w+)\s*\()");
    std::set<std::string> seen;
    for (const auto& [name, why] : kAsksOnlyOutsideTheProcessing) {
        (void)why;
        // An exempt name counts as already visited, so its body isn't read and the functions it
        // calls aren't followed on its account. They are still read when something else reaches
        // them.
        seen.insert(name);
    }
    while (!pending.empty()) {
        const std::string name = pending.back();
        pending.pop_back();
        // insert tells whether the name is new. This ends the walk when functions call each other
        // in a circle, and a function reached by several ways is reported once.
        if (!seen.insert(name).second) continue;
        // The name carries no argument types, so all its overloads are read. A name that the
        // document doesn't define has an empty range and adds nothing.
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


// ---------------------------------------------------------------- every folder

// The calls that open something a person must answer: a box (any
// MessageBox, the window's and the link's wrappers included), a modal
// dialog or property sheet (DoModal), a chooser, or a box posted for later.
const std::regex kModal(
    R"(\b(MessageBox|AfxMessageBox|DoModal|ChooseSaveFile|ChooseOpenFiles?|ChooseFolder|ChooseColour|PrintDialog|PageSetupDialog|postBox|tellLater)\s*\()");

// The program's source folders; the window layer that implements the
// prompts themselves (platform/ui) is not read.
const char* const kProgramFolders[] = {
    "acquisition", "alarms",    "app",     "bitmonitor", "bridge",       "calibration",  "displaysettings",
    "document",    "inspection", "mainframe", "plant",   "program",      "recipes",      "sensorlink",
    "sensorwindow", "view",     "platform/core", "platform/ipc", "platform/plcimage",
};

// Unlike sources, goes down into subfolders and takes the root from its caller, so a copy is
// listed by its own contents. The results are relative to root with forward slashes on any
// platform, the form in which kPlaces writes its files. A folder that doesn't exist gives an empty
// list; without the test the iterator would throw.
std::vector<std::string> sourcesUnder(const std::string& root, const std::string& folder) {
    std::vector<std::string> out;
    if (!fs::exists(root + folder))
        return out;
    for (const auto& e : fs::recursive_directory_iterator(root + folder))
        if (e.is_regular_file() && (e.path().extension() == ".cpp" || e.path().extension() == ".h"))
            out.push_back(fs::relative(e.path(), root).generic_string());
    std::sort(out.begin(), out.end());
    return out;
}

// The cast is needed because isalnum is undefined for negative values, which a plain char can have
// for bytes above 127.
bool isIdent(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

// A blank text gives an empty one. Once a first non-blank character is found there is a last one
// too, so the length can't wrap round. The carriage return is in the list because the sources are
// read as bytes.
std::string trimmed(const std::string& s) {
    const auto b = s.find_first_not_of(" \t\r\n");
    if (b == std::string::npos)
        return {};
    return s.substr(b, s.find_last_not_of(" \t\r\n") - b + 1);
}

// The name of the function whose body a "{" after `head` opens ("Class::f"
// or "f"), empty when the block is no function body.
std::string functionOf(const std::string& rawHead) {
    // The head is the text since the last brace or semicolon. In "void
    // WindowSequencer::pollTick(int id)" the first parenthesis follows the name, and the walk back
    // from it stops at the blank, which gives "WindowSequencer::pollTick".
    const std::string head = trimmed(rawHead);
    // Initialiser lists and attributes aside, the name stands before the
    // first "(" at the top level.
    const std::size_t open = head.find('(');
    if (open == std::string::npos || open == 0)
        return {};
    // With "=" before the parenthesis the brace belongs to an initialiser, as in "auto f = [&](int
    // n) {".
    if (head.substr(0, open).find('=') != std::string::npos)
        return {};
    std::size_t end = open;
    while (end > 0 && (head[end - 1] == ' ' || head[end - 1] == '\t' || head[end - 1] == '\n')) --end;
    // Colons and "~" are taken along with the letters, so a qualified name or a destructor comes
    // out whole. Colons left at the front, as in "::f", are removed afterwards so that the name
    // compares equal to plain "f".
    std::size_t begin = end;
    while (begin > 0 && (isIdent(head[begin - 1]) || head[begin - 1] == ':' || head[begin - 1] == '~')) --begin;
    std::string name = head.substr(begin, end - begin);
    while (!name.empty() && name.front() == ':') name.erase(0, 1);
    static const std::set<std::string> kNotFunctions = {"if", "for", "while", "switch", "catch", "return",
                                                        "sizeof", "decltype", "alignas", "static_assert"};
    // A lambda such as "[](int n) {" has a bracket before its parenthesis, so the walk back
    // collects nothing and the empty name ends here.
    if (name.empty() || kNotFunctions.count(name) || std::isdigit(static_cast<unsigned char>(name.front())))
        return {};
    // A lambda or a call's argument list inside a head is no definition.
    const std::string before = head.substr(0, begin);
    if (before.find('(') != std::string::npos)
        return {};
    return name;
}

// The class or struct a "{" after `head` opens, empty when none.
std::string classOf(const std::string& rawHead) {
    // The name has to follow the keyword with at most an attribute in between, while "final" and
    // the bases may come after it: "struct Row final : Base" gives "Row". A namespace matches
    // nothing and so stays out of the function names.
    static const std::regex kClass(R"((?:^|\s)(?:class|struct|union)\s+(?:\[\[[^\]]*\]\]\s*)?(\w+)[^(]*$)");
    std::smatch m;
    const std::string head = trimmed(rawHead);
    if (head.find('(') == std::string::npos && std::regex_search(head, m, kClass))
        return m[1];
    return {};
}

// The file and function together are the key looked up in kPlaces. The line and text only serve
// the report, so moving a call within its function changes no result.
struct ModalCall {
    std::string file;
    std::string function;   // "Class::name", or "" outside any function
    int line = 0;
    std::string text;
    std::string where() const { return file + " (" + function + "):" + std::to_string(line) + ": " + text; }
};

// Every modal call in `code` of `file`, with the function it stands in.
std::vector<ModalCall> modalCalls(const std::string& file, const std::string& code) {
    // Remembers what an open brace stands for. Blocks are pushed at "{" and popped at "}", so at
    // each character the stack tells which classes and which function enclose it; namespaces,
    // loops and lambdas are Other.
    struct Block {
        enum Kind { Other, Class, Function } kind;
        std::string name;
    };
    std::vector<Block> blocks;
    std::vector<ModalCall> found;
    // Start of the text by which the next "{" is judged. It moves on after each brace and
    // semicolon, so a head holds only what stands between the previous statement or block and its
    // own brace.
    std::size_t headStart = 0;
    // Inside a function each further block is pushed as Other, so the stack holds at most one
    // Function. A prompt in a lambda or a local class is therefore charged to the named function
    // around it.
    auto enclosingFunction = [&]() -> std::string {
        for (const Block& b : blocks)
            if (b.kind == Block::Function)
                return b.name;
        return {};
    };
    // Joins the classes from the outside in: Inner within Outer gives "Outer::Inner::". Namespaces
    // leave no trace here, which is why free functions stand in kPlaces by their bare name.
    auto classPrefix = [&] {
        std::string p;
        for (const Block& b : blocks)
            if (b.kind == Block::Class) p += b.name + "::";
        return p;
    };
    int line = 1;
    std::size_t lineStart = 0;
    for (std::size_t i = 0; i < code.size(); ++i) {
        const char c = code[i];
        if (c == '\n') {
            ++line;
            lineStart = i + 1;
            continue;
        }
        if (c == '{') {
            const std::string head = code.substr(headStart, i - headStart);
            const bool inFunction = !enclosingFunction().empty();
            std::string name = inFunction ? std::string() : functionOf(head);
            if (!name.empty()) {
                // A function defined inside its class has a bare name in its head and gets the
                // class in front: "MessageBox" in class Host becomes "Host::MessageBox", the same
                // key as a definition outside the class would give.
                if (name.find("::") == std::string::npos) name = classPrefix() + name;
                blocks.push_back({Block::Function, name});
            } else if (const std::string cls = inFunction ? std::string() : classOf(head); !cls.empty()) {
                blocks.push_back({Block::Class, cls});
            } else {
                blocks.push_back({Block::Other, {}});
            }
            headStart = i + 1;
        } else if (c == '}') {
            // pop_back on an empty vector is undefined, so a closing brace without a partner is
            // passed over.
            if (!blocks.empty()) blocks.pop_back();
            headStart = i + 1;
        } else if (c == ';') {
            headStart = i + 1;
        } else if (isIdent(c) && (i == 0 || !isIdent(code[i - 1]))) {
            std::smatch m;
            // This branch runs only at the first letter of a word, and match_continuous makes the
            // regex match right there or not at all, so the end of a longer word is no hit. The
            // text is cut at the line end so that the jump at the bottom of the branch can't pass
            // a line break and upset the line count.
            const std::size_t lineEnd = code.find('\n', i);
            const std::string rest = code.substr(i, (lineEnd == std::string::npos ? code.size() : lineEnd) - i);
            if (std::regex_search(rest, m, kModal, std::regex_constants::match_continuous)) {
                // A declaration or definition of such a function is no call.
                const std::string lineText = code.substr(lineStart, i - lineStart);
                // The match ends with "(", so the depth starts at 1 and close comes to rest just
                // behind the partner, across nested parentheses and line breaks. What follows
                // there helps to tell a definition from a call.
                std::size_t close = i + std::size_t(m.length(0));
                for (int depth = 1; close < code.size() && depth > 0; ++close)
                    depth += code[close] == '(' ? 1 : code[close] == ')' ? -1 : 0;
                // A body, a semicolon, "= 0" or "->" may follow the parameter list, also after
                // words such as const or override. A semicolon follows ordinary calls too, so this
                // pattern decides nothing alone. All three patterns are static, so they are built
                // once and not at each hit.
                static const std::regex kDeclarationEnd(R"(^(\s|const\b|override\b|final\b|noexcept\b)*(\{|;|=\s*(0|delete|default)\b|->))");
                // Looks for a type in front: "int Host::MessageBox(" has a word, a blank and then
                // the qualified name. In "x = MessageBox(" or "if (MessageBox(" the name follows a
                // character that ends no type, so these stay calls.
                static const std::regex kTypeBefore(R"((\w|[>&*])\s+(\w+::)*$)");
                // "return ui::MessageBox(a, b);" reads like a type and a declared name and even
                // ends in a semicolon; the keyword is what makes it a call.
                static const std::regex kKeywordBefore(R"(\b(return|else|do|throw|case)\s+(\w+::)*$)");
                const bool definition = std::regex_search(lineText, kTypeBefore) &&
                                        !std::regex_search(lineText, kKeywordBefore) &&
                                        std::regex_search(code.substr(close, 200), kDeclarationEnd);
                if (!definition)
                    found.push_back({file, enclosingFunction(), line, trimmed(code.substr(lineStart, (lineEnd == std::string::npos ? code.size() : lineEnd) - lineStart))});
                // Goes on just behind the "(" and not behind the whole call, so a prompt among the
                // arguments of another one is found too.
                i += std::size_t(m.length(0)) - 1;
            }
        }
    }
    return found;
}

// Every modal call under `root` in the program's folders.
std::vector<ModalCall> allModalCalls(const std::string& root) {
    // The order is that of kProgramFolders, then of the sorted file names, then of the position in
    // the file. The tests that plant two calls rely on it when they look at found[0] and found[1].
    std::vector<ModalCall> out;
    for (const char* folder : kProgramFolders)
        for (const std::string& f : sourcesUnder(root, folder))
            for (auto& c : modalCalls(f, codeOnly(readSource(root + f)))) out.push_back(std::move(c));
    return out;
}

// The reviewed places of the program that open a prompt, by file and
// function. A call anywhere else fails the check.
struct Place {
    // Records why a place may prompt. Only the test of the gate reads it; the search for
    // unreviewed calls goes by file and function alone, whatever kind is given.
    enum Kind {
        Command,   // a person's command: a menu item, button, key or mouse action, and the dialogs it runs
        StartUp,   // the program's start, before any unit is connected
        Exit,      // the close of the program or of a window
        Gate,      // the prompt gate itself: the one way a report, a posted box or a box after the
                   // tick waits for the sensor steps (kGateFile)
        Wrapper,   // forwards a prompt for its callers, which are checked by the name they call
        Report,    // a run's report (reply, timer, link) told directly: an OK box through the window's
                   // reporting, a question shown at once; each is known and reviewed here
    };
    // Both texts must be spelled exactly as modalCalls gives them: the path relative to the root
    // with forward slashes, and the function with its classes in front.
    const char* file;
    const char* function;
    Kind kind;
};

// One entry covers all calls in its function, overloads included, since they share the name. The
// list is checked from both sides: a call without an entry and an entry without a call each fail a
// test, so a new prompt, a removed one or a rename has to be followed here. A function that
// prompts only through a helper such as infoBox needs no entry for it, because kModal doesn't look
// for that name; the helper has its own.
const Place kPlaces[] = {
    {"alarms/alarm_display.cpp", "CDlgAlmDisp::OnTimer", Place::Report},
    {"alarms/lamp_panels.cpp", "CDlgPresErrDisp1::OnReset", Place::Command},
    {"alarms/threshold_dialogs.cpp", "ThresholdDialogBase::DoDataExchange", Place::Command},
    {"alarms/threshold_dialogs.cpp", "ThresholdDialogs::RunConditionSets", Place::Command},
    {"alarms/threshold_dialogs.cpp", "ThresholdDialogs::RunScanSet", Place::Command},
    {"alarms/threshold_dialogs.cpp", "ThresholdDialogs::RunSingleSet", Place::Command},
    {"bitmonitor/bit_monitor.cpp", "TBitMonitor::report", Place::Report},
    {"bitmonitor/main.cpp", "main", Place::StartUp},
    {"bridge/nerovex_app.cpp", "NerovexApp::InitLogSettings", Place::StartUp},
    {"bridge/nerovex_app.cpp", "NerovexApp::LoadKavlitDll", Place::StartUp},
    {"calibration/mass_calibration.cpp", "CDlgMassCalib::OnOK", Place::Command},
    {"calibration/resolution_dialog.cpp", "CDlgResolution::OnSave", Place::Command},
    {"calibration/resolution_dialog.cpp", "CDlgResolution::OnSend", Place::Command},
    {"calibration/resolution_dialog.cpp", "CDlgResolution::read", Place::Command},
    {"calibration/resolution_dialog.cpp", "CDlgResolution::send", Place::Command},
    {"calibration/resolution_dialog.cpp", "CDlgResolution::readFields", Place::Command},
    {"calibration/resolution_dialog.cpp", "CDlgResolution::validate", Place::Command},
    {"calibration/unit_maintenance.cpp", "CDlgSensUnitMaint::OnSend", Place::Command},
    {"calibration/unit_maintenance.cpp", "CDlgSensUnitMaint::OnStatusCheck", Place::Command},
    {"calibration/unit_maintenance.cpp", "CDlgSensUnitMaint::adjust", Place::Command},
    {"calibration/unit_maintenance.cpp", "CDlgSensUnitMaint::commError", Place::Command},
    {"calibration/unit_maintenance.cpp", "CDlgSensUnitMaint::initMassTable", Place::Command},
    {"calibration/unit_maintenance.cpp", "CDlgSensUnitMaint::result", Place::Command},
    {"displaysettings/display_pages.cpp", "CPPageColor::OnLButtonDblClk", Place::Command},
    {"displaysettings/display_pages.cpp", "infoBox", Place::Command},
    {"displaysettings/display_sheets.cpp", "DisplaySheet::Run", Place::Command},
    {"displaysettings/trend_pages.cpp", "CPPageTrend2::OnLButtonDblClk", Place::Command},
    {"inspection/inspection_dialogs.cpp", "CDlgInspectSetup::OnOK", Place::Command},
    {"inspection/inspection_dialogs.cpp", "CDlgInspectSetup::OnPick", Place::Command},
    {"inspection/inspection_dialogs.cpp", "CDlgInspectZB::OnOK", Place::Command},
    {"inspection/inspection_window.cpp", "WindowInspection::onGc", Place::Report},
    {"inspection/inspection_window.cpp", "WindowInspection::onInitAll", Place::Report},
    {"inspection/inspection_window.cpp", "WindowInspection::runSetup", Place::Report},
    {"mainframe/analyzer_protect_dialog.cpp", "CDlgAnaPipeProtect::OnResetIntegral", Place::Command},
    {"mainframe/app_commands.cpp", "CAppCommands::OnCombineFiles", Place::Command},
    {"mainframe/app_commands.cpp", "CAppCommands::OnFileOpen", Place::Command},
    {"mainframe/combine_files.cpp", "CDlgSetCombineFile::OnOK", Place::Command},
    {"mainframe/combine_files.cpp", "CDlgSetCombineFile::OnSelectFile", Place::Command},
    {"mainframe/combine_files.cpp", "CombineDataFiles", Place::Command},
    {"mainframe/composition_list_dialog.cpp", "RunGasNames", Place::Command},
    {"mainframe/control_panel.cpp", "CDlgConPane::DoDataExchange", Place::Command},
    {"mainframe/control_panel.cpp", "CDlgConPane::OnFilReset", Place::Command},
    {"mainframe/control_panel.cpp", "CDlgConPane::OnSemReset", Place::Command},
    {"mainframe/control_panel.cpp", "CDlgConPane::SetEmissionRadios", Place::Command},
    {"mainframe/control_panel_run.cpp", "RunControlPanel", Place::Command},
    {"mainframe/control_panel_run.cpp", "RunViewOnlyControlPanel", Place::Command},
    {"mainframe/fc_calib_dialog.cpp", "CDlgFcCalib::OnOK", Place::Command},
    {"mainframe/fc_calib_dialog.cpp", "EditStoredFcValues", Place::Command},
    {"mainframe/frame_dialogs.cpp", "FrameDialogs::ComSelect", Place::Command},
    {"mainframe/graph_layout_dialog.cpp", "CDlgSetGraphLayout::OnOK", Place::Command},
    {"mainframe/graph_layout_dialog.cpp", "CDlgSetGraphLayout::OnSensorListDblClk", Place::Command},
    {"mainframe/graph_layout_dialog.cpp", "CDlgSetGraphLayoutSub::OnOK", Place::Command},
    {"mainframe/graph_layout_dialog.cpp", "layoutBox", Place::Command},
    {"mainframe/main_frame.cpp", "CMainFrame::OnAppExit", Place::Exit},
    {"mainframe/main_frame.cpp", "CMainFrame::OnGraphLayout", Place::Command},
    {"mainframe/main_frame.cpp", "CMainFrame::closeEvent", Place::Exit},
    {"mainframe/password_dialog.cpp", "CPasswordDlg::OnChangePassword", Place::Command},
    {"mainframe/password_dialog.cpp", "CPasswordDlg::OnLock", Place::Command},
    {"mainframe/password_dialog.cpp", "CPasswordDlg::OnUnlock", Place::Command},
    {"mainframe/password_dialog.cpp", "MigratePlainPasswordAtStart", Place::StartUp},
    {"mainframe/password_dialog.cpp", "RunPasswordDialog", Place::Command},
    {"mainframe/sensor_setting_dialog.cpp", "CDlgStartUp::OnSelectFolder", Place::Command},
    {"mainframe/sensor_setting_dialog.cpp", "RunSensorSetting", Place::Command},
    {"mainframe/settings_commands.cpp", "SettingsCommands::OnEqpMap", Place::Command},
    {"mainframe/settings_commands.cpp", "SettingsCommands::OnPageSetup", Place::Command},
    {"mainframe/settings_commands.cpp", "SettingsCommands::OnPrintSetup", Place::Command},
    {"mainframe/settings_commands.cpp", "SettingsCommands::OnSelectComIpAddress", Place::Command},
    {"mainframe/settings_commands.cpp", "SettingsCommands::OnSelectPressureUnit", Place::Command},
    {"mainframe/small_dialogs.cpp", "CDlgANYMass::OnOK", Place::Command},
    {"plant/analog_dialogs.cpp", "CDlgAnalogSetRem::StoreCurrentSensor", Place::Command},
    {"plant/analog_dialogs.cpp", "warn", Place::Command},
    {"plant/analog_settings.cpp", "AnalogSettingsCommands::EditAnalogInputWithConditions", Place::Command},
    {"plant/analog_settings.cpp", "AnalogSettingsCommands::OnAnalogInput", Place::Command},
    {"plant/analog_settings.cpp", "AnalogSettingsCommands::OnAnalogOutput", Place::Command},
    {"plant/analog_settings.cpp", "AnalogSettingsCommands::OnAnalogOutput2", Place::Command},
    {"program/about_box.cpp", "OnAppAbout", Place::Command},
    {"program/calibration_commands.cpp", "WindowCalibrationUi::AskPointMass", Place::Command},
    {"program/calibration_commands.cpp", "WindowCalibrationUi::ChooseFile", Place::Command},
    {"program/calibration_commands.cpp", "WindowCalibrationUi::ConfirmDeletePoint", Place::Command},
    {"program/calibration_commands.cpp", "WindowCalibrationUi::MessageBox", Place::Wrapper},
    {"program/corvane_program.cpp", "CorvaneProgram::messageBox", Place::Wrapper},
    {"program/corvane_program.cpp", "CorvaneProgram::reportRefusedSetting", Place::Report},
    {"program/corvane_program.cpp", "CorvaneProgram::reportSettingsFailure", Place::Report},
    {"program/corvane_program.cpp", "ProgramServices::OpenDataFile", Place::Wrapper},
    {"program/corvane_program.cpp", "StartupMessages::messageBox", Place::Wrapper},
    {"program/doc_command_set.cpp", "SensorDocCommands::AnalyzerProtect", Place::Command},
    {"program/doc_command_set.cpp", "SensorDocCommands::Comment", Place::Command},
    {"program/file_doc_commands.cpp", "FileDocCommands::analyzerProtect", Place::Command},
    {"program/file_doc_commands.cpp", "FileDocCommands::inputComment", Place::Command},
    {"program/program_connect.cpp", "ProgramConnectEnv::MessageBox", Place::Wrapper},
    {"program/program_connect.cpp", "ProgramConnectEnv::ReportSensorBox", Place::Wrapper},
    {"program/program_services.cpp", "FrameDocUi::getSaveFileName", Place::Wrapper},
    {"program/program_services.cpp", "FrameDocUi::messageBox", Place::Wrapper},
    {"program/program_services.cpp", "StartBoxes::askYesNo", Place::Command},
    {"program/program_services.cpp", "StartBoxes::refuse", Place::Command},
    {"program/unit_service_commands.cpp", "WindowMassCalibrationHost::ReportRangeOver", Place::Report},
    {"program/unit_service_commands.cpp", "WindowUnitServiceLink::MessageBox", Place::Wrapper},
    {"program/unit_service_commands.cpp", "setUpMassCalibration", Place::Command},
    {"recipes/dialogs/gas_calc_dialogs.cpp", "CDlg_Calc_Set::OnAddAnd", Place::Command},
    {"recipes/dialogs/gas_calc_dialogs.cpp", "CDlg_Calc_Set::OnAddCalc", Place::Command},
    {"recipes/dialogs/gas_calc_dialogs.cpp", "CDlg_Calc_Set::OnEditAnd", Place::Command},
    {"recipes/dialogs/gas_calc_dialogs.cpp", "CDlg_Calc_Set::OnEditCalc", Place::Command},
    {"recipes/dialogs/gas_calc_dialogs.cpp", "GasCalcSettingDialogs::RunCalculations", Place::Command},
    {"recipes/dialogs/gas_calc_dialogs.cpp", "GasCalcSettingDialogs::RunGasAlarms", Place::Command},
    {"recipes/dialogs/gas_calc_dialogs.cpp", "RunGasDefinitions", Place::Command},
    {"recipes/dialogs/gas_calc_dialogs.cpp", "showError", Place::Command},
    {"recipes/dialogs/recipe_select_dialog.cpp", "CDlgRcpSelect::CheckCanSet", Place::Command},
    {"recipes/dialogs/recipe_select_dialog.cpp", "CDlgRcpSelect::ShowMessage", Place::Command},
    {"recipes/dialogs/recipe_select_dialog.cpp", "ChooseRecipeForSensor", Place::Command},
    {"recipes/dialogs/recipe_select_dialog.cpp", "EditRecipesFromApp", Place::Command},
    {"recipes/dialogs/recipe_select_dialog.cpp", "RunArCoefficient", Place::Command},
    {"recipes/dialogs/recipe_select_dialog.cpp", "RunRecipeEditorForSelector", Place::Command},
    {"recipes/editor/recipe_editor_dialog.cpp", "CDlgRcpEdit::DoDataExchange", Place::Command},
    {"recipes/editor/recipe_editor_dialog.cpp", "CDlgRcpEdit::OnOK", Place::Command},
    {"recipes/editor/recipe_editor_dialog.cpp", "CDlgRcpEdit::RecipeEditMessage", Place::Command},
    {"sensorlink/connect/calibration_exchange.cpp", "CalibrationExchange::OnOpenCalibrationData", Place::Command},
    {"sensorlink/connect/calibration_exchange.cpp", "CalibrationExchange::SaveCalibrationData", Place::Command},
    {"sensorlink/connect/calibration_exchange.cpp", "CalibrationExchange::SetCalibrationPoint", Place::Command},
    {"sensorlink/connect/connect_env.h", "ConnectEnvironment::ReportSensorBox", Place::Wrapper},
    {"sensorlink/connect/doc_commands.cpp", "DocCommandOps::SetRecipeToSensor", Place::Command},
    {"sensorlink/connect/doc_commands.cpp", "DocCommandOps::buildRecipeText", Place::Command},
    {"sensorlink/connect/doc_commands.cpp", "DocCommandOps::failureReport", Place::Command},
    {"sensorlink/connect/doc_handlers.cpp", "DocCommandHandlers::OnSelectRecipe", Place::Command},
    {"sensorlink/connect/doc_handlers.cpp", "DocCommandHandlers::OnShowRecipe", Place::Command},
    {"sensorlink/connect/doc_handlers.cpp", "DocCommandHandlers::applyToOtherSensors", Place::Command},
    {"sensorlink/connect/doc_handlers.cpp", "DocCommandHandlers::refusedWhileBusy", Place::Command},
    {"sensorlink/connect/protection_dialogs.cpp", "CDlgTpCoef::OnOK", Place::Command},
    {"sensorlink/connect/protection_dialogs.cpp", "CProtectionPressureDialog::DoDataExchange", Place::Command},
    {"sensorlink/connect/protection_dialogs.cpp", "CProtectionPressureDialog::OnActiveClicked", Place::Command},
    {"sensorlink/connect/protection_dialogs.cpp", "RunProtectionPressure", Place::Command},
    {"sensorlink/connect/protection_dialogs.cpp", "RunTpCoefficient", Place::Command},
    {"sensorlink/connect/sensor_connector.cpp", "SensorConnector::ConnectSensor", Place::Command},
    {"sensorlink/connect/sensor_connector.cpp", "SensorConnector::chooseRecipe", Place::Command},
    {"sensorlink/connect/sensor_connector.cpp", "SensorConnector::handshakeFailure", Place::Command},
    {"sensorlink/connect/sensor_connector.cpp", "SensorConnector::readHeValues", Place::Command},
    {"sensorlink/connect/tavik_setting_dialog.cpp", "RunTavikSetting", Place::Command},
    {"sensorlink/log_condition_dialogs.cpp", "LogConditionDialogBase::acceptLimit", Place::Command},
    {"sensorlink/log_condition_dialogs.cpp", "OnCommLogSettings", Place::Command},
    {"sensorwindow/bars.cpp", "FrameCommandHost::MessageBox", Place::Wrapper},
    {"sensorwindow/child_frame.cpp", "CChildFrame::MessageBox", Place::Wrapper},
    {"sensorwindow/child_frame.cpp", "CChildFrame::ShowCalibrationEnd", Place::Report},
    {"sensorwindow/child_frame.cpp", "CChildFrame::ShowCommError", Place::Report},
    {"sensorwindow/child_frame_settings.cpp", "FrameSettingsHost::MessageBox", Place::Wrapper},
    {"sensorwindow/child_frame_settings.cpp", "FrameSettingsHost::RunDialog", Place::Command},
    {"sensorwindow/fc_settings.cpp", "CDlgFcCalibLocal::OnOK", Place::Command},
    {"sensorwindow/fc_settings.cpp", "SetFcSensitivity", Place::Command},
    {"sensorwindow/he_settings.cpp", "CDlgSemAdjCond::OnCalibrateNow", Place::Command},
    {"sensorwindow/he_settings.cpp", "CDlgSemAdjCond::OnOK", Place::Command},
    {"sensorwindow/he_settings.cpp", "CDlgSemAdjInit::OnOK", Place::Command},
    {"sensorwindow/he_settings.cpp", "SetHeConditions", Place::Command},
    {"sensorwindow/he_settings.cpp", "elapsedDays", Place::Command},
    {"sensorwindow/local_remote.cpp", "LocalRemote::OnMeasurementModeSetting", Place::Command},
    {"sensorwindow/local_remote.cpp", "LocalRemote::OnOptionalIpAddress", Place::Command},
    {"sensorwindow/local_remote.cpp", "LocalRemote::OnPreviousRecipe", Place::Command},
    {"sensorwindow/local_remote.cpp", "LocalRemote::ask", Place::Command},
    {"sensorwindow/local_remote.cpp", "LocalRemote::commError", Place::Report},
    {"sensorwindow/local_remote.cpp", "LocalRemote::unitRefused", Place::Report},
    {"sensorwindow/local_remote_frame.cpp", "FrameModeHost::RunAddressDialog", Place::Command},
    {"sensorwindow/local_remote_frame.cpp", "FrameModeHost::RunModeDialog", Place::Command},
    {"sensorwindow/prompt_gate.cpp", "PromptGate::Box", Place::Gate},
    {"sensorwindow/prompt_gate.cpp", "PromptGate::BoxAfterSteps", Place::Gate},
    {"sensorwindow/prompt_gate.cpp", "PromptGate::PostBox", Place::Gate},
    {"sensorwindow/sequencer.cpp", "WindowSequencer::beginRunPolling", Place::Report},
    {"sensorwindow/sequencer.cpp", "WindowSequencer::OnCommunicationError", Place::Report},
    {"sensorwindow/sequencer.cpp", "WindowSequencer::OnMeasureCheck", Place::Report},
    {"sensorwindow/sequencer.cpp", "WindowSequencer::SetDegasTimer", Place::Report},
    {"sensorwindow/sequencer.cpp", "WindowSequencer::endHeCalibrationForStop", Place::Report},
    {"sensorwindow/sequencer.cpp", "WindowSequencer::semSettling", Place::Report},
    {"sensorwindow/sequencer.cpp", "WindowSequencer::stopHeCalibrationOnTrouble", Place::Report},
    {"sensorwindow/sequencer.h", "WindowHost::MessageBoxAfterTick", Place::Wrapper},
    {"sensorwindow/window_commands.cpp", "WindowCommands::AllowClose", Place::Exit},
    {"sensorwindow/window_commands.cpp", "WindowCommands::OnBackground", Place::Command},
    {"sensorwindow/window_commands.cpp", "WindowCommands::OnIntegrate", Place::Command},
    {"sensorwindow/window_commands.cpp", "WindowCommands::OnTrendBaseline", Place::Command},
    {"view/integral_result_dialog.cpp", "DialogIntegralUi::runIntegralDialog", Place::Command},
    {"view/panels/print_dispatch.cpp", "NoRoom", Place::Command},
    {"view/panels/print_dispatch.cpp", "PreviewView", Place::Command},
    {"view/panels/print_dispatch.cpp", "PrintView", Place::Command},
    {"view/set_line_dialog.cpp", "CDlgScanTrendSetLine::OnDelete", Place::Command},
    {"view/set_line_dialog.cpp", "RunSetLine", Place::Command},
    {"view/view_mouse.cpp", "CVarnixMVXView::AskBackgroundSubtraction", Place::Command},
    {"view/view_mouse.cpp", "CVarnixMVXView::OnLButtonDblClk", Place::Command},
    {"view/view_mouse.cpp", "CVarnixMVXView::OnLButtonUp", Place::Command},
    {"view/view_mouse.cpp", "CVarnixMVXView::SetIntegrationEnd", Place::Command},
    {"view/view_scroll.cpp", "CVarnixMVXView::OnSearch", Place::Command},
};

// The one file where a report's prompt is held back until the sensor steps
// have returned, or posted to the window thread.
const std::string kGateFile = "sensorwindow/prompt_gate.cpp";

// "file (function):line: text" of every call outside the reviewed places.
std::vector<std::string> unreviewedCalls(const std::string& root) {
    // The key is the pair, so a reviewed function doesn't open the rest of its file, and a
    // function of the same name in another file needs its own entry.
    std::set<std::pair<std::string, std::string>> reviewed;
    for (const Place& p : kPlaces) reviewed.insert({p.file, p.function});
    std::vector<std::string> found;
    for (const ModalCall& c : allModalCalls(root))
        if (!reviewed.count({c.file, c.function}))
            found.push_back(c.where());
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
    // An exemption whose function is gone would otherwise stay unnoticed, and would later cover a
    // new function that happened to get the same name.
    for (const auto& [name, why] : kAsksOnlyOutsideTheProcessing)
        EXPECT_TRUE(defs.count(name)) << name << ": " << why;
    for (const std::string& f : sources("acquisition")) {
        const std::string code = codeOnly(readSource(kRoot + f));
        for (std::size_t at = code.find("saveAsText("); at != std::string::npos; at = code.find("saveAsText(", at + 1)) {
            // Cuts from the name to the first closing parenthesis. "saveAsText(path, true)" holds
            // "true" and passes; "saveAsText(const std::string& path, bool automatic)" is known as
            // the declaration by its "bool". The exemption of writeRecordsAsText rests on this, as
            // its chooser stays shut only with automatic export.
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
    // Left-overs of an interrupted run have to go first, because copy_file without options fails
    // when the target already exists.
    fs::remove_all(copy);
    for (const char* folder : {"acquisition", "sensorwindow", "document"})
        fs::create_directories(copy + folder);
    for (const auto& f : sources("acquisition")) fs::copy_file(kRoot + f, copy + f);
    for (const auto& f : sources("document")) fs::copy_file(kRoot + f, copy + f);
    fs::copy_file(kRoot + "sensorwindow/acq_bindings.cpp", copy + "sensorwindow/acq_bindings.cpp");
    // The untouched copy must give no hit, else the two expected below could be ones that were
    // there before the planting.
    ASSERT_TRUE(bypasses(copy).empty());

    // The stream is a temporary, so it is flushed and closed at the end of the statement, before
    // the copy is read again. The planted function needs no caller, since the files of acquisition
    // are searched as whole texts.
    std::ofstream(copy + "acquisition/record_process.cpp", std::ios::app)
        << "\nvoid planted(acq::AcqWindow& w) { w.messageBox(\"x\", \"y\", 0); }\n";
    std::string autosave = readSource(copy + "document/doc_autosave.cpp");
    // The anchor takes in the opening brace, so the planted line lands inside the body. If the
    // signature changes, the assertion that follows fails, and the test can't go on with nothing
    // planted.
    const std::string at = "std::string CVarnixMVXDoc::AutoSaveWhenFull() {";
    ASSERT_NE(autosave.find(at), std::string::npos);
    autosave.insert(autosave.find(at) + at.size(), "\n    ui_->messageBox(\"x\", \"y\", 0);");
    std::ofstream(copy + "document/doc_autosave.cpp", std::ios::binary | std::ios::trunc) << autosave;

    const std::vector<std::string> found = bypasses(copy);
    // The count is asserted before the elements are read. Acquisition is searched before the
    // document, which fixes the order, and the second hit also proves that the walk reaches
    // AutoSaveWhenFull from a reply. The comparisons stop at the colon before the line number, so
    // edits higher up in these files do no harm.
    ASSERT_EQ(found.size(), 2u) << ::testing::PrintToString(found);
    EXPECT_EQ(found[0].rfind("acquisition/record_process.cpp:", 0), 0u) << found[0];
    EXPECT_EQ(found[1].rfind("document/doc_autosave.cpp (AutoSaveWhenFull):", 0), 0u) << found[1];
    fs::remove_all(copy);
}

// Every program folder: boxes, dialogs, property sheets, choosers and
// posted boxes open only in the reviewed places.
TEST(BoxCallsSource, EveryFolderOpensPromptsOnlyInReviewedPlaces) {
    const std::vector<std::string> found = unreviewedCalls(kRoot);
    EXPECT_TRUE(found.empty()) << "prompts outside the reviewed places:\n"
                               << [&] {
                                      // What is streamed after an expectation runs only when it
                                      // fails, so this list, one call to a line, is built just for
                                      // the report.
                                      std::string all;
                                      for (const auto& f : found) all += "  " + f + "\n";
                                      return all;
                                  }();
}

// Each reviewed place still opens a prompt: the list names no function
// that was renamed or no longer asks anything.
TEST(BoxCallsSource, EveryReviewedPlaceStillOpensAPrompt) {
    // A set is enough, since a function with several prompts needs to be seen only once. With the
    // test before this one it makes the list and the code agree in both directions.
    std::set<std::pair<std::string, std::string>> calling;
    for (const ModalCall& c : allModalCalls(kRoot)) calling.insert({c.file, c.function});
    for (const Place& p : kPlaces)
        EXPECT_TRUE(calling.count({p.file, p.function})) << p.file << " (" << p.function << ")";
}

namespace {

// A copy of the program's sources in `copy`, to plant faults in.
void copyProgramSources(const std::string& copy) {
    fs::remove_all(copy);
    for (const char* folder : kProgramFolders)
        for (const std::string& f : sourcesUnder(kRoot, folder)) {
            // A listed name can contain subfolders, so the parent is made for each file;
            // create_directories accepts one that is already there.
            fs::create_directories(fs::path(copy + f).parent_path());
            fs::copy_file(kRoot + f, copy + f);
        }
}

// Inserts `call` into the copy's `file` just after the text `at`.
void plantAfter(const std::string& copy, const std::string& file, const std::string& at, const std::string& call) {
    // Inserts after the first place where the text stands. The planted call gets a line of its
    // own, so nothing of the signature stands in front of it when modalCalls decides between a
    // call and a definition.
    std::string code = readSource(copy + file);
    const std::size_t where = code.find(at);
    // ASSERT_ leaves only this function, and needs it to return void. Callers wrap the call in
    // ASSERT_NO_FATAL_FAILURE to notice the failure.
    ASSERT_NE(where, std::string::npos) << file << ": " << at;
    code.insert(where + at.size(), "\n    " + call);
    std::ofstream(copy + file, std::ios::binary | std::ios::trunc) << code;
}

}  // namespace

// The check finds a box planted in a timer step of the sensor's window and
// one in the handler of a unit's data reply.
TEST(BoxCallsSource, ABoxPlantedInATimerStepOrAReplyHandlerIsFound) {
    const std::string copy = testing::TempDir() + "box-calls-every-folder/";
    ASSERT_NO_FATAL_FAILURE(copyProgramSources(copy));
    ASSERT_TRUE(unreviewedCalls(copy).empty());
    // The assertion in the lambda leaves the lambda, not the test. When an anchor isn't found,
    // nothing is planted there, and the count of two below ends the test.
    auto plant = [&](const std::string& file, const std::string& at, const std::string& call) {
        ASSERT_NO_FATAL_FAILURE(plantAfter(copy, file, at, call));
    };
    // Other functions of both classes are in kPlaces but these two are not, so the hits show that
    // the review goes by function and not by file or class. The second plant sits in an "if"
    // condition, where the "(" before the qualified name rules out a type and leaves it a call.
    plant("sensorwindow/sequencer.cpp", "void WindowSequencer::pollTick(int id) {",
          "plat::ui::MessageBox(\"x\", \"y\", plat::ui::MB_YESNO);");
    plant("mainframe/main_frame.cpp", "LRESULT CMainFrame::OnSensorDataReply(WPARAM s, LPARAM length) {",
          "if (plat::ui::AfxMessageBox(\"x\", plat::ui::MB_YESNO) == plat::ui::IDNO) return 0;");

    const std::vector<std::string> found = unreviewedCalls(copy);
    ASSERT_EQ(found.size(), 2u) << ::testing::PrintToString(found);
    // mainframe is read before sensorwindow, so the reply handler comes first although it was
    // planted second.
    EXPECT_EQ(found[0].rfind("mainframe/main_frame.cpp (CMainFrame::OnSensorDataReply):", 0), 0u) << found[0];
    EXPECT_EQ(found[1].rfind("sensorwindow/sequencer.cpp (WindowSequencer::pollTick):", 0), 0u) << found[1];
    fs::remove_all(copy);
}

// Only the gate holds a prompt back or posts one: no other reviewed place is
// of its kind, and the gate still opens its boxes.
TEST(BoxCallsSource, OnlyTheGateHoldsPromptsBackOrPostsThem) {
    int inGate = 0;
    for (const Place& p : kPlaces) {
        // This test keeps the kind Gate inside the gate's file and the next one keeps other kinds
        // out of it, so the two are tied to each other. One side is a C string but the other a
        // std::string, so the contents are compared and not the addresses.
        if (p.kind == Place::Gate)
            EXPECT_EQ(p.file, kGateFile) << p.function;
        if (p.file == kGateFile) {
            EXPECT_EQ(p.kind, Place::Gate) << p.function;
            ++inGate;
        }
    }
    // Without a lower bound a list with no gate entry at all would pass the loop. The list has
    // three: Box, BoxAfterSteps and PostBox.
    EXPECT_GE(inGate, 3);
}

// A box posted to the window thread from a link's thread, and one queued
// behind an inspection step's tick, each by hand rather than through the
// gate, are found.
TEST(BoxCallsSource, ABoxPostedOrQueuedBesideTheGateIsFound) {
    const std::string copy = testing::TempDir() + "box-calls-posted/";
    ASSERT_NO_FATAL_FAILURE(copyProgramSources(copy));
    ASSERT_TRUE(unreviewedCalls(copy).empty());
    auto plant = [&](const std::string& file, const std::string& at, const std::string& call) {
        ASSERT_NO_FATAL_FAILURE(plantAfter(copy, file, at, call));
    };
    // Neither invokeMethod nor singleShot is a name the search knows. What it finds is the
    // MessageBox inside the lambda, and as the lambda opens a block of kind Other, the call is
    // charged to the member function that posts it.
    plant("plant/plc_interface.cpp", "void CPLCinterface::ReadAddressMap() {",
          "QMetaObject::invokeMethod(qApp, [] { plat::ui::MessageBox(\"x\", \"y\", plat::ui::MB_OK); }, "
          "Qt::QueuedConnection);");
    plant("inspection/inspection_window.cpp", "void WindowInspection::WriteResults(const std::vector<DbItem>& items) {",
          "QTimer::singleShot(0, &w_, [] { plat::ui::MessageBox(\"x\", \"y\", plat::ui::MB_OK); });");

    const std::vector<std::string> found = unreviewedCalls(copy);
    ASSERT_EQ(found.size(), 2u) << ::testing::PrintToString(found);
    // inspection stands before plant in kProgramFolders, hence this order, the reverse of the
    // planting.
    EXPECT_EQ(found[0].rfind("inspection/inspection_window.cpp (WindowInspection::WriteResults):", 0), 0u) << found[0];
    EXPECT_EQ(found[1].rfind("plant/plc_interface.cpp (CPLCinterface::ReadAddressMap):", 0), 0u) << found[1];
    fs::remove_all(copy);
}

// Waiting for the sensor steps is the gate's: nothing else queues work
// behind them, where a prompt could slip past the gate's rule.
TEST(BoxCallsSource, OnlyTheGateWaitsForTheSensorSteps) {
    // Matches the name before "(" and can't tell a call from a declaration or a definition, so the
    // files that are allowed to hold it are skipped by path below.
    const std::regex wait(R"(\bRunAfterSensorSteps\s*\()");
    std::vector<std::string> found;
    for (const char* folder : kProgramFolders)
        for (const std::string& f : sourcesUnder(kRoot, folder)) {
            if (f == kGateFile || f == "sensorwindow/sensor_steps.h" || f == "sensorwindow/sensor_steps.cpp")
                continue;
            // Going through codeOnly keeps a mention in a comment or a string from counting as a
            // use.
            const std::string code = codeOnly(readSource(kRoot + f));
            std::istringstream in(code);
            std::string line;
            for (int n = 1; std::getline(in, line); ++n)
                if (std::regex_search(line, wait))
                    found.push_back(f + ":" + std::to_string(n) + ": " + trimmed(line));
        }
    EXPECT_TRUE(found.empty()) << ::testing::PrintToString(found);
}
