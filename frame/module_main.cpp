/*
 * Takes one call of the module from the argument check to the final write-back: it opens the host
 * link, gathers the specifications and then loads, sorts, shows and frees one directory list after
 * another. The position in the sheet is shared through first_line and sheet_row; run_selections
 * moves the activated line to the window's top row and puts both back, so module_main can restore
 * the saved text on the same line. Path, sort and grouping pass between lists through global
 * strings, with the head of the history as the fallback.
 */
#include "frame/module_main.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "browser/command_loop.h"
#include "browser/history.h"
#include "browser/title_screen.h"
#include "console/keyboard.h"
#include "console/printing.h"
#include "console/screen.h"
#include "console/tutor.h"
#include "filelist/file_table.h"
#include "filelist/sorting.h"
#include "frame/host_link.h"
#include "frame/sheet.h"
#include "frame/sheet_options.h"
#include "platform/dos_files.h"
#include "viewers/help.h"

namespace fh {

uint8_t hard_error = 0;

namespace {

constexpr int EXIT_BAD_LINK = 2;

// module_main clears this and fills saved_line; run_selections fills the two position fields
// before it moves the window.
struct MainState {
    char saved_line[256]{};
    int saved_first_line = 0;
    int saved_sheet_row = 0;
};

MainState state;

// Both numbers count from 1: with first_line 10 and sheet_row 5 the line is 10 + 5 - 1 = 14.
int activated_line()
{
    return first_line + sheet_row - 1;
}

void clear_bottom_row()
{
    clear_row(bottom_row());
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
    claim_key_bytes();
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
    // Zero specifications is a normal result; a negative count ends the run after
    // collect_specifications has shown its message.
    if (count < 0) {
        tutor_close();
        return -1;
    }
    // find_specification compares with strcmp, so names must be in upper case before they are
    // looked up.
    upcase_specifications(count);
    dos_set_critical_handler(hard_error_handler);
    init_settings();
    read_sheet_line(state.saved_line, activated_line());
    run_selections();
    // The text was read with its control column, so it goes back from column 0.
    write_sheet_line(state.saved_line, activated_line(), 0);
    tutor_close();
    host_link_write_back(link_text.c_str());
    return 1;
}

namespace {

// One browse loop per list, again while Where results arrive.
BrowseOutcome browse_selection(bool first)
{
    if (first) {
        read_directory_ahead(); // while the title screen waits for its key
    }
    title_screen(first);
    // An empty or failed load skips sorting and grouping, but browse_loop still runs.
    if (load_directory() > 0) {
        sort_file_table();
        group_file_table();
    }
    BrowseOutcome outcome = browse_loop();
    while (outcome == BrowseOutcome::WHERE_READY) {
        outcome = browse_loop();
    }
    if (file_table != nullptr) {
        free_file_table();
    }
    return outcome;
}

void browse_selections()
{
    for (bool first = true;; first = false) {
        // The path on show is kept because current_filespec may name another one after browsing.
        // The new path is tried first, then this copy, then the head of the history.
        char shown[sizeof current_filespec];
        snprintf(shown, sizeof shown, "%s", current_filespec);
        BrowseOutcome outcome = browse_selection(first);
        if (outcome == BrowseOutcome::KEEP_PATH) {
            return;
        }
        bool back_to_start =
                outcome == BrowseOutcome::RESTORE_PATH || outcome == BrowseOutcome::FATAL;
        if (back_to_start) {
            snprintf(current_filespec, sizeof current_filespec, "%s", history_head->filespec);
        }
        // A selection that cannot be made must not leave the list of one
        // directory with data_path naming another: the commands join the two.
        if (select_filespec(current_filespec) < 0 && !back_to_start && select_filespec(shown) < 0) {
            snprintf(current_filespec, sizeof current_filespec, "%s", history_head->filespec);
            select_filespec(current_filespec);
        }
        if (back_to_start) {
            return;
        }
        snprintf(sort_spec, sizeof sort_spec, "%s", history_head->sort);
        snprintf(grouping_spec, sizeof grouping_spec, "%.31s", history_head->grouping);
    }
}

} // namespace

void run_selections()
{
    history_head = new_selection_node();
    page_index = new (std::nothrow) FileEntry*[static_cast<size_t>(window_rows)];
    if (history_head == nullptr || page_index == nullptr) {
        report_out_of_memory();
        return;
    }
    history_tail = history_head;
    snprintf(history_head->filespec, sizeof history_head->filespec, "%s", current_filespec);
    snprintf(history_head->sort, sizeof history_head->sort, "%s", sort_spec);
    snprintf(history_head->grouping, sizeof history_head->grouping, "%.31s", grouping_spec);
    if (select_initial() < 0) {
        release_history();
        delete[] page_index;
        page_index = nullptr;
        return;
    }
    state.saved_first_line = first_line;
    state.saved_sheet_row = sheet_row;
    // The line must be computed before the row changes. With first_line 10 and sheet_row 5,
    // first_line becomes 14 and the row 1, so activated_line() still gives 14.
    first_line = activated_line();
    sheet_row = 1;
    // Sibling modules started from now on find the activated line on the
    // window's top row.
    host_link_write_back(link_text.c_str());
    setup_tutor_type();
    load_directory_list();
    browse_selections();
    save_directory_list();
    release_history();
    delete[] page_index;
    page_index = nullptr;
    first_line = state.saved_first_line;
    sheet_row = state.saved_sheet_row;
    host_link_write_back(link_text.c_str());
}

void message_wait_key(const char* format, ...)
{
    char text[256];
    va_list args;
    va_start(args, format);
    // PRESS_ANY_KEY is 16 characters and a NUL, so the message gets 256 - 16 = 240 bytes: 239
    // characters and its own NUL, which the prompt overwrites.
    int length = vsnprintf(text, sizeof text - (sizeof PRESS_ANY_KEY - 1), format, args);
    va_end(args);
    // vsnprintf returns the length the whole message would have had, so a long one is cut to 239
    // here; a negative result becomes 0 and leaves just the prompt.
    size_t end =
            std::min(static_cast<size_t>(std::max(length, 0)), sizeof text - sizeof PRESS_ANY_KEY);
    memcpy(text + end, PRESS_ANY_KEY, sizeof PRESS_ANY_KEY);
    current_colour = COLOUR_HINT;
    clear_bottom_row();
    set_cursor(bottom_row(), 1);
    print_text(text);
    read_keyboard("");
    clear_bottom_row();
}

void report_out_of_memory()
{
    message_wait_key(" Not enough memory!");
}

} // namespace fh
