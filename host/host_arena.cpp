/*
 * Builds the memory a module expects from its host: a table of 60 far pointers, and behind it the
 * sheet, numbers, texts, key names and colours they point to. host_arena_build checks the options,
 * creates the arena, sets up session and drives, and then fills the blocks one after another
 * through a Layout that remembers the next free address. The drives must be mounted before the
 * working directory and the tutor file can be turned into DOS paths. The result is the descriptor
 * of the arena and the table's far address as decimal text, which is the link a module is started
 * with.
 */
#include "host/host_arena.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>

#include <fcntl.h>
#include <unistd.h>

#include "platform/arena.h"
#include "platform/bios.h"
#include "platform/child.h"
#include "platform/dos_files.h"
#include "platform/drives.h"
#include "platform/session.h"

namespace fh {
namespace {

constexpr size_t TEXT_BUFFER = 256;
// The least width of a number the host shows (the matrix display's cells).
constexpr int HOST_NUMBER_WIDTH = 8;

// Both are linear arena addresses: the start of the pointer table and the first byte not yet given
// out.
struct Layout {
    uint32_t table = 0;
    uint32_t next = 0;
};

// Puts the segment in the high word and an offset of 0 to 15 in the low word: 0x12345 becomes
// 0x12340005. The address must be below 1 MB, or the segment loses its top bits.
uint32_t far_of(uint32_t linear)
{
    return (linear >> 4) << 16 | (linear & 0xF);
}

// Stores the low byte first, one byte at a time, so the address needs no alignment. Bits above the
// low 16 are dropped.
void put16(uint32_t linear, unsigned value)
{
    uint8_t* p = arena_at(linear);
    p[0] = static_cast<uint8_t>(value);
    p[1] = static_cast<uint8_t>(value >> 8);
}

void put32(uint32_t linear, uint32_t value)
{
    put16(linear, value & 0xFFFF);
    put16(linear + 2, value >> 16);
}

// Paragraph-aligned room in the host's part of the arena; check_options keeps
// the total well inside it.
uint32_t reserve(Layout& layout, size_t size)
{
    // Rounds up to a multiple of 16: a free address of 0x1003 gives 0x1010, and one already on a
    // paragraph stays. Blocks therefore have the far offset 0.
    uint32_t at = (layout.next + 15) & ~15u;
    layout.next = at + static_cast<uint32_t>(size);
    return at;
}

// Each entry takes 4 bytes, so slot 27 lies 108 bytes into the table. The table has room for slots
// 0 to 59.
void set_entry(const Layout& layout, int slot, uint32_t linear)
{
    put32(layout.table + 4 * static_cast<uint32_t>(slot), far_of(linear));
}

// Reserves 4 bytes but writes the low 16 bits of the value alone; a number that needs 32 bits has
// to be stored with put32.
uint32_t add_word(Layout& layout, int slot, int value)
{
    uint32_t at = reserve(layout, 4);
    put16(at, static_cast<unsigned>(value));
    set_entry(layout, slot, at);
    return at;
}

// The room is `size` bytes whatever the text's length. A longer text is cut to size - 1
// characters, as snprintf always writes the NUL.
uint32_t add_text(Layout& layout, int slot, const std::string& text, size_t size)
{
    uint32_t at = reserve(layout, size);
    snprintf(reinterpret_cast<char*>(arena_at(at)), size, "%s", text.c_str());
    set_entry(layout, slot, at);
    return at;
}

const char* key_label(int code)
{
    static constexpr std::pair<int, const char*> NAMES[] = {
            {1, "PREFIX"},      {2, "PgUp"},     {5, "Ctrl-End"}, {6, "PgDn"},     {9, "Tab"},
            {11, "Home"},       {12, "Alt-F7"},  {13, "Enter"},   {14, "Alt-F9"},  {18, "Ins"},
            {23, "Alt-F10"},    {26, "Alt-F6"},  {28, "Right"},   {29, "Left"},    {30, "Up"},
            {31, "Down"},       {32, "Space"},   {127, "Del"},    {128, "Esc"},    {144, "F1"},
            {176, "F6"},        {177, "Alt-F3"}, {178, "F8"},     {179, "Alt-F5"}, {180, "F3"},
            {181, "F5"},        {182, "F7"},     {183, "F4"},     {185, "Alt-F4"}, {186, "End"},
            {220, "Shift-Tab"},
    };
    // A null result tells add_key_names to choose the name itself.
    for (const auto& [c, name] : NAMES) {
        if (c == code) {
            return name;
        }
    }
    return nullptr;
}

// Key names: a blank stands for "the character itself".
void add_key_names(Layout& layout)
{
    uint32_t array = reserve(layout, 256 * 4);
    set_entry(layout, 27, array);
    for (int code = 0; code < 256; ++code) {
        std::string name;
        // Labels come before the Ctrl rule, since several labelled codes lie between 1 and 26: 9
        // is "Tab", not "Ctrl-I".
        if (const char* label = key_label(code)) {
            name = label;
        } else if (code >= 1 && code <= 26) {
            // Code 3 has no label and gives 'A' + 2, "Ctrl-C".
            name = std::string("Ctrl-") + static_cast<char>('A' + code - 1);
        } else {
            name = " ";
        }
        // Each name gets a block of its own, so even the two bytes of a blank and its NUL use up a
        // whole paragraph.
        uint32_t text = reserve(layout, name.size() + 1);
        memcpy(arena_at(text), name.c_str(), name.size() + 1);
        put32(array + 4 * static_cast<uint32_t>(code), far_of(text));
    }
}

void add_sheet(Layout& layout, const HostOptions& o, int lines, uint32_t& sheet_at)
{
    // The lines lie end to end without NULs, and those beyond the given text stay blank. `lines`
    // is never less than the number of given lines, so each of them has its place.
    sheet_at = reserve(layout, static_cast<size_t>(lines) * HOST_LINE_LENGTH);
    set_entry(layout, 0, sheet_at);
    memset(arena_at(sheet_at), ' ', static_cast<size_t>(lines) * HOST_LINE_LENGTH);
    for (size_t i = 0; i < o.sheet.size(); ++i) {
        // Text starts at column 1; column 0 is the control column and keeps its blank.
        memcpy(arena_at(sheet_at + static_cast<uint32_t>(i * HOST_LINE_LENGTH + 1)),
               o.sheet[i].data(), o.sheet[i].size());
    }
    // One 16-bit entry per line and one more, so that line numbers counted from 1 can serve as the
    // index.
    uint32_t shadows = reserve(layout, static_cast<size_t>(lines + 1) * 2);
    set_entry(layout, 20, shadows);
}

// Given words win over the text already in the line and are joined by single blanks. Without words
// the line's own text is kept, and a blank line becomes "FH".
std::string command_line_text(const HostOptions& o, const std::string& existing)
{
    if (o.words.empty()) {
        return existing.find_first_not_of(' ') == std::string::npos ? "FH" : existing;
    }
    std::string text;
    for (const std::string& w : o.words) {
        text += (text.empty() ? "" : " ") + w;
    }
    return text;
}

std::string system_parameter_text(const HostOptions& o)
{
    // The default comes first, and an option of the same name replaces its value in place. Of two
    // options with one name, the later wins, so no name appears twice.
    std::vector<std::pair<std::string, std::string>> params = {{"edisk", "E:\\"}};
    for (const auto& [name, value] : o.params) {
        bool replaced = false;
        for (auto& p : params) {
            if (p.first == name) {
                p.second = value;
                replaced = true;
            }
        }
        if (!replaced) {
            params.emplace_back(name, value);
        }
    }
    std::string text;
    for (const auto& [name, value] : params) {
        // The list is one string of name=value entries, each ended by a newline: the default alone
        // gives "edisk=E:\" and a newline.
        text.append(name).append("=").append(value).append("\n");
    }
    return text;
}

// Reports the first rule that is broken. `error` must be empty on entry, because the result is
// taken from it.
bool check_options(const HostOptions& o, int lines, std::string& error)
{
    if (lines > HOST_MAX_SHEET_LINES) {
        // The sheet's size is bounded here because reserve itself checks no limit.
        error = "a sheet holds at most " + std::to_string(HOST_MAX_SHEET_LINES) + " lines";
    } else if (o.rows < 3 || o.rows + 2 > ARENA_VIDEO_MAX_ROWS) {
        error = "--rows must be between 3 and " + std::to_string(ARENA_VIDEO_MAX_ROWS - 2);
    } else if (o.line < 1 || o.line > lines) {
        error = "--line " + std::to_string(o.line) + " is outside the sheet's " +
                std::to_string(lines) + " lines";
    } else if (o.first_line < 1 || o.line - o.first_line + 1 < 1 ||
               o.line - o.first_line + 1 > o.rows) {
        error = "the activated line must be on one of the window's " + std::to_string(o.rows) +
                " rows (--first-line)";
    } else if (o.spec_limit < 0 || o.spec_limit > 32767 || o.spec_size < 0 || o.spec_size > 32767) {
        // Both limits are stored as 16-bit words; up to 32767 they read the same whether taken as
        // signed or unsigned.
        error = "--spec-limit and --spec-size must be between 0 and 32767";
    } else if (!o.colour_table.empty() && o.colour_table.size() != 256) {
        error = "a colour table holds 256 attributes";
    }
    return error.empty();
}

// Runs twice in one build, first with a provisional root directory to mount the drives and then
// with the real one, so it must bear being repeated. `cwd_dos` needs an upper-case drive letter, a
// colon and a closing backslash.
void setup_session(const HostOptions& o, const std::string& cwd_dos)
{
    auto* s = reinterpret_cast<SessionState*>(arena_at(ARENA_PLATFORM));
    s->magic = SESSION_MAGIC;
    s->headless = o.headless ? 1 : 0;
    s->script_fd = o.script_fd;
    s->clock_offset_ns = o.clock_offset_ns;
    if (o.stepped_clock) {
        timespec now{};
        clock_gettime(CLOCK_REALTIME, &now);
        // The stepped clock starts from the present time in nanoseconds with the offset already
        // added.
        s->stepped_clock_ns =
                static_cast<int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec + o.clock_offset_ns;
    }
    // The screen has two rows more than the sheet window.
    s->screen_rows = static_cast<uint8_t>(o.rows + 2);
    // The programs of a run change their working directory: a relative
    // directory is taken from where the host started.
    for (const auto& [letter, dir] : o.drives) {
        drive_mount(letter, std::filesystem::absolute(dir).lexically_normal().string());
    }
    drive_mount('S', o.program_dir);
    drive_mount('E', o.state_dir);
    drive_mount('T', o.temp_dir);
    // Drives count from 0, so 'C' gives 2.
    s->current_drive = static_cast<uint8_t>(cwd_dos[0] - 'A');
    std::string dir = cwd_dos.substr(2);
    // The closing backslash is dropped except for the root: "C:\DATA\" leaves "\DATA", while "C:\"
    // keeps "\".
    if (dir.size() > 1) {
        dir.pop_back();
    }
    snprintf(s->current_dir[s->current_drive], sizeof s->current_dir[0], "%s", dir.c_str());
}

std::string default_cwd()
{
    char buffer[4096];
    std::string dos;
    // A directory too deep for a DOS path is reached through a drive made for it.
    if (getcwd(buffer, sizeof buffer) == nullptr || !host_to_reachable_dos_dir(buffer, dos)) {
        return "C:\\";
    }
    return dos;
}

// Turns "c:/data" into "C:\DATA\". The closing backslash is what setup_session later takes off
// again.
std::string as_dos_dir(std::string path)
{
    for (char& c : path) {
        c = static_cast<char>(c == '/' ? '\\' : toupper(static_cast<unsigned char>(c)));
    }
    if (path.empty() || path.back() != '\\') {
        path += '\\';
    }
    return path;
}

} // namespace

// The high digit of an attribute is the background and the low digit the foreground, as in
// text-mode video memory.
uint8_t host_default_colour(int code)
{
    switch (code) {
    case 32: return 0x07;                                // normal text
    case 49: return 0x0E;                                // hints and messages
    case 52: return 0x70;                                // header line
    case 53: return 0xCE;                                // alarm
    case 55: return 0x30;                                // status lines
    case 56: return 0x4F;                                // highlighted header, errors
    case 87: return 0x74;                                // cursor row, protected entry
    case 95: return 0x70;                                // cursor row
    case 158: return 0x7C;                               // mark on the cursor row
    case 167: return 0x9F;                               // "Press ENTER!"
    case 222: return 0x1C;                               // mark
    case 224: return 0x17;                               // title screen
    case 229: return 0x1B;                               // list rows
    case 231: return 0x1F;                               // list rows
    // The remainder is 0 to 14, so the attribute is 1 to 15 and never black on black: code 33
    // gives 1 + 3 = 4.
    default: return static_cast<uint8_t>(1 + code % 15); // bright on black
    }
}

namespace {

// The tutor file's DOS path, through the drive that holds it; a recording
// makes it when it is missing. Its directory must lie on a drive as well
// once its links are followed, and nothing is made before that is known:
// a refused run leaves no file behind.
bool tutor_file_path(const HostOptions& o, std::string& dos, std::string& error)
{
    // The path is tidied as text alone, without following links; where its directory really lies
    // is checked on the opened descriptor below.
    std::filesystem::path host = std::filesystem::absolute(o.tutor_file).lexically_normal();
    std::string off_the_drives =
            "the tutor file " + host.string() + " lies on no drive of the run (see --drive)";
    if (!dos_path_of_host(host.string(), dos) || dos.size() >= TEXT_BUFFER) {
        error = off_the_drives;
        return false;
    }
    // The directory is held open so that the drive check and the creation of the file concern the
    // same directory, even if its path changes in between.
    int dir = open(host.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) {
        // A recording has nowhere to go; a file to play that is not there
        // is the module's to say.
        if (o.tutor_mode == 1) {
            error = "cannot make the tutor file " + host.string() + ": " + strerror(errno);
        }
        // When playing, a missing directory counts as success here and `error` stays empty.
        return o.tutor_mode != 1;
    }
    bool ok = drive_holds_open_file(dir);
    if (!ok) {
        error = off_the_drives;
    } else if (o.tutor_mode == 1) {
        // Only made: an existing name, whatever it is (a link too), is the
        // module's to open or to refuse with its message.
        int fd = openat(dir, host.filename().c_str(),
                        O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0644);
        if (fd >= 0) {
            // Only the empty file's existence matters here, so the descriptor is closed at once.
            close(fd);
        } else if (errno != EEXIST) {
            error = "cannot make the tutor file " + host.string() + ": " + strerror(errno);
            ok = false;
        }
    }
    close(dir);
    return ok;
}

} // namespace

bool host_arena_build(const HostOptions& o, HostArena& arena, std::string& error)
{
    // A short or empty sheet is filled up to the least number of lines.
    int lines = std::max<int>(HOST_MIN_SHEET_LINES, static_cast<int>(o.sheet.size()));
    if (!check_options(o, lines, error)) {
        return false;
    }
    // Options are checked before this, so a bad option creates no arena. The refusals further down
    // return with arena.fd still set.
    arena.fd = arena_create(error);
    if (arena.fd < 0) {
        return false;
    }
    // Every program started from here on is a program of this run: it finds
    // the arena and the command interpreter through the environment.
    setenv(ARENA_FD_ENV, std::to_string(arena.fd).c_str(), 1);
    setenv(CHILD_COMSPEC_ENV, CHILD_DEFAULT_COMSPEC, 1);
    setup_session(o, "C:\\"); // mounts first: the default data path is found through them
    std::string cwd = o.cwd_dos.empty() ? default_cwd() : as_dos_dir(o.cwd_dos);
    // A directory found by default gets its own message, because the user never typed it. The 64
    // counts the closing backslash, which leaves 63 characters for the path.
    if (o.cwd_dos.empty() && cwd.size() > 64) {
        error = "the working directory is " + cwd +
                ", longer than a DOS path's 63 characters; "
                "start in a shallower directory, mount a drive closer to it or give --cwd";
        return false;
    }
    // A path such as "DATA\" has no drive letter and is refused here, before setup_session reads
    // the first character as one.
    if (cwd.size() < 3 || cwd[1] != ':' || cwd.size() > 64) {
        error = "--cwd must be a full DOS path of at most 63 characters, like C:\\DATA";
        return false;
    }
    setup_session(o, cwd);
    std::string tutor_dos;
    if (o.tutor_mode != 0 && !tutor_file_path(o, tutor_dos, error)) {
        return false;
    }
    // The table takes the first 60 * 4 = 240 bytes, and blocks are given out behind it.
    Layout layout{ARENA_HOST_START, ARENA_HOST_START + 60 * 4};
    uint32_t sheet_at = 0;
    add_sheet(layout, o, lines, sheet_at);
    // This undoes the module's own sum: first_line + row - 1 gives the activated line again.
    int row = o.line - o.first_line + 1;
    // Each pair is a table slot and the number its block holds; two slots with the same number
    // still get separate blocks.
    const int words[][2] = {{1, HOST_LINE_LENGTH},
                            {2, lines},
                            {3, row},
                            {4, o.first_line},
                            {5, lines},
                            {6, o.rows},
                            {7, 1},
                            {8, 1},
                            {9, HOST_LINE_LENGTH - 1},
                            {10, 72},
                            {14, o.tutor_mode},
                            {16, o.tutor_delay},
                            {17, o.tutor_display},
                            {18, 0},
                            {22, 0},
                            {23, 0},
                            {24, 0},
                            {31, o.spec_size},
                            {32, o.spec_limit},
                            {35, HOST_NUMBER_WIDTH},
                            {37, 0},
                            {43, 32},
                            {44, 2},
                            {45, 0},
                            {46, 0},
                            {47, 0},
                            {48, 0},
                            {56, 0},
                            {57, 0}};
    for (const auto& w : words) {
        add_word(layout, w[0], w[1]);
    }
    // The position is 32 bits wide, so add_word would lose its upper half.
    uint32_t position = reserve(layout, 4);
    put32(position, static_cast<uint32_t>(o.tutor_position));
    set_entry(layout, 19, position);
    add_text(layout, 11, cwd, TEXT_BUFFER);
    // The text is empty when the tutor mode is 0, since no path was worked out.
    add_text(layout, 15, tutor_dos, TEXT_BUFFER);
    add_text(layout, 25, system_parameter_text(o), 4096);
    add_key_names(layout);
    add_text(layout, 33, "", TEXT_BUFFER);
    add_text(layout, 41, "", TEXT_BUFFER);
    // This entry points at the arena's video memory itself, not at a reserved block.
    set_entry(layout, 38, ARENA_VIDEO);
    // One attribute byte for each code from 0 to 255; check_options has made sure that a given
    // table has all 256.
    uint32_t colours = reserve(layout, 256);
    for (int c = 0; c < 256; ++c) {
        *arena_at(colours + static_cast<uint32_t>(c)) =
                o.colour_table.empty() ? host_default_colour(c) : o.colour_table[c];
    }
    set_entry(layout, 40, colours);
    add_text(layout, 49, "T:\\", TEXT_BUFFER);
    add_text(layout, 54, "S:\\", TEXT_BUFFER);
    add_text(layout, 58, o.title, TEXT_BUFFER);
    uint32_t shapes = reserve(layout, 8);
    const unsigned shape_values[4] = {6, 7, 0, 7};
    for (uint32_t i = 0; i < 4; ++i) {
        put16(shapes + 2 * i, shape_values[i]);
    }
    set_entry(layout, 59, shapes);

    // The command goes into the activated line, text columns on.
    char* activated = reinterpret_cast<char*>(arena_at(sheet_at)) +
                      static_cast<long>(o.line - 1) * HOST_LINE_LENGTH;
    // The old text must be copied out before the line is blanked, because it may be the command
    // itself.
    std::string existing(activated + 1, HOST_LINE_LENGTH - 1);
    // The command is cut to the columns after the control column, so it cannot run into the next
    // line.
    std::string command = command_line_text(o, existing).substr(0, HOST_LINE_LENGTH - 1);
    // A sheet line is blank padded, not NUL terminated.
    memset(activated + 1, ' ', HOST_LINE_LENGTH - 1);
    std::copy(command.begin(), command.end(), activated + 1);

    *arena_at(ARENA_BIOS_ROWS) = static_cast<uint8_t>(o.rows + 1);
    // The byte set just above is the number of the last screen row, not a count: 23 window rows
    // make 25 screen rows, numbered 0 to 24.
    bios_set_cursor_shape(6, 7);
    // Screen rows count from 0 and the window's rows from 1, so window row 1 lies below the
    // screen's top row.
    bios_set_cursor(row, 0);
    // Scrolling by 0 lines is the BIOS way of blanking a whole region, here the full screen in
    // grey on black.
    bios_scroll_up(0, 0, 0, o.rows + 1, VIDEO_COLUMNS - 1, 0x07);
    // The link is a signed decimal number, so a table at segment 0x8000 or above would give a
    // negative one.
    arena.link_text = std::to_string(static_cast<int32_t>(far_of(ARENA_HOST_START)));
    return true;
}

} // namespace fh
