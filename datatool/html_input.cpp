// The page's inputs: what it reads from the game directory (read_page_input), and the game's
// own files that its `--output` may never name (page_output_path). Its interface is
// datatool/html_page.h.
#include <algorithm>
#include <cctype>

#include "datatool/game_files.h"
#include "datatool/html_page.h"
#include "datatool/league.h"
#include "gamedata/game_record.h"
#include "gamedata/journal.h"
#include "gamedata/lotto_pool.h"
#include "gamedata/message_files.h"
#include "gamedata/queue_files.h"
#include "gamedata/treaty_matrix.h"

namespace kv {

namespace {

std::string text_of(const std::vector<std::uint8_t>& bytes) {
    return std::string(bytes.begin(), bytes.end());
}

// The names of the game's own files in its directory.
std::vector<std::string> game_file_names() {
    std::vector<std::string> names = {
        kPlayerFile,    kGameFile,        kConfigFile,       kTreatyFile,
        kLottoPoolFile, kCovertQueueFile, kPick8File,        kJackpotFile,
        kHistoryFile,   kOldHistoryFile,  kJournalFile,      kSetAsideJournalFile,
        kTodayNewsAsc,  kTodayNewsAns,    kYesterdayNewsAsc, kYesterdayNewsAns,
        "TOP.ASC",      "TOP.ANS",        "LSCORES.ASC",     "LSCORES.ANS",
        "GALAXY.REC",   "SAB.REC"};
    // The planet phase's trace, and the league bulletin's twins, which every sync writes.
    for (const char* name : {"TEST", kLeagueBulletinAsc, kLeagueBulletinAns}) names.push_back(name);
    // Each slot adds three names, so a page can't be written over the messages or treaties of a
    // slot that is empty today.
    for (int slot = 1; slot <= kSlotCount; ++slot) {
        for (const char* ext : {".ASC", ".ANS", ".TRT"})
            names.push_back(message_file_name(slot, ext));
    }
    return names;
}

bool same_name(const std::string& a, const std::string& b) {
    // The four-iterator form of equal makes names of different lengths unequal. The casts are
    // needed because tolower is undefined for a negative char, as a byte above 0x7F can be.
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) ==
               std::tolower(static_cast<unsigned char>(y));
    });
}

// Whether the two paths are one file: the same folder and a name that differs at most in
// case, or (a link, a second name) the same existing file.
bool same_file(const std::filesystem::path& a, const std::filesystem::path& b) {
    namespace fs = std::filesystem;
    std::error_code ec;
    // Sees through symbolic and hard links, but fails when neither file exists yet; the error is
    // dropped and the comparison of names below decides.
    if (fs::equivalent(a, b, ec)) return true;
    // weakly_canonical resolves the part of a path that exists and tidies the rest, so a file
    // still to be created can be compared as well.
    const fs::path ca = fs::weakly_canonical(a, ec), cb = fs::weakly_canonical(b, ec);
    return ca.parent_path() == cb.parent_path() &&
           same_name(ca.filename().string(), cb.filename().string());
}

}  // namespace

