// The double-line frame, task lines and the spinning progress indicator.
#pragma once

#include <string_view>

#include "console/screen.h"
#include "gamedata/numbers.h"

namespace kv {

// A frame from (left, top) to (right, bottom) in the given colours, its inside blanked.
void draw_frame(Screen& screen, i16 left, i16 top, i16 right, i16 bottom, i16 fg, i16 bg);

// The task's label (its first 34 characters) at `row`, `col` in yellow, then "[ ]" in red,
// both on `bg`. The maintenance screen's task lines stand at column 7.
void write_task_line(Screen& screen, i16 row, std::string_view label, i16 bg, i16 col = 7);

// The indicator inside the brackets of the task line whose label starts at `row`, `col`:
// counter 1..4 shows "|", "/", "-", "\"; 5..98 become 1 first; 100 shows " Completed." over
// the brackets and becomes 1; any other value shows nothing and is kept.
void show_progress(Screen& screen, i16 row, i16 col, i16& counter, i16 bg);

// A task line and its indicator, with the counter the caller owns for the task.
class TaskProgress {
  public:
    TaskProgress(Screen& screen, i16 row, i16 bg, i16 col = 7)
        : screen_(screen), row_(row), col_(col), bg_(bg) {}

    // Writes the task line and shows the first glyph.
    void start(std::string_view label);
    // Raises the counter by one and shows it.
    void tick();
    // Shows " Completed.".
    void finish();

    i16& counter() { return counter_; }

  private:
    Screen& screen_;
    i16 row_;
    i16 col_;
    i16 bg_;
    i16 counter_ = 1;
};

}  // namespace kv
