// The terminal front-end talking to a terminal over a pseudo-terminal: the test plays the terminal.
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>

#include "host/terminal/frontend.hpp"
#include "pc/machine.hpp"
#include "screen_model.hpp"

namespace {

// The test holds the master end and the front-end the slave end: send() is the user's typing and
// the terminal's answers, and output_ gathers what the front-end writes. A usual test calls start,
// start_running, stop_running and finish in that order. output_ and answered_ have no lock, so one
// thread at a time may read from the terminal.
class FakeTerminal : public ::testing::Test {
 protected:
  FakeTerminal() {
    // The size is set as the pair opens, so the front-end finds 80 x 30 from the start: the 25
    // rows of the emulated screen and five below it.
    winsize ws{};
    ws.ws_col = 80;
    ws.ws_row = 30;
    EXPECT_EQ(openpty(&master_, &slave_, nullptr, nullptr, &ws), 0);
    // Taken before a front-end changes the modes, as the reference for terminal_as_before().
    tcgetattr(slave_, &before_);
  }
  ~FakeTerminal() override {
    // Covers a test that returned early from a failed assertion. The flag is set before the
    // wake-up so that the woken loop sees it, and the thread is joined before its descriptors
    // close. After stop_running() there is nothing left to join.
    done_.store(true);
    m.changes.notify();
    if (runner_.joinable()) runner_.join();
    close(master_);
    close(slave_);
  }

  host::TerminalOptions options(int probe_ms = 1000) {
    host::TerminalOptions o;
    o.in_fd = o.out_fd = slave_;
    o.probe_timeout_ms = probe_ms;
    o.stand_in_hold = std::chrono::milliseconds(300);
    return o;
  }
  void send(const std::string& s) { ASSERT_EQ(write(master_, s.data(), s.size()), static_cast<ssize_t>(s.size())); }
  // Adds what the front-end writes within `ms` milliseconds to the output.
  void read_more(int ms) {
    // Returns as soon as something is there, with at most 4096 bytes a call, so callers loop. A
    // timeout leaves the output as it was.
    pollfd p{master_, POLLIN, 0};
    if (poll(&p, 1, ms) > 0) {
      char buf[4096];
      ssize_t n = read(master_, buf, sizeof buf);
      if (n > 0) output_.append(buf, static_cast<std::size_t>(n));
    }
  }
  // What the front-end wrote, until `until` shows up in it or the time is up.
  std::string read_until(const std::string& until, int ms = 2000) {
    // The search covers all output gathered so far, so a text that came earlier ends the wait at
    // once. The result is the whole output, also after a timeout, so callers must check for the
    // text themselves.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < deadline && output_.find(until) == std::string::npos) read_more(10);
    return output_;
  }
  // Answers the status queries not yet answered, as a terminal does once it has shown what came before.
  void answer_status() {
    // answered_ moves just past the start of each query answered, so a query gets one answer
    // however often this is called.
    for (std::size_t n; (n = output_.find("\x1b[5n", answered_)) != std::string::npos; answered_ = n + 1) send("\x1b[0n");
  }
  // Lets the front-end finish while the terminal keeps answering.
  void finish(host::TerminalFrontEnd& fe) {
    // fe.finish() occupies the calling thread, so a second one plays the terminal meanwhile. Until
    // the join, that thread alone touches output_ and answered_.
    std::atomic<bool> finished{false};
    std::thread terminal([this, &finished] {
      while (!finished.load()) {
        read_more(5);
        answer_status();
      }
    });
    fe.finish();
    finished.store(true);
    terminal.join();
  }
  // Starts the front-end while the terminal answers its questions with `answers`.
  bool start_answering(host::TerminalFrontEnd& fe, const std::string& answers) {
    // start() asks and then waits, so the answers must come from another thread. It holds them
    // back until the device attributes query has been written, and is joined before the test reads
    // output_ again.
    std::thread answer([this, &answers] {
      read_until("\x1b[c");
      send(answers);
    });
    const bool started = fe.start();
    answer.join();
    return started;
  }
  void start_running(host::TerminalFrontEnd& fe) {
    // The loop runs on its own thread until done_ is set, which leaves the test free to type and
    // to read the screen.
    runner_ = std::thread([this, &fe] { fe.run(done_); });
  }
  // Ends the loop as the process does: `done`, then a change that wakes it.
  void stop_running() {
    // The order matters: woken before the flag is set, the loop could go back to sleep and the
    // join would wait for it.
    done_.store(true);
    m.changes.notify();
    runner_.join();
  }
  template <typename Condition>
  bool eventually(Condition c, int ms = 2000) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    // The condition runs again every 2 ms until it holds, so it may also do work, such as taking
    // keys from the buffer as they arrive.
    while (!c()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
  }
  bool terminal_as_before() {
    termios now{};
    tcgetattr(slave_, &now);
    // Input, output, local and control flags and the control characters must all match; line
    // speeds are not compared.
    return now.c_iflag == before_.c_iflag && now.c_oflag == before_.c_oflag && now.c_lflag == before_.c_lflag &&
           now.c_cflag == before_.c_cflag && std::memcmp(now.c_cc, before_.c_cc, sizeof now.c_cc) == 0;
  }

