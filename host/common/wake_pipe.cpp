/*
 * Wake-ups are bytes in a non-blocking pipe, and drain() takes however many are waiting at once.
 */
#include "host/common/wake_pipe.hpp"

#include <fcntl.h>
#include <unistd.h>

namespace host {

WakePipe::WakePipe() {
  // If the pipe could block, the last read in drain() would hang; at -1 wake() and drain() do
  // nothing.
  if (pipe2(fds_, O_CLOEXEC | O_NONBLOCK) != 0) fds_[0] = fds_[1] = -1;
}

WakePipe::~WakePipe() {
  for (int fd : fds_)
    if (fd >= 0) close(fd);
}

void WakePipe::wake() const {
  const char byte = 1;
  if (fds_[1] >= 0) {
    ssize_t ignored = write(fds_[1], &byte, 1);
    (void)ignored;
  }
}

void WakePipe::drain() const {
  char buf[64];
  while (fds_[0] >= 0 && read(fds_[0], buf, sizeof buf) > 0) {
  }
}

}  // namespace host
