// The manual pages against the programs they describe: each program built has a page, the
// page renders without a warning, and its options and exit statuses are those of --help.
#include <gtest/gtest.h>

#include <cctype>
#include <ostream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "maintenance/busy_game.h"
#include "support/program.h"

namespace kv {
namespace {

struct Program {
    std::string name;
    std::string path;
    std::string page;  // the page as the build made it, version filled in
};

// One row for each program this tree builds.
const std::vector<Program> kPrograms = {
#include "programs.inc"
};

bool is_lower_or_digit(char c) {
    return std::islower(static_cast<unsigned char>(c)) ||
           std::isdigit(static_cast<unsigned char>(c));
}

// The options named in a text: words of their own that begin with "-" or "--" and a letter.
std::set<std::string> options_in(const std::string& text) {
    std::set<std::string> found;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const bool starts_word =
            i == 0 || !(std::isalnum(static_cast<unsigned char>(text[i - 1])) ||
                        text[i - 1] == '_' || text[i - 1] == '-');
        if (text[i] != '-' || !starts_word) continue;
        std::size_t end = i + (text.compare(i, 2, "--") == 0 ? 2 : 1);
        if (end >= text.size() || !std::islower(static_cast<unsigned char>(text[end]))) continue;
        while (end < text.size() && (is_lower_or_digit(text[end]) || text[end] == '-')) ++end;
        found.insert(text.substr(i, end - i));
        i = end;
    }
    return found;
}

// The number a text begins with, or -1.
int leading_number(const std::string& text) {
    std::size_t end = 0;
    while (end < text.size() && std::isdigit(static_cast<unsigned char>(text[end]))) ++end;
    return end == 0 || end > 4 ? -1 : std::stoi(text.substr(0, end));
}

// The exit statuses of a --help text: the indented lines of its "Exit status" paragraph that
// begin with a number and a blank.
std::set<int> help_statuses(const std::string& help) {
    std::set<int> found;
    std::istringstream lines(help);
    bool inside = false;
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("Exit status", 0) == 0) {
            inside = true;
            continue;
        }
        if (!inside) continue;
        if (line.empty()) break;
        const std::size_t start = line.find_first_not_of(' ');
        if (start == 0 || start == std::string::npos) continue;
        const std::string rest = line.substr(start);
        const int number = leading_number(rest);
        const std::size_t digits = rest.find_first_not_of("0123456789");
        if (number >= 0 && digits != std::string::npos && rest[digits] == ' ') found.insert(number);
    }
    return found;
}

// Roff's escaped minus signs and font changes taken out of a line.
std::string plain(const std::string& line) {
    std::string text;
    for (std::size_t i = 0; i < line.size(); ++i) {
        if (line.compare(i, 2, "\\-") == 0) {
            text += '-';
            ++i;
        } else if (line.compare(i, 2, "\\f") == 0 && i + 2 < line.size()) {
            i += 2;
        } else {
            text += line[i];
        }
    }
    return text;
}

// The tag lines (the line after each .TP) of one section of a page, as plain text.
std::vector<std::string> section_tags(const std::string& page, const std::string& section) {
    std::vector<std::string> tags;
    std::istringstream lines(page);
    bool inside = false;
    bool tag_next = false;
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind(".SH", 0) == 0) {
            inside = line == ".SH " + section || line == ".SH \"" + section + "\"";
            tag_next = false;
            continue;
        }
        if (inside && tag_next) tags.push_back(plain(line));
        tag_next = inside && line == ".TP";
    }
    return tags;
}

std::set<std::string> page_options(const std::string& page) {
    std::set<std::string> found;
    for (const std::string& tag : section_tags(page, "OPTIONS")) found.merge(options_in(tag));
    return found;
}

// The statuses of the EXIT STATUS section: tags that are ".B" and a number alone.
std::set<int> page_statuses(const std::string& page) {
    std::set<int> found;
    for (const std::string& tag : section_tags(page, "EXIT STATUS")) {
        if (tag.rfind(".B ", 0) != 0) continue;
        const std::string number = tag.substr(3);
        if (!number.empty() && number.find_first_not_of("0123456789") == std::string::npos) {
            found.insert(leading_number(number));
        }
    }
    return found;
}

