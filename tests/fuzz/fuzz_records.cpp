// The binary records from files of any length: the player table, the game record, the treaty
// matrix and the lotto pool. A record decodes from the bytes it covers (bytes missing at the
// end reading as zeros) and encodes back to exactly those bytes; stored over the file, it
// leaves whatever the file held beyond it. Each type's load from the file reads the same.
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "gamedata/game_record.h"
#include "gamedata/lotto_pool.h"
#include "gamedata/player_record.h"
#include "gamedata/treaty_matrix.h"

using namespace kv;

namespace {

// The first `size` bytes of the input, zeros where it is shorter.
std::vector<std::uint8_t> covered(std::span<const std::uint8_t> input, std::size_t size) {
    std::vector<std::uint8_t> bytes(size, 0);
    std::copy_n(input.begin(), std::min(size, input.size()), bytes.begin());
    return bytes;
}

template <typename Record, typename Encoded>
void check_record(fuzz::WorkDir& work, std::span<const std::uint8_t> input, const char* file,
                  std::size_t size, const char* what) {
    const Record record = Record::decode(input);
    const Encoded encoded = record.encode();
    const std::vector<std::uint8_t> expected = covered(input, size);
    fuzz::check(encoded.size() == size, std::string(what) + ": encoded length");
    fuzz::check(std::equal(encoded.begin(), encoded.end(), expected.begin()),
                std::string(what) + ": decode then encode changed the bytes");

    // Loaded from a file holding the input, as its decoding under kZeros; under kStop the
    // same, or error 62 when the input is short of the records.
    GameDir& dir = work.fill({{file, std::string(fuzz::as_text(input))}});
    const Encoded loaded = Record::load(dir, ShortFile::kZeros).encode();
    fuzz::check(loaded == encoded, std::string(what) + ": the load differs from the decoding");
    try {
        const Encoded stopped = Record::load(dir, ShortFile::kStop).encode();
        fuzz::check(input.size() >= size && stopped == encoded,
                    std::string(what) + ": a short file loaded under kStop");
    } catch (const RunError& e) {
        fuzz::check(input.size() < size && e.code() == err::kInputPastEnd,
                    std::string(what) + ": a whole file refused under kStop");
    }

    // Stored over the file: the record, then the file's own tail.
    record.store(dir);
    std::string want(fuzz::as_text(expected));
    if (input.size() > size) want += fuzz::as_text(input.subspan(size));
    fuzz::check(work.contents().at(file) == want,
                std::string(what) + ": the stored file is not the record and the old tail");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static fuzz::WorkDir work;
    const std::span<const std::uint8_t> input(data, size);

    check_record<PlayerTable, std::vector<std::uint8_t>>(
        work, input, kPlayerFile, kSlotCount * kPlayerRecordSize, "player table");
    check_record<GameRecord, std::array<std::uint8_t, kGameRecordSize>>(
        work, input, kGameFile, kGameRecordSize, "game record");
    check_record<TreatyMatrix, std::vector<std::uint8_t>>(
        work, input, kTreatyFile, kTreatyCount * kTreatyRecordSize, "treaty matrix");
    check_record<LottoPool, std::vector<std::uint8_t>>(work, input, kLottoPoolFile, kLottoPoolSize,
                                                       "lotto pool");

    // One player record on its own, from the bytes of the first slot.
    const PlayerRecord player = PlayerRecord::decode(input);
    const auto one = player.encode();
    const auto expected = covered(input, kPlayerRecordSize);
    fuzz::check(std::equal(one.begin(), one.end(), expected.begin()),
                "player record: decode then encode changed the bytes");
    return 0;
}