  pc::Machine m;
  int master_ = -1, slave_ = -1;
  termios before_{};
  std::string output_;
  // Offset in output_ from which answer_status() looks for the next query.
  std::size_t answered_ = 0;
  // Atomic because the test's thread sets it while the loop's thread reads it.
  std::atomic<bool> done_{false};
  std::thread runner_;
};

}  // namespace

TEST_F(FakeTerminal, AKittyTerminalIsAskedThenGetsTheKeyboardProtocolAndShiftReachesTheBios) {
  host::TerminalFrontEnd fe(m, options());
  // The terminal answers while the user already types.
  ASSERT_TRUE(start_answering(fe, "\x1b[?0u" "m" "\x1b_Gi=31;OK\x1b\\" "\x1b[?62;4;22c"));
  // The reply "?0u" stands for the keyboard protocol, and the 4 among the device attributes for
  // sixel.
  EXPECT_TRUE(fe.caps().kitty_keyboard);
  EXPECT_TRUE(fe.caps().sixel);
  EXPECT_EQ(fe.shift_source(), host::ShiftSource::kitty_keyboard);
  // 31 is 1 + 2 + 4 + 8 + 16, all five flags of the keyboard protocol, among them the reporting of
  // key releases.
  EXPECT_NE(read_until("\x1b[>31u").find("\x1b[>31u"), std::string::npos);
  // The m came between two answers; it must be kept as a key and already be waiting before the
  // loop runs.
  auto typed = m.keyboard.try_pop();
  ASSERT_TRUE(typed.has_value());
  EXPECT_EQ(typed->ascii, 'm');

  start_running(fe);
  // 57447 is the right Shift key, and modifier value 2 is 1 plus the Shift bit.
  send("\x1b[57447;2u");
  EXPECT_TRUE(eventually([&] { return m.keyboard.shift_flags.load() == pc::shift_right; }));
  // Event type 3 is a release. The q (code 113) follows in the same write, so both must be taken
  // from one read.
  send("\x1b[57447;1:3u\x1b[113u");
  EXPECT_TRUE(eventually([&] { return m.keyboard.shift_flags.load() == 0 && m.keyboard.size() == 1; }));
  EXPECT_EQ(m.keyboard.try_pop()->ascii, 'q');
  stop_running();
  finish(fe);
  EXPECT_NE(output_.find("\x1b[<u"), std::string::npos) << "the keyboard protocol is left";
  EXPECT_TRUE(terminal_as_before());
}

