#include "console/progress.h"

#include <string>

namespace kv {

namespace {
constexpr char kTopLeft = static_cast<char>(201);
constexpr char kTopRight = static_cast<char>(187);
constexpr char kBottomLeft = static_cast<char>(200);
constexpr char kBottomRight = static_cast<char>(188);
constexpr char kHorizontal = static_cast<char>(205);
constexpr char kVertical = static_cast<char>(186);
}  // namespace

void draw_frame(Screen& screen, i16 left, i16 top, i16 right, i16 bottom, i16 fg, i16 bg) {
    screen.set_colour(fg, bg);
    std::size_t inner = right - left - 1 > 0 ? static_cast<std::size_t>(right - left - 1) : 0;
    std::string top_line = kTopLeft + std::string(inner, kHorizontal) + kTopRight;
    std::string middle = kVertical + std::string(inner, ' ') + kVertical;
    std::string bottom_line = kBottomLeft + std::string(inner, kHorizontal) + kBottomRight;
    screen.move(top, left);
    screen.write_line(top_line);
    for (int row = top + 1; row <= bottom - 1; ++row) {
        screen.move(row, left);
        screen.write_line(middle);
    }
    screen.move(bottom, left);
    screen.write_line(bottom_line);
}

void write_task_line(Screen& screen, i16 row, std::string_view label, i16 bg, i16 col) {
    screen.set_colour(colour::kYellow, bg);
    screen.move(row, col);
    screen.write(label.substr(0, 34));
    screen.set_colour(colour::kRed, bg);
    screen.write("[ ]");
}

void show_progress(Screen& screen, i16 row, i16 col, i16& counter, i16 bg) {
    screen.move(row, col + 35);
    screen.set_colour(colour::kLightRed, bg);
    if (counter > 4 && counter < 99) counter = 1;
    static constexpr std::string_view kGlyphs[] = {"|", "/", "-", "\\"};
    if (counter >= 1 && counter <= 4) {
        screen.write_line(kGlyphs[counter - 1]);
    } else if (counter == 100) {
        screen.move(row, col + 34);
        screen.set_colour(colour::kLightGreen, bg);
        screen.write_line(" Completed.");
        counter = 1;
    }
    screen.present();
}

void TaskProgress::start(std::string_view label) {
    write_task_line(screen_, row_, label, bg_, col_);
    counter_ = 1;
    show_progress(screen_, row_, col_, counter_, bg_);
}

void TaskProgress::tick() {
    counter_ = static_cast<i16>(counter_ + 1);  // show_progress keeps it within 1..4
    show_progress(screen_, row_, col_, counter_, bg_);
}

void TaskProgress::finish() {
    counter_ = 100;
    show_progress(screen_, row_, col_, counter_, bg_);
}

}  // namespace kv
