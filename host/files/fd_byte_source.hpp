// Standard input as a byte stream, for redirected input.
#pragma once

#include <cstdint>

#include "pc/machine.hpp"

namespace host {

class FdByteSource final : public pc::ByteSource {
 public:
  explicit FdByteSource(int fd) : fd_(fd) {}
  int next() override;

 private:
  int fd_;
  uint8_t buffer_[4096];
  int start_ = 0, end_ = 0;
  bool ended_ = false;
};

}  // namespace host