// Gives the path to write the page to, or nothing when the name would hit one of the game's own
// files. Both the literal path and the one GameDir resolves are tested, since either could be the
// file that gets written.
std::optional<std::filesystem::path> page_output_path(const GameDir& dir, const std::string& name) {
    namespace fs = std::filesystem;
    const fs::path exact = dir.root() / fs::path(name);  // an absolute name stays itself
    const fs::path resolved = dir.resolve(name);
    std::vector<std::string> names = game_file_names();
    // The score bulletin's name is set in the configuration, so it can't stand in the fixed list;
    // without a configuration file the default name is guarded.
    std::string bulletin = GameConfig::defaults().score_path;
    if (dir.exists(kConfigFile)) bulletin = GameConfig::load(dir).score_path;
    names.push_back(bulletin + ".ASC");
    names.push_back(bulletin + ".ANS");
    for (const std::string& game : names) {
        const fs::path file = dir.resolve(game);
        if (same_file(resolved, file) || same_file(exact, file)) return std::nullopt;
    }
    // The journal's backups, KVUNDO.1 and on.
    std::error_code ec;
    const fs::path root = fs::weakly_canonical(dir.root(), ec);
    const fs::path folder = fs::weakly_canonical(exact, ec).parent_path();
    const std::string file = exact.filename().string();
    // "KVUNDO." has seven characters, so `size() > 7` asks for something after the dot: "kvundo.1"
    // is refused, and so is any other ending, not just numbers.
    if (folder == root && file.size() > 7 && same_name(file.substr(0, 7), "KVUNDO.")) {
        return std::nullopt;
    }
    // The league's folder and everything in it, by any spelling or link.
    for (const fs::path& path : {exact, resolved}) {
        // Only the first component counts: a path outside the root begins with ".." and the root
        // itself gives ".", so neither matches. An empty result has no first component to read,
        // hence the test before begin().
        const fs::path inside = fs::weakly_canonical(path, ec).lexically_relative(root);
        if (!inside.empty() && same_name(inside.begin()->string(), kLeagueFolder))
            return std::nullopt;
    }
    // In the game's folder the resolved spelling is used; anywhere else the path stays as the user
    // gave it.
    return folder == root ? resolved : exact;
}

std::string emperor_line_of(std::string_view bulletin) {
    const std::size_t at = bulletin.find("The Emperor is currently ");
    if (at == std::string_view::npos) return {};
    // The sentence ends at a line break or at 0x1A, the DOS end-of-file mark; with none of them it
    // runs to the end of the text.
    const std::size_t end = bulletin.find_first_of("\r\n\x1a", at);
    return std::string(bulletin.substr(at, end == std::string_view::npos ? end : end - at));
}

// Gathers all that the page shows. The player file is required and throws when missing or short; a
// text file that is absent merely leaves its block out.
PageInput read_page_input(const GameDir& dir, const HtmlOptions& options, std::ostream& warnings) {
    PageInput in;
    in.options = options;
    constexpr std::size_t kPlayerFileSize = kSlotCount * kPlayerRecordSize;
    RecordsHeld held;
    const PlayerTable players = PlayerTable::load(dir, ShortFile::kWholeRecords, &held);
    if (!held.found) throw missing_file(dir, kPlayerFile);
    // Checked by bytes, because a shorter file would otherwise pass for a table with empty slots.
    if (held.bytes < kPlayerFileSize) {
        throw RunError(err::kInputPastEnd, "cannot read " + dir.resolve(kPlayerFile).string() +
                                               ": it holds " + std::to_string(held.bytes) +
                                               " bytes, not the " +
                                               std::to_string(kPlayerFileSize) + " of 20 records");
    }
    in.players = show_rows(players);
    in.history = read_history(dir, warnings);
    in.league = league_section_html(dir, warnings);
    const std::string bulletin = GameConfig::load(dir).score_path;
    struct Twins {
        std::string base, id, heading;
    };
    // The order here is the order of the blocks on the page, and the bulletin must stay first: the
    // search for the Emperor's line below looks only at the front block.
    const Twins twins[] = {{bulletin, "bulletin", "Score bulletin"},
                           {"TNEWS", "news-today", "Today's news"},
                           {"YNEWS", "news-yesterday", "Yesterday's news"},
                           {"TOP", "top", "Top scores"},
                           {"LSCORES", "last-scores", "Last scores"}};
    for (const Twins& t : twins) {
        // The coloured twin is preferred and the plain one stands in for it.
        auto text = dir.read_bytes(t.base + ".ANS");
        if (!text) text = dir.read_bytes(t.base + ".ASC");
        if (!text) continue;
        in.blocks.push_back({t.id, t.heading, text_of(*text)});
    }
    // The plain twin is searched first, since colour codes between the words of the coloured one
    // would hide the sentence from a plain search.
    if (const auto asc = dir.read_bytes(bulletin + ".ASC")) {
        in.emperor_line = emperor_line_of(text_of(*asc));
    } else if (!in.blocks.empty() && in.blocks.front().id == "bulletin") {
        // Without the .ASC twin, this block can only hold the .ANS text.
        in.emperor_line = emperor_line_of(in.blocks.front().text);
    }
    return in;
}

}  // namespace kv
