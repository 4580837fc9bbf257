// File headers from outside: every input is written as a saved sheet, a data
// file, both kinds of matrix file and a graphics file in turn, and summarised
// at the widths the browse screen can ask for.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <unistd.h>

#include "fileops/summaries.h"
#include "frame/host_link.h"
#include "host/host_arena.h"
#include "platform/session.h"
#include "tests/fuzz/fuzz_arena.h"

namespace {

struct FuzzKind {
    const char* name;
    uint8_t file_type; // as the file table gives it by extension
};

constexpr FuzzKind FUZZ_KINDS[] = {
        {"X.EDT",     fh::FT_TEXT},
        {"X.QDA",     fh::FT_DATA},
        {"X.MAT",   fh::FT_MATRIX},
        {  "X.M",   fh::FT_MATRIX},
        {"X.SPX", fh::FT_GRAPHICS},
};
constexpr int FUZZ_WIDTHS[] = {0, 42, 80};

std::string fuzz_dir;
fh::HostArena run_arena;

void remove_fuzz_dir()
{
    for (const FuzzKind& kind : FUZZ_KINDS) {
        unlink((fuzz_dir + "/" + kind.name).c_str());
    }
    rmdir(fuzz_dir.c_str());
}

// One arena for the whole run, with a fresh directory as C: and data_path C:\.
// In memory where it can be: on a disk every truncation of the files would
// cost more than all the summaries.
bool start_fuzz_arena()
{
    char in_memory[] = "/dev/shm/fhfuzz.XXXXXX";
    char on_disk[] = "/tmp/fhfuzz.XXXXXX";
    const char* made = mkdtemp(in_memory);
    made = made != nullptr ? made : mkdtemp(on_disk);
    if (made == nullptr) {
        perror("mkdtemp");
        abort();
    }
    fuzz_dir = made;
    atexit(remove_fuzz_dir);
    run_arena = fh::fuzz_arena(fuzz_dir);
    fh::session_start();
    fh::host_link_open(run_arena.link_text.c_str());
    return true;
}

void write_fuzz_file(const char* name, const uint8_t* data, size_t size)
{
    std::string path = fuzz_dir + "/" + name;
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0 || write(fd, data, size) != static_cast<ssize_t>(size)) {
        perror(path.c_str());
        abort();
    }
    close(fd);
}

void check_summary(const FuzzKind& kind, int width)
{
    fh::FileEntry entry{};
    snprintf(entry.name, sizeof entry.name, "%s", kind.name);
    entry.file_type = kind.file_type;
    // Exactly the caller's 257 bytes, on the heap, so that ASan sees any
    // write past them.
    char* buffer = static_cast<char*>(malloc(257));
    memset(buffer, ' ', 256);
    buffer[256] = '\0';
    fh::make_summary(entry, buffer, width);
    size_t length = strlen(buffer);
    if (length > static_cast<size_t>(width) || buffer[256] != '\0') {
        fprintf(stderr, "%s at width %d: summary of %zu characters\n", kind.name, width, length);
        abort();
    }
    // A sheet keeps its type; the others keep theirs or become text.
    bool sheet = kind.file_type == fh::FT_TEXT;
    if (entry.file_type != kind.file_type && (sheet || entry.file_type != fh::FT_TEXT)) {
        fprintf(stderr, "%s: file_type %d\n", kind.name, entry.file_type);
        abort();
    }
    free(buffer);
}

} // namespace

// NOLINTNEXTLINE(readability-identifier-naming): the name libFuzzer calls
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool started = start_fuzz_arena();
    (void)started;
    for (const FuzzKind& kind : FUZZ_KINDS) {
        write_fuzz_file(kind.name, data, size);
        for (int width : FUZZ_WIDTHS) {
            check_summary(kind, width);
        }
    }
    return 0;
}
