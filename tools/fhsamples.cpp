// fhsamples: writes sample files in the host system's formats, and a demo
// tree of them, for the module's tests and for trying the module by hand.
#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "tools/demo_tree.h"
#include "tools/sample_files.h"
#include "tools/sample_formats.h"

namespace fhsamples {
namespace {

// The defaults and ranges quoted here are typed by hand, so a change to a fallback in a write_
// function or to a row of COMMANDS has to be repeated in this text. run() sends it to standard
// output with status 0 when help is asked for, and to standard error with status 1 when there are
// no arguments.
constexpr char HELP[] = R"(Usage: fhsamples FORMAT FILE [OPTION]...
       fhsamples demo DIR
Writes a sample file in one of the host system's formats (tools/FORMATS.md).
Texts are given in UTF-8 and written in code page 437.

  edt FILE      saved sheet
      --title TEXT          first line "SAVE NAME / TEXT"
      --name NAME           the NAME in it (default: FILE's name, upper case)
      --first-line TEXT     the first line exactly as given, instead
      --line TEXT           a further sheet line (repeatable)
      --line-length N       bytes per sheet line, control column included (101)
  qda FILE      data file
      --fields A,B,C        field names, in order (required; "" for none)
      --observations N      rows of generated values after the fields (0)
      --field-size N        bytes per field record as really written (32)
      --first-record P      offset of the first field record (64)
      --count M             field count written in the header (default: real)
      --record-length L     record length written in the header (default: real)
      --activations ABC     activation characters of the fields, in order
                            (default: A for each field whose record has room)
      --missing I:K,...     observation I, field K (from 1) stored as missing
  mat FILE      matrix file
      --type T              0 full, 10 symmetric, 20 diagonal, other: as 10 (0)
      --rows M, --columns N matrix size (default: from the labels, else 2;
                            columns default to rows)
      --row-labels A,B      row labels (default R1, R2, ...)
      --column-labels X,Y   column labels (default C1, C2, ...)
      --row-label-width N   --column-label-width N: label widths (8, or the
                            longest label)
      --values V,...        the stored elements in file order (default:
                            (i+1)*10+(j+1) for element i,j)
      --heading TEXT        the heading record (default: FILE's name)
      --text TEXT           a text record before the heading (repeatable)
      --magic WORD          the header's first word ("MATRIX61D")
  spx FILE      graphics file
      --mode N              screen mode (13 CGA, 16 EGA, 18 VGA; required)
      --size WxH            begin with the mark 0x82A5, then mode, W and H
      --mark                the mark with the mode's usual size
      --picture KIND        card (a test card), bars (the 16 colours) or
                            gradient (dithered ramps); card by default
      --picture-bytes N     the picture cut or zero-padded to N bytes
  tut FILE      drovo file
      --keys TEXT           keys of a single drovo (default "FH"), Enter added
      --members A,B,C       a family with these members (keys: each name)
      --family              a family even without members
      --count-text TEXT     the 4-character member count as written (default:
                            the number of members, 4 digits)
  demo DIR      a tree of every format, good and broken, among plain files

Options of every FORMAT:
      --truncate N          keep only the first N bytes (malformed files)
      --mtime "YYYY-MM-DD HH:MM:SS"   modification time, local
      --read-only           write the file without write permission

Files are written to a temporary name beside FILE and renamed into place.
Exit status: 0 when written, 1 on any error (the message names the file).
)";

// One row of a command's option table. An option with takes_value false is a plain switch; one
// without repeatable is refused when it appears a second time.
struct OptionRule {
    std::string name;
    bool takes_value;
    bool repeatable = false;
};

// run() appends these to a command's own rules unless its common_options is false. write_sample()
// applies them, so the write_ functions that end in it need no code for them.
const std::vector<OptionRule> COMMON_OPTIONS = {
        {"--truncate", true}, {"--mtime", true}, {"--read-only", false}};

// The options of one command line, checked against what its command takes.
class Options {
  public:
    // `args` is what follows the command and its target. A refusal leaves as
    // std::invalid_argument, which run() turns into a message and status 1. The rules are read
    // during construction and not kept.
    Options(const std::vector<std::string>& args, const std::vector<OptionRule>& rules);

    bool has(const std::string& name) const
    {
        return values_.count(name) > 0;
    }

    // Texts are converted to code page 437; numbers are parsed in range.
    std::string text(const std::string& name, const std::string& fallback = "") const;
    std::vector<std::string> texts(const std::string& name) const;
    std::vector<std::string> list(const std::string& name) const;
    long integer(const std::string& name, long fallback, long low, long high) const;
    std::optional<long> optional_integer(const std::string& name, long low, long high) const;
    std::vector<double> numbers(const std::string& name) const;

  private:
    // Call it after has(), because at() throws for a name that was not given. Numbers are parsed
    // from this text, without the code page conversion.
    const std::string& raw(const std::string& name) const
    {
        return values_.at(name).back();
    }

    // The values by option name, in the order given and still in UTF-8. A switch holds one empty
    // text. An option that was not given has no entry, which is how --fields "" is told apart from
    // no --fields at all.
    std::map<std::string, std::vector<std::string>> values_;
};

[[noreturn]] void refuse(const std::string& why)
{
    throw std::invalid_argument(why);
}

// The result refers into `rules`, which must outlive it. refuse() does not return, so the function
// needs no result for a failed search. A stray word without dashes also ends here as an unknown
// option.
const OptionRule& find_rule(const std::vector<OptionRule>& rules, const std::string& name)
{
    for (const OptionRule& s : rules) {
        if (s.name == name) {
            return s;
        }
    }
    refuse("unknown option " + name);
}

Options::Options(const std::vector<std::string>& args, const std::vector<OptionRule>& rules)
{
    for (size_t i = 0; i < args.size(); ++i) {
        std::string name = args[i];
        std::optional<std::string> value;
        // The split is at the first '=', so --title=A=B gives the option --title and the value
        // "A=B". An empty value as in --title= still counts as given and does not take the next
        // word.
        if (size_t eq = name.find('='); name.rfind("--", 0) == 0 && eq != std::string::npos) {
            value = name.substr(eq + 1);
            name.resize(eq);
        }
        const OptionRule& rule = find_rule(rules, name);
        if (rule.takes_value && !value) {
            if (i + 1 == args.size()) {
                refuse(name + " needs a value");
            }
            // The next word is taken as it stands, even if it begins with "--": after --title, the
            // word --x becomes the title.
            value = args[++i];
        }
        if (!rule.takes_value && value) {
            refuse(name + " takes no value");
        }
        if (has(name) && !rule.repeatable) {
            refuse(name + " given twice");
        }
        // A switch stores an empty text here, so that has() finds it.
        values_[name].push_back(value.value_or(""));
    }
}

// The fallback is returned without conversion, unlike a given value.
std::string Options::text(const std::string& name, const std::string& fallback) const
{
    return has(name) ? to_cp437(raw(name)) : fallback;
}

std::vector<std::string> Options::texts(const std::string& name) const
{
    std::vector<std::string> out;
    if (has(name)) {
        for (const std::string& v : values_.at(name)) {
            out.push_back(to_cp437(v));
        }
    }
    return out;
}

// A comma-separated list; an empty text is an empty list, while A,,B keeps its
// empty middle item.
std::vector<std::string> Options::list(const std::string& name) const
{
    std::vector<std::string> items;
    std::string all = text(name);
    // For "A,,B" the pieces start at 0, 2 and 3 and give "A", "" and "B"; the next start is 5,
    // past the size 4, and the loop ends. The test is <= and not <, so that "A," yields an empty
    // item after its comma.
    for (size_t start = 0; !all.empty() && start <= all.size();) {
        size_t comma = std::min(all.find(',', start), all.size());
        items.push_back(all.substr(start, comma - start));
        start = comma + 1;
    }
    return items;
}

// Base 0 accepts C notation: "0x10" is 16 and "010" is 8. strtol clamps an overflowing text to the
// ends of long, which lie outside the bounds the callers pass, so the range check refuses it too.
long parse_integer(const std::string& name, const std::string& text, long low, long high)
{
    char* end = nullptr;
    long value = std::strtol(text.c_str(), &end, 0);
    if (text.empty() || *end != '\0') {
        refuse(name + " wants a whole number, not \"" + text + "\"");
    }
    if (value < low || value > high) {
        refuse(name + " " + text + " is outside " + std::to_string(low) + " to " +
               std::to_string(high));
    }
    return value;
}

// The whole text must be consumed, so "1.5x" is refused, and so is the empty item in "1,,2". No
// range is checked; what strtod reads as a number is accepted.
double parse_number(const std::string& name, const std::string& text)
{
    char* end = nullptr;
    double value = std::strtod(text.c_str(), &end);
    if (text.empty() || *end != '\0') {
        refuse(name + " wants numbers, not \"" + text + "\"");
    }
    return value;
}

long Options::integer(const std::string& name, long fallback, long low, long high) const
{
    return has(name) ? parse_integer(name, raw(name), low, high) : fallback;
}

std::optional<long> Options::optional_integer(const std::string& name, long low, long high) const
{
    if (!has(name)) {
        return std::nullopt;
    }
    return parse_integer(name, raw(name), low, high);
}

std::vector<double> Options::numbers(const std::string& name) const
{
    std::vector<double> out;
    for (const std::string& item : list(name)) {
        out.push_back(parse_number(name, item));
    }
    return out;
}

// The DOS name of a file without its extension, as the host names a saved
// sheet or a matrix after its file.
std::string stem_upper(const std::string& file)
{
    std::string stem = std::filesystem::path(file).stem().string();
    std::transform(stem.begin(), stem.end(), stem.begin(),
                   [](unsigned char c) { return std::toupper(c); });
    return stem;
}

// The length is in bytes, which equals characters here because the labels are already in code page
// 437. An empty list gives 0.
size_t longest(const std::vector<std::string>& texts)
{
    size_t n = 0;
    for (const std::string& t : texts) {
        n = std::max(n, t.size());
    }
    return n;
}

// The common last step of the write_ functions that make a single file: it cuts the encoded bytes,
// gathers the file attributes and writes. The bytes are taken by value because --truncate changes
// them.
void write_sample(const std::string& file, const Options& o, std::string bytes)
{
    // The upper bound is the encoded size, so this can shorten a file but not lengthen it. The
    // optional keeps --truncate 0, which writes an empty file, apart from no --truncate.
    if (auto keep = o.optional_integer("--truncate", 0, static_cast<long>(bytes.size()))) {
        bytes.resize(static_cast<size_t>(*keep));
    }
    WriteOptions w;
    w.read_only = o.has("--read-only");
    if (o.has("--mtime")) {
        w.mtime = parse_local_time(o.text("--mtime"));
        // The time is checked before anything is written, so a bad --mtime leaves an existing file
        // as it was.
        if (!w.mtime) {
            refuse("--mtime wants \"YYYY-MM-DD HH:MM:SS\", not \"" + o.text("--mtime") + "\"");
        }
    }
    write_atomically(file, bytes, w);
}

void write_edt(const std::string& file, const Options& o)
{
    if (o.has("--first-line") && (o.has("--title") || o.has("--name"))) {
        refuse("--first-line replaces --title and --name; give one or the other");
    }
    SheetSample s;
    // The bounds repeat those of encode_sheet(), so that the message here can name the option.
    s.line_length = static_cast<int>(o.integer("--line-length", s.line_length, 14, 9999));
    // For out/plan.edt without further options the first line becomes "SAVE PLAN / ". Like the
    // other lines it must fit in the line length less the control column, which encode_sheet()
    // checks.
    s.lines.push_back(o.has("--first-line") ? o.text("--first-line")
                                            : "SAVE " + o.text("--name", stem_upper(file)) + " / " +
                                                      o.text("--title"));
    for (const std::string& line : o.texts("--line")) {
        s.lines.push_back(line);
    }
    write_sample(file, o, encode_sheet(s));
}

void write_qda(const std::string& file, const Options& o)
{
    if (!o.has("--fields")) {
        refuse("--fields is required (\"\" for a file without fields)");
    }
    DataSample d;
    d.fields = o.list("--fields");
    d.observations = static_cast<int>(o.integer("--observations", 0, 0, 1 << 20));
    d.field_record_size =
            static_cast<int>(o.integer("--field-size", d.field_record_size, 1, 32767));
    // The lower bound 38 is where the header ends: encode_data() puts its last field, four bytes
    // long, at offset 34.
    d.first_record = static_cast<int>(o.integer("--first-record", d.first_record, 38, 1 << 20));
    // The two header figures stay unset unless given, and encode_data() then writes the real ones.
    // Negative values are allowed so that a header can contradict the file's contents; they do not
    // change the layout of the records.
    if (auto m = o.optional_integer("--count", -32768, 32767)) {
        d.count_header = static_cast<int>(*m);
    }
    if (auto l = o.optional_integer("--record-length", -32768, 32767)) {
        d.length_header = static_cast<int>(*l);
    }
    d.activations = to_cp437(o.text("--activations"));
    for (const std::string& cell : o.list("--missing")) {
        int i = 0, k = 0;
        char end = '\0';
        // The trailing %c detects leftover text: "3:2" converts two items and passes, "3:2x"
        // converts three and "3" one, and both are refused.
        if (sscanf(cell.c_str(), "%d:%d%c", &i, &k, &end) != 2) {
            refuse("--missing wants observation:field pairs such as 3:2, not \"" + cell + "\"");
        }
        // Observations and fields count from 1 on the command line and from 0 in the sample, so
        // "3:2" is stored as {2, 1}. encode_data() checks the pair against the real size.
        d.missing.emplace_back(i - 1, k - 1);
    }
    write_sample(file, o, encode_data(d));
}

void write_mat(const std::string& file, const Options& o)
{
    MatrixSample m;
    m.magic = o.text("--magic", m.magic);
    m.type = static_cast<int>(o.integer("--type", 0, -32768, 32767));
    m.row_labels = o.list("--row-labels");
    m.column_labels = o.list("--column-labels");
    // Sizes follow the labels where there are some: three row labels and no other option give
    // three rows, and then three columns, since columns fall back on m.rows. The row count must
    // therefore be settled first. A size that disagrees with given labels is refused by
    // encode_matrix().
    long rows_default = m.row_labels.empty() ? 2 : static_cast<long>(m.row_labels.size());
    m.rows = static_cast<int>(o.integer("--rows", rows_default, 0, 32767));
    long columns_default =
            m.column_labels.empty() ? m.rows : static_cast<long>(m.column_labels.size());
    m.columns = static_cast<int>(o.integer("--columns", columns_default, 0, 32767));
    m.values = o.numbers("--values");
    m.heading = o.text("--heading", stem_upper(file));
    m.texts = o.texts("--text");
    // Fills in labels and values that were not given, by the final type, rows and columns, so it
    // must come after those are set.
    complete_matrix(m);
    // A longest label of 11 bytes gives the width 11, while short ones leave it at 8. A width
    // given below the longest label is not corrected here; padded() refuses that label during
    // encoding.
    long lr = std::max<long>(8, static_cast<long>(longest(m.row_labels)));
    long lc = std::max<long>(8, static_cast<long>(longest(m.column_labels)));
    m.row_label_width = static_cast<int>(o.integer("--row-label-width", lr, 0, 32767));
    m.column_label_width = static_cast<int>(o.integer("--column-label-width", lc, 0, 32767));
    write_sample(file, o, encode_matrix(m));
}

// "640x350" is cut at the first 'x' into 640 and 350. An empty half, as in "640x", is refused by
// parse_integer().
void parse_size(const std::string& text, GraphicsSample& g)
{
    size_t x = text.find('x');
    if (x == std::string::npos) {
        refuse("--size wants WIDTHxHEIGHT, not \"" + text + "\"");
    }
    g.width = static_cast<int>(parse_integer("--size", text.substr(0, x), 0, 65535));
    g.height = static_cast<int>(parse_integer("--size", text.substr(x + 1), 0, 65535));
}

void write_spx(const std::string& file, const Options& o)
{
    if (!o.has("--mode")) {
        refuse("--mode is required");
    }
    GraphicsSample g;
    g.mode = static_cast<int>(o.integer("--mode", 0, 0, 65535));
    // Only the marked header has room for a width and a height, so --size implies the mark.
    g.mark = o.has("--mark") || o.has("--size");
    // The usual size goes in first and --size then replaces it. Without the mark encode_graphics()
    // works out the usual size again and does not read these two fields.
    standard_picture_size(g.mode, g.width, g.height);
    if (o.has("--size")) {
        parse_size(o.text("--size"), g);
    }
    // For "card" no branch assigns g.picture, so that choice rests on the initial value in
    // GraphicsSample.
    std::string kind = o.text("--picture", "card");
    if (kind == "bars") {
        g.picture = PictureKind::BARS;
    } else if (kind == "gradient") {
        g.picture = PictureKind::GRADIENT;
    } else if (kind != "card") {
        refuse("--picture wants card, bars or gradient, not \"" + kind + "\"");
    }
    if (auto bytes = o.optional_integer("--picture-bytes", 0, 1 << 24)) {
        g.picture_bytes = static_cast<int>(*bytes);
    }
    write_sample(file, o, encode_graphics(g));
}

void write_tut(const std::string& file, const Options& o)
{
    DrovoSample d;
    // Members and a member count exist in families alone, so either option implies one. --family
    // is needed for a family without members and with the real count.
    d.family = o.has("--family") || o.has("--members") || o.has("--count-text");
    if (d.family && o.has("--keys")) {
        refuse("--keys is for a single drovo; a family's members get their names as keys");
    }
    d.keys = o.text("--keys", "FH");
    for (const std::string& name : o.list("--members")) {
        // The name serves both as the member's name and as its keys; encode_drovo() adds the
        // Enter.
        d.members.push_back({name, name});
    }
    // Set only when given, so that an empty --count-text is kept as a choice of its own: it is
    // written as four blanks.
    if (o.has("--count-text")) {
        d.count_text = o.text("--count-text");
    }
    write_sample(file, o, encode_drovo(d));
}

// The options are always empty here, because this command has no rules and run() has already
// refused whatever was given.
void write_demo(const std::string& dir, const Options&)
{
    write_demo_tree(dir, std::cerr);
}

// One command: `run` gets the target as typed and options already checked against `options`. A new
// format needs a row in COMMANDS and its lines in HELP.
struct Command {
    std::string name;
    void (*run)(const std::string& target, const Options& options);
    std::vector<OptionRule> options;
    bool common_options = true;
};

// clang-format off
const std::vector<Command> COMMANDS = {
    {"edt", write_edt,
     {{"--title", true}, {"--name", true}, {"--first-line", true}, {"--line", true, true},
      {"--line-length", true}}},
    {"qda", write_qda,
     {{"--fields", true}, {"--observations", true}, {"--field-size", true},
      {"--first-record", true}, {"--count", true}, {"--record-length", true},
      {"--activations", true}, {"--missing", true}}},
    {"mat", write_mat,
     {{"--type", true}, {"--rows", true}, {"--columns", true}, {"--row-labels", true},
      {"--column-labels", true}, {"--row-label-width", true}, {"--column-label-width", true},
      {"--values", true}, {"--heading", true}, {"--text", true, true}, {"--magic", true}}},
    {"spx", write_spx,
     {{"--mode", true},
      {"--size", true},
      {"--mark", false},
      {"--picture", true},
      {"--picture-bytes", true}}},
    {"tut", write_tut,
     {{"--keys", true}, {"--members", true}, {"--family", false}, {"--count-text", true}}},
    {"demo", write_demo, {}, false},
};

// clang-format on

int run(const std::vector<std::string>& args)
{
    if (args.empty()) {
        std::cerr << HELP;
        return 1;
    }
    if (args[0] == "--help" || args[0] == "-h" || args[0] == "help") {
        std::cout << HELP;
        return 0;
    }
    auto command = std::find_if(COMMANDS.begin(), COMMANDS.end(),
                                [&](const Command& c) { return c.name == args[0]; });
    if (command == COMMANDS.end()) {
        std::cerr << "fhsamples: unknown format \"" << args[0] << "\"; see fhsamples --help\n";
        return 1;
    }
    // A word with dashes in the target's place means the file name was forgotten, so "edt --title
    // X" stops here and does not create a file called --title.
    if (args.size() < 2 || args[1].rfind("--", 0) == 0) {
        std::cerr << "fhsamples: " << args[0] << " needs a FILE; see fhsamples --help\n";
        return 1;
    }
    const std::string& target = args[1];
    try {
        // A copy, because the common rules are appended to it and COMMANDS is constant.
        std::vector<OptionRule> rules = command->options;
        if (command->common_options) {
            rules.insert(rules.end(), COMMON_OPTIONS.begin(), COMMON_OPTIONS.end());
        }
        // The options are fully parsed before the command starts, so a misspelt one is refused
        // before a file is touched. The size check above makes begin() + 2 valid.
        command->run(target, Options({args.begin() + 2, args.end()}, rules));
    } catch (const FileError& e) {
        // FileError must be caught before std::exception, its base. Its text already names the
        // file, while the handler below has to add the target.
        std::cerr << "fhsamples: " << e.what() << '\n';
        return 1;
    } catch (const std::exception& e) {
        std::cerr << "fhsamples: " << target << ": " << e.what() << '\n';
        return 1;
    }
    return 0;
}

} // namespace
} // namespace fhsamples

int main(int argc, char** argv)
{
    // A file size limit must end in an error we clean up after, not in a signal.
    std::signal(SIGXFSZ, SIG_IGN);
    return fhsamples::run({argv + 1, argv + argc});
}
