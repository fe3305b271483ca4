// The layers as the sources include them: gamedata is the bottom of the programs, so none of
// its files includes a file of the folders above it, and within it a unit (a header with its
// sources, the platform's _posix and _windows files among them) includes none that includes it
// back, directly or through others (the journal and the snapshot among them).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace {

namespace fs = std::filesystem;

// A unit's name: the file's name without its extension and platform suffix.
std::string unit_of(const fs::path& file) {
    std::string stem = file.stem().string();
    for (const std::string suffix : {"_posix", "_windows"}) {
        if (stem.ends_with(suffix)) stem.resize(stem.size() - suffix.size());
    }
    return stem;
}

// The name a line `#include "NAME"` includes, blanks allowed around the #.
std::optional<std::string> quoted_include(std::string_view line) {
    const auto skip_blanks = [&line] {
        while (!line.empty() && (line.front() == ' ' || line.front() == '\t'))
            line.remove_prefix(1);
    };
    skip_blanks();
    if (!line.starts_with('#')) return std::nullopt;
    line.remove_prefix(1);
    skip_blanks();
    if (!line.starts_with("include")) return std::nullopt;
    line.remove_prefix(7);
    skip_blanks();
    if (!line.starts_with('"')) return std::nullopt;
    line.remove_prefix(1);
    const std::size_t end = line.find('"');
    if (end == std::string_view::npos) return std::nullopt;
    return std::string(line.substr(0, end));
}

// What each file of gamedata includes with quotes ("gamedata/x.h", "console/y.h").
std::map<fs::path, std::vector<std::string>> gamedata_includes() {
    std::map<fs::path, std::vector<std::string>> found;
    for (const fs::directory_entry& e :
         fs::directory_iterator(fs::path(KV_SOURCE_DIR) / "gamedata")) {
        const std::string ext = e.path().extension().string();
        if (ext != ".h" && ext != ".cpp") continue;
        std::ifstream in(e.path());
        std::string line;
        std::vector<std::string>& names = found[e.path().filename()];
        while (std::getline(in, line)) {
            if (std::optional<std::string> name = quoted_include(line)) names.push_back(*name);
        }
    }
    return found;
}

TEST(Layers, GamedataIncludesNothingAboveIt) {
    const auto includes = gamedata_includes();
    ASSERT_GT(includes.size(), 20u);
    for (const auto& [file, names] : includes) {
        for (const std::string& name : names) {
            EXPECT_TRUE(name.starts_with("gamedata/")) << file << " includes " << name;
        }
    }
}

TEST(Layers, NoGamedataUnitIncludesOneThatIncludesItBack) {
    std::map<std::string, std::set<std::string>> uses;
    for (const auto& [file, names] : gamedata_includes()) {
        const std::string unit = unit_of(file);
        uses[unit];
        for (const std::string& name : names) {
            if (!name.starts_with("gamedata/")) continue;
            const std::string used = unit_of(fs::path(name));
            if (used != unit) uses[unit].insert(used);
        }
    }
    // What each unit reaches, through any number of includes.
    std::map<std::string, std::set<std::string>> reaches;
    for (const auto& [unit, direct] : uses) {
        std::set<std::string>& seen = reaches[unit];
        std::vector<std::string> next(direct.begin(), direct.end());
        while (!next.empty()) {
            const std::string u = next.back();
            next.pop_back();
            if (!seen.insert(u).second) continue;
            next.insert(next.end(), uses[u].begin(), uses[u].end());
        }
    }
    ASSERT_TRUE(reaches.count("journal") && reaches.count("snapshot"));
    // The units that reach each other, together.
    std::set<std::set<std::string>> tangles;
    for (const auto& [unit, reached] : reaches) {
        std::set<std::string> tangle{unit};
        for (const std::string& other : reached) {
            if (reaches[other].count(unit)) tangle.insert(other);
        }
        if (tangle.size() > 1) tangles.insert(tangle);
    }
    for (const std::set<std::string>& tangle : tangles) {
        std::string shown;
        for (const std::string& u : tangle) shown += (shown.empty() ? "" : ", ") + u;
        ADD_FAILURE() << "these units include each other: " << shown;
    }
}

}  // namespace
