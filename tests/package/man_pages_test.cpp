// The man pages stay true to the programs: each renders without a groff
// warning and has every section; h8board.1 names every option and fault
// that `h8board --help` prints; tarn.1 and patgen.1 explain, under
// DIAGNOSTICS, every message their sources can print.
//
// Messages are found mechanically: every string literal of host/ (or
// patgen/) counts as printed text unless it is listed in not_messages below.
// Each piece of fixed text between printf conversions and line ends must
// appear in the rendered DIAGNOSTICS section.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "subprocess.h"

namespace fs = std::filesystem;

namespace {

const std::string source_dir = PACKAGE_SOURCE_DIR;
const std::string man_dir = PACKAGE_MAN_DIR;   // the pages with the version filled in
const std::string groff = PACKAGE_GROFF;
const std::string h8board = PACKAGE_H8BOARD;
const std::string version = PACKAGE_VERSION;

// String literals of the program sources that are never printed.
const std::set<std::string> not_messages = {
    "rb", "wb", "r",                 // fopen modes
    "-config", "/config",            // the switch, compared with argv
    "COM1", "/dev/ttyS0",            // built-in port names (shown in the prompt)
    "/proc/self/exe",                // the running program file on Linux
    ".exe", "n-",                    // parts of the program and copy names
    "0123456789ABCDEF",              // digits of the write-failure dump
    R"(\\.\)", R"(\\.\%s)", "%.*s",  // Win32 device path forms
    "testbin.bin",                   // patgen's output file
};

std::string collapse(const std::string &text)
{
    std::string out;
    for (char c : text) {
        const bool blank = std::isspace(static_cast<unsigned char>(c)) != 0;
        if (blank && (out.empty() || out.back() == ' '))
            continue;
        out += blank ? ' ' : c;
    }
    while (!out.empty() && out.back() == ' ')
        out.pop_back();
    return out;
}

// The page as plain text (no bold or underline, no hyphenation), wide
// enough that few lines wrap; sections are found by their unindented
// headings.
std::string render_plain(const std::string &page)
{
    run_result r = run_program(groff, {"-man", "-Tascii", "-P-cbou", "-rLL=120n", "-rHY=0", man_dir + "/" + page});
    EXPECT_EQ(r.status, 0) << r.err;
    return r.out;
}

std::string section(const std::string &rendered, const std::string &name)
{
    std::istringstream in(rendered);
    std::string line, text;
    bool inside = false;
    while (std::getline(in, line)) {
        const bool heading = !line.empty() && std::isupper(static_cast<unsigned char>(line[0]));
        if (heading && inside)
            break;
        if (inside)
            text += line + "\n";
        if (heading && line == name)
            inside = true;
    }
    return collapse(text);
}

// True when `word` stands in `text` not as part of a longer option name.
bool has_word(const std::string &text, const std::string &word)
{
    for (std::size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1)) {
        const std::size_t end = at + word.size();
        const auto part = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '-'; };
        if ((at == 0 || !part(text[at - 1]) || word[0] == '-') && (end == text.size() || !part(text[end])))
            return true;
    }
    return false;
}

struct Literal {
    std::string where;   // file:line
    std::string text;    // with the escapes decoded
};

int decode_escape(const std::string &s, std::size_t &i)
{
    const char c = s[i++];
    switch (c) {
    case 'n': return '\n';
    case 't': return '\t';
    case 'r': return '\r';
    case 'a': return '\a';
    case 'b': return '\b';
    case 'f': return '\f';
    case 'v': return '\v';
    case 'x': {
        int v = 0;
        while (i < s.size() && std::isxdigit(static_cast<unsigned char>(s[i])))
            v = v * 16 + std::stoi(std::string(1, s[i++]), nullptr, 16);
        return v & 0xFF;
    }
    default:
        if (c >= '0' && c <= '7') {
            int v = c - '0';
            for (int n = 1; n < 3 && i < s.size() && s[i] >= '0' && s[i] <= '7'; ++n)
                v = v * 8 + (s[i++] - '0');
            return v & 0xFF;
        }
        return c;   // \\ \" \' \?
    }
}

