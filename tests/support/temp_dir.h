// Where the tests make their files: under TMPDIR when it is set, so that the
// suite can run on whichever file system a user cares about, else /tmp.
#pragma once
#include <cstdlib>
#include <string>

namespace fh {

inline std::string temp_base()
{
    const char* base = getenv("TMPDIR");
    return base != nullptr && base[0] != '\0' ? base : "/tmp";
}

// A new directory there named from `stem`; "" when it cannot be made.
inline std::string make_temp_dir(const char* stem)
{
    std::string pattern = temp_base() + "/" + stem + ".XXXXXX";
    return mkdtemp(pattern.data()) != nullptr ? pattern : "";
}

} // namespace fh
