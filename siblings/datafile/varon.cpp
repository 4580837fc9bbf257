// DF\VARON.EXE: the activations of a data file's fields, started with the
// link text; the activated line holds FILE ACTIVATE and the DOS path of the
// file. The user moves over the fields and types their new characters,
// then saves them or leaves without.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "console/keyboard.h"
#include "console/screen.h"
#include "frame/host_link.h"
#include "frame/module_main.h"
#include "platform/dos_files.h"
#include "platform/session.h"
#include "siblings/common/sibling_main.h"
#include "siblings/datafile/data_file.h"
#include "siblings/datafile/data_open.h"

namespace fh {
namespace {

constexpr int STATUS_ROW = 2;
constexpr int HEADING_ROW = 3;
constexpr int FIRST_ROW = 4;
constexpr int COLUMNS = 80;
constexpr int NAME_WIDTH = 40;
constexpr char KEY_HELP[] =
        " \x18\x19 PgUp PgDn Home End  Type a character  Space Del: none  Enter Save  Esc Leave";

// now runs parallel to data.file.fields, whose activation keeps the character as read. An unsaved
// change is nothing but a difference between the two.
struct Activations {
    OpenDataFile data;
    std::string path;
    std::vector<char> now; // the activation of each field as the user left it
    int top = 0, row = 0;
};

Activations list;

int text_rows()
{
    // With the bottom row at 25, fields take rows 4 to 24, which makes 21. The minimum of 1 keeps
    // the paging and the clamping in show_page meaningful on a very low screen.
    return std::max(bottom_row() - FIRST_ROW, 1);
}

int field_count()
{
    return static_cast<int>(list.data.file.fields.size());
}

bool changed()
{
    // Compares with the characters as read, so typing the old one again makes a field unchanged.
    for (int k = 0; k < field_count(); ++k) {
        if (list.now[k] != list.data.file.fields[k].activation) {
            return true;
        }
    }
    return false;
}

void show_page()
{
    // The keys move row and top without regard to the ends, and both are brought back here before
    // anything is drawn. This needs at least one field, as clamp must not get an upper bound below
    // its lower one. With 21 text rows, row 25 and top 0, top becomes 5 and fields 5 to 25 show;
    // the final max stops top from going negative near the start.
    list.row = std::clamp(list.row, 0, field_count() - 1);
    list.top = std::max(std::clamp(list.top, list.row - text_rows() + 1, list.row), 0);
    char text[256];
    snprintf(text, sizeof text, " %-40.40s %d field%s  %s", list.path.c_str(), field_count(),
             field_count() == 1 ? "" : "s", changed() ? "Changed" : "");
    clear_row(STATUS_ROW, COLOUR_STATUS);
    write_at(text, static_cast<int>(strnlen(text, COLUMNS)), COLOUR_STATUS, STATUS_ROW, 1);
    snprintf(text, sizeof text, " %6s  %-*s  %s", "Field", NAME_WIDTH, "Name", "Activation");
    clear_row(HEADING_ROW, COLOUR_STATUS);
    write_at(text, static_cast<int>(strlen(text)), COLOUR_STATUS, HEADING_ROW, 1);
    for (int r = 0; r < text_rows(); ++r) {
        int k = list.top + r;
        int colour = k == list.row ? COLOUR_CURSOR_ROW : COLOUR_NORMAL;
        clear_row(FIRST_ROW + r);
        if (k >= field_count()) {
            continue;
        }
        const DataField& field = list.data.file.fields[k];
        char activation[16] = "(no room)";
        if (field.activation_at >= 0) {
            snprintf(activation, sizeof activation, "    %c", list.now[k]);
        }
        snprintf(text, sizeof text, " %6d  %-*.*s  %-10s", k + 1, NAME_WIDTH, NAME_WIDTH,
                 field.name.c_str(), activation);
        write_at(text, static_cast<int>(strlen(text)), colour, FIRST_ROW + r, 1);
    }
    clear_row(bottom_row(), COLOUR_STATUS);
    write_at(KEY_HELP, static_cast<int>(sizeof KEY_HELP - 1), COLOUR_STATUS, bottom_row(), 1);
    set_cursor(FIRST_ROW + list.row - list.top, 1);
}

void set_activation(char character)
{
    const DataField& field = list.data.file.fields[list.row];
    if (field.activation_at < 0) {
        char text[160];
        snprintf(text, sizeof text, " Field %.40s has no room for an activation in its record",
                 field.name.c_str());
        show_bottom_message(text);
        read_keyboard("");
        return;
    }
    // Going on to the next field lets the user type a run of characters down the list. Past the
    // last field, show_page brings the row back. A field without room returns above and keeps the
    // row where it is.
    list.now[list.row] = character;
    ++list.row;
}

// Saves the changed activations: true when they are in the file.
bool save()
{
    std::vector<DosPatch> patches;
    for (int k = 0; k < field_count(); ++k) {
        const DataField& field = list.data.file.fields[k];
        // A field without room cannot get here, since set_activation leaves its character alone,
        // so activation_at is a real offset. A NUL that was read as NO_ACTIVATION and not altered
        // makes no patch and stays a NUL in the file.
        if (list.now[k] != field.activation) {
            patches.push_back({field.activation_at, std::string(1, list.now[k])});
        }
    }
    // The stamp taken when the file was opened goes along, and DOS_SOURCE_CHANGED reports that the
    // file is no longer the one the offsets were taken from.
    int rc = dos_save_patched(list.path.c_str(), list.data.stamp, patches);
    if (rc == DOS_SOURCE_CHANGED) {
        message_wait_key(" %s has changed since it was read: not saved!", list.path.c_str());
    } else if (rc != DOS_OK) {
        message_wait_key(" %s was not saved: %s!", list.path.c_str(), dos_error_reason(rc));
    }
    return rc == DOS_OK;
}

// SAVED and UNSAVED both end the list; STAY goes back to it with the edits kept.
enum class Leave { STAY, SAVED, UNSAVED };

Leave ask_on_leaving()
{
    if (!changed()) {
        return Leave::UNSAVED;
    }
    show_bottom_message(" Save the changes (Y/N)? ");
    // The question is 25 characters long, so column 26 comes right after it.
    set_cursor(bottom_row(), 26);
    switch (read_keyboard("")) {
    case 'y':
    case 'Y': return save() ? Leave::SAVED : Leave::STAY;
    case 'n':
    case 'N': return Leave::UNSAVED;
    // A key other than Y or N cancels leaving, and so does a save that failed, so that edits are
    // dropped on an explicit N alone.
    default: return Leave::STAY;
    }
}

// One key; false when it leaves the list.
bool act_on(int key)
{
    switch (key) {
    case KEY_DOWN: ++list.row; break;
    case KEY_UP: --list.row; break;
    case KEY_PAGE_DOWN:
        list.row += text_rows();
        list.top += text_rows();
        break;
    case KEY_PAGE_UP:
        list.row -= text_rows();
        list.top -= text_rows();
        break;
    case KEY_HOME: list.row = 0; break;
    case KEY_END: list.row = field_count() - 1; break;
    case KEY_SPACE:
    case KEY_DELETE: set_activation(NO_ACTIVATION); break;
    case KEY_ENTER:
        if (!changed()) {
            return false;
        }
        // A failed save has shown its message by now; the list stays open so that the user can try
        // again.
        return !save();
    case KEY_ESC:
    case KEY_F7:
    case KEY_F8: return ask_on_leaving() == Leave::STAY;
    default:
        // A blank does not come this way: KEY_SPACE above stores it as NO_ACTIVATION. Codes from
        // KEY_DELETE up without a case of their own do nothing.
        if (key > ' ' && key < KEY_DELETE) {
            set_activation(static_cast<char>(key));
        }
        break;
    }
    return true;
}

int show_activations(const std::string& path)
{
    if (!open_data_file(path.c_str(), list.data)) {
        return 1;
    }
    // show_page relies on there being a field to stand on.
    if (field_count() == 0) {
        message_wait_key(" %s holds no fields to activate!", path.c_str());
        return 1;
    }
    list.path = path;
    for (const DataField& field : list.data.file.fields) {
        // Appends to the global list, which is still empty because main calls this once.
        list.now.push_back(field.activation);
    }
    show_header("");
    do {
        show_page();
    } while (act_on(read_keyboard(KEY_HELP)));
    return 0;
}

} // namespace
} // namespace fh

int main(int argc, char** argv)
{
    fh::sibling_start("VARON", argc, argv);
    std::string path = fh::activated_path("FILE ACTIVATE");
    // The exit status is 0 once the list was shown, whether or not changes were saved, and 1 when
    // the file was refused.
    fh::session_exit(fh::show_activations(path));
}
