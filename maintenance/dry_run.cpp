#include "maintenance/dry_run.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <map>
#include <optional>
#include <ostream>
#include <random>
#include <set>
#include <system_error>
#include <vector>

#include "console/screen.h"
#include "gamedata/dir_lock.h"
#include "gamedata/game_catalogue.h"
#include "gamedata/game_record.h"
#include "gamedata/journal.h"
#include "gamedata/numbers.h"
#include "gamedata/player_record.h"
#include "gamedata/snapshot.h"
#include "maintenance/driver.h"

namespace kv {

namespace fs = std::filesystem;

namespace {

// The copy's own folder for the score bulletin, beside the copy of the game directory: a
// bulletin kept outside the game directory is written there, never in its real place.
constexpr const char* kScoreFolder = "score";

// What tells one content of a file from another: its length and an FNV-1a hash of its bytes.
struct Digest {
    std::uint64_t size = 0;
    std::uint64_t hash = 14695981039346656037ull;
    bool operator==(const Digest&) const = default;
    void add(std::string_view bytes) {
        size += bytes.size();
        for (char c : bytes) hash = (hash ^ static_cast<std::uint8_t>(c)) * 1099511628211ull;
    }
};

// The file's digest as it is read, and its bytes written to `copy` under `to` when given.
Digest copy_file(const GameDir& from, const std::string& name, GameDir* copy,
                 const std::string& to) {
    Digest digest;
    ByteSource in(from, name);
    std::optional<TextWriter> out;
    if (copy) out.emplace(*copy, to, TextWriter::Mode::kTruncate);
    std::vector<char> block(64 * 1024);
    for (std::size_t n; (n = in.read(block.data(), block.size())) > 0;) {
        const std::string_view bytes(block.data(), n);
        digest.add(bytes);
        if (out) out->write(bytes);
    }
    if (out) out->close();
    return digest;
}

// The regular files directly in the folder (not through a link), by name.
std::vector<std::string> files_in(const fs::path& folder) {
    std::vector<std::string> names;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code kind;
        if (it->is_regular_file(kind) && !it->is_symlink(kind)) {
            names.push_back(it->path().filename().string());
        }
    }
    std::sort(names.begin(), names.end());
    return names;
}

// The game error number of a failed call on the temporary folder.
int game_error_of(const std::error_code& ec) {
    if (ec == std::errc::no_space_on_device) return err::kDiskFull;
    if (ec == std::errc::no_such_file_or_directory || ec == std::errc::not_a_directory)
        return err::kPathNotFound;
    if (ec == std::errc::permission_denied || ec == std::errc::operation_not_permitted ||
        ec == std::errc::read_only_file_system)
        return err::kPermissionDenied;
    return err::kDeviceIo;
}

// The dry run's own folders in the temporary folder begin so; each is locked by its run, so
// one whose lock can be had was left by a run that was killed.
constexpr std::string_view kPrivatePrefix = "kvmaint-dry-run-";

// Removes what killed dry runs left: only folders of that name, not links, whose lock nobody
// holds (taken while they go, so a run that has just made its folder is never robbed of it).
void remove_stale_folders(const fs::path& parent) {
    std::vector<fs::path> stale;
    std::error_code ec;
    for (fs::directory_iterator it(parent, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code kind;
        if (it->path().filename().string().starts_with(kPrivatePrefix) &&
            it->symlink_status(kind).type() == fs::file_type::directory) {
            stale.push_back(it->path());
        }
    }
    for (const fs::path& folder : stale) {
        const std::optional<GameDirLock> lock = GameDirLock::try_acquire(folder);
        std::error_code gone;
        if (lock && lock->held()) fs::remove_all(folder, gone);
    }
}

// The private folder: readable by its owner only, locked while the dry run lasts, and removed
// with everything in it when the dry run ends.
struct PrivateFolder {
    fs::path path;
    std::optional<GameDirLock> lock;
    explicit PrivateFolder(const fs::path& parent) {
        std::error_code ec;
        const fs::file_status status = fs::status(parent, ec);
        if (!fs::is_directory(status)) {
            throw RunError(err::kPathNotFound,
                           "The temporary folder " + parent.string() +
                               (fs::exists(status) ? " is not a folder" : " does not exist") +
                               ": the dry run has no place for its copy of the game; nothing was "
                               "changed.");
        }
        remove_stale_folders(parent);
        std::random_device seed;
        std::mt19937_64 pick(seed());
        for (int attempt = 0; attempt < 100; ++attempt) {
            const fs::path candidate =
                parent / (std::string(kPrivatePrefix) + std::to_string(pick() % 1000000000));
            if (!fs::create_directory(candidate, ec)) {
                if (ec) break;
                continue;  // the name is taken
            }
            fs::permissions(candidate, fs::perms::owner_all, fs::perm_options::replace, ec);
            if (ec) {  // it cannot be made the owner's alone
                std::error_code ignored;
                fs::remove(candidate, ignored);
                break;
            }
            if (std::optional<GameDirLock> taken = GameDirLock::try_acquire(candidate)) {
                lock.emplace(std::move(*taken));
            }
            std::error_code kind;
            if (lock && fs::is_directory(fs::symlink_status(candidate, kind))) {
                path = candidate;
                return;
            }
            lock.reset();
            // Removed, or being removed, by another dry run's clean-up: another name.
        }
        throw RunError(ec ? game_error_of(ec) : err::kDeviceIo,
                       "The dry run cannot make its private folder in the temporary folder " +
                           parent.string() + (ec ? ": " + ec.message() : std::string()) +
                           "; nothing was changed.");
    }
    ~PrivateFolder() {
        std::error_code ec;
        if (!path.empty()) fs::remove_all(path, ec);
    }
    PrivateFolder(const PrivateFolder&) = delete;
    PrivateFolder& operator=(const PrivateFolder&) = delete;
};

// The copy of the game: its files' digests by the name the game gives them, and the score
// bulletin's twins under their name in the copy.
struct Copy {
    std::map<std::string, Digest> digests;  // by the copy's name
    std::map<std::string, std::string>
        shown_as;                       // the copy's name -> the game's, where they differ
    std::vector<std::string> left_out;  // symbolic links, not followed
};

// Copies one file of the game into the copy under its own name. A file the game's own night
// could not read either is copied as an empty file its owner may write but not read, so that
// the copy's night stops on it as the game's would (and, not being read-only, it can be
// removed on Windows too).
void copy_one(const GameDir& game, const std::string& name, GameDir& copy, Copy& c) {
    try {
        c.digests[name] = copy_file(game, name, &copy, name);
    } catch (const RunError& e) {
        if (e.code() != err::kPermissionDenied) throw;
        TextWriter(copy, name, TextWriter::Mode::kTruncate).close();
        fs::permissions(copy.root() / name, fs::perms::owner_write);
        c.digests[name] = Digest{};
    }
}

// Copies the game into `copy`: its files only, each when it is a regular file in the game
// folder (a symbolic link is not followed). A score bulletin outside the game directory
// is copied into the copy's own score folder and the copy's GAME.CFG names it there, unless its
// folder does not exist: then the copy's night stops on it as the game's would.
Copy copy_game(const GameDir& game, GameDir& copy) {
    Copy c;
    std::set<std::string> names;
    for (const GameFile& f : game_files(game)) names.insert(upper_name(f.name));
    std::error_code ec;
    for (fs::directory_iterator it(game.root(), ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        std::error_code kind;
        const fs::file_type type = it->symlink_status(kind).type();
        if (type == fs::file_type::regular || type == fs::file_type::symlink) {
            if (!names.contains(upper_name(name)) && family_of(name) != FileKind::kJournal) {
                continue;
            }
            // Never read through a link: it may lead to any file on the system.
            if (type == fs::file_type::symlink) {
                c.left_out.push_back(name);
                continue;
            }
            copy_one(game, name, copy, c);
        } else {
            // A folder, or whatever else is no file (a FIFO, a device), is an empty folder in
            // the copy (what a snapshot folder holds is no file the night reads), so that one
            // where the night wants a file stops the copy's night as it stops the game's.
            fs::create_directory(copy.root() / name);
        }
    }
    std::optional<GameConfig> cfg;
    try {
        cfg = GameConfig::load(copy);
    } catch (const RunError&) {
        return c;  // the night stops on it
    }
    const std::array<std::string, 2> twins = {cfg->score_path + ".ASC", cfg->score_path + ".ANS"};
    bool inside = true;
    for (const std::string& twin : twins) {
        inside =
            inside && game.resolve(twin).parent_path() == game.resolve(kConfigFile).parent_path();
    }
    if (inside || cfg->missing_score_folder(game)) return c;
    if (game.exists(kJournalFile)) {
        throw RunError(err::kPermissionDenied,
                       "an interrupted run waits to be undone and the score bulletin lies outside "
                       "the game directory, which a copy cannot undo; run KVMAINT to undo it "
                       "first");
    }
    const std::string base = fs::path(game.resolve(twins[0])).stem().string();
    const GameConfig moved{std::string("../") + kScoreFolder + "/" + base, cfg->dorinfo_path};
    fs::create_directory(copy.root().parent_path() / kScoreFolder);
    for (std::size_t i = 0; i < twins.size(); ++i) {
        const std::string to = moved.score_path + (i == 0 ? ".ASC" : ".ANS");
        c.shown_as[to] = twins[i];
        std::error_code kind;
        if (fs::is_regular_file(fs::symlink_status(game.resolve(twins[i]), kind))) {
            c.digests[to] = copy_file(game, twins[i], &copy, to);
        }
    }
    moved.store(copy);
    c.digests[kConfigFile] = copy_file(copy, kConfigFile, nullptr, "");
    return c;
}

// The player table as the copy holds it; zeros where it holds none or cannot be read.
PlayerTable players_of(const GameDir& dir) {
    try {
        return PlayerTable::load(dir, ShortFile::kZeros);
    } catch (const RunError&) {
        return PlayerTable::decode({});
    }
}

std::string signed_change(i64 change) {
    return change > 0 ? "+" + std::to_string(change) : std::to_string(change);
}

// Every occupied slot after the night, with its figures and their changes.
std::string slot_table(const PlayerTable& before, const PlayerTable& after, Charset charset) {
    std::vector<std::array<std::string, 10>> rows = {
        {"Slot", "Empire", "Credits", "", "Planets", "", "Population", "", "Score", ""}};
    for (int slot = 1; slot <= kSlotCount; ++slot) {
        const PlayerRecord& a = after[slot];
        if (a.is_empty()) continue;
        const PlayerRecord& b = before[slot];
        const auto planets = [](const PlayerRecord& p) {
            return i64{p.ore_planets} + p.food_planets + p.soldier_planets;
        };
        rows.push_back({std::to_string(slot), a.empire_name.str(), std::to_string(a.credits),
                        signed_change(i64{a.credits} - b.credits), std::to_string(planets(a)),
                        signed_change(planets(a) - planets(b)), std::to_string(a.population),
                        signed_change(i64{a.population} - b.population), std::to_string(a.score),
                        signed_change(i64{a.score} - b.score)});
    }
    if (rows.size() == 1) return "No slot holds an empire.\n";
    std::array<std::size_t, 10> width{};
    for (const auto& row : rows) {
        for (std::size_t i = 0; i < row.size(); ++i) width[i] = std::max(width[i], row[i].size());
    }
    std::string out;
    for (const auto& row : rows) {
        std::string line;
        for (std::size_t i = 0; i < row.size(); ++i) {
            const std::string pad(width[i] - row[i].size(), ' ');
            if (i > 0) line += "  ";
            if (i == 1) {
                for (char ch : row[i]) append_glyph(line, static_cast<std::uint8_t>(ch), charset);
                line += pad;
            } else {
                line += pad + row[i];
            }
        }
        line.erase(line.find_last_not_of(' ') + 1);
        out += line + "\n";
    }
    return out;
}

// The files of the copy whose bytes the night changed, made or removed, by the game's names.
std::string changed_files(const GameDir& copy, const Copy& c) {
    std::map<std::string, std::string> changes;
    std::map<std::string, Digest> now;
    for (const std::string& name : files_in(copy.root())) {
        try {
            now[name] = copy_file(copy, name, nullptr, "");
        } catch (const RunError&) {
            now[name] = Digest{};  // a file nobody may read, as copied: the night did not read it
        }
    }
    for (const auto& [to, shown] : c.shown_as) {
        if (copy.exists(to)) now[to] = copy_file(copy, to, nullptr, "");
    }
    for (const auto& [name, digest] : now) {
        const auto old = c.digests.find(name);
        if (old == c.digests.end()) {
            changes[name] = " (new)";
        } else if (!(old->second == digest)) {
            changes[name] = "";
        }
    }
    for (const auto& [name, digest] : c.digests) {
        if (!now.contains(name)) changes[name] = " (removed)";
    }
    if (changes.empty()) return "The night would change no file.\n";
    std::string out = "Files the night would change:\n";
    for (const auto& [name, note] : changes) {
        const auto shown = c.shown_as.find(name);
        out += "  " + (shown == c.shown_as.end() ? name : shown->second) + note + "\n";
    }
    return out;
}

}  // namespace

int run_dry_run(const DryRun& run, std::string& warning) {
    warning.clear();
    std::optional<PrivateFolder> folder;
    try {
        folder.emplace(run.temp_parent);
    } catch (const RunError& e) {
        warning = e.what();
        return e.code();
    }
    try {
        GameDir copy(folder->path / "game", run.copy_faults);
        fs::create_directory(copy.root());
        Copy copied;
        {
            auto lock = GameDirLock::try_acquire(run.game.root(), GameDirLock::Mode::kShared);
            if (!lock) {
                warning = in_use_line(run.game);
                return err::kGameInUse;
            }
            copied = copy_game(run.game, copy);
        }
        const PlayerTable before = players_of(copy);

        Screen screen;
        NightOptions night = run.night;
        night.dry_run = false;
        // The copy's night makes the checks of the game's own night on the game (its files
        // all regular, what its snapshot would meet), then takes its snapshot in the copy.
        night.checked_game = &run.game;
        const int status = run_maintenance(copy, screen, run.random, run.clock, warning, night);
        std::string notes;
        for (const std::string& name : copied.left_out) {
            notes += name +
                     " is a symbolic link: the dry run does not follow it, and its night ran "
                     "without the file.\n";
        }
        warning = notes + warning;
        if (!warning.empty() && warning.back() == '\n') warning.pop_back();
        run.out << plain_screen(screen, run.charset) << "\n";
        if (status == 0) {
            run.out << slot_table(before, players_of(copy), run.charset) << "\n"
                    << changed_files(copy, copied);
        } else {
            run.out << "The night would stop: every file of the game would stay as it is.\n";
        }
        run.out.flush();
        return status;
    } catch (const RunError& e) {
        warning = std::string("The dry run could not copy the game: ") + e.what() +
                  "; nothing was changed.";
        return e.code();
    } catch (const fs::filesystem_error& e) {
        warning = std::string("The dry run could not copy the game: ") + e.what() +
                  "; nothing was changed.";
        return game_error_of(e.code());
    } catch (const std::exception& e) {
        warning = std::string("The dry run could not copy the game: ") + e.what() +
                  "; nothing was changed.";
        return err::kDeviceIo;
    }
}

}  // namespace kv