// The flags follow the keys as they are pressed and released, whatever waits in the type-ahead: a
// capital typed while the program reads nothing leaves no Shift held behind it.
TEST_F(FakeTerminal, TheShiftFlagsFollowTheKeysAndNotTheTypeAhead) {
  // Fifteen keys fill the buffer, so the N typed later has no room until the test takes some out.
  m.keyboard.set_capacity(15);
  host::TerminalFrontEnd fe(m, options());
  ASSERT_TRUE(start_answering(fe, "\x1b[?0u\x1b[?62;4;22c"));
  start_running(fe);
  read_until("\x1b[>31u");
  send(std::string(15, 'x'));  // a full type-ahead, which the program does not read yet
  EXPECT_TRUE(eventually([&] { return m.keyboard.size() == 15; }));
  send("\x1b[57441;2:1u\x1b[110;2u");  // Shift down, N
  // Shift must show although the buffer is full and the N typed with it cannot go in yet.
  EXPECT_TRUE(eventually([&] { return m.keyboard.shift_flags.load() == pc::shift_left; }));
  send("\x1b[57441;1:3u");  // Shift up, the N still waiting behind the full buffer
  EXPECT_TRUE(eventually([&] { return m.keyboard.shift_flags.load() == 0; })) << "Shift is seen held after its release";
  std::string got;
  // Each try empties the buffer, which makes room for the waiting N; the sixteenth character is
  // that N.
  EXPECT_TRUE(eventually([&] {
    while (auto k = m.keyboard.try_pop()) got += static_cast<char>(k->ascii);
    return got.size() >= 16;
  }));
  EXPECT_EQ(got, std::string(15, 'x') + "N");
  EXPECT_EQ(m.keyboard.shift_flags.load(), 0) << "the N's Shift does not come back with it";
  stop_running();
  finish(fe);
}

TEST_F(FakeTerminal, ATerminalThatAnswersNothingGetsTheStandInKeyAndItsNoticeBelowTheScreen) {
  // No thread answers here, so start() gives up after its 30 ms and must still succeed.
  host::TerminalFrontEnd fe(m, options(30));
  ASSERT_TRUE(fe.start());
  EXPECT_FALSE(fe.caps().answered);
  EXPECT_EQ(fe.shift_source(), host::ShiftSource::stand_in);
  EXPECT_EQ(fe.graphics_method(), host::GraphicsMethod::half_blocks);
  start_running(fe);
  ScreenModel screen(80, 30);
  // The notice ends with these words, so waiting for them gives the model the complete line. Rows
  // count from 0, which makes 25 the first row below the emulated screen.
  screen.apply(read_until("F12 or Ctrl-\\."));
  EXPECT_EQ(screen.line(25).rfind("No Shift/Ctrl/Alt from this terminal: to stop a drawing, press F12", 0), 0u) << screen.line(25);
  for (int row = 0; row < 25; ++row) EXPECT_EQ(screen.line(row), std::string(80, ' ')) << "the emulated screen is untouched";

  send("\x1b[24~");  // F12
  EXPECT_TRUE(eventually([&] { return m.keyboard.shift_flags.load() == pc::shift_left; }, 250));
  EXPECT_TRUE(eventually([&] { return m.keyboard.shift_flags.load() == 0; }, 1000)) << "let go after a moment";
  EXPECT_EQ(m.keyboard.size(), 0u) << "the programs never see the key";
  send("\x1b");  // a lone Escape is known as such once nothing follows it
  EXPECT_TRUE(eventually([&] { return m.keyboard.size() == 1; }));
  EXPECT_EQ(m.keyboard.try_pop()->ascii, 0x1B);
  stop_running();
  finish(fe);
  EXPECT_TRUE(terminal_as_before());
}

TEST_F(FakeTerminal, NoFrameFollowsUntilTheTerminalHasShownTheLastOne) {
  host::TerminalFrontEnd fe(m, options());
  ASSERT_TRUE(start_answering(fe, "\x1b[?1;2c"));
  start_running(fe);
  read_until("\x1b[5n");  // the first frame, with its status query
  // The length once the first frame's query is in; as long as that query is unanswered, the output
  // may not grow.
  const std::size_t first = output_.size();
  m.write_linear(0xB0000, 'A');
  m.changes.publish();  // the program then rests (a key wait), where its writes are published
  std::this_thread::sleep_for(std::chrono::milliseconds(80));
  // This text does not come, so the call simply gathers for 20 ms whatever has been written.
  read_until("never", 20);
  EXPECT_EQ(output_.size(), first) << "no new frame while the last one is unanswered";
  answer_status();
  // Searched from the end of the first frame, so an earlier match cannot pass for the new one.
  EXPECT_NE(read_until("A\x1b[0m").find("A\x1b[0m", first), std::string::npos);
  stop_running();
  finish(fe);
  EXPECT_TRUE(terminal_as_before());
}

