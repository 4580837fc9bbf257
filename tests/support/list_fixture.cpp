/*
 * Writes real files below the temporary directory, loads them with the module's own directory
 * functions and sets up the cursor and page state that commands work on. Marks live both in the
 * entries' flags and in running totals, so list and mark keep the two in step. Command tests
 * rebuild the arena with another program directory and clear injected failures afterwards.
 */
#include "tests/support/list_fixture.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <unistd.h>
#include <sys/stat.h>

#include "browser/cursor.h"
#include "filelist/sorting.h"
#include "frame/host_link.h"
#include "platform/host_calls.h"

namespace fh {

void ListTest::list(const std::vector<std::string>& files, int row)
{
    mkdir((temp_dir + "/D").c_str(), 0755);
    for (const std::string& f : files) {
        if (f.back() == '/') {
            mkdir((temp_dir + "/D/" + f).c_str(), 0755);
        } else {
            std::ofstream(temp_dir + "/D/" + f) << file_text(f);
        }
    }
    if (file_table != nullptr) {
        free_file_table(); // a test may read the directory again
    }
    init_settings();
    ASSERT_EQ(select_filespec("C:\\D\\*.*"), 1);
    load_directory();
    // page_index borrows this vector's storage, so resizing slots elsewhere could leave it
    // dangling.
    slots.resize(static_cast<size_t>(window_rows));
    page_index = slots.data();
    // The last slot is not filled: with 23 window rows and 30 entries, slots 0 to 21 are set.
    for (int k = 0; k < entry_count && k < window_rows - 1; ++k) {
        page_index[k] = &file_table[k];
    }
    cursor_row = row;
    current_entry = page_index[row];
    marked_count = 0;
    marked_bytes = 0;
}

std::string ListTest::file_text(const std::string& name) const
{
    return name;
}

void ListTest::mark(const std::vector<int>& indexes)
{
    for (int i : indexes) {
        // Indexes must be distinct, because a repeated one sets the flag once but is counted
        // twice.
        file_table[i].flags |= FE_MARKED;
        ++marked_count;
        marked_bytes += file_table[i].size;
    }
}

void CommandListTest::SetUp()
{
    ArenaTest::SetUp();
    HostOptions o;
    o.program_dir = FH_BIN_DIR; // COMMAND.COM
    start(o);
    mkdir((temp_dir + "/OUT").c_str(), 0755);
    unsetenv("FH_FAULT");
}

void CommandListTest::TearDown()
{
    // TearDown also runs after a failed assertion, so failures set by one test don't reach the
    // next.
    host_calls_fail(0, 0);
    host_calls_refuse("", 0);
    unsetenv("FH_FAULT");
}

bool ListTest::exists(const std::string& path) const
{
    return access((temp_dir + "/" + path).c_str(), F_OK) == 0;
}

std::string ListTest::content(const std::string& path) const
{
    // A missing file reads as an empty string, just like an empty one; exists tells them apart.
    std::ifstream in(temp_dir + "/" + path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

} // namespace fh