void PrintTo(const Program& program, std::ostream* out) {
    *out << program.name;
}

class ManualPage : public testing::TestWithParam<Program> {};

TEST_P(ManualPage, SaysWhatHelpSaysOfOptionsAndExitStatuses) {
    const Program& program = GetParam();
    test::TempGameDir game;
    test::TempGameDir logs;
    test::Outcome help = test::run_program(program.path, game.path(), logs.path(), "", {"--help"});
    ASSERT_EQ(help.status, 0) << help.err;
    const std::string page = test::file_text(program.page);
    ASSERT_FALSE(page.empty()) << program.page;

    const std::set<std::string> options = options_in(help.out);
    EXPECT_TRUE(options.count("--help") == 1 && options.count("--version") == 1) << help.out;
    EXPECT_EQ(page_options(page), options) << "OPTIONS of " << program.page;

    const std::set<int> statuses = help_statuses(help.out);
    EXPECT_TRUE(statuses.count(0) == 1) << help.out;
    EXPECT_EQ(page_statuses(page), statuses) << "EXIT STATUS of " << program.page;

    // The page is this program's, in the sections a manual page has.
    EXPECT_EQ(page.rfind(".TH " + program.name + " 1 ", 0), 0u);
    for (const char* section : {"NAME", "SYNOPSIS", "DESCRIPTION", "OPTIONS", "EXIT STATUS",
                                "FILES", "EXAMPLES", "SEE ALSO"}) {
        EXPECT_NE(page.find(std::string("\n.SH ") + section + "\n"), std::string::npos)
            << program.page << " has no " << section;
    }
}

// One version string: --version says the release the page's footer gives (the build fills in
// both), in the one form every program uses.
TEST_P(ManualPage, VersionIsThePagesRelease) {
    const Program& program = GetParam();
    const std::string page = test::file_text(program.page);
    const std::string footer = " \"Korvane ";
    const std::size_t at = page.find(footer);
    ASSERT_NE(at, std::string::npos) << program.page;
    const std::size_t from = at + footer.size();
    const std::string release = page.substr(from, page.find('"', from) - from);
    ASSERT_FALSE(release.empty());
    test::TempGameDir game;
    test::TempGameDir logs;
    test::Outcome version =
        test::run_program(program.path, game.path(), logs.path(), "", {"--version"});
    ASSERT_EQ(version.status, 0) << version.err;
    EXPECT_EQ(version.out.rfind("Korvane v" + release + " ", 0), 0u) << version.out;
    const std::string tail = " (" + program.name + ")\n";
    EXPECT_TRUE(version.out.size() > tail.size() &&
                version.out.compare(version.out.size() - tail.size(), tail.size(), tail) == 0)
        << version.out;
}

TEST_P(ManualPage, RendersWithoutAWarning) {
    const std::string groff = test::on_path("groff");
    if (groff.empty()) GTEST_SKIP() << "groff is not installed: the page was not rendered";
    const Program& program = GetParam();
    test::TempGameDir logs;
    test::Outcome render =
        test::run_program(groff, logs.path(), logs.path(), "", {"-man", "-ww", "-z", program.page});
    EXPECT_EQ(render.status, 0);
    EXPECT_EQ(render.err, "") << program.page;
}

// man fills text to the terminal's width, but an example is shown as it stands: each must fit
// an 80-column terminal (tabs at every eighth column).
TEST_P(ManualPage, FitsAnEightyColumnTerminal) {
    const std::string groff = test::on_path("groff");
    if (groff.empty()) GTEST_SKIP() << "groff is not installed: the page was not rendered";
    const Program& program = GetParam();
    test::TempGameDir logs;
    const test::Outcome render =
        test::run_program(groff, logs.path(), logs.path(), "",
                          {"-man", "-Tascii", "-P-cbou", "-rLL=78n", program.page});
    ASSERT_EQ(render.status, 0) << render.err;
    std::istringstream lines(render.out);
    for (std::string line; std::getline(lines, line);) {
        std::size_t column = 0;
        for (const char c : line) column = c == '\t' ? (column / 8 + 1) * 8 : column + 1;
        EXPECT_LE(column, 80u) << program.page << ": " << line;
    }
}

