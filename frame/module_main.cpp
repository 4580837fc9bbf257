#include "frame/module_main.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "console/keyboard.h"
#include "console/printing.h"
#include "console/screen.h"
#include "console/tutor.h"
#include "frame/host_link.h"
#include "frame/sheet.h"
#include "frame/specs.h"
#include "viewers/help.h"

namespace fh {
namespace {

constexpr int EXIT_BAD_LINK = 2;
constexpr char PRESS_ANY_KEY[] = " Press any key! ";

struct MainState {
    char saved_line[256]{};
    int saved_first_line = 0;
    int saved_sheet_row = 0;
};
MainState state;

int activated_line()
{
    return first_line + sheet_row - 1;
}

void clear_bottom_row()
{
    write_at(blank_line, 80, 32, window_rows + 2, 1);
}

} // namespace

int module_main(int argc, char** argv)
{
    if (argc == 1) {
        printf("Use this program as a TAVIK 61B module only!\n");
        return 0;
    }
    // The host always passes a good link; anything else is refused before a
    // byte of it is used.
    std::string error;
    if (!host_link_check(argv[1], error)) {
        fprintf(stderr, "FH: %s\n", error.c_str());
        return EXIT_BAD_LINK;
    }
    state = {};
    link_text = argv[1];
    host_link_open(argv[1]);
    paint_credit_line();
    if (command_word_count > 1 && strcmp(command_words[1], "?") == 0) {
        show_usage();
        return 1;
    }
    if (command_word_count > 1 && strcmp(command_words[1], "??") == 0) {
        show_help();
        return 1;
    }
    tutor_open();
    int count = collect_specifications(activated_line());
    if (count < 0) {
        tutor_close();
        return -1;
    }
    upcase_specifications(count);
    read_sheet_line(state.saved_line, activated_line());
    run_selections();
    write_sheet_line(state.saved_line, activated_line(), 0);
    tutor_close();
    host_link_write_back(link_text.c_str());
    return 1;
}

void run_selections()
{
    // The selection history's start node, the page index and the first
    // selection come first here: when the selection cannot be made the
    // host's window is left as it is.
    state.saved_first_line = first_line;
    state.saved_sheet_row = sheet_row;
    first_line = activated_line();
    sheet_row = 1;
    // Sibling modules started from now on find the activated line on the
    // window's top row.
    host_link_write_back(link_text.c_str());
    // The passes over the selections go here: title screen, directory read,
    // sorting and grouping, browse loop, next selection; then the directory
    // list file is saved.
    first_line = state.saved_first_line;
    sheet_row = state.saved_sheet_row;
    host_link_write_back(link_text.c_str());
}

void message_wait_key(const char* format, ...)
{
    char text[256];
    constexpr size_t room = sizeof text - (sizeof PRESS_ANY_KEY - 1);
    va_list args;
    va_start(args, format);
    vsnprintf(text, room, format, args);
    va_end(args);
    strcat(text, PRESS_ANY_KEY);
    current_colour = 49;
    clear_bottom_row();
    set_cursor(window_rows + 2, 1);
    print_text(text);
    read_keyboard("");
    clear_bottom_row();
}

void report_out_of_memory()
{
    message_wait_key(" Not enough memory!");
}

} // namespace fh
