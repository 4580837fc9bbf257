#include "console/prompt.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "console/keyboard.h"
#include "console/printing.h"
#include "console/screen.h"
#include "platform/render.h"

namespace fh {
namespace {

constexpr int FIELD_MAX = 255;

// Prints the field from `position` (1-based) to its end and goes back.
void print_rest(const char* field, int position, int width)
{
    char text[FIELD_MAX + 1];
    snprintf(text, sizeof text, "%.*s", width - position + 1, field + position - 1);
    put_text(text, false);
    move_cursor(0, -(width - position + 1));
}

} // namespace

void prompt_line(const char* prompt, char* answer, int width)
{
    width = std::min(width, FIELD_MAX);
    char field[FIELD_MAX + 1];
    memset(field, ' ', static_cast<size_t>(width));
    field[width] = '\0';
    memcpy(field, answer, std::min(strlen(answer), static_cast<size_t>(width)));
    char text[2 * FIELD_MAX + 2];
    snprintf(text, sizeof text, "%s%.*s*", prompt, width, field);
    put_text(text, false);
    move_cursor(0, -(width + 1));
    int position = 1;
    for (;;) {
        save_cursor();
        int key = read_key("");
        restore_cursor();
        if (key == KEY_ENTER) {
            break;
        }
        if (key == KEY_DELETE) {
            memmove(field + position - 1, field + position, static_cast<size_t>(width - position));
            field[width - 1] = ' ';
            print_rest(field, position, width);
        } else if (key == KEY_INSERT) {
            if (field[width - 1] != ' ') {
                render_bell();
                continue;
            }
            memmove(field + position, field + position - 1, static_cast<size_t>(width - position));
            field[position - 1] = ' ';
            print_rest(field, position, width);
        } else if (key == KEY_ERASE_END) {
            memset(field + position - 1, ' ', static_cast<size_t>(width - position + 1));
            print_rest(field, position, width);
        } else if (key == KEY_HOME) {
            move_cursor(0, -(position - 1));
            position = 1;
        } else if (key == KEY_RIGHT) {
            if (position < width) {
                move_cursor(0, 1);
                ++position;
            }
        } else if (key == KEY_LEFT) {
            if (position > 1) {
                move_cursor(0, -1);
                --position;
            }
        } else {
            char c[2] = {static_cast<char>(key), '\0'};
            put_text(c, false);
            field[position - 1] = c[0];
            if (position < width) {
                ++position;
            } else {
                move_cursor(0, -1);
            }
        }
    }
    int end = width;
    while (end > 0 && field[end - 1] == ' ') {
        --end;
    }
    memcpy(answer, field, static_cast<size_t>(end));
    answer[end] = '\0';
}

} // namespace fh
