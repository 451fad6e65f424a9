#include "host/files/fd_byte_source.hpp"

#include <poll.h>
#include <unistd.h>

#include <cerrno>

namespace host {

int FdByteSource::next() {
  if (start_ == end_) {
    if (ended_) return -1;
    ssize_t n;
    for (;;) {
      n = ::read(fd_, buffer_, sizeof buffer_);
      if (n >= 0) break;
      if (errno == EINTR) continue;
      if (errno != EAGAIN && errno != EWOULDBLOCK) break;
      // A non-blocking input with nothing in it yet: wait for data or the end, however long.
      pollfd p{fd_, POLLIN, 0};
      if (::poll(&p, 1, -1) < 0 && errno != EINTR) break;
    }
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
