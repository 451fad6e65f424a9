// Reading a whole file without ever hanging: neither opening nor reading waits, whatever the file
// calls itself, so that a FIFO with no program at its other end, or a file that never gives data
// (/proc/kmsg), cannot hold the reader for good.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace host {

// How long the converters' input may give nothing (a FIFO no program writes to, a stalled device)
// before the read fails.
inline constexpr int input_wait_ms = 5000;

// The whole of a file, at most `limit` bytes (`more` tells whether it holds more). A FIFO or device
// that gives nothing for `wait_ms` fails. Nothing, with the one line that tells why in `error`
// ("cannot open NAME: ...", "cannot read NAME: ...", the name escaped), when it cannot be read.
std::optional<std::vector<uint8_t>> read_whole_file(const char* name, std::size_t limit, int wait_ms, bool& more,
                                                    std::string& error);

}  // namespace host
