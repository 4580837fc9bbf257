// Specifications: NAME=value entries on the activated line, in its sheet
// section and in a "*GLOBAL*" first section, collected once at start-up.
#pragma once

namespace fh {

// Written by collect_specifications; entry i is specification i.
extern char** spec_names;
extern char** spec_values;
extern char** spec_shadows; // null where the line has no shadow line
extern int spec_count;

// Collects the specifications around activated line `line`: their number,
// or a negative value after the failure was reported.
int collect_specifications(int line);
// Upper-cases every name and value (not the shadows).
void upcase_specifications(int count);
// Index of the specification `name` to use (following a "*" reference), or -1.
int find_specification(const char* name);

} // namespace fh
