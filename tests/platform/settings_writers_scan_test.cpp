// Every file writer in the program's sources outside the settings helper
// (platform/core/settings_write.*) is a place where a settings file could be
// written without the check: no failure told, a file replaced that could not
// be read. This scan finds each such writer (fopen for writing, open() with
// write flags, file streams, QFile for writing, QSaveFile, QSettings, rename,
// copy_file, TextFile for writing) and each discarded result of a settings
// write, and compares them with the reviewed list beside this file
// (settings_writers_allow.txt). A writer not on the list fails with its file,
// line and text; so does a listed one that is gone, to keep the list true.
//
// Comments, string and character literals and #include lines are blanked
// before matching, so a commented-out call or a text that names a call is
// never taken for one (the mode of an fopen is read from its literal).
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace {

namespace fs = std::filesystem;

struct Hit {
    std::string kind;
    int line = 0;
    std::string text;  // the source line, trimmed
};

// The text with comments blanked (`code`, literals kept) and with comments,
// literals and #include lines blanked (`bare`). Both keep every position and
// every line end of the source.
struct Stripped {
    std::string code;
    std::string bare;
};

bool isIdent(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

Stripped strip(const std::string& src) {
    Stripped s{src, src};
    const std::size_t n = src.size();
    auto blank = [&](std::string& t, std::size_t from, std::size_t to) {
        for (std::size_t k = from; k < to && k < n; ++k)
            if (t[k] != '\n') t[k] = ' ';
    };
    std::size_t i = 0;
    bool lineStart = true;  // only blanks since the last line end
    while (i < n) {
        const char c = src[i];
        if (c == '\n') { lineStart = true; ++i; continue; }
        if (lineStart && c == '#') {
            // A directive: only #include lines are blanked (their <...> is no code).
            std::size_t e = src.find('\n', i);
            if (e == std::string::npos) e = n;
            std::string dir = src.substr(i, e - i);
            dir.erase(std::remove_if(dir.begin(), dir.end(), [](char ch) { return ch == ' ' || ch == '\t'; }),
                      dir.end());
            if (dir.rfind("#include", 0) == 0) {
                blank(s.bare, i, e);
                i = e;
                continue;
            }
        }
        if (c != ' ' && c != '\t' && c != '\r') lineStart = false;
        if (c == '/' && i + 1 < n && src[i + 1] == '/') {
            std::size_t e = src.find('\n', i);
            if (e == std::string::npos) e = n;
            blank(s.code, i, e);
            blank(s.bare, i, e);
            i = e;
            continue;
        }
        if (c == '/' && i + 1 < n && src[i + 1] == '*') {
            std::size_t e = src.find("*/", i + 2);
            e = e == std::string::npos ? n : e + 2;
            blank(s.code, i, e);
            blank(s.bare, i, e);
            i = e;
            continue;
        }
        if (c == '"') {
            // Raw string: R"delim( ... )delim", with an optional prefix (u8R, LR...).
            if (i > 0 && src[i - 1] == 'R' && (i < 2 || !isIdent(src[i - 2]) || src[i - 2] == '8' ||
                                               src[i - 2] == 'u' || src[i - 2] == 'U' || src[i - 2] == 'L')) {
                const std::size_t open = src.find('(', i);
                if (open != std::string::npos) {
                    const std::string close = ")" + src.substr(i + 1, open - i - 1) + "\"";
                    std::size_t e = src.find(close, open);
                    e = e == std::string::npos ? n : e + close.size();
                    blank(s.bare, i + 1, e - 1);
                    i = e;
                    continue;
                }
            }
            std::size_t k = i + 1;
            while (k < n && src[k] != '"' && src[k] != '\n') k += src[k] == '\\' ? 2 : 1;
            blank(s.bare, i + 1, k);
            i = k + 1;
            continue;
        }
        if (c == '\'') {
            // A digit separator (1'000'000) is no literal.
            std::size_t b = i;
            while (b > 0 && isIdent(src[b - 1])) --b;
            if (b < i && std::isdigit(static_cast<unsigned char>(src[b]))) { ++i; continue; }
            std::size_t k = i + 1;
            while (k < n && src[k] != '\'' && src[k] != '\n') k += src[k] == '\\' ? 2 : 1;
            blank(s.bare, i + 1, k);
            i = k + 1;
            continue;
        }
        ++i;
    }
    return s;
}

// The position of the ')' closing the '(' at `open`, in the blanked text.
std::size_t closing(const std::string& bare, std::size_t open) {
    int depth = 0;
    for (std::size_t k = open; k < bare.size(); ++k) {
        if (bare[k] == '(') ++depth;
        else if (bare[k] == ')' && --depth == 0) return k;
    }
    return bare.size();
}

// The top-level arguments of the call whose '(' is at `open`, as spans.
std::vector<std::pair<std::size_t, std::size_t>> arguments(const std::string& bare, std::size_t open) {
    std::vector<std::pair<std::size_t, std::size_t>> args;
    const std::size_t close = closing(bare, open);
    int depth = 0;
    std::size_t from = open + 1;
    for (std::size_t k = open + 1; k < close; ++k) {
        const char c = bare[k];
        if (c == '(' || c == '[' || c == '{') ++depth;
        else if (c == ')' || c == ']' || c == '}') --depth;
        else if (c == ',' && depth == 0) {
            args.emplace_back(from, k);
            from = k + 1;
        }
    }
    args.emplace_back(from, close);
    return args;
}

std::string trim(std::string t) {
    const auto b = t.find_first_not_of(" \t\r\n");
    if (b == std::string::npos) return {};
    const auto e = t.find_last_not_of(" \t\r\n");
    return t.substr(b, e - b + 1);
}

// The last non-blank character before `pos` in the blanked text, and where.
std::size_t previousNonBlank(const std::string& bare, std::size_t pos) {
    while (pos > 0) {
        --pos;
        if (!std::isspace(static_cast<unsigned char>(bare[pos]))) return pos;
    }
    return std::string::npos;
}

// The next non-blank character at or after `pos`, and where.
std::size_t nextNonBlank(const std::string& bare, std::size_t pos) {
    while (pos < bare.size() && std::isspace(static_cast<unsigned char>(bare[pos]))) ++pos;
    return pos < bare.size() ? pos : std::string::npos;
}

// Whether `text` holds `word` as a whole identifier.
bool hasWord(const std::string& text, std::string_view word) {
    for (std::size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1)) {
        const bool before = at == 0 || !isIdent(text[at - 1]);
        const bool after = at + word.size() >= text.size() || !isIdent(text[at + word.size()]);
        if (before && after) return true;
    }
    return false;
}

// The identifiers of the blanked text, with their positions. (A token scan
// rather than regular expressions: std::regex over whole files is far too
// slow in the sanitizer build.)
struct Token {
    std::size_t pos;
    std::string word;
};

std::vector<Token> tokens(const std::string& bare) {
    std::vector<Token> out;
    for (std::size_t i = 0; i < bare.size();) {
        if (!isIdent(bare[i])) { ++i; continue; }
        std::size_t e = i;
        while (e < bare.size() && isIdent(bare[e])) ++e;
        if (!std::isdigit(static_cast<unsigned char>(bare[i]))) out.push_back({i, bare.substr(i, e - i)});
        i = e;
    }
    return out;
}

// The identifier before a "::" that precedes `pos` ("QFile" of QFile::WriteOnly).
std::string qualifierOf(const std::string& bare, std::size_t pos) {
    const std::size_t c = previousNonBlank(bare, pos);
    if (c == std::string::npos || c == 0 || bare[c] != ':' || bare[c - 1] != ':') return {};
    const std::size_t e = previousNonBlank(bare, c - 1);
    if (e == std::string::npos || !isIdent(bare[e])) return {};
    std::size_t b = e;
    while (b > 0 && isIdent(bare[b - 1])) --b;
    return bare.substr(b, e - b + 1);
}

// The settings writes whose result tells whether the file was written.
const std::set<std::string> kSettingsWrites = {"WritePrivateProfileString", "FlushSettings", "SaveSettingsFile",
                                               "WriteSettingsFile", "writeFileAtomic", "flush", "save"};
// The unchecked primitives under the helper, called as free functions. (The
// helper's own FlushSettings, SaveSettingsFile and WriteSettingsFile tell a
// failure themselves: a call as a statement drops nothing.)
const std::set<std::string> kPrimitiveWrites = {"WritePrivateProfileString", "writeFileAtomic"};

std::vector<Hit> scanText(const std::string& src) {
    const Stripped st = strip(src);
    const std::string& bare = st.bare;
    std::vector<std::pair<std::size_t, std::string>> found;  // position, kind
    static const std::set<std::string> fopens = {"fopen", "fopen64", "freopen", "fdopen"};
    static const std::set<std::string> opens = {"open", "open64", "openat", "creat"};
    static const std::set<std::string> streams = {"ofstream", "wofstream", "fstream", "wfstream", "basic_ofstream",
                                                  "basic_fstream"};
    static const std::set<std::string> qfileModes = {"WriteOnly", "ReadWrite", "Append", "Truncate", "NewOnly"};
    static const std::set<std::string> qfileQualifiers = {"QIODevice", "QIODeviceBase", "QFile"};
    static const std::set<std::string> renames = {"rename", "renameat", "renameat2"};

    const std::vector<Token> toks = tokens(bare);
    for (const Token& t : toks) {
        const std::size_t end = t.pos + t.word.size();
        const std::size_t next = nextNonBlank(bare, end);
        const bool call = next != std::string::npos && bare[next] == '(';
        const std::string& w = t.word;

        // fopen and its kin: a writer unless the mode is a literal without w, a or +.
        if (call && fopens.count(w)) {
            const auto args = arguments(bare, next);
            if (args.size() < 2) continue;
            const std::string mode = trim(st.code.substr(args[1].first, args[1].second - args[1].first));
            const bool literal = mode.size() >= 2 && mode.front() == '"' && mode.back() == '"';
            if (!(literal && mode.find_first_of("wa+") == std::string::npos)) found.emplace_back(t.pos, "fopen-write");
        }
        // POSIX open()/creat(), not a member's open(): a writer unless read-only.
        else if (call && opens.count(w)) {
            const std::size_t prev = previousNonBlank(bare, t.pos);
            if (prev != std::string::npos) {
                const char p = bare[prev];
                if (p == '.' || (p == '>' && prev > 0 && bare[prev - 1] == '-')) continue;  // a member
                if (isIdent(p)) continue;  // a declaration (bool open(...))
                if (p == ':' && !qualifierOf(bare, t.pos).empty()) continue;  // only ::open counts
            }
            const std::string args = bare.substr(next, closing(bare, next) - next);
            const bool writes = hasWord(args, "O_WRONLY") || hasWord(args, "O_RDWR") || hasWord(args, "O_CREAT") ||
                                hasWord(args, "O_TRUNC") || hasWord(args, "O_APPEND");
            if (w == "creat" || writes || !hasWord(args, "O_RDONLY")) found.emplace_back(t.pos, "open-write");
        } else if (streams.count(w)) {
            found.emplace_back(t.pos, "ofstream");
        } else if (qfileModes.count(w) && qfileQualifiers.count(qualifierOf(bare, t.pos))) {
            found.emplace_back(t.pos, "qfile-write");
        } else if (w == "QSaveFile") {
            found.emplace_back(t.pos, "qsavefile");
        } else if (w == "QSettings") {
            found.emplace_back(t.pos, "qsettings");
        } else if (call && renames.count(w)) {
            found.emplace_back(t.pos, "rename");
        } else if (call && (w == "copy_file" || (w == "copy" && (qualifierOf(bare, t.pos) == "filesystem" ||
                                                                  qualifierOf(bare, t.pos) == "fs" ||
                                                                  qualifierOf(bare, t.pos) == "QFile")))) {
            found.emplace_back(t.pos, "copy-file");
        } else if ((w == "Write" || w == "Append") && qualifierOf(bare, t.pos) == "TextFile") {
            found.emplace_back(t.pos, "textfile-write");
        }
        // A settings write cast to void: (void)x.flush(), static_cast<void>(WritePrivateProfileString(...)).
        else if (w == "void" || w == "static_cast") {
            std::size_t from = std::string::npos;
            int depth = 0;
            if (w == "void") {
                const std::size_t open = previousNonBlank(bare, t.pos);
                if (next == std::string::npos || bare[next] != ')' || open == std::string::npos || bare[open] != '(')
                    continue;
                const std::size_t before = previousNonBlank(bare, open);
                if (before != std::string::npos && isIdent(bare[before])) continue;  // f(void): parameters
                from = next + 1;
            } else {
                // static_cast < void > (
                std::size_t k = next;
                if (k == std::string::npos || bare[k] != '<') continue;
                k = nextNonBlank(bare, k + 1);
                if (k == std::string::npos || bare.compare(k, 4, "void") != 0) continue;
                k = nextNonBlank(bare, k + 4);
                if (k == std::string::npos || bare[k] != '>') continue;
                k = nextNonBlank(bare, k + 1);
                if (k == std::string::npos || bare[k] != '(') continue;
                from = k + 1;
                depth = 1;
            }
            // The cast's operand: up to the end of the statement or of the enclosing bracket.
            std::size_t k = from;
            for (; k < bare.size(); ++k) {
                const char c = bare[k];
                if (c == '(' || c == '[' || c == '{') ++depth;
                else if (c == ')' || c == ']' || c == '}') {
                    if (--depth < 0) break;
                } else if ((c == ';' || c == ',') && depth == 0) break;
            }
            const std::string operand = bare.substr(from, k - from);
            for (const Token& o : tokens(operand)) {
                const std::size_t after = nextNonBlank(operand, o.pos + o.word.size());
                if (after != std::string::npos && operand[after] == '(' && kSettingsWrites.count(o.word)) {
                    found.emplace_back(t.pos, "discarded-settings-write");
                    break;
                }
            }
        }

        // A direct call of an unchecked settings primitive (it tells nobody of
        // a failure): a writer to review; called as a whole statement, its
        // result is dropped.
        if (call && kPrimitiveWrites.count(w)) {
            std::size_t start = t.pos;
            // Step over a qualifier (plat::, ::).
            for (;;) {
                const std::size_t prev = previousNonBlank(bare, start);
                if (prev == std::string::npos || bare[prev] != ':' || prev == 0 || bare[prev - 1] != ':') break;
                std::size_t q = prev - 1;
                while (q > 0 && isIdent(bare[q - 1])) --q;
                start = q;
            }
            const std::size_t prev = previousNonBlank(bare, start);
            bool statement = prev == std::string::npos;
            if (!statement) {
                const char p = bare[prev];
                if (p == ';' || p == '{' || p == '}') statement = true;
                else if (p == ':' && (prev == 0 || bare[prev - 1] != ':')) statement = true;  // a label
                else if (p == ')') {
                    // After if (...) / while (...); after the cast (void) it is counted above.
                    const std::size_t before = previousNonBlank(bare, prev);
                    if (before != std::string::npos && before >= 3 && bare.compare(before - 3, 4, "void") == 0)
                        continue;
                    statement = true;
                } else if (isIdent(p)) {
                    std::size_t q = prev;
                    while (q > 0 && isIdent(bare[q - 1])) --q;
                    const std::string word = bare.substr(q, prev - q + 1);
                    if (word == "else" || word == "do") statement = true;
                    else if (word != "return" && word != "co_return") continue;  // bool WritePrivateProfileString(
                }
            }
            found.emplace_back(start, statement ? "discarded-settings-write" : "primitive-write");
        }
    }

    std::sort(found.begin(), found.end());
    std::vector<Hit> hits;
    for (const auto& [pos, kind] : found) {
        Hit h;
        h.kind = kind;
        h.line = 1 + static_cast<int>(std::count(src.begin(), src.begin() + static_cast<long>(pos), '\n'));
        std::size_t b = src.rfind('\n', pos);
        b = b == std::string::npos ? 0 : b + 1;
        std::size_t e = src.find('\n', pos);
        if (e == std::string::npos) e = src.size();
        h.text = trim(src.substr(b, e - b));
        hits.push_back(h);
    }
    return hits;
}

std::vector<std::string> kinds(const std::vector<Hit>& hits) {
    std::vector<std::string> out;
    for (const auto& h : hits) out.push_back(h.kind);
    return out;
}

// ---------------------------------------------------------------------------
// The scanner on small texts.

struct ScanCase {
    const char* name;
    const char* source;
    std::vector<std::string> kinds;
};

void PrintTo(const ScanCase& c, std::ostream* os) { *os << c.name; }

class SettingsWritersScanText : public ::testing::TestWithParam<ScanCase> {};

TEST_P(SettingsWritersScanText, FindsTheWritersAndOnlyThem) {
    EXPECT_EQ(kinds(scanText(GetParam().source)), GetParam().kinds) << GetParam().source;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SettingsWritersScanText,
    ::testing::Values(
        ScanCase{"FopenRead", R"(FILE* f = std::fopen(p.c_str(), "rb");)", {}},
        ScanCase{"FopenWrite", R"(FILE* f = std::fopen(p.c_str(), "wb");)", {"fopen-write"}},
        ScanCase{"FopenAppend", R"(FILE* f = fopen(p, "a");)", {"fopen-write"}},
        ScanCase{"FopenUpdate", R"(FILE* f = fopen(p, "r+b");)", {"fopen-write"}},
        ScanCase{"FopenModeUnknown", R"(FILE* f = fopen(p, how);)", {"fopen-write"}},
        ScanCase{"FopenInLineComment", "// std::fopen(p, \"wb\");\nint x;", {}},
        ScanCase{"FopenInBlockComment", "/* old: fopen(p, \"w\");\n ofstream o; */ int x;", {}},
        ScanCase{"FopenInString", R"(log("fopen(p, \"w\") failed; ofstream rename(");)", {}},
        ScanCase{"FopenInRawString", "auto t = R\"x(std::ofstream o; rename(a, b);)x\";", {}},
        ScanCase{"CharLiteralQuote", "char q = '\"'; std::ofstream o(p);", {"ofstream"}},
        ScanCase{"DigitSeparator", "int n = 1'000; std::ofstream o(p); char c = 'x';", {"ofstream"}},
        ScanCase{"IncludeLine", "#include <fstream>\n#include <QSaveFile>\nint x;", {}},
        ScanCase{"Ofstream", "std::ofstream out(path, std::ios::trunc);", {"ofstream"}},
        ScanCase{"Fstream", "std::fstream io(path);", {"ofstream"}},
        ScanCase{"IfstreamIsNoWriter", "std::ifstream in(path);", {}},
        ScanCase{"PosixOpenWrite", "int fd = ::open(p, O_WRONLY | O_CREAT, 0600);", {"open-write"}},
        ScanCase{"PosixOpenReadOnly", "int fd = ::open(p, O_RDONLY | O_CLOEXEC);", {}},
        ScanCase{"MemberOpenIsNoPosixOpen", "f.open(path, plat::TextFile::Read); g->open(x);", {}},
        ScanCase{"TextFileAppend", "f.open(path, plat::TextFile::Append);", {"textfile-write"}},
        ScanCase{"QFileWrite", "f.open(QIODevice::WriteOnly | QIODevice::Truncate);", {"qfile-write", "qfile-write"}},
        ScanCase{"QFileRead", "f.open(QIODevice::ReadOnly);", {}},
        ScanCase{"QSaveFile", "QSaveFile f(name);", {"qsavefile"}},
        ScanCase{"QSettings", "QSettings s(name, QSettings::IniFormat);", {"qsettings", "qsettings"}},
        ScanCase{"Rename", "if (std::rename(a, b) != 0) {}", {"rename"}},
        ScanCase{"FilesystemRename", "std::filesystem::rename(tmp, path, ec);", {"rename"}},
        ScanCase{"CopyFile", "fs::copy_file(a, b);", {"copy-file"}},
        ScanCase{"VoidWritePrivateProfileString",
                 "(void)WritePrivateProfileString(\"S\", \"K\", \"V\", path);", {"discarded-settings-write"}},
        ScanCase{"VoidQualified", "(void) plat::FlushSettings(profile);", {"discarded-settings-write"}},
        ScanCase{"VoidMemberFlush", "(void)profile.flush();", {"discarded-settings-write"}},
        ScanCase{"StaticCastVoidSave", "static_cast<void>(ini.save(path));", {"discarded-settings-write"}},
        ScanCase{"VoidOtherCall", "(void)sensor; (void)compute(x);", {}},
        ScanCase{"VoidParameterList", "int f(void) { return 0; }", {}},
        ScanCase{"BareStatementWrite", "x = 1;\nplat::WritePrivateProfileString(\"S\", \"K\", v, path);",
                 {"discarded-settings-write"}},
        ScanCase{"WriteAfterIf", "if (dirty) plat::writeFileAtomic(p, b);", {"discarded-settings-write"}},
        ScanCase{"CheckedPrimitive", "if (!plat::WritePrivateProfileString(s, k, v, p)) fail();", {"primitive-write"}},
        ScanCase{"ReturnedPrimitive", "return plat::writeFileAtomic(p, b);", {"primitive-write"}},
        ScanCase{"HelperCallsTellThemselves", "plat::FlushSettings(p); plat::SaveSettingsFile(ini, p);", {}},
        ScanCase{"Declaration", "bool WritePrivateProfileString(std::string_view s);", {}}),
    [](const ::testing::TestParamInfo<ScanCase>& i) { return std::string(i.param.name); });

TEST(SettingsWritersScanText, TellsTheLineOfAHit) {
    const auto hits = scanText("int a;\n/* x\n y */\n  std::ofstream out(p);  \n");
    ASSERT_EQ(hits.size(), 1u);
    EXPECT_EQ(hits[0].line, 4);
    EXPECT_EQ(hits[0].text, "std::ofstream out(p);");
}

// ---------------------------------------------------------------------------
// The program's sources against the reviewed list.

// Folders that hold no program code: tests, benchmarks, fuzzers, build trees.
bool skippedFolder(const fs::path& top) {
    static const std::set<std::string> skipped = {"tests", "bench", "fuzz", "docs", "cmake", "scripts", "demo"};
    const std::string name = top.filename().string();
    if (name.empty() || name[0] == '.' || skipped.count(name)) return true;
    return fs::exists(top / "CMakeCache.txt");
}

// The settings helper itself, where the checked writes live.
bool settingsHelper(const std::string& rel) {
    return rel == "platform/core/settings_write.cpp" || rel == "platform/core/settings_write.h";
}

struct Allowed {
    int count = 0;
    std::string reason;
    int listLine = 0;
};

TEST(SettingsWritersScan, EveryWriterOutsideTheSettingsHelperIsOnTheReviewedList) {
    const fs::path root = CORVANE_SOURCE_DIR;
    const fs::path listPath = root / "tests/platform/settings_writers_allow.txt";

    // The list: "<file> <kind> <count> <reason>" a line; '#' starts a comment line.
    std::map<std::pair<std::string, std::string>, Allowed> allowed;
    {
        std::ifstream in(listPath);
        ASSERT_TRUE(in) << "cannot read " << listPath;
        std::string line;
        int no = 0;
        while (std::getline(in, line)) {
            ++no;
            if (trim(line).empty() || trim(line)[0] == '#') continue;
            std::istringstream ls(line);
            std::string file, kind;
            Allowed a;
            a.listLine = no;
            ls >> file >> kind >> a.count;
            std::getline(ls, a.reason);
            a.reason = trim(a.reason);
            ASSERT_FALSE(ls.fail() && a.count == 0) << listPath << ":" << no << ": cannot read \"" << line << "\"";
            EXPECT_GT(a.count, 0) << listPath << ":" << no << ": the count must be positive";
            EXPECT_FALSE(a.reason.empty()) << listPath << ":" << no << ": an entry needs its reason";
            EXPECT_NE(kind, "discarded-settings-write")
                << listPath << ":" << no << ": a dropped settings-write result is never allowed: " << file;
            EXPECT_TRUE(allowed.emplace(std::make_pair(file, kind), a).second)
                << listPath << ":" << no << ": listed twice: " << file << " " << kind;
        }
    }

    std::map<std::pair<std::string, std::string>, std::vector<Hit>> found;
    int files = 0;
    for (const auto& top : fs::directory_iterator(root)) {
        if (!top.is_directory() || skippedFolder(top.path())) continue;
        for (const auto& e : fs::recursive_directory_iterator(top.path())) {
            if (!e.is_regular_file()) continue;
            const std::string ext = e.path().extension().string();
            if (ext != ".cpp" && ext != ".h" && ext != ".hpp" && ext != ".cc" && ext != ".cxx" && ext != ".inl")
                continue;
            const std::string rel = fs::relative(e.path(), root).generic_string();
            if (settingsHelper(rel)) continue;
            std::ifstream in(e.path(), std::ios::binary);
            ASSERT_TRUE(in) << "cannot read " << e.path();
            std::ostringstream text;
            text << in.rdbuf();
            ++files;
            for (auto& h : scanText(text.str())) found[{rel, h.kind}].push_back(h);
        }
    }
    EXPECT_GT(files, 100) << "the program's sources were not found under " << root;

    for (const auto& [key, hits] : found) {
        const auto it = allowed.find(key);
        const int listed = it == allowed.end() ? 0 : it->second.count;
        if (static_cast<int>(hits.size()) <= listed) continue;
        std::ostringstream msg;
        msg << key.first << ": " << hits.size() << " " << key.second << " found, " << listed
            << " on the reviewed list (" << listPath.filename().string()
            << "). A settings file is written through platform/core/settings_write.h; any other writer is "
               "reviewed and listed with its reason.\n";
        for (const auto& h : hits) msg << "  " << key.first << ":" << h.line << ": " << h.text << "\n";
        ADD_FAILURE() << msg.str();
    }
    for (const auto& [key, a] : allowed) {
        const auto it = found.find(key);
        const int now = it == found.end() ? 0 : static_cast<int>(it->second.size());
        EXPECT_LE(a.count, now) << listPath.filename().string() << ":" << a.listLine << ": " << key.first << " "
                                << key.second << " lists " << a.count << ", the sources hold " << now
                                << "; bring the list down to what is there";
    }
}

}  // namespace
