#include "console/prompt.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "console/keyboard.h"
#include "console/printing.h"
#include "console/screen.h"
#include "frame/host_link.h"
#include "platform/render.h"

namespace fh {
namespace {

constexpr int FIELD_MAX = 255;
constexpr char ELLIPSIS[] = "...";

// The codes from 128 up that keys take; every other code up there is a
// CP437 character (ä 132, Ä 142, ö 148 ...) and is typed like a letter.
constexpr int KEYS_ABOVE_ASCII[] = {KEY_ESC,    KEY_F1,  KEY_F6,      KEY_ALT_F3, KEY_F8,
                                    KEY_ALT_F5, KEY_F3,  KEY_F5,      KEY_F7,     KEY_F4,
                                    KEY_ALT_F4, KEY_END, KEY_BACK_TAB};

bool is_key(int code)
{
    return code < ' ' || code > 0xFF ||
           std::find(std::begin(KEYS_ABOVE_ASCII), std::end(KEYS_ABOVE_ASCII), code) !=
                   std::end(KEYS_ABOVE_ASCII);
}

// Prints the field from `position` (1-based) to its end and goes back.
void print_rest(const char* field, int position, int width)
{
    char text[FIELD_MAX + 1];
    snprintf(text, sizeof text, "%.*s", width - position + 1, field + position - 1);
    put_text(text, false);
    move_cursor(0, -(width - position + 1));
}

// `path` in at most `room` characters. Whole levels go from its middle, so
// that the drive (and its first level when there is room) and the name stay
// readable; a path without levels to spare loses characters from its middle.
std::string shorten_path(const std::string& path, size_t room)
{
    if (path.size() <= room) {
        return path;
    }
    size_t first = path.find('\\');
    size_t second = first == std::string::npos ? first : path.find('\\', first + 1);
    for (size_t head_end : {second, first}) {
        if (head_end == std::string::npos) {
            continue;
        }
        std::string head = path.substr(0, head_end + 1) + ELLIPSIS + "\\";
        for (size_t at = path.find('\\', head_end + 1); at != std::string::npos;
             at = path.find('\\', at + 1)) {
            if (head.size() + path.size() - at - 1 <= room) {
                return head + path.substr(at + 1);
            }
        }
    }
    if (room <= sizeof ELLIPSIS - 1) {
        return path.substr(0, room);
    }
    size_t keep = room - (sizeof ELLIPSIS - 1);
    return path.substr(0, keep / 2) + ELLIPSIS + path.substr(path.size() - (keep - keep / 2));
}

} // namespace

std::string fit_question(const std::string& question, size_t room)
{
    if (question.size() <= room) {
        return question;
    }
    // The path is the longest word holding a backslash: DOS paths hold no blanks.
    size_t path_at = std::string::npos, path_length = 0;
    for (size_t at = question.find_first_not_of(' '); at != std::string::npos;
         at = question.find_first_not_of(' ', at)) {
        size_t end = std::min(question.find(' ', at), question.size());
        if (end - at > path_length && question.find('\\', at) < end) {
            path_at = at;
            path_length = end - at;
        }
        at = end;
    }
    std::string fitted = question;
    size_t excess = question.size() - room;
    if (path_at != std::string::npos && path_length > excess) {
        fitted.replace(path_at, path_length,
                       shorten_path(question.substr(path_at, path_length), path_length - excess));
    }
    return fitted.substr(0, room);
}

bool prompt_line(const char* question, char* answer, int width, Field field, const char* hint)
{
    int row = 0, column = 0;
    get_cursor(row, column);
    // Everything stays on this row: text passing the bottom row's edge
    // would scroll the whole screen, and the cursor moves below would no
    // longer land on the field.
    int room = window_columns + 9 - column;
    width = std::clamp(width, 1, std::clamp(room - 1, 1, FIELD_MAX));
    int hint_length = std::clamp(static_cast<int>(strlen(hint)), 0, std::max(room - width - 2, 0));
    int question_room = room - width - 1 - (hint_length > 0 ? hint_length + 1 : 0);
    std::string shown = fit_question(question, static_cast<size_t>(std::max(question_room, 0)));
    char field_text[FIELD_MAX + 1];
    memset(field_text, ' ', static_cast<size_t>(width));
    field_text[width] = '\0';
    memcpy(field_text, answer, std::min(strlen(answer), static_cast<size_t>(width)));
    write_at(hint, hint_length, COLOUR_HINT, row,
             column + static_cast<int>(shown.size()) + width + 2);
    char text[2 * FIELD_MAX + 2];
    snprintf(text, sizeof text, "%s%.*s*", shown.c_str(), width, field_text);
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
            memmove(field_text + position - 1, field_text + position,
                    static_cast<size_t>(width - position));
            field_text[width - 1] = ' ';
            print_rest(field_text, position, width);
        } else if (key == KEY_INSERT) {
            if (field_text[width - 1] != ' ') {
                render_bell();
                continue;
            }
            memmove(field_text + position, field_text + position - 1,
                    static_cast<size_t>(width - position));
            field_text[position - 1] = ' ';
            print_rest(field_text, position, width);
        } else if (key == KEY_ERASE_END) {
            memset(field_text + position - 1, ' ', static_cast<size_t>(width - position + 1));
            print_rest(field_text, position, width);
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
        } else if (field == Field::TEXT && key == KEY_ESC) {
            answer[0] = '\0';
            return false;
        } else if (field == Field::TEXT && is_key(key)) {
            render_bell();
        } else {
            char c[2] = {static_cast<char>(key), '\0'};
            put_text(c, false);
            field_text[position - 1] = c[0];
            if (position < width) {
                ++position;
            } else {
                move_cursor(0, -1);
            }
        }
    }
    int end = width;
    while (end > 0 && field_text[end - 1] == ' ') {
        --end;
    }
    memcpy(answer, field_text, static_cast<size_t>(end));
    answer[end] = '\0';
    return true;
}

} // namespace fh
