// The recovery at a program's start on a game directory holding a journal, KVUNDO.JNL, as a
// crash, a damaged disk or an editor leaves it, with kept files (KVUNDO.<n>) and game files
// beside it. The input is a set of files (fuzz_support.h); it is skipped when the journal names
// a path that could reach outside the directory (a slash, a backslash, a colon or ".."): the
// recovery sets such a journal aside, but a fault in that must not reach the fuzzing machine's
// own files.
//
// The recovery returns or stops with a run-time error, never with a fault of the program.
// When it returns, the journal is gone (set aside as KVUNDO.OLD, byte for byte, when the game
// was played on since or it names a file outside the game) and a second recovery finds nothing
// to do. When it stops, the journal
// is still there for the next start.
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/fuzz_support.h"
#include "gamedata/journal.h"
#include "gamedata/numbers.h"
#include "gamedata/open_game.h"

using namespace kv;

namespace {

// Whether the journal's paths stay inside the directory (see above).
bool confined(std::string_view journal) {
    if (journal.find_first_of("/\\:") != std::string_view::npos) return false;
    return journal.find("..") == std::string_view::npos;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static fuzz::WorkDir work;
    const fuzz::FileSet files = fuzz::split_files({data, size});
    const auto journal = files.find(kJournalFile);
    if (journal == files.end() || !confined(journal->second)) return 0;
    GameDir& dir = work.fill(files);

    Recovery recovery;
    try {
        recovery = recover_interrupted_run(dir);
    } catch (const RunError&) {
        fuzz::check(work.contents().count(kJournalFile) == 1,
                    "a recovery that stopped took the journal away");
        return 0;
    }
    const fuzz::FileSet after = work.contents();
    fuzz::check(after.count(kJournalFile) == 0, "a recovery that returned left the journal");
    if (recovery.outcome == Recovery::Outcome::kSetAside ||
        recovery.outcome == Recovery::Outcome::kForeign) {
        fuzz::check(after.count(kSetAsideJournalFile) == 1 &&
                        after.at(kSetAsideJournalFile) == journal->second,
                    "the journal set aside is not the journal found");
    }
    fuzz::check(recover_interrupted_run(dir).outcome == Recovery::Outcome::kNothing,
                "a second recovery found something to do");
    return 0;
}
