#include "host/fd_byte_source.hpp"

#include <unistd.h>

#include <cerrno>

namespace host {

int FdByteSource::next() {
  if (start_ == end_) {
    if (ended_) return -1;
    ssize_t n;
    do n = ::read(fd_, buffer_, sizeof buffer_);
    while (n < 0 && errno == EINTR);
    if (n <= 0) {
      ended_ = true;  // end of input, or an error that ends it
      return -1;
    }
    start_ = 0;
    end_ = static_cast<int>(n);
  }
  return buffer_[start_++];
}

}  // namespace host
