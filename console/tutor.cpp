#include "console/tutor.h"

#include <cstdio>

#include "frame/host_link.h"
#include "platform/dos_files.h"

namespace fh {
namespace {

struct TutorState {
    FILE* file = nullptr;
};

TutorState state;

} // namespace

void tutor_open()
{
    state = {};
    interruptible = 0;
    if (tutor_mode == 0) {
        return;
    }
    // A tutor file that cannot be opened leaves the module working as if no
    // tutor program ran.
    state.file = dos_fopen(tutor_file_name, tutor_mode == 1 ? "r+b" : "rb");
    if (state.file != nullptr) {
        fseek(state.file, tutor_position, SEEK_SET);
    }
}

void tutor_close()
{
    if (tutor_mode == 0 || state.file == nullptr) {
        return;
    }
    tutor_position = static_cast<int32_t>(ftell(state.file));
    fclose(state.file);
    state.file = nullptr;
}

void tutor_record_key(int key)
{
    if (state.file != nullptr) {
        fputc(key & 0xFF, state.file);
    }
}

} // namespace fh
