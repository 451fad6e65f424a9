// The host's time of day on a stubbed clock: a reading that would repeat the last one waits for the
// clock's next hundredth, so the programs' busy waits sleep through their pauses.
#include <gtest/gtest.h>

#include <algorithm>

#include "host/files/host_time_of_day.hpp"
#include "machine_fixture.hpp"

namespace {

// A clock that moves 2 us at every reading, and jumps to the time a sleep waits for.
struct StubClock {
  static inline long long ns = 0;
  static inline int reads = 0, sleeps = 0;
  static timespec read() {
    ++reads;
    ns += 2000;
    return timespec{static_cast<time_t>(ns / 1000000000), static_cast<long>(ns % 1000000000)};
  }
  static void sleep_until(const timespec& when) {
    ++sleeps;
    const long long target = static_cast<long long>(when.tv_sec) * 1000000000 + when.tv_nsec;
    if (target > ns) ns = target;
  }
  static void start_at(long long at_ns) {
    ns = at_ns;
    reads = sleeps = 0;
  }
};
constexpr host::LocalTimeOfDay::Source stub{StubClock::read, StubClock::sleep_until};
constexpr long long second = 1000000000, hundredth = 10000000;

TEST(LocalTimeOfDay, AReadingThatWouldRepeatTheLastTwoWaitsForTheNextHundredth) {
  StubClock::start_at(1000 * second + 37 * hundredth + 1000);
  host::LocalTimeOfDay clock(stub);
  EXPECT_EQ(clock.now().hundredths, 37) << "the first reading never waits";
  EXPECT_EQ(clock.now().hundredths, 37) << "one look again is answered at once";
  EXPECT_EQ(StubClock::sleeps, 0);
  EXPECT_EQ(clock.now().hundredths, 38) << "the same hundredth a third time: waited for the next one";
  EXPECT_EQ(StubClock::sleeps, 1);
  EXPECT_LT(StubClock::ns, 1000 * second + 38 * hundredth + hundredth / 10) << "woken at the tick, not later";
  StubClock::ns += 3 * hundredth;
  EXPECT_EQ(clock.now().hundredths, 41) << "a reading in a new hundredth comes at once";
  EXPECT_EQ(StubClock::sleeps, 1);
  StubClock::ns = 1000 * second + 99 * hundredth + 5;
  clock.now();
  clock.now();
  const pc::DosTime t = clock.now();
  EXPECT_EQ(t.hundredths, 0) << "the tick after .99 is the next second's .00";
  EXPECT_EQ(t.second, 1001 % 60) << "time zones differ from UTC by whole minutes";
}

class PauseOnTheHostClock : public MachineTest {};

TEST_F(PauseOnTheHostClock, FourSecondsEndOnTheSameHundredthWithOneReadingATick) {
  for (long long start_hundredth : {0LL, 37LL, 95LL}) {
    const long long start = 3600 * second + start_hundredth * hundredth + 4321;
    StubClock::start_at(start);
    host::LocalTimeOfDay clock(stub);
    m.clock.host = &clock;
    shell::pause_seconds(4);
    // The pause ends at the first reading of the fourth second after the start at or past the
    // start's hundredth (at most .90).
    const long long ended = StubClock::ns;
    const long long wanted = 3604 * second + std::min(start_hundredth, 90LL) * hundredth;
    EXPECT_GE(ended, wanted) << start_hundredth;
    EXPECT_LT(ended, wanted + hundredth) << start_hundredth;
    // One sleep and a few readings per hundredth passed: never a busy spin.
    const long long ticks = (ended - start) / hundredth;
    EXPECT_LE(StubClock::sleeps, ticks + 2) << start_hundredth;
    EXPECT_LE(StubClock::reads, 4 * (ticks + 2)) << start_hundredth;
  }
}

}  // namespace