// The string literals of one C++ source, adjacent ones joined, comments
// and #include lines skipped.
std::vector<Literal> string_literals(const fs::path &file)
{
    std::ifstream in(file, std::ios::binary);
    const std::string s((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::string name = fs::relative(file, source_dir).string();
    std::vector<Literal> found;
    bool joinable = false;   // only blanks since the last literal
    int line = 1;
    bool line_start = true;
    for (std::size_t i = 0; i < s.size();) {
        const char c = s[i];
        if (c == '\n') {
            ++line;
            line_start = true;
            ++i;
            continue;
        }
        if (std::isspace(static_cast<unsigned char>(c))) {
            ++i;
            continue;
        }
        if (line_start && c == '#') {
            std::size_t end = s.find('\n', i);
            const std::string directive = s.substr(i, end - i);
            if (std::regex_search(directive, std::regex(R"(^#\s*(include|pragma|error|warning)\b)"))) {
                i = end;
                continue;
            }
        }
        line_start = false;
        if (s.compare(i, 2, "//") == 0) {
            i = s.find('\n', i);
            continue;
        }
        if (s.compare(i, 2, "/*") == 0) {
            const std::size_t end = s.find("*/", i + 2);
            line += static_cast<int>(std::count(s.begin() + i, s.begin() + end, '\n'));
            i = end + 2;
            continue;
        }
        if (c == '\'') {
            for (++i; i < s.size() && s[i] != '\''; ++i)
                if (s[i] == '\\')
                    ++i;
            ++i;
            joinable = false;
            continue;
        }
        if (c == '"' || s.compare(i, 2, "R\"") == 0) {
            std::string text;
            if (c == 'R') {
                const std::size_t open = s.find('(', i);
                const std::string close = ")" + s.substr(i + 2, open - i - 2) + "\"";
                const std::size_t end = s.find(close, open);
                text = s.substr(open + 1, end - open - 1);
                line += static_cast<int>(std::count(text.begin(), text.end(), '\n'));
                i = end + close.size();
            } else {
                for (++i; i < s.size() && s[i] != '"';) {
                    if (s[i] == '\\') {
                        ++i;
                        text += static_cast<char>(decode_escape(s, i));
                    } else {
                        text += s[i++];
                    }
                }
                ++i;
            }
            if (joinable && !found.empty())
                found.back().text += text;
            else
                found.push_back({name + ":" + std::to_string(line), text});
            joinable = true;
            continue;
        }
        joinable = false;
        ++i;
    }
    return found;
}

// A message as it stands in the source, for the failure report.
std::string escaped(const std::string &text)
{
    std::string out;
    for (unsigned char c : text) {
        if (c == '\n')
            out += "\\n";
        else if (c < 0x20)
            out += "\\x" + std::string(1, "0123456789abcdef"[c >> 4]) + "0123456789abcdef"[c & 15];
        else
            out += static_cast<char>(c);
    }
    return out;
}

// The fixed pieces of a message: the text between printf conversions and
// control characters, trimmed; pieces without a letter or digit are dropped.
std::vector<std::string> fixed_pieces(const std::string &message)
{
    static const std::regex conversion(R"(%[-+ #0]*(\*|[0-9]+)?(\.(\*|[0-9]+))?(hh|h|ll|l|L|z|j|t)?[diouxXeEfFgGaAcspn%])");
    std::vector<std::string> pieces;
    const std::string parts = std::regex_replace(message, conversion, "\n");
    std::string piece;
    for (std::size_t i = 0; i <= parts.size(); ++i) {
        if (i < parts.size() && static_cast<unsigned char>(parts[i]) >= 0x20) {
            piece += parts[i];
            continue;
        }
        piece = collapse(piece);
        if (std::any_of(piece.begin(), piece.end(), [](char ch) { return std::isalnum(static_cast<unsigned char>(ch)); }))
            pieces.push_back(piece);
        piece.clear();
    }
    return pieces;
}

std::vector<fs::path> sources_of(const std::string &folder)
{
    std::vector<fs::path> files;
    for (const auto &entry : fs::recursive_directory_iterator(source_dir + "/" + folder)) {
        const std::string ext = entry.path().extension().string();
        if (entry.is_regular_file() && (ext == ".cpp" || ext == ".h" || ext == ".hpp"))
            files.push_back(entry.path());
    }
    std::sort(files.begin(), files.end());
    return files;
}

void expect_messages_explained(const std::string &folder, const std::string &page)
{
    const std::string diagnostics = section(render_plain(page), "DIAGNOSTICS");
    ASSERT_FALSE(diagnostics.empty()) << page << " has no DIAGNOSTICS section";
    int messages = 0;
    for (const fs::path &file : sources_of(folder)) {
        for (const Literal &literal : string_literals(file)) {
            if (not_messages.count(literal.text))
                continue;
            ++messages;
            for (const std::string &piece : fixed_pieces(literal.text))
                EXPECT_NE(diagnostics.find(piece), std::string::npos)
                    << literal.where << ": the text \"" << piece << "\" of the message \"" << escaped(literal.text)
                    << "\" is not in " << page << "'s DIAGNOSTICS. Explain the message there in a sentence; "
                    << "a literal that is never printed goes into not_messages in " << __FILE__;
        }
    }
    EXPECT_GT(messages, 0) << "no message literals found under " << folder;
}

const char *const pages[] = {"tarn.1", "patgen.1", "h8board.1"};

}  // namespace

TEST(ManPages, RenderWithoutWarningsAndHaveEverySection)
{
    ASSERT_FALSE(groff.empty()) << "groff is needed (Debian package groff-base)";
    for (const char *page : pages) {
        SCOPED_TRACE(page);
        run_result r = run_program(groff, {"-man", "-Tutf8", "-ww", "-z", man_dir + "/" + page});
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.err, "") << "groff warns about " << page;

        const std::string text = render_plain(page);
        for (const char *name : {"NAME", "SYNOPSIS", "DESCRIPTION", "OPTIONS", "EXIT STATUS", "FILES",
                                 "EXAMPLES", "DIAGNOSTICS", "SEE ALSO"})
            EXPECT_FALSE(section(text, name).empty()) << "no section " << name;
        EXPECT_NE(section(text, "FILES").find("n-tarn"), std::string::npos);
        const std::string examples = section(text, "EXAMPLES");
        for (const char *step : {"tarn -config", "n-tarn /ev", "h8board --link"})
            EXPECT_NE(examples.find(step), std::string::npos) << "the example run lacks " << step;
        // The footer names the project version.
        EXPECT_NE(text.find("tarn " + version), std::string::npos);
    }
}

