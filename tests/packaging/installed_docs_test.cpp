// The documents as `cmake --install` lays them out: every link of the installed README and
// guide to a file reaches a file installed beside them.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/program.h"

namespace kv {
namespace {

namespace fs = std::filesystem;

// The targets of the Markdown links "](target)" of a text that name a file: not a web address
// or a place in the same file; a place in another file ("GUIDE.md#going-back") is its file.
std::vector<std::string> file_links(const std::string& text) {
    std::vector<std::string> links;
    for (std::size_t at = text.find("]("); at != std::string::npos; at = text.find("](", at + 2)) {
        const std::size_t end = text.find(')', at + 2);
        if (end == std::string::npos) break;
        std::string target = text.substr(at + 2, end - at - 2);
        if (target.empty() || target[0] == '#' || target.find("://") != std::string::npos) {
            continue;
        }
        links.push_back(target.substr(0, target.find('#')));
    }
    return links;
}

TEST(InstalledDocs, TheReadmesAndTheGuidesLinksReachInstalledFiles) {
    test::TempGameDir prefix, logs;
    const test::Outcome install =
        test::run_program(KV_CMAKE_COMMAND, prefix.path(), logs.path(), "",
                          {"--install", KV_BUILD_DIR, "--prefix", prefix.path().string()});
    ASSERT_EQ(install.status, 0) << install.out << install.err;
    const fs::path docs = prefix.path() / "share/doc/korvane-tools";
    int links = 0;
    for (const char* name : {"README.md", "GUIDE.md"}) {
        const std::string text = test::file_text(docs / name);
        ASSERT_FALSE(text.empty()) << name;
        for (const std::string& link : file_links(text)) {
            EXPECT_TRUE(fs::is_regular_file(docs / link)) << name << " links to " << link;
            ++links;
        }
    }
    EXPECT_GE(links, 4);  // the guide and the page's pictures from the README, and the guide's
}

}  // namespace
}  // namespace kv
