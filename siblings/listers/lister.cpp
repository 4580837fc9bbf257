#include "siblings/listers/lister.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <strings.h>
#include <sys/stat.h>

#include "platform/arena.h"
#include "platform/dos_files.h"

namespace fh {
namespace {

bool takes_option(const Lister& lister, const char* option)
{
    for (const char* const* o = lister.options; *o != nullptr; ++o) {
        if (strcasecmp(*o, option) == 0) {
            return true;
        }
    }
    return false;
}

// In a run the path is a DOS path on the run's drives; a program started
// on its own has no run and takes a host path. False with `error` set.
bool host_path_of(const std::string& argument, std::string& host, std::string& error)
{
    if (getenv(ARENA_FD_ENV) == nullptr) {
        host = argument;
        return true;
    }
    if (!arena_attach(error)) {
        return false;
    }
    if (!dos_to_host_path(argument, host)) {
        error = "no such drive or directory";
        return false;
    }
    return true;
}

// A listing that stops before the archive is read.
int refuse(const Lister& lister, ArchiveListing& listing, const std::string& why)
{
    listing.messages.push_back(std::string(lister.program) + ": " + listing.archive + ": " + why);
    fputs(format_listing(listing, lister.layout).c_str(), stdout);
    return 1;
}

} // namespace

int run_lister(const Lister& lister, int argc, char** argv)
{
    if (argc != 3 || !takes_option(lister, argv[1])) {
        fprintf(stderr,
                "Usage: %s %s ARCHIVE\nLists the archive ARCHIVE (a DOS path in a run, else a host path).\n",
                lister.program, lister.options[0]);
        return 2;
    }
    // Without TZ, every local time the archive libraries work out looks
    // at /etc/localtime again: once per member. The same zone, named.
    setenv("TZ", ":/etc/localtime", 0);
    ArchiveListing listing;
    bool in_run = getenv(ARENA_FD_ENV) != nullptr;
    // A DOS path is code page 437 already; a host path is UTF-8.
    listing.archive = in_run ? cp437_listing_text(argv[2]) : utf8_listing_text(argv[2]);
    std::string host, error;
    if (argv[2][0] == '\0' || !host_path_of(argv[2], host, error)) {
        return refuse(lister, listing, error.empty() ? "no such file" : error);
    }

    struct stat st {};

    if (stat(host.c_str(), &st) != 0) {
        return refuse(lister, listing, strerror(errno));
    }
    if (!S_ISREG(st.st_mode)) {
        return refuse(lister, listing, "not a file");
    }
    bool whole = lister.list(host, listing);
    fputs(format_listing(listing, lister.layout).c_str(), stdout);
    return whole && fflush(stdout) == 0 ? 0 : 1;
}

} // namespace fh