TEST_F(FakeTerminal, APasteLongerThanTheKeyBufferReachesTheProgramWhole) {
  m.keyboard.set_capacity(15);
  host::TerminalFrontEnd fe(m, options(30));
  ASSERT_TRUE(fe.start());
  start_running(fe);
  // 41 characters against a buffer of 15: the loop has to hold the rest and refill the buffer in
  // order as the condition below empties it.
  const std::string pasted = "m21 4 1 -2 1.25 -1.25 all of it, in order";
  send(pasted);
  std::string got;
  EXPECT_TRUE(eventually([&] {
    while (auto k = m.keyboard.try_pop()) got += static_cast<char>(k->ascii);
    return got.size() >= pasted.size();
  }));
  EXPECT_EQ(got, pasted);
  stop_running();
  finish(fe);
}

TEST_F(FakeTerminal, TheLoopSleepsUntilTheMachineChangesAndThenDrawsTheChange) {
  host::TerminalFrontEnd fe(m, options(30));
  ASSERT_TRUE(fe.start());
  start_running(fe);
  read_until("F12 or Ctrl-\\.");
  // Lets the work of starting settle before the count of wake-ups is taken.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  const uint64_t woken = fe.wake_ups();
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  // One wake-up is allowed for something still under way at the first count; a loop that polls
  // would pass that limit within 300 ms.
  EXPECT_LE(fe.wake_ups(), woken + 1) << "nothing changed, nothing to wait for";
  // A cell is two bytes, character then attribute, so cell 81 of rows 80 wide is row 1, column 1.
  m.write_linear(0xB0000 + 2 * 81, 'Z');  // row 1, column 1
  ScreenModel screen(80, 30);
  screen.apply(read_until("Z"));
  EXPECT_EQ(screen.line(1).substr(0, 2), " Z");
  stop_running();
  finish(fe);
}

TEST_F(FakeTerminal, ATerminalTooSmallIsToldSoUntilItGrowsAndThenGetsTheWholeScreen) {
  winsize small{};
  small.ws_col = 60;
  small.ws_row = 20;
  // Both ends share one size, so setting it on the master is what the front-end finds on the
  // slave.
  ioctl(master_, TIOCSWINSZ, &small);
  // Written to the last row of the emulated screen, which can appear once all 25 rows fit.
  for (int i = 0; i < 5; ++i) m.write_linear(0xB0000 + 2 * (24 * 80 + i), static_cast<uint8_t>("SMALL"[i]));
  host::TerminalFrontEnd fe(m, options(30));
  ASSERT_TRUE(fe.start());
  start_running(fe);
  EXPECT_NE(read_until("60 x 20").find("VELDRIX needs 80 x 25; this terminal is 60 x 20"), std::string::npos);
  winsize large{};
  large.ws_col = 80;
  large.ws_row = 30;
  ioctl(master_, TIOCSWINSZ, &large);
  // The pseudo-terminal is not the test's controlling terminal, so no signal comes from the resize
  // and the test raises it.
  raise(SIGWINCH);  // what the kernel sends the terminal's foreground programs
  const std::size_t from = output_.size();
  read_until("SMALL");
  ScreenModel screen(80, 30);
  // The model starts empty and gets the output from the resize on, so what it shows must have been
  // drawn anew and not left over.
  screen.apply(output_.substr(from));
  EXPECT_EQ(screen.line(24).substr(0, 5), "SMALL") << "the emulated screen, drawn in full";
  EXPECT_EQ(screen.line(0).find("needs"), std::string::npos);
  stop_running();
  finish(fe);
}

