// Writing a file under a name so that a failed write never destroys what the name held. A regular
// file that already exists is written under a temporary name in its own folder and renamed over the
// old file only once every byte is written and the file is closed; the old file's permissions pass to
// the new one, and a symbolic link is followed so that its target is replaced and the link stays.
// A new file (unless asked otherwise), a device or a FIFO is written in place.
#pragma once

#include <string>

namespace host {

struct OutputFile {
  int fd = -1;
  std::string temporary;  // the temporary file's name; empty when the file is written in place
  std::string target;     // the file that the temporary one replaces
};

// Opens `name` for writing; `flags` are added to the open of a file written in place (O_NONBLOCK
// for a FIFO, say). False, with errno set, when the file cannot be written, the old one then
// untouched. With `whole_only` a new file is written under a temporary name too (with the mode a new
// file gets under the umask), so that no part of a file ever stands under the name.
bool open_output(const char* name, int flags, OutputFile& out, bool whole_only = false);

// Ends the writing. With `complete`, a temporary file is synced, closed and renamed over the old one;
// false, with errno set, when that fails. Without it, a temporary file is removed and the old file
// stays as it was; a file written in place keeps what was written. Either way the file is closed.
bool finish_output(OutputFile& file, bool complete);

}  // namespace host
