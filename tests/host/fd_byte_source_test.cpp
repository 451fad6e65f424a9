#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "host/files/fd_byte_source.hpp"

TEST(FdByteSource, ANonBlockingInputWithNoDataYetWaitsForItAndEndsOnlyAtItsEnd) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  fcntl(fds[0], F_SETFL, fcntl(fds[0], F_GETFL) | O_NONBLOCK);
  host::FdByteSource input(fds[0]);
  // The writer comes late, as a program at the other end of a pipe may.
  std::thread writer([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    ASSERT_EQ(write(fds[1], "Q", 1), 1);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    close(fds[1]);
  });
  EXPECT_EQ(input.next(), 'Q');
  EXPECT_EQ(input.next(), -1);
  EXPECT_EQ(input.next(), -1);
  writer.join();
  close(fds[0]);
}
