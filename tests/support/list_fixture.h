// An arena with a file list read from a real directory, for tests of the
// commands that act on the entry under the cursor or on the marked entries.
#pragma once
#include <string>
#include <vector>

#include "filelist/file_table.h"
#include "tests/support/arena_fixture.h"

namespace fh {

class ListTest : public ArenaTest {
protected:
    // Reads C:\D holding `files` (a trailing '/' makes a directory), with
    // the cursor on list row `row` and nothing marked. Files already in
    // C:\D stay, so a test can call it again to read the directory anew.
    void list(const std::vector<std::string>& files, int row = 0);
    // What `list` writes into the file `name`: the name, so that a file's
    // bytes tell which file they came from wherever a command puts them.
    virtual std::string file_text(const std::string& name) const;
    // Marks the entries of the table at `indexes`, counting them as the
    // mark command does.
    void mark(const std::vector<int>& indexes);
    // The host file below drive C:, and its bytes.
    bool exists(const std::string& path) const;
    std::string content(const std::string& path) const;

    std::vector<FileEntry*> slots;
};

// A list whose commands copy through the built command interpreter, with
// C:\OUT as a place to copy to and no host call made to fail.
class CommandListTest : public ListTest {
protected:
    void SetUp() override;
    void TearDown() override;
};

} // namespace fh
