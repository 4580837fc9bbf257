#include "tests/support/list_fixture.h"

#include <fstream>
#include <sys/stat.h>

#include "browser/cursor.h"
#include "filelist/sorting.h"
#include "frame/host_link.h"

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
    slots.resize(static_cast<size_t>(window_rows));
    page_index = slots.data();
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

} // namespace fh
