// The league table as `show` writes it, as the league bulletin and as the page's section.
#include <cstdio>
#include <map>
#include <nlohmann/json.hpp>

#include "console/cp437.h"
#include "datatool/ansi_html.h"
#include "datatool/league.h"
#include "datatool/show.h"
#include "gamedata/message_files.h"
#include "gamedata/player_record.h"

namespace kv {

namespace {

// The map points into t.boards, so the table must outlive it and its board list must not change
// meanwhile. If a node occurred twice, the later board would win.
std::map<int, const LeagueBoard*> boards_by_node(const LeagueTable& t) {
    std::map<int, const LeagueBoard*> by;
    for (const LeagueBoard& b : t.boards) by[b.node] = &b;
    return by;
}

// A node without a board gives an empty name, so the empire is still listed, with a blank board.
// It looks up with find, since the map is const and must not gain an entry.
std::string board_name(const std::map<int, const LeagueBoard*>& by, int node) {
    const auto it = by.find(node);
    return it == by.end() ? std::string() : it->second->board;
}

// Code page 437 text cut to `width` characters and padded to it with blanks.
std::string column(std::string text, std::size_t width) {
    // Counts bytes, which are characters in code page 437 but not in UTF-8. A text has to be cut
    // here before it is converted for the screen.
    text.resize(width, ' ');
    return text;
}

// The values pass through C varargs, so each must match its pattern exactly: callers cast i64 to
// long long for %lld and pass strings as c_str(). A result over 255 characters is cut.
std::string format(const char* pattern, auto... values) {
    char line[256];
    std::snprintf(line, sizeof line, pattern, values...);
    return line;
}

// A moment as "2027-01-04T08:20:12Z" in two spans, its date and its time, with a line break
// allowed between them, which a narrow screen takes.
std::string breakable_at_t(const std::string& utc) {
    // The T stays at the end of the date's span: "2027-01-04T", then "08:20:12Z". A text without a
    // T comes back unchanged.
    const std::size_t t = utc.find('T');
    if (t == std::string::npos) return utc;
    return "<span>" + utc.substr(0, t + 1) + "</span><wbr><span>" + utc.substr(t + 1) + "</span>";
}

// The bulletin's rule: 79 "=" or, in the ANSI twin, 79 double lines in red.
std::string rule(bool ansi) {
    // The leading 0 of the colour code switches off the bright attribute that the heading or an
    // empire's line left on.
    return ansi ? "\x1b[0;31m" + std::string(79, '\xCD') : std::string(79, '=');
}

}  // namespace

std::string league_json(const LeagueTable& t) {
    const auto by = boards_by_node(t);
    // The ordered kind of document keeps members as written here, node first, unlike the sorted
    // one that packets are signed over. This output carries no HMAC, so its order is only for the
    // reader.
    nlohmann::ordered_json boards = nlohmann::ordered_json::array();
    for (const LeagueBoard& b : t.boards) {
        boards.push_back({{"node", b.node},
                          {"board", cp437_to_utf8(b.board)},
                          {"night", b.night},
                          {"received", b.received}});
    }
    nlohmann::ordered_json empires = nlohmann::ordered_json::array();
    for (const LeagueEmpire& e : t.empires) {
        // The board's name is repeated next to its node, so an entry can be read without a search
        // through "boards". Names go through cp437_to_utf8, since dump() would throw on a raw high
        // byte.
        empires.push_back({{"rank", e.rank},
                           {"node", e.node},
                           {"board", cp437_to_utf8(board_name(by, e.node))},
                           {"slot", e.slot},
                           {"empire", cp437_to_utf8(e.empire)},
                           {"score", e.score},
                           {"planets", e.planets},
                           {"population", e.population}});
    }
    const nlohmann::ordered_json j = {
        {"league", t.league}, {"boards", boards}, {"empires", empires}};
    return j.dump(2) + "\n";
}

std::string league_text(const LeagueTable& t, Charset charset) {
    std::string out = "League " + t.league + ": " + std::to_string(t.boards.size()) + " board" +
                      (t.boards.size() == 1 ? "" : "s") + ", " + std::to_string(t.empires.size()) +
                      " empire" + (t.empires.size() == 1 ? "" : "s") + "\n";
    // Without boards the text ends here, so neither table prints a heading over nothing.
    if (t.boards.empty())
        return out + "No board's scores have been taken yet (KVDATA league sync).\n";
    out += "\n Node  Board                           Last night  Received\n";
    for (const LeagueBoard& b : t.boards) {
        // The columns are node 1-5, board 8-37, night 40-49 and received 52-71. The mark "
        // silent" then fills 72-79, so a marked line still fits in 79 columns. The name is padded
        // before shown_text, while one byte is one character.
        std::string line = format("%5d  ", b.node) + shown_text(column(b.board, 30), charset) +
                           "  " + b.night + "  " + b.received;
        if (is_silent(b, t)) line += "  silent";
        out += line + "\n";
    }
    // Rank, node and slot letter to column 16, the empire's name cut to 30 characters, then the
    // score, planets and population to column 79.
    out += "\n" +
           format("%5s %5s %4s %-30s %10s%9s%12s", "Rank", "Node", "Slot", "Empire", "Score",
                  "Planets", "Population") +
           "\n";
    for (const LeagueEmpire& e : t.empires) {
        // The widths repeat those of the heading above: 5, 5, 4 and 30 with a blank after each,
        // then 10, 9 and 12, which make 79. A change to one needs the same change to the other.
        // The string from slot_letter lives until the whole statement ends, so its c_str() is
        // valid during the call.
        out += format("%5lld %5d %4s ", static_cast<long long>(e.rank), e.node,
                      slot_letter(static_cast<i16>(e.slot)).c_str()) +
               shown_text(column(listed_text(e.empire), 30), charset) +
               format(" %10lld%9lld%12lld", static_cast<long long>(e.score),
                      static_cast<long long>(e.planets), static_cast<long long>(e.population)) +
               "\n";
    }
    return out;
}

std::string league_bulletin(const LeagueTable& t, bool ansi) {
    const auto by = boards_by_node(t);
    std::string out;
    // Sets a colour but never resets it, so a line written without one keeps the colour before it.
    // Every line with text therefore passes its own. Without `ansi` the colours are dropped and
    // the columns stay the same.
    auto line = [&](const char* colour, const std::string& text) {
        if (ansi && colour) out += colour;
        out += text + "\r\n";
    };
    line(nullptr, "");
    line(nullptr, "");
    line("\x1b[1;31m", "League " + t.league + ": the empires of " +
                           std::to_string(t.boards.size()) + " board" +
                           (t.boards.size() == 1 ? "" : "s") + "...");
    line(nullptr, "");
    line(nullptr, "");
    line("\x1b[1;31m",
         "Rank  Empire                      Board                    No. P       Score");
    out += rule(ansi) + "\r\n";
    for (const LeagueEmpire& e : leading_and_own(t.empires, t.node)) {
        // Columns: rank 1-4, empire 7-33, board 35-58, planets to 67, score to 79.
        const std::string text = format("%4lld  ", static_cast<long long>(e.rank)) +
                                 column(terminal_text(listed_text(e.empire)), 27) + " " +
                                 column(terminal_text(board_name(by, e.node)), 24) +
                                 format("%9lld%12lld", static_cast<long long>(e.planets),
                                        static_cast<long long>(e.score));
        // The empires of this board are bright green and the others bright yellow, which is how a
        // player finds the own ones among the leaders.
        line(e.node == t.node ? "\x1b[1;32m" : "\x1b[1;33m", text);
    }
    out += rule(ansi) + "\r\n";
    line(nullptr, "");
    // Goes through all boards of the table, not just those with an empire listed above, so a
    // silent board is named even if none of its empires are shown.
    for (const LeagueBoard& b : t.boards) {
        if (is_silent(b, t)) {
            line("\x1b[0;37m",
                 "Silent since the night of " + b.night + ": " + terminal_text(b.board));
        }
    }
    return out;
}

std::string league_section_html(const GameDir& dir, std::ostream& warnings) {
    std::optional<LeagueTable> table;
    try {
        // A table that cannot be read costs the page this section and a warning, not the whole
        // page. No table at all is no error: the section is left out without a word.
        table = read_league_table(dir);
    } catch (const RunError& e) {
        warnings << "KVDATA: " << e.what() << "; the page has no League section.\n";
        return {};
    }
    if (!table) return {};
    // Both `t` and the map below refer into `table`, which therefore stays in place until the
    // section is finished.
    const LeagueTable& t = *table;
    const auto by = boards_by_node(t);
    std::string out = "<section id=\"league\">\n<h2>League " + cp437_html(t.league) + "</h2>\n";
    // Closes the section itself, as the early return skips the closing text at the end.
    if (t.boards.empty()) {
        return out + "<p class=\"note\">No board's scores have been taken yet.</p>\n</section>\n";
    }
    out +=
        "<div class=\"wide\">\n<table class=\"league-boards\">\n<caption>The boards and their "
        "last nights</caption>\n<thead>\n<tr><th scope=\"col\" class=\"num\">Node</th><th "
        "scope=\"col\" class=\"name\">Board</th><th scope=\"col\">Last night</th><th "
        "scope=\"col\">Received</th></tr>\n</thead>\n<tbody>\n";
    for (const LeagueBoard& b : t.boards) {
        // The datetime attribute gets the moment unbroken, because it must stay a plain value;
        // only the visible copy goes through breakable_at_t.
        out += "<tr><td class=\"num\">" + std::to_string(b.node) + "</td><td class=\"name\">" +
               cp437_html(b.board) + "</td><td><time datetime=\"" + b.night + "\">" + b.night +
               "</time>" + (is_silent(b, t) ? " <strong>silent</strong>" : "") +
               "</td><td><time datetime=\"" + b.received + "\">" + breakable_at_t(b.received) +
               "</time></td></tr>\n";
    }
    out += "</tbody>\n</table>\n</div>\n";
    // The same choice of empires as in the bulletin, so page and bulletin agree, while league_text
    // and league_json list the full table.
    const std::vector<LeagueEmpire> shown = leading_and_own(t.empires, t.node);
    out +=
        "<div class=\"wide\">\n<table class=\"league\">\n<caption>The league's leading empires "
        "and this board's own</caption>\n<thead>\n<tr><th scope=\"col\" class=\"num\">Rank</th>"
        "<th scope=\"col\" class=\"name\">Board</th><th scope=\"col\">Slot</th><th scope=\"col\" "
        "class=\"name\">Empire</th><th scope=\"col\" class=\"num\">Planets</th><th "
        "scope=\"col\" class=\"num\">Population</th><th scope=\"col\" "
        "class=\"num\">Score</th></tr>\n</thead>\n<tbody>\n";
    for (const LeagueEmpire& e : shown) {
        // The cells follow the order of the heading row above: rank, board, slot, empire, planets,
        // population, score. Names go through cp437_html, which takes code page 437, so they are
        // not converted to UTF-8 first.
        out += "<tr><td class=\"num\">" + std::to_string(e.rank) + "</td><td class=\"name\">" +
               cp437_html(board_name(by, e.node)) + "</td><td>" +
               slot_letter(static_cast<i16>(e.slot)) + "</td><td class=\"name\">" +
               cp437_html(listed_text(e.empire)) + "</td><td class=\"num\">" +
               std::to_string(e.planets) + "</td><td class=\"num\">" +
               std::to_string(e.population) + "</td><td class=\"num\">" + std::to_string(e.score) +
               "</td></tr>\n";
    }
    out += "</tbody>\n</table>\n</div>\n</section>\n";
    return out;
}

}  // namespace kv
