// Writing a file under a name so that a failed write never destroys what the name held. A regular
// file that already exists is written under a temporary name in its own folder and renamed over the
// old file only once every byte is written and the file is closed; the old file's permissions pass to
// the new one, and a symbolic link is followed (dangling or not) so that its target is written and the
// link stays. When its folder takes no new file, an existing file is refused, never written in place.
// A new file (unless asked otherwise), a device or a FIFO is written in place.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace host {

struct OutputFile {
  int fd = -1;
  std::string temporary;  // the temporary file's name; empty when the file is written in place
  std::string target;     // the file that the temporary one replaces
  bool replaces_old = false;    // the temporary file replaces an existing one
  bool no_room_beside = false;  // open_output failed: no temporary file could be made beside the target
  int slot = -1;                // where the temporary name is kept for remove_unfinished_files
  bool synced = false;          // sync_output has put its data on the disk already
};

// Where writing to `name` leads: through symbolic links (dangling or not) to the file, which is
// known by its device and inode when it exists, and otherwise by its folder's device and inode and
// its name there. Two names with the same place are one file, whichever spelling they use.
struct OutputPlace {
  dev_t device = 0;
  ino_t inode = 0;
  std::string name;  // empty for a file that exists
  bool operator==(const OutputPlace&) const = default;
};
// Nothing when neither the file nor its folder can be found (a write there fails anyway).
std::optional<OutputPlace> output_place(const std::string& name);

// Opens `name` for writing; `flags` are added to the open of a file written in place (O_NONBLOCK
// for a FIFO, say). False, with errno set, when the file cannot be written, the old one then
// untouched. With `whole_only` a new file is written under a temporary name too (with the mode a new
// file gets), so that no part of a file ever stands under the name.
bool open_output(const char* name, int flags, OutputFile& out, bool whole_only = false);

// The one line that tells why open_output failed with `error`, the name shown as `shown`:
// "cannot create NAME: ..." or, for an old file that could not be replaced, "cannot replace NAME: ...".
std::string output_failure(const char* name, const std::string& shown, const OutputFile& out, int error);

// Writes all of `size` bytes to an output, waiting for a FIFO or device that takes nothing for at most
// `wait_ms` at a time. 0, or the error that stopped it (ETIMEDOUT when nothing took the data in time);
// `written` tells how many bytes went.
int write_output(const OutputFile& out, const uint8_t* data, std::size_t size, int wait_ms, std::size_t& written);

// A wait as a message tells it: "2 seconds", "50 ms".
std::string wait_text(int ms);

// Puts a temporary file's data on the disk now, so that finish_output need not; false, with errno
// set, when that fails. Two files synced on two threads at once are committed together.
bool sync_output(OutputFile& file);

// Ends the writing. With `complete`, a temporary file is synced, closed and renamed over the old one;
// false, with errno set, when that fails. Without it, a temporary file is removed and the old file
// stays as it was; a file written in place keeps what was written. Either way the file is closed.
// With `replaced`, the old file that the new one replaces is held open there (-1 for none) until the
// caller closes it: its storage is freed then rather than during the rename, which a file system
// that discards freed blocks at once makes slow.
bool finish_output(OutputFile& file, bool complete, int* replaced = nullptr);

// Removes every temporary file still being written, for a signal that ends the process: it uses only
// calls that are safe in a signal handler.
void remove_unfinished_files() noexcept;

// Has each signal that ends the process, and that nothing has caught yet, remove the unfinished files
// before the process ends as the signal asks. Code that catches such a signal itself calls
// remove_unfinished_files on its way out.
void remove_unfinished_files_on_fatal_signals();

}  // namespace host
