// What DOS asks of the host's files: to open one for reading or create one, and to read, write and
// close it. Every failure comes with the one line that DOS keeps for the host to show (the name in it
// escaped). host/ implements this on the host's file system; a machine given none has no files.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace pc {

// An open host file. Dropping it without close() closes it too, and a replacement not finished is
// taken away (the old file stays).
class HostFile {
 public:
  virtual ~HostFile() = default;
  // Up to `count` bytes; fewer from a FIFO or device that gives what it has, 0 at the end. A transfer
  // that makes no progress for `wait_ms` fails. On a failure `failure` gets its line, and the result
  // is the bytes moved before it (for a read that moved none, -1).
  virtual int32_t read(uint8_t* buffer, uint16_t count, int wait_ms, std::string& failure) = 0;
  virtual int32_t write(const uint8_t* buffer, uint16_t count, int wait_ms, std::string& failure) = 0;
  // `complete`: every write went through, so a replacement may take the old file's place. A close
  // that fails (written data may not have reached the disk) sets `failure`.
  virtual void close(bool complete, std::string& failure) = 0;
};

class HostFiles {
 public:
  virtual ~HostFiles() = default;
  // The file `name` for reading, or nothing with the failure line.
  virtual std::unique_ptr<HostFile> open_read(const char* name, std::string& failure) = 0;
  // `name` created or emptied for writing, or nothing with the failure line. A file created over an
  // existing one replaces it only once written whole and closed.
  virtual std::unique_ptr<HostFile> create(const char* name, std::string& failure) = 0;
};

}  // namespace pc
