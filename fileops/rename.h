// Renaming the current entry and changing its attribute letters.
#pragma once

namespace fh {

void rename_entry();
void set_attributes();

} // namespace fh
