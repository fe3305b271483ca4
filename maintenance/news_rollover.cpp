// The galactic news rollover, the first phase of the night: today's edition becomes
// yesterday's and a fresh today's edition starts with the paper's masthead, so that the news
// of the night lands in the new edition.
#include "console/progress.h"
#include "gamedata/clock.h"
#include "gamedata/game_dir.h"
#include "gamedata/message_files.h"
#include "gamedata/text_items.h"
#include "maintenance/phases.h"

namespace kv {

namespace {

constexpr std::string_view kMastheadTitle = "Ruz Eza Ziriv Ovevi";
constexpr std::string_view kMastheadRule = "==================================";

// Yesterday's twin is written afresh from today's, one text item a line: empty lines and
// leading blanks vanish, commas split a line, escape sequences travel as ordinary bytes. The
// copy ends where nothing but blanks and line ends is left. A today's twin that does not
// exist is an empty edition, so yesterday's twin is left empty and the night goes on. An item
// of any length (an edition that opens a quote and never closes it is one item) is copied in
// pieces as it is read.
void carry_over(GameDir& dir, std::string_view today, std::string_view yesterday,
                TaskProgress& progress) {
    TextWriter out(dir, yesterday, TextWriter::Mode::kReplace);
    if (dir.exists(today)) {
        TextItemReader in(dir, today);
        while (!in.only_blanks_left()) {
            progress.tick();
            in.read_item_pieces([&](std::string_view piece) { out.write(piece); });
            out.line("");
        }
    }
    out.close();
}

}  // namespace

void news_rollover_phase(Night& night) {
    TaskProgress progress(night.screen, maint_screen::kNewsRolloverRow, night.background);
    progress.start("Updating Galactic News........................");

    carry_over(night.dir, kTodayNewsAsc, kYesterdayNewsAsc, progress);
    carry_over(night.dir, kTodayNewsAns, kYesterdayNewsAns, progress);

    const std::string dated = "As of " + date_text(night_date(night));

    TextWriter plain(night.dir, kTodayNewsAsc, TextWriter::Mode::kReplace);
    progress.tick();
    plain.line(kMastheadTitle);
    plain.line(dated);
    plain.line(kMastheadRule);
    progress.tick();
    plain.line(" ");
    plain.close();

    TextWriter coloured(night.dir, kTodayNewsAns, TextWriter::Mode::kReplace);
    coloured.line(std::string(ansi::kGreen) + std::string(kMastheadTitle));
    progress.tick();
    coloured.line(dated);
    coloured.line(std::string(ansi::kBrightGreen) + std::string(kMastheadRule));
    progress.tick();
    coloured.line(" ");
    coloured.close();

    progress.tick();
    progress.finish();
}

}  // namespace kv
