// A data file of a DOS path opened for the data programs, or refused with
// a message on the bottom row.
#pragma once
#include "platform/dos_files.h"
#include "siblings/datafile/data_file.h"

namespace fh {

struct OpenDataFile {
    int handle = -1;
    ReadAt reader;      // reads the handle by offset
    DosFileStamp stamp; // the file as it was read, for a save to compare
    DataFile file;
};

// Opens and reads the header and field records; false after a message and
// a key when the path is no readable data file.
bool open_data_file(const char* dos_path, OpenDataFile& data);

} // namespace fh
