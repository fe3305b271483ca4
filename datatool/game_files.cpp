#include "datatool/game_files.h"

#include <algorithm>
#include <utility>

#include "gamedata/game_change.h"

namespace kv {

namespace {
std::vector<std::uint8_t> to_vector(const auto& bytes) {
    return std::vector<std::uint8_t>(bytes.begin(), bytes.end());
}

// What the file holds beyond its first `size` bytes (its records), read after them in blocks.
std::vector<std::uint8_t> bytes_beyond(const GameDir& dir, const char* name, std::size_t size) {
    ByteSource source(dir, name);
    std::vector<std::uint8_t> tail;
    std::vector<char> block(64 * 1024);
    std::size_t skip = size;
    while (const std::size_t n = source.read(block.data(), block.size())) {
        const std::size_t from = std::min(skip, n);
        skip -= from;
        tail.insert(tail.end(), block.begin() + static_cast<std::ptrdiff_t>(from),
                    block.begin() + static_cast<std::ptrdiff_t>(n));
    }
    return tail;
}

std::optional<GameConfig> try_load_config(const GameDir& dir) {
    try {
        return GameConfig::load(dir);
    } catch (const RunError&) {
        return std::nullopt;
    }
}
}  // namespace

const char* file_name(RecordFile file) {
    switch (file) {
        case RecordFile::kPlayers:
            return kPlayerFile;
        case RecordFile::kGame:
            return kGameFile;
        case RecordFile::kTreaties:
            return kTreatyFile;
        case RecordFile::kLottoPool:
            break;
    }
    return kLottoPoolFile;
}

std::size_t records_size(RecordFile file) {
    switch (file) {
        case RecordFile::kPlayers:
            return kSlotCount * kPlayerRecordSize;
        case RecordFile::kGame:
            return kGameRecordSize;
        case RecordFile::kTreaties:
            return kTreatyCount * kTreatyRecordSize;
        case RecordFile::kLottoPool:
            break;
    }
    return (kPoolTickets + 1) * 2;
}

std::vector<std::uint8_t> GameRecords::bytes_of(RecordFile file) const {
    std::vector<std::uint8_t> bytes;
    switch (file) {
        case RecordFile::kPlayers:
            bytes = players.encode();
            break;
        case RecordFile::kGame:
            bytes = to_vector(game.encode());
            break;
        case RecordFile::kTreaties:
            bytes = treaties.encode();
            break;
        case RecordFile::kLottoPool:
            bytes = lotto_pool.encode();
            break;
    }
    const auto& tail = beyond[static_cast<std::size_t>(file)];
    bytes.insert(bytes.end(), tail.begin(), tail.end());
    return bytes;
}

std::string holds_text(const char* name, std::size_t held, std::size_t size) {
    return std::string(name) + " holds " + std::to_string(held) + " of its " +
           std::to_string(size) + " bytes";
}

RunError missing_file(const GameDir& dir, const char* name) {
    return RunError(err::kFileNotFound,
                    "cannot open " + dir.resolve(name).string() + ": no such file");
}

GameRecords load_game_records(const GameDir& dir, std::ostream& warnings) {
    GameRecords files;
    for (RecordFile file : kRecordFiles) {
        RecordsHeld held;
        switch (file) {
            case RecordFile::kPlayers:
                files.players = PlayerTable::load(dir, ShortFile::kZeros, &held);
                break;
            case RecordFile::kGame:
                files.game = GameRecord::load(dir, ShortFile::kZeros, &held);
                break;
            case RecordFile::kTreaties:
                files.treaties = TreatyMatrix::load(dir, ShortFile::kZeros, &held);
                break;
            case RecordFile::kLottoPool:
                files.lotto_pool = LottoPool::load(dir, ShortFile::kZeros, &held);
                break;
        }
        const char* name = file_name(file);
        if (!held.found) throw missing_file(dir, name);
        const std::size_t size = records_size(file);
        if (held.bytes < size) {
            warnings << "KVDATA: " << holds_text(name, held.bytes, size)
                     << "; the rest reads as zeros.\n";
        } else {
            files.beyond[static_cast<std::size_t>(file)] = bytes_beyond(dir, name, size);
        }
    }
    files.config = GameConfig::load(dir);
    return files;
}

std::string change_with_snapshot(GameDir& dir, RunKind kind, const Clock& clock,
                                 std::span<const std::string_view> whole,
                                 const std::function<void()>& change) {
    require_regular_files(dir);
    GameChange run(dir, kind, clock, whole);
    try {
        run.begin();
        change();
        run.commit();
    } catch (const RunError&) {
        // The failure is the one reported; an undo that fails too is finished by the next
        // start's recovery.
        if (run.is_open()) {
            try {
                run.undo();
            } catch (const RunError&) {
            }
        }
        throw;
    }
    return run.snapshot();
}

void write_file_set(GameDir& dir, const std::vector<FileWrite>& files, RunKind kind,
                    const Clock& clock) {
    if (files.empty()) return;
    // Every file of the set is replaced whole: the snapshot may keep it by a hard link.
    std::vector<std::string_view> replaced;
    for (const FileWrite& f : files) replaced.push_back(f.name);
    change_with_snapshot(dir, kind, clock, replaced, [&] {
        for (const FileWrite& f : files) {
            if (f.write) {
                f.write(dir);
            } else {
                dir.replace(f.name, f.bytes);
            }
        }
    });
}

std::vector<FileWrite> changed_files(const GameDir& dir, const GameRecords& updated) {
    std::vector<FileWrite> writes;
    for (RecordFile file : kRecordFiles) {
        std::vector<std::uint8_t> bytes = updated.bytes_of(file);
        if (dir.read_bytes(file_name(file)) != bytes) {
            writes.push_back({file_name(file), std::move(bytes), {}});
        }
    }
    const std::optional<GameConfig> config = try_load_config(dir);
    if (!config || config->score_path != updated.config.score_path ||
        config->dorinfo_path != updated.config.dorinfo_path) {
        writes.push_back({kConfigFile, {}, [cfg = updated.config](GameDir& d) { cfg.store(d); }});
    }
    return writes;
}

}  // namespace kv
