// KVDATA html's readers of outside input: the score history (KVHIST.CSV) and the ANSI renderer
// of the bulletin and the news, on files as a damaged disk, a board's clock or a hostile name
// leaves them. The input holds the files as "=== NAME" sections (KVHIST.CSV, SCFILE.ANS,
// TNEWS.ANS); the ranking's empires are the history's last of each slot. The page's own rules:
// every element and attribute is one the page writes (no tag, attribute or raw control byte
// comes from the input), and its size and the time it takes grow at most linearly with the
// input's size.
#include <chrono>
#include <cstdint>
#include <map>
#include <set>
#include <sstream>
#include <string>

#include "datatool/history.h"
#include "datatool/html_page.h"
#include "fuzz/fuzz_support.h"

using namespace kv;

namespace {

const std::set<std::string> kElements = {
    "!DOCTYPE", "html", "head",    "meta",    "title",    "style",  "body",       "header",
    "h1",       "p",    "time",    "main",    "section",  "h2",     "table",      "caption",
    "thead",    "tr",   "th",      "tbody",   "td",       "div",    "figure",     "svg",
    "line",     "text", "tspan",   "g",       "polyline", "circle", "figcaption", "ul",
    "li",       "span", "details", "summary", "pre",      "small",  "strong",     "footer"};
const std::set<std::string> kAttributes = {
    "lang",  "charset",     "http-equiv", "content",     "name",   "id", "class", "datetime",
    "scope", "viewBox",     "role",       "x",           "y",      "x1", "y1",    "x2",
    "y2",    "text-anchor", "data-slot",  "aria-hidden", "points", "cx", "cy",    "r"};

bool is_name_char(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '!';
}

// Every '<' of the page opens or closes an element of kElements whose attributes are all of
// kAttributes, with values in double quotes that hold no '<' or '"'; no byte below 32 but LF.
void check_markup(const std::string& page) {
    const std::size_t style = page.find("<style>");
    const std::size_t style_end = page.find("</style>");
    fuzz::check(style != std::string::npos && style_end != std::string::npos, "no style element");
    for (std::size_t at = 0; at < page.size(); ++at) {
        const auto b = static_cast<unsigned char>(page[at]);
        fuzz::check(b >= 32 || b == '\n', "a raw control byte on the page");
        if (at > style && at < style_end) continue;  // the page's own style sheet
        if (page[at] == '>') fuzz::fail("a '>' outside a tag");
        if (page[at] != '<') continue;
        std::size_t p = at + 1;
        if (p < page.size() && page[p] == '/') ++p;
        const std::size_t name_at = p;
        while (p < page.size() && is_name_char(page[p])) ++p;
        const std::string name = page.substr(name_at, p - name_at);
        fuzz::check(kElements.count(name) == 1, "an element the page never writes: " + name);
        while (p < page.size() && page[p] != '>') {
            if (page[p] == ' ' || page[p] == '/') {
                ++p;
                continue;
            }
            const std::size_t attr_at = p;
            while (p < page.size() && page[p] != '=' && page[p] != '>' && page[p] != ' ') ++p;
            const std::string attr = page.substr(attr_at, p - attr_at);
            if (name == "!DOCTYPE") continue;
            fuzz::check(kAttributes.count(attr) == 1,
                        "an attribute the page never writes: " + attr);
            fuzz::check(p + 1 < page.size() && page[p] == '=' && page[p + 1] == '"',
                        "an attribute value without quotes");
            const std::size_t end = page.find('"', p + 2);
            fuzz::check(end != std::string::npos, "an attribute value never closed");
            fuzz::check(page.substr(p + 2, end - p - 2).find('<') == std::string::npos,
                        "a '<' in an attribute value");
            p = end + 1;
        }
        fuzz::check(p < page.size(), "a tag never closed");
        at = p;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const fuzz::FileSet files = fuzz::split_files({data, size});
    const std::string history = fuzz::find_file(files, "KVHIST.CSV").value_or("");
    const auto started = std::chrono::steady_clock::now();

    std::ostringstream warnings;
    PageInput in;
    in.options.days = size % 2 == 0 ? 90 : 99999;
    in.history = parse_history(history, warnings);
    std::map<int, const HistoryRow*> last;
    for (const HistoryRow& r : in.history) {
        fuzz::check(r.slot >= 1 && r.slot <= kSlotCount, "a row of no slot");
        fuzz::check(r.empire.size() <= 40, "a name longer than its field");
        fuzz::check(r.score >= INT32_MIN && r.score <= INT32_MAX, "a score beyond its field");
        last[r.slot] = &r;
    }
    for (std::size_t i = 1; i < in.history.size(); ++i) {
        fuzz::check(in.history[i - 1].day <= in.history[i].day, "a night before the one above");
    }
    for (const auto& [slot, r] : last) {
        ShowRow row;
        row.slot = slot;
        row.name = "Player";
        row.empire_name = r->empire;
        row.score = static_cast<i32>(r->score);
        row.planets = r->planets;
        row.population = static_cast<i32>(r->population);
        in.players.push_back(row);
    }
    const std::string bulletin = fuzz::find_file(files, "SCFILE.ANS").value_or("");
    in.emperor_line = emperor_line_of(bulletin);
    in.blocks.push_back({"bulletin", "Score bulletin", bulletin});
    in.blocks.push_back(
        {"news-today", "Today's news", fuzz::find_file(files, "TNEWS.ANS").value_or("")});
    in.made = {{2026, 12, 24}, 5 * 3600 + 6 * 60, -330};

    const std::string page = html_page(in);
    const auto took = std::chrono::steady_clock::now() - started;
    check_markup(page);
    // The fixed part of the page (its style, two blocks of up to 5,000 rows of 80 columns
    // held in the renderer's grid) and then a bounded amount for each byte of input.
    fuzz::check(page.size() <= 1'000'000 + 400 * size, "a page of " + std::to_string(page.size()) +
                                                           " bytes from " + std::to_string(size) +
                                                           " bytes of input");
    fuzz::check(took < std::chrono::seconds(2) + std::chrono::microseconds(500) * size,
                "a page that took too long for its input");
    return 0;
}