TEST(ManPages, TarnPageExplainsEveryMessageOfTarn)
{
    expect_messages_explained("host", "tarn.1");
}

TEST(ManPages, PatgenPageExplainsEveryMessageOfPatgen)
{
    expect_messages_explained("patgen", "patgen.1");
}

TEST(ManPages, H8boardPageListsEveryOptionAndFaultOfItsHelp)
{
    run_result help = run_program(h8board, {"--help"});
    ASSERT_EQ(help.status, 0) << help.err;
    std::string options = section(render_plain("h8board.1"), "OPTIONS");
    ASSERT_FALSE(options.empty());
    std::string lower_options = options;
    std::transform(lower_options.begin(), lower_options.end(), lower_options.begin(),
                   [](unsigned char ch) { return static_cast<char>(std::tolower(ch)); });

    const std::regex option(R"((^|[\s,\[|])(--?[A-Za-z0-9][A-Za-z0-9-]*))");
    int seen = 0;
    for (std::sregex_iterator m(help.out.begin(), help.out.end(), option), end; m != end; ++m, ++seen)
        EXPECT_TRUE(has_word(options, (*m)[2].str())) << "h8board.1 OPTIONS lacks " << (*m)[2];
    EXPECT_GT(seen, 10);

    // Every fault form of "--fault SPEC" lines, compared without case since
    // the page writes the placeholders in italic lower case.
    const std::regex fault(R"(--fault\s+(\S+))");
    int faults = 0;
    for (std::sregex_iterator m(help.out.begin(), help.out.end(), fault), end; m != end; ++m, ++faults) {
        std::string spec = (*m)[1].str();
        std::transform(spec.begin(), spec.end(), spec.begin(),
                       [](unsigned char ch) { return static_cast<char>(std::tolower(ch)); });
        EXPECT_TRUE(has_word(lower_options, spec)) << "h8board.1 OPTIONS lacks --fault " << (*m)[1];
    }
    EXPECT_GT(faults, 5);
}

TEST(Versions, H8boardPrintsTheProjectVersion)
{
    run_result r = run_program(h8board, {"--version"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "h8board " + version + "\n");
}
