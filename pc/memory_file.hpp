// Files held in memory, for machines whose files are not the host's (the web page's storage, the
// fuzzers): a file read from bytes, and a new file whose bytes are handed over only once it is
// closed whole, so that a save that does not end leaves the old file as it was.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "pc/host_files.hpp"

namespace pc {

class MemoryFileReader final : public HostFile {
 public:
  explicit MemoryFileReader(std::vector<uint8_t> contents) : contents_(std::move(contents)) {}
  int32_t read(uint8_t* buffer, uint16_t count, int, std::string&) override {
    const std::size_t n = std::min<std::size_t>(count, contents_.size() - at_);
    std::memcpy(buffer, contents_.data() + at_, n);
    at_ += n;
    return static_cast<int32_t>(n);
  }
  int32_t write(const uint8_t*, uint16_t, int, std::string& failure) override {
    failure = "cannot write a file opened for reading";
    return -1;
  }
  void close(bool, std::string&) override {}

 private:
  std::vector<uint8_t> contents_;
  std::size_t at_ = 0;
};

class MemoryFileWriter final : public HostFile {
 public:
  // `keep` takes the file's bytes when it is closed whole.
  explicit MemoryFileWriter(std::function<void(std::vector<uint8_t>)> keep) : keep_(std::move(keep)) {}
  int32_t read(uint8_t*, uint16_t, int, std::string& failure) override {
    failure = "cannot read a file opened for writing";
    return -1;
  }
  int32_t write(const uint8_t* buffer, uint16_t count, int, std::string&) override {
    contents_.insert(contents_.end(), buffer, buffer + count);
    return count;
  }
  void close(bool complete, std::string&) override {
    if (complete) keep_(std::move(contents_));
  }

 private:
  std::function<void(std::vector<uint8_t>)> keep_;
  std::vector<uint8_t> contents_;
};

}  // namespace pc
