// The Debian package's description names every command KVDATA's --help lists, so that what
// apt shows of the package keeps up with the program.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <sstream>
#include <string>

#include "support/program.h"

namespace kv {
namespace {

namespace fs = std::filesystem;

// Whether `text` holds `word` with no letter right before or after it.
bool has_word(const std::string& text, const std::string& word) {
    const auto letter = [&](std::size_t at) {
        return at < text.size() && std::isalpha(static_cast<unsigned char>(text[at]));
    };
    for (std::size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1)) {
        if ((at == 0 || !letter(at - 1)) && !letter(at + word.size())) return true;
    }
    return false;
}

TEST(PackageDescription, NamesEveryCommandOfKvdata) {
    // CPack's settings as the configure step wrote them, in the build directory.
    const fs::path build = fs::path(KV_KVDATA_PATH).parent_path();
    const std::string config = test::file_text(build / "CPackConfig.cmake");
    const std::string key = "set(CPACK_DEBIAN_PACKAGE_DESCRIPTION \"";
    const std::size_t begin = config.find(key);
    ASSERT_NE(begin, std::string::npos) << build;
    const std::size_t end = config.find("\")", begin);
    const std::string description = config.substr(begin + key.size(), end - begin - key.size());

    test::TempGameDir game, logs;
    const test::Outcome help =
        test::run_program(KV_KVDATA_PATH, game.path(), logs.path(), "", {"--help"});
    ASSERT_EQ(help.status, 0);
    // The commands: the first word of each line of the "Commands:" paragraph that is indented
    // by two blanks and begins with a small letter.
    std::istringstream lines(help.out);
    bool in_commands = false;
    int commands = 0;
    for (std::string line; std::getline(lines, line);) {
        if (line == "Commands:") {
            in_commands = true;
            continue;
        }
        if (line.empty()) in_commands = false;
        if (!in_commands || !line.starts_with("  ") || line.size() < 3 || line[2] < 'a' ||
            line[2] > 'z') {
            continue;
        }
        const std::string command = line.substr(2, line.find(' ', 2) - 2);
        ++commands;
        EXPECT_TRUE(has_word(description, command))
            << command << " is not in the package's description:\n"
            << description;
    }
    EXPECT_GT(commands, 0) << help.out;
}

}  // namespace
}  // namespace kv