INSTANTIATE_TEST_SUITE_P(Built, ManualPage, testing::ValuesIn(kPrograms),
                         [](const testing::TestParamInfo<Program>& row) { return row.param.name; });

// The files in bold in the paragraph of one exit status on a page.
std::vector<std::string> status_files(const std::string& page, int status) {
    std::vector<std::string> files;
    std::istringstream lines(page);
    bool tag_next = false;
    bool inside = false;
    for (std::string line; std::getline(lines, line);) {
        if (tag_next) inside = line == ".B " + std::to_string(status);
        tag_next = line == ".TP";
        if (tag_next || line.rfind(".SH", 0) == 0) inside = false;
        if (!inside) continue;
        for (const char* macro : {".B ", ".BR "}) {
            if (line.rfind(macro, 0) != 0) continue;
            std::istringstream words(line.substr(std::string(macro).size()));
            std::string word;
            words >> word;
            if (word.find('.') != std::string::npos) files.push_back(word);
        }
    }
    return files;
}

// Each file KVMAINT's page gives as missing for status 53 is one whose absence does stop the
// night with 53 (a missing TNEWS.ASC is an empty edition, and the night completes).
TEST(KvmaintPage, FilesGivenForAMissingFileStopTheNightWhenMissing) {
    const std::string page = test::file_text(KV_KVMAINT_PAGE);
    const std::vector<std::string> named = status_files(page, 53);
    ASSERT_FALSE(named.empty()) << "no file named under status 53";
    const auto busy = test::small_busy_game();
    for (const std::string& name : named) {
        SCOPED_TRACE(name);
        ASSERT_EQ(busy.count(name), 1u) << "the busy game has no " << name;
        test::TempGameDir game;
        test::TempGameDir logs;
        auto files = busy;
        files.erase(name);
        game.put_files(files);
        test::Outcome night = test::run_program(KV_KVMAINT_PATH, game.path(), logs.path());
        EXPECT_EQ(night.status, 53) << night.err;
    }
}

// The readers of the two texts: one that found nothing in either would let any page pass.
TEST(ManualPageReading, FindsOptionsAndStatusesWhereTheyStand) {
    EXPECT_EQ(options_in("  -h, --help  show\nnon-blocking [--json] a - b --x2-y 80-x"),
              (std::set<std::string>{"-h", "--help", "--json", "--x2-y"}));
    const std::string help =
        "Usage: X\n\n  75 before the paragraph\n"
        "Exit status:\n  0  done\n  12 refused, slot 1..20\n      3 lines on\n  4\n\n  9 after\n";
    EXPECT_EQ(help_statuses(help), (std::set<int>{0, 12, 3}));
    const std::string page =
        ".TH X 1\n.SH OPTIONS\n.TP\n.BR \\-h \", \" \\-\\-help\nText \\-\\-not\\-a\\-tag.\n"
        ".TP\n\\fB\\-\\-json\\fR\n.SH \"EXIT STATUS\"\n.TP\n.B 0\nDone, 5 times.\n.TP\n.B 17\n"
        "x\n.TP\n.B 2 or 3\n.SH FILES\n.TP\n.B 4\n.TP\n\\-\\-file\n";
    EXPECT_EQ(page_options(page), (std::set<std::string>{"-h", "--help", "--json"}));
    EXPECT_EQ(page_statuses(page), (std::set<int>{0, 17}));
    EXPECT_EQ(status_files(page + ".TP\n.B 53\nA file (\n.B A.DAT\nor\n.BR B.CFG ).\n.TP\n"
                                  ".B 54\n.B C.DAT\n",
                           53),
              (std::vector<std::string>{"A.DAT", "B.CFG"}));
}

}  // namespace
}  // namespace kv
