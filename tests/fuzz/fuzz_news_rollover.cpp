// The news rollover on today's editions as the playing program and the night's phases leave
// them (TNEWS.ASC and TNEWS.ANS, either missing): yesterday's edition becomes today's text
// items one a line, and today's edition starts afresh with the masthead.
#include <cstdint>
#include <string>

#include "console/screen.h"
#include "fuzz/fuzz_support.h"
#include "gamedata/clock.h"
#include "gamedata/message_files.h"
#include "maintenance/night.h"
#include "maintenance/phases.h"

using namespace kv;

namespace {

std::string one_a_line(const std::vector<std::string>& items) {
    std::string text;
    for (const std::string& item : items) text += item + "\r\n";
    return text;
}

void check_copy(const fuzz::FileSet& before, const fuzz::FileSet& after, const char* today,
                const char* yesterday) {
    const auto copy = fuzz::find_file(after, yesterday);
    fuzz::check(copy.has_value(), std::string(yesterday) + " is missing");
    const auto old = fuzz::find_file(before, today);
    if (!old) {
        fuzz::check(copy->empty(), std::string(yesterday) + " holds text of no edition");
        return;
    }
    bool found = false;
    for (const auto& items : fuzz::item_readings(*old)) found = found || *copy == one_a_line(items);
    fuzz::check(found, std::string(yesterday) + " is not today's items one a line");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static fuzz::WorkDir work;
    fuzz::PhaseNight phase(work, {data, size}, {2024, 3, 7}, 0);
    const fuzz::FileSet& before = phase.before;
    Night& night = phase.night;

    try {
        news_rollover_phase(night);
    } catch (const std::exception& e) {
        fuzz::fail(std::string("the rollover failed: ") + e.what());
    }
    const fuzz::FileSet after = work.contents();

    check_copy(before, after, kTodayNewsAsc, kYesterdayNewsAsc);
    check_copy(before, after, kTodayNewsAns, kYesterdayNewsAns);
    fuzz::check(fuzz::find_file(after, kTodayNewsAsc) ==
                    "Ruz Eza Ziriv Ovevi\r\nAs of 03-07-2024\r\n"
                    "==================================\r\n \r\n",
                "TNEWS.ASC is not the masthead");
    fuzz::check(fuzz::find_file(after, kTodayNewsAns) ==
                    "\x1b[0;32mRuz Eza Ziriv Ovevi\r\nAs of 03-07-2024\r\n"
                    "\x1b[1;32m==================================\r\n \r\n",
                "TNEWS.ANS is not the masthead");
    // The four editions are the phase's; every other file stays as it was, and the phase
    // leaves no file of its own behind.
    fuzz::check_writes(
        before, after,
        fuzz::names({kTodayNewsAsc, kTodayNewsAns, kYesterdayNewsAsc, kYesterdayNewsAns}), {});
    return 0;
}
