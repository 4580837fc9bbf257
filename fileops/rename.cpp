/*
 * Renames the current entry or changes its attribute letters. Both commands prefill the shared
 * prompt_answer with the present value, let the user edit it, and read it back in capitals.
 * locate_entry then gives the path for the DOS call, and the entry in the table changes only after
 * DOS has accepted, so a refusal leaves it as it was. The ".." entry is left alone.
 */
#include "fileops/rename.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "browser/browse_screen.h"
#include "browser/command_loop.h"
#include "console/prompt.h"
#include "console/screen.h"
#include "filelist/file_table.h"
#include "frame/host_link.h"
#include "frame/module_main.h"
#include "frame/sheet.h"
#include "platform/dos_files.h"

namespace fh {
namespace {

constexpr char ATTRIBUTE_HINT[] = "(A=Archive,S=System,H=Hidden,R=Readonly)";

struct Letter {
    char letter;
    uint8_t bit;
};

// The order is also that of the prompt field: set_attributes puts letter i in column i, so an
// archived, read-only file shows "A  R".
constexpr Letter LETTERS[] = {
        {'A', DOS_ARCHIVE}, {'S', DOS_SYSTEM}, {'H', DOS_HIDDEN}, {'R', DOS_READ_ONLY}};

// Why a rename to the DOS path `to` was refused: DOS refuses a name that
// is taken as it refuses a file it may not touch.
const char* rename_refusal(int rc, const std::string& to)
{
    // The value read is not used: that DOS can read it shows that something named `to` exists.
    uint8_t attrib = 0;
    return rc == DOS_ACCESS_DENIED && dos_get_attributes(to.c_str(), attrib) == DOS_OK
                   ? "the name is taken"
                   : dos_error_reason(rc);
}

} // namespace

void rename_entry()
{
    FileEntry& e = *current_entry;
    if (strcmp(e.name, "..") == 0) {
        return;
    }
    clear_prompt_line();
    snprintf(prompt_answer, sizeof prompt_answer, "%s", e.name);
    char question[32];
    snprintf(question, sizeof question, " Rename %s to ? ", is_directory(e) ? "directory" : "file");
    prompt_line(question, prompt_answer, 12, Field::TEXT);
    upcase_name(prompt_answer);
    // Compared after upcasing, so an entry's capital name typed in small letters counts as no
    // change.
    if (prompt_answer[0] == '\0' || strcmp(prompt_answer, e.name) == 0) {
        return;
    }
    std::string from;
    if (!locate_entry(e, from)) {
        return;
    }
    std::string to = std::string(entry_directory(e)) + prompt_answer;
    // The new name must be a name, not a path into another directory.
    bool plain = strpbrk(prompt_answer, "\\/:") == nullptr && dos_is_short_name(prompt_answer);
    // A name that is not plain never reaches DOS. rc is then DOS_OK and says nothing, so the tests
    // below look at plain first.
    int rc = plain ? dos_rename(from.c_str(), to.c_str()) : DOS_OK;
    if (!plain || rc != DOS_OK) {
        message_wait_key(" Can not rename %s to %s: %s!", e.name, prompt_answer,
                         !plain ? "not a DOS name" : rename_refusal(rc, to));
        return;
    }
    snprintf(e.name, sizeof e.name, "%.12s", prompt_answer);
}

void set_attributes()
{
    FileEntry& e = *current_entry;
    if (strcmp(e.name, "..") == 0) {
        return;
    }
    clear_prompt_line();
    char letters[5] = "    ";
    uint8_t shown = entry_attributes(e);
    for (int i = 0; i < 4; ++i) {
        if (shown & LETTERS[i].bit) {
            letters[i] = LETTERS[i].letter;
        }
    }
    snprintf(prompt_answer, sizeof prompt_answer, "%s", letters);
    char question[48];
    snprintf(question, sizeof question, " Attributes for %s ? ", e.name);
    int bottom = bottom_row();
    clear_row(bottom);
    set_cursor(bottom, 1);
    // Esc keeps the letters; an emptied field clears them.
    if (!prompt_line(question, prompt_answer, 4, Field::TEXT, ATTRIBUTE_HINT)) {
        return;
    }
    upcase_name(prompt_answer);
    std::string path;
    if (!locate_entry(e, path)) {
        return;
    }
    // Starting from the present attributes keeps the bits that have no letter here. A letter
    // counts wherever it stands in the field: with "A  R" shown, an answer of "hr" clears A, sets
    // H and keeps R.
    uint8_t attrib = shown;
    for (const Letter& l : LETTERS) {
        attrib = static_cast<uint8_t>(strchr(prompt_answer, l.letter) != nullptr ? attrib | l.bit
                                                                                 : attrib & ~l.bit);
    }
    // The entry shows what the file has: a change refused is no change.
    int rc = dos_set_attributes(path.c_str(), attrib);
    if (rc != DOS_OK) {
        message_wait_key(" Can not change the attributes of %s: %s!", e.name, dos_error_reason(rc));
        return;
    }
    e.attrib = attrib;
}

} // namespace fh
