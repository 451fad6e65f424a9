// DOS's files on the host's file system. Names are used exactly as the program gives them, relative
// to the current folder. Nothing here ever blocks for good: FIFOs and devices are opened without
// waiting, and a transfer that makes no progress for the wait it is given fails, whatever the file's
// type. A file created over an existing one replaces it only once written whole, or not at all
// (host/files/replacing_file.hpp).
#pragma once

#include <memory>
#include <string>

#include "pc/host_files.hpp"

namespace host {

class PosixFiles final : public pc::HostFiles {
 public:
  std::unique_ptr<pc::HostFile> open_read(const char* name, std::string& failure) override;
  std::unique_ptr<pc::HostFile> create(const char* name, std::string& failure) override;
};

}  // namespace host
