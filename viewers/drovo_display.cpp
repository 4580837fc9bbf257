#include "viewers/drovo_display.h"

#include <cstdio>
#include <string>
#include <string_view>

#include "console/keyboard.h"
#include "console/screen.h"
#include "filelist/file_table.h"
#include "frame/host_link.h"
#include "frame/module_main.h"
#include "platform/dos_files.h"
#include "viewers/drovo_text.h"
#include "viewers/show_file.h"

namespace fh {

namespace {

constexpr const char* TUTOR_PROGRAM = "KPLAY.EXE";

// The whole of a text file, or false when it is no regular file to read.
bool read_text_file(const std::string& name, std::string& text)
{
    int handle = dos_open_read(name.c_str());
    if (handle < 0) {
        return false;
    }
    char block[4096];
    long n = 0;
    while ((n = dos_read(handle, block, sizeof block)) > 0) {
        text.append(block, static_cast<size_t>(n));
    }
    dos_close(handle);
    return n == 0;
}

// The text the tutor program writes into `output` for the drovo file
// `drovo`. What an earlier run left there goes first: a run that fails, or
// a program that is missing, leaves a line saying so, never the text of
// another drovo.
std::string tutor_text(const std::string& drovo, const std::string& output)
{
    dos_delete(output.c_str());
    std::string command = "TUTLOAD " + drovo + "," + output;
    launch_sibling(command, TUTOR_PROGRAM);
    std::string text;
    if (!read_text_file(output, text)) {
        text = std::string(" ") + TUTOR_PROGRAM + " gave no text for this drovo.\r\n";
    }
    dos_delete(output.c_str());
    return text;
}

// The listing file made anew with `text`; false after its message.
bool write_listing(const std::string& text)
{
    FILE* listing = create_temp_file();
    if (listing == nullptr) {
        return false;
    }
    bool written = fwrite(text.data(), 1, text.size(), listing) == text.size();
    written = fclose(listing) == 0 && written;
    if (!written) {
        message_wait_key(" Could not write temporary file %s!", temp_file().c_str());
    }
    return written;
}

// The family's own text from the tutor program, then each member's under
// its heading in directory order, made by the tutor program's reader here:
// a run of the program per member made a family of 9,999 take half a
// minute. Esc or Ctrl-C between members stops, with what was made so far.
std::string family_text(const std::string& full_name)
{
    std::string text = tutor_text(full_name, temp_file());
    std::string bytes, why;
    if (!read_drovo_file(full_name, bytes, why)) {
        return text + " " + full_name + " could not be read: " + why + ".\r\n";
    }
    DrovoFamily family = read_drovo_family(bytes);
    std::string base = current_entry->name;
    base = base.substr(0, base.find('.'));
    begin_stoppable_work();
    for (size_t i = 0; i < family.members.size(); ++i) {
        if (stop_requested()) {
            text += "\r\n\r\n Stopped: " + std::to_string(i) + " of the " +
                    std::to_string(family.members.size()) + " members are shown.\r\n";
            break;
        }
        paint_viewer_line(" Drovo family " + full_name + " (loading members..." +
                          std::to_string(i + 1) + ")");
        text += "\r\n\r\n" + base + "-" + drovo_shown_text(family.members[i].name) +
                ": \r\n\r\n\r\n";
        drovo_member_text(bytes, family, i, key_name, text);
    }
    clear_row(2, COLOUR_NORMAL);
    paint_viewer_line(" Drovo family " + full_name);
    return text;
}

} // namespace

void show_drovo_file()
{
    clear_row(2, COLOUR_NORMAL);
    std::string full_name;
    if (!locate_entry(*current_entry, full_name)) {
        return;
    }
    // Regular files only, opened without waiting: a FIFO named X.TUT is no drovo.
    int handle = dos_open_read(full_name.c_str());
    if (handle < 0) {
        return;
    }
    dos_delete(temp_file().c_str());
    std::string head(DROVO_HEAD_SIZE, '\0');
    long got = dos_read(handle, head.data(), head.size());
    head.resize(got < 0 ? 0 : static_cast<size_t>(got));
    std::string text;
    if (drovo_is_family(head)) {
        text = family_text(full_name);
    } else {
        paint_viewer_line(" Drovo file " + full_name);
        text = tutor_text(full_name, temp_file());
    }
    dos_close(handle);
    if (write_listing(text)) {
        launch_sibling("SHOW " + temp_file(), "!TEXVU.EXE");
    }
    delete_temp_file();
}

} // namespace fh
