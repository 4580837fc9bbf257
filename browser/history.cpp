#include "browser/history.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "frame/host_link.h"
#include "frame/module_main.h"
#include "frame/sheet.h"
#include "platform/dos_files.h"

namespace fh {

SelectionNode* history_head = nullptr;
SelectionNode* history_tail = nullptr;

namespace {

constexpr int SAVED_SELECTIONS_MAX = 94;
constexpr char LIST_NAME[] = "DIRLIST.FH";
constexpr char LIST_TITLE[] = "/ Directory list file for FH \n";
// Stands in the last-file column of a selection whose list was empty, so that
// the fields after it read back in their places.
constexpr char NO_LAST_FILE[] = "-";

// While a tutor records or plays, the run keeps its history to itself:
// the lists then start as on a first visit, in the recording and in its
// playback alike, so that what plays is what was recorded, whatever other
// runs left in the file meanwhile. Decided when the file would be read,
// and kept for its writing: a playback that ends early still leaves the
// file alone.
bool list_file_used = true;

std::string list_path()
{
    char edisk[256];
    if (find_system_parameter("edisk", edisk) == 0) {
        edisk[0] = '\0'; // no state directory of the host's: the current one
    }
    return std::string(edisk) + LIST_NAME;
}

void copy_field(char* into, size_t size, const char* text)
{
    snprintf(into, size, "%s", text);
}

const char* or_dash(const char* text)
{
    return *text != '\0' ? text : "-";
}

const char* dash_empty(const char* text)
{
    return strcmp(text, "-") == 0 ? "" : text;
}

// Splits a list line into its four fields; false for comments and short lines.
bool parse_line(char* line, char* fields[4])
{
    char* p = line;
    for (int f = 0; f < 3; ++f) {
        p += strspn(p, " ");
        if (*p == '\0') {
            return false;
        }
        fields[f] = p;
        p += strcspn(p, " ");
        if (*p == '\0') {
            return false;
        }
        *p++ = '\0';
    }
    p += strspn(p, " ");
    fields[3] = p;
    return *p != '\0' && strcmp(fields[0], "/") != 0;
}

// Appends one formatted line to `text`.
[[gnu::format(printf, 2, 3)]] void append_line(std::string& text, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    char line[160]; // a selection of the longest fields makes 119 characters
    vsnprintf(line, sizeof line, format, args);
    va_end(args);
    text += line;
}

// The whole file: it replaces the old one only once it is complete, so
// that a failure half-way keeps the old history.
std::string list_text(SelectionNode* from)
{
    std::string text = LIST_TITLE;
    append_line(text, "/ %-*s %-13s %-*s %s\n", 62, "Filespec", "Last file", 6,
                "SORT=", "GROUPING=");
    for (SelectionNode* n = from; n != nullptr; n = n->next) {
        const char* last = n->last_file[0] != '\0' ? n->last_file : NO_LAST_FILE;
        append_line(text, "%-*s %-13s %-*s %s\n", 64, n->filespec, last, 6, or_dash(n->sort),
                    or_dash(n->grouping));
    }
    return text;
}

} // namespace

SelectionNode* new_selection_node()
{
    return new (std::nothrow) SelectionNode{};
}

int append_selection(const char* filespec, const char* last_file, const char* sort,
                     const char* grouping)
{
    SelectionNode* n = new_selection_node();
    if (n == nullptr) {
        report_out_of_memory();
        return -1;
    }
    copy_field(n->filespec, sizeof n->filespec, filespec);
    copy_field(n->last_file, sizeof n->last_file, last_file);
    copy_field(n->sort, sizeof n->sort, sort);
    copy_field(n->grouping, 32, grouping);
    n->prev = history_tail;
    if (history_tail != nullptr) {
        history_tail->next = n;
    }
    history_tail = n;
    if (history_head == nullptr) {
        history_head = n;
    }
    return 1;
}

void unlink_selection(SelectionNode* node)
{
    if (node == history_head || node == nullptr) {
        return;
    }
    node->prev->next = node->next;
    if (node->next != nullptr) {
        node->next->prev = node->prev;
    }
    if (node == history_tail) {
        history_tail = node->prev;
    }
    delete node;
}

void release_history()
{
    while (history_tail != nullptr && history_tail != history_head) {
        unlink_selection(history_tail);
    }
    delete history_head;
    history_head = history_tail = nullptr;
}

void load_directory_list()
{
    list_file_used = tutor_mode == 0;
    if (!list_file_used) {
        return;
    }
    FILE* in = dos_fopen(list_path().c_str(), "r");
    if (in == nullptr) {
        return;
    }
    char line[257];
    while (fgets(line, sizeof line, in) != nullptr) {
        size_t n = strlen(line);
        if (n > 0 && line[n - 1] == '\n') {
            line[--n] = '\0'; // a last line without its newline keeps all it has
            if (n > 0 && line[n - 1] == '\r') {
                line[--n] = '\0'; // a list kept on DOS ends its lines with CR LF
            }
        } else if (n == sizeof line - 1) {
            int c = 0;
            while ((c = fgetc(in)) != EOF && c != '\n') {
            }
        }
        char* fields[4];
        if (!parse_line(line, fields)) {
            continue;
        }
        char filespec[64], last[13], sort[6], grouping[32];
        snprintf(filespec, sizeof filespec, "%.63s", fields[0]);
        snprintf(last, sizeof last, "%.12s", dash_empty(fields[1]));
        snprintf(sort, sizeof sort, "%.5s", dash_empty(fields[2]));
        snprintf(grouping, sizeof grouping, "%.31s", dash_empty(fields[3]));
        if (append_selection(filespec, last, sort, grouping) < 0) {
            break;
        }
    }
    fclose(in);
}

void save_directory_list()
{
    if (!list_file_used) {
        return;
    }
    std::string path = list_path();
    int count = 0;
    for (SelectionNode* n = history_head->next; n != nullptr; n = n->next) {
        ++count;
    }
    SelectionNode* from = history_head->next;
    for (; count > SAVED_SELECTIONS_MAX; --count) {
        from = from->next;
    }
    if (dos_replace_file(path.c_str(), list_text(from)) != DOS_OK) {
        message_wait_key(" Could not write directory list file %s!", path.c_str());
    }
}

} // namespace fh
