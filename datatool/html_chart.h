// The page's chart of the score history: the scores of the last nights as inline SVG, and the
// same scores as a table. A header within the page's own files: the page
// (datatool/html_page.cpp) draws this section among its others and shares the history's nights
// with it; datatool/html_page.h is the interface of the whole page (date_ticks among it).
#pragma once

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "datatool/history.h"
#include "gamedata/numbers.h"

namespace kv {

// What the history says, night by night: for each night (by day number) its date text, and
// the row of each slot (a later row of the same night and slot, from a second run on the same
// day, replaces the earlier one).
struct Nights {
    std::map<long, std::string> dates;
    std::map<std::pair<long, int>, const HistoryRow*> rows;
};

Nights nights_of(const std::vector<HistoryRow>& history);

// The chart's section over the last `days` nights (a note when the history holds none).
void chart_section(std::string& out, const Nights& nights, int days);

// A number as the page shows it, a negative one with a minus sign (U+2212).
std::string number_text(i64 n);

}  // namespace kv
