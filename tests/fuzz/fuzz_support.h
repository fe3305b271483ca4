// What the fuzz targets share: a fuzz input that stands for several game files, a game
// directory reused from one input to the next, a generator driven by the input, the text
// item grammar as the files' writers know it, and the check that ends the run when a rule is
// broken.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "console/screen.h"
#include "gamedata/clock.h"
#include "gamedata/game_dir.h"
#include "gamedata/random.h"
#include "maintenance/night.h"
#include "support/temp_dir.h"

namespace kv::fuzz {

// Reports a broken rule with the input's context and aborts, which libFuzzer records as a
// crash and keeps the input.
[[noreturn]] void fail(std::string_view what);
inline void check(bool holds, std::string_view what) {
    if (!holds) fail(what);
}

// Several files in one input: each file starts with a header line "=== NAME" (at the start
// of the input or after a line feed, which then belongs to the header) and runs to the next
// header. Names are 1 to 12 letters, digits, dots, hyphens or underscores; a section with any
// other name, or whose name differs only in case from an earlier one, is ignored, as is
// anything before the first header.
using FileSet = std::map<std::string, std::string>;
FileSet split_files(std::span<const std::uint8_t> data);

// The file in `files` whose name matches `name` without regard to case, or nothing.
std::optional<std::string> find_file(const FileSet& files, std::string_view name);

// A run-time error from a write beyond WorkDir::kFileLimit.
bool file_limit_reached(const std::exception& e);

// The names of `files` (matched without regard to case by find_file).
FileSet names(std::initializer_list<std::string> files);

// What a step left in the directory: every file named in `rewritten` may have changed, every
// file named in `appended` may only have grown at its end, every other file is as it was
// (and none is new); no file vanished.
void check_writes(const FileSet& before, const FileSet& after, const FileSet& rewritten,
                  const FileSet& appended);

// A game directory in the temporary directory (TMPDIR), made once per process and emptied
// for every input. A file of the process can grow to kFileLimit bytes only: a write beyond
// fails with EFBIG (a queue of taps that copy each other's messages doubles a file with
// every tap, and the directory may be in memory).
class WorkDir {
  public:
    static constexpr long kFileLimit = 1L << 20;
    WorkDir();

    // Empties the directory and writes `files` into it under their names as given.
    GameDir& fill(const FileSet& files);
    GameDir& dir() const { return tmp_.dir(); }

    // Every regular file of the directory with its bytes.
    FileSet contents() const;

  private:
    test::TempGameDir tmp_;
};

// A generator whose values come from the input, two bytes a value, so that the fuzzer can
// steer every roll; once they are used up the game's own generator goes on.
class ByteRandom final : public Random {
  public:
    explicit ByteRandom(std::string_view bytes) : bytes_(bytes) {}
    double next() override;
    void seed(std::uint32_t seed) override { fallback_.seed(seed); }

  private:
    std::string_view bytes_;
    GameRandom fallback_;
};

// A night for one phase on the input's files (which `work` then holds), at `date` and
// `seconds`: the player table and the game record decoded from KVUSER.DAT and GAME.DAT when
// the input has them (otherwise twenty empires "Empire 1" .. "Empire 20" and a game record
// of zeros), and the generator's values from the input's RANDOM, which is not written.
struct PhaseNight {
    PhaseNight(WorkDir& work, std::span<const std::uint8_t> data, Date date, int seconds);

    FileSet before;  // the files as written, RANDOM taken out
    std::string rolls;
    Screen screen;
    ByteRandom random{rolls};
    FixedClock clock;
    Night night;
    bool named_empires = false;  // the twenty empires stand in for a missing KVUSER.DAT
};

// The text items of `text` by the grammar the game's files are written to: blanks (space,
// tab) and line ends (CR, LF) before an item are skipped; an item that begins with a double
// quote runs to the next double quote (or the end), the rest up to the separator dropped; any
// other item runs to the next comma or line end and loses its trailing blanks; the separator
// (a comma, or one line end with CR LF counting as one) is dropped. The list ends where
// nothing but blanks and line ends is left.
std::vector<std::string> reference_items(std::string_view text);

// The item lists a reader may give for `text`: its items, and, when the text holds a Ctrl-Z
// (byte 26, the end of a DOS text file), also the items of the text before it.
std::vector<std::vector<std::string>> item_readings(std::string_view text);

// Maximal runs of decimal digits in `text`, by value (runs above 99999 as 99999). Every
// number a text item parses to is among them, so a slot or code that is not among them is
// named by no item of the file.
std::vector<long> digit_runs(std::string_view text);

inline std::string_view as_text(std::span<const std::uint8_t> data) {
    return {reinterpret_cast<const char*>(data.data()), data.size()};
}
inline std::span<const std::uint8_t> as_bytes(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

}  // namespace kv::fuzz