TEST_F(FakeTerminal, AFailedFileIsToldBelowTheScreenOrInTheTitleWhenThereIsNoRowForIt) {
  for (int rows : {30, 25}) {
    winsize ws{};
    ws.ws_col = 80;
    ws.ws_row = static_cast<unsigned short>(rows);
    ioctl(master_, TIOCSWINSZ, &ws);
    // Each size gets its own machine, so the error of the first round is not pending in the
    // second.
    pc::Machine machine;
    host::TerminalFrontEnd fe(machine, options(30));
    ASSERT_TRUE(fe.start());
    // Otherwise the waits below would find the title and the message of the round before.
    output_.clear();
    std::atomic<bool> done{false};
    std::thread runner([&] { fe.run(done); });
    read_until("\x1b]2;VELDRIX");
    // The name holds an escape sequence that would clear the screen. The escape byte must come out
    // as a question mark, which leaves the rest as plain text.
    machine.dos.add_file_error("cannot open \"a\x1b[2Jb.scr\": No such file or directory");
    read_until("directory");
    EXPECT_EQ(output_.find("a\x1b[2Jb"), std::string::npos) << "control characters are not passed on";
    ScreenModel screen(80, rows);
    screen.apply(output_);
    if (rows > 25) {
      EXPECT_EQ(screen.line(25).rfind("cannot open \"a?[2Jb.scr\": No such file or directory", 0), 0u) << screen.line(25);
    } else {
      // With 25 rows the emulated screen fills the terminal, so the message goes into the window
      // title.
      EXPECT_NE(output_.find("\x1b]2;VELDRIX - cannot open \"a?[2Jb.scr\": No such file or directory"), std::string::npos);
    }
    done.store(true);
    machine.changes.notify();
    runner.join();
    finish(fe);
  }
}

// A frame caught while the program switches modes shows the CRTC's passing geometry, here 45 x 87
// cells, which reaches far below the 80 x 25 screen that follows; nothing of it may stay there.
TEST_F(FakeTerminal, CellsOutsideTheScreenTheCardShowsAreBlankAfterEveryFrame) {
  winsize large{};
  large.ws_col = 200;
  large.ws_row = 60;
  ioctl(master_, TIOCSWINSZ, &large);
  // The first 2000 cells, all that an 80 x 25 screen shows, are blank. At 45 cells a row the X's
  // begin in row 44, which this 60-row terminal can show, so an X seen later must be left from the
  // passing geometry.
  for (uint32_t cell = 0; cell < 45 * 87; ++cell) {
    m.card.set_memory(2 * cell, cell < 80 * 25 ? ' ' : 'X');
    m.card.set_memory(2 * cell + 1, 0x07);
  }
  host::TerminalFrontEnd fe(m, options(30));
  ASSERT_TRUE(fe.start());
  start_running(fe);
  read_until("F12 or Ctrl-\\.");
  // CRTC registers 1 and 6 hold the displayed columns and rows.
  m.card.set_crtc(1, 45);
  m.card.set_crtc(6, 87);
  // Waits until a frame with the passing geometry has been drawn; without it there would be
  // nothing to clean up.
  read_until("XXXXXXXXXX");
  const std::string marker = "80 x 25 again";
  for (std::size_t i = 0; i < marker.size(); ++i) m.write_linear(0xB0000 + 2 * i, static_cast<uint8_t>(marker[i]));
  m.card.set_crtc(1, 80);
  m.card.set_crtc(6, 25);
  read_until(marker);
  ScreenModel screen(200, 60);
  // The model gets the output from the beginning, so cells of the larger frame stay in it unless a
  // later frame blanks them.
  screen.apply(output_);
  EXPECT_EQ(screen.line(0).substr(0, marker.size()), marker);
  for (int row = 0; row < 60; ++row) {
    const std::string line = screen.line(row);
    EXPECT_EQ(line.find('X'), std::string::npos) << "row " << row << ": " << line;
    if (row < 25) {
      EXPECT_EQ(line.find_first_not_of(' ', 80), std::string::npos) << "row " << row << " right of the screen";
    }
  }
  stop_running();
  finish(fe);
}
