// The game's page for the board's web site: one self-contained HTML5 document (inline CSS and
// SVG, no script, nothing loaded from elsewhere) with the Emperor, the ranking, a chart of the
// score history and the bulletin, news and score lists as a terminal shows them.
#pragma once

#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "datatool/history.h"
#include "datatool/show.h"
#include "gamedata/clock.h"
#include "gamedata/game_dir.h"

namespace kv {

struct HtmlOptions {
    std::string title = "Korvane";  // UTF-8
    int days = 90;                  // the nights the chart shows
};

// One of the ANSI files shown on the page.
struct PageBlock {
    std::string id;       // the section's id
    std::string heading;  // the section's heading
    std::string text;     // the file's bytes: code page 437 with ANSI sequences
};

// When the page was made: the local date and time and how far that is ahead of UTC.
struct PageTime {
    Date date;
    int seconds = 0;  // since midnight
    int utc_offset_minutes = 0;
};
PageTime page_time(const Clock& clock);

// Everything the page is made from.
struct PageInput {
    HtmlOptions options;
    PageTime made;
    std::vector<ShowRow> players;     // the occupied slots, in slot order
    std::vector<HistoryRow> history;  // in file order
    std::string emperor_line;         // the bulletin's Emperor line (code page 437), or empty
    std::vector<PageBlock> blocks;    // the files found, in the order shown
    std::string league;               // the League section, or empty (datatool/league.h)
};

// The Emperor's line of a score bulletin (either twin): from "The Emperor is currently " to
// the end of its line; empty when the bulletin names none.
std::string emperor_line_of(std::string_view bulletin);

// Reads what the page shows from the game directory: the player file (error 53 when it is
// missing), GAME.CFG for the bulletin's name, the history (a damaged line said on `warnings`),
// the bulletin and the news twins and the playing program's TOP and LSCORES twins where they
// are (the ANSI twin, else the plain one).
PageInput read_page_input(const GameDir& dir, const HtmlOptions& options, std::ostream& warnings);

// A date under the chart's axis: the index of its night among those shown, and whether a phone
// leaves it out (its letters are larger there).
struct DateTick {
    std::size_t index = 0;
    bool minor = false;
    bool operator==(const DateTick&) const = default;
};
// The dates the axis names, for nights at the points `xs` (in the chart's units, left to
// right), in order: of up to five spread evenly, the first, the last, and then the middle one
// and the quarters, each whose label keeps clear of those before it (the first label begins at its
// point, the last ends at it, the others are centred), at the letter size kDateSize; those
// that would not at kDatePhoneSize (a phone's, the style's) are minor.
inline constexpr double kDateSize = 13, kDatePhoneSize = 21;
inline constexpr double kDateChars = 10;        // "2026-12-24"
inline constexpr double kDateCharWidth = 0.64;  // of the letter size: a digit of a sans face
inline constexpr double kDateGap = 8;           // the least room between two labels
std::vector<DateTick> date_ticks(const std::vector<double>& xs);

// The page, UTF-8.
std::string html_page(const PageInput& input);

// The page's body alone, for a board's own web site to put in a page of its own: one element
// of the class kFragmentClass holding the page's style, every rule of it scoped under that
// class, and the page's header, sections (in a div, not a main) and footer.
inline constexpr std::string_view kFragmentClass = "korvane";
std::string html_fragment(const PageInput& input);

// `css` with every rule's selectors under `scope` (".korvane h1"; the document's root and body
// become the scope itself), media blocks kept as they are. For the page's own style sheet:
// no comments, strings or nested rules.
std::string scoped_style(std::string_view css, std::string_view scope);

// Where `--output NAME` writes the page: a name in the game directory is taken as every game
// file is (an existing entry in another case), anywhere else exactly as given (from the game
// directory where relative). Nothing when the file would be one of the game's own (the record
// files, GAME.CFG, the history, the journal, the news, message and score files, the bulletin
// where GAME.CFG puts it), in any case, by any path or link.
std::optional<std::filesystem::path> page_output_path(const GameDir& dir, const std::string& name);

}  // namespace kv
