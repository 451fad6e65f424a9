#include <csignal>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "machine_fixture.hpp"
#include "pc/pc.hpp"

namespace {
using MachineDeviceTest = MachineTest;
}

TEST_F(MachineDeviceTest, SegmentsB000AndB800ReachTheSameSixtyFourKilobytes) {
  // 0xB800 * 16 + 0x0010 is 0xB8010, which lies 0x8010 past the card's base at 0xB0000.
  pc::write_byte(0xB800, 0x0010, 0x5A);
  EXPECT_EQ(m.card.memory(0x8010), 0x5A);
  EXPECT_EQ(pc::read_byte(0xB000, 0x8010), 0x5A);
  pc::write_word(0xB000, 0xFFFF, 0x1234);  // the high byte wraps to offset 0 of the segment
  EXPECT_EQ(m.card.memory(0xFFFF), 0x34);
  EXPECT_EQ(m.card.memory(0x0000), 0x12);
  pc::write_byte(0xA000, 0x0000, 0x77);  // outside the card: nothing there
  EXPECT_EQ(pc::read_byte(0xA000, 0x0000), 0xFF);
}

// A word whose low byte is the card's last (BFFFFh, from B800h or BFFFh) has its high byte at C0000h,
// where nothing is: the card's first byte keeps its value. The word before it fills the last two.
TEST_F(MachineDeviceTest, AWordAtTheCardsLastByteLeavesItsHighByteOutsideTheCard) {
  for (const auto& [seg, offset] : {std::pair<uint16_t, uint16_t>{0xB800, 0x7FFF}, {0xBFFF, 0x000F}}) {
    m.card.set_memory(0x0000, 0x11);
    m.card.set_memory(0xFFFE, 0x00);
    pc::write_word(seg, offset, 0x5678);
    EXPECT_EQ(m.card.memory(0xFFFF), 0x78) << seg << ":" << offset;
    EXPECT_EQ(m.card.memory(0x0000), 0x11) << seg << ":" << offset;
    pc::write_word(seg, static_cast<uint16_t>(offset - 1), 0x9ABC);
    EXPECT_EQ(m.card.memory(0xFFFE), 0xBC);
    EXPECT_EQ(m.card.memory(0xFFFF), 0x9A);
  }
}

TEST_F(MachineDeviceTest, ThePortTraceIsOffUntilSwitchedOnAndThenRecordsEveryAccessInOrder) {
  pc::out_byte(0x3B8, 0x0A);
  pc::in_byte(0x3BA);
  EXPECT_TRUE(m.bus.trace.empty()) << "a machine keeps no trace of its own accord";
  m.bus.tracing = true;
  pc::out_byte(0x3B8, 0x0A);
  // The value is kept so that the trace entry can be compared with what the caller got, whatever
  // the status bits were.
  uint8_t v = pc::in_byte(0x3BA);
  pc::in_byte(0x2F8);  // no device: an open bus
  ASSERT_EQ(m.bus.trace.size(), 3u);
  EXPECT_EQ(m.bus.trace[0], (pc::PortAccess{0x3B8, 0x0A, true}));
  EXPECT_EQ(m.bus.trace[1], (pc::PortAccess{0x3BA, v, false}));
  EXPECT_EQ(m.bus.trace[2], (pc::PortAccess{0x2F8, 0xFF, false}));
}

TEST_F(MachineDeviceTest, TheMonitorShowsWhatTheCardsRegistersSay) {
  struct Case {
    uint8_t config, mode;
    pc::DisplayState::Kind kind;
    uint16_t page_offset;
  };
  using K = pc::DisplayState::Kind;
  // Mode bit 1 asks for graphics, bit 3 turns the picture on and bit 7 picks page 1; config bit 0
  // permits graphics and bit 1 permits page 1. So 0x8A under config 0x01 is graphics on page 0,
  // and 0x02, without bit 3, is blank.
  const Case cases[] = {
      {0x03, 0x0A, K::graphics, 0x0000}, {0x03, 0x8A, K::graphics, 0x8000},
      {0x01, 0x8A, K::graphics, 0x0000},  // page 1 not enabled by the switch
      {0x00, 0x0A, K::text, 0},           // graphics not allowed by the switch
      {0x03, 0x02, K::blank, 0},          {0x00, 0x28, K::text, 0},
      {0x00, 0x00, K::blank, 0},
  };
  for (const Case& c : cases) {
    m.card.port_out(0x3BF, c.config);
    m.card.port_out(0x3B8, c.mode);
    pc::DisplayState d = m.card.display();
    EXPECT_EQ(d.kind, c.kind) << int(c.config) << " " << int(c.mode);
    if (d.kind == K::graphics) {
      EXPECT_EQ(d.page_offset, c.page_offset);
    }
  }
}

TEST_F(MachineDeviceTest, GeometryComesFromTheCrtcRegisters) {
  // Port 0x3B4 selects a CRTC register and 0x3B5 writes it, so the index has to go first each
  // time.
  m.card.port_out(0x3B4, 1);
  m.card.port_out(0x3B5, 40);  // 40 columns
  m.card.port_out(0x3B4, 6);
  m.card.port_out(0x3B5, 20);  // 20 rows
  pc::DisplayState d = m.card.display();
  EXPECT_EQ(d.columns, 40);
  EXPECT_EQ(d.rows, 20);
}

TEST_F(MachineDeviceTest, TeletypeWritesAtTheCursorAndHandlesControlCodes) {
  herc::write_text(0, 0, "....", 0x70);
  m.bios.set_cursor(0, 0);
  // The backspace moves from column 2 to column 1, where c replaces b; 07h rings the bell and
  // prints nothing, which leaves the cursor at column 2.
  for (char c : std::string("ab\bc\x07")) pc::bios_teletype(static_cast<uint8_t>(c), 0, 0);
  EXPECT_EQ(text_at(0, 0, 4), "ac..");
  EXPECT_EQ(attr_at(0, 0), 0x70) << "the cell keeps its attribute";
  EXPECT_EQ(m.bios.bells, 1);
  pc::bios_teletype('\r', 0, 0);
  pc::bios_teletype('\n', 0, 0);
  EXPECT_EQ(m.bios.cursor_row(), 1);
  EXPECT_EQ(m.bios.cursor_column(), 0);
}

TEST_F(MachineDeviceTest, TeletypeScrollsAtTheBottomRow) {
  herc::write_text(0, 1, "second", 0x07);
  herc::write_text(0, 24, "last", 0x07);
  // set_cursor takes the row first, while text_at and write_text take the column first. x and y
  // fill columns 78 and 79, the screen moves up one row, and z lands in column 0 of the new bottom
  // row.
  m.bios.set_cursor(24, 78);
  for (char c : std::string("xyz")) pc::bios_teletype(static_cast<uint8_t>(c), 0, 0);
  EXPECT_EQ(text_at(0, 0, 6), "second");
  EXPECT_EQ(text_at(0, 23, 4), "last");
  EXPECT_EQ(text_at(78, 23, 2), "xy");
  EXPECT_EQ(text_at(0, 24, 2), "z ");
  EXPECT_EQ(m.bios.cursor_row(), 24);
  EXPECT_EQ(m.bios.cursor_column(), 1);
}

TEST_F(MachineDeviceTest, EquipmentWordSaysMonochromeAndShiftFlagsAreTheHeldKeys) {
  EXPECT_EQ(pc::bios_equipment() & 0x30, 0x30);
  m.keyboard.shift_flags = pc::shift_left | pc::lock_caps;
  EXPECT_EQ(pc::bios_shift_flags(), 0x42);
  EXPECT_EQ(m.bios.shift_polls(), 1u);
}

TEST_F(MachineDeviceTest, AFullBufferDropsTheKey) {
  pc::Keyboard k(15);
  for (int i = 0; i < 15; ++i) EXPECT_TRUE(k.push_char('a'));
  EXPECT_FALSE(k.push_char('b'));
  EXPECT_EQ(k.size(), 15u);
}

TEST_F(MachineDeviceTest, AQuitRequestEndsAKeyWait) {
  m.dos.wait_for_keys = true;
  std::thread t([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    m.dos.request_quit(0);
  });
  // The expected 0 is the status given to request_quit. The check must not be a fatal one: leaving
  // the test before join would destroy a joinable thread and terminate the process.
  EXPECT_EQ(pc::run_program([] { pc::dos_direct_input(); }), 0);
  t.join();
}

TEST_F(MachineDeviceTest, DosStringOutputStopsAtTheDollar) {
  pc::dos_write_string("OK\r\n$ignored");
  EXPECT_EQ(m.dos.stdout_text, "OK\r\n");
}

TEST_F(MachineDeviceTest, AnUnmaskedArithmeticExceptionEndsTheProgramWithTheRunTimesMessage) {
  // The low six bits of the control word mask one exception each. 0x0332 leaves invalid (bit 0),
  // zero divide (bit 2) and overflow (bit 3) unmasked; 0x037F masks all six, and the last row
  // masks overflow alone in addition.
  const struct {
    uint16_t control_word;
    uint8_t exceptions;
    const char* message;  // empty: masked, the program goes on
  } cases[] = {
      {0x0332, pc::fpu_overflow, "Floating point error: Overflow."},
      {0x0332, pc::fpu_invalid, "Floating point error: Domain."},
      {0x0332, pc::fpu_zero_divide, "Floating point error: Singularity (or div by zero)."},
      {0x037F, pc::fpu_overflow | pc::fpu_invalid, ""},
      {0x0332 | pc::fpu_overflow, pc::fpu_overflow, ""},
  };
  for (const auto& c : cases) {
    m.dos.stderr_text.clear();
    pc::fpu_load_control_word(c.control_word);
    EXPECT_EQ(pc::fpu_control_word(), c.control_word);
    int status = pc::run_program([&] { pc::fpu_signal(c.exceptions); });
    EXPECT_EQ(m.dos.stderr_text, c.message);
    EXPECT_EQ(status, *c.message ? 3 : 0) << c.message;
  }
}

// A front-end on another thread sees the counts of writes and polls as last published: never more
// than a batch behind during a run of them, and all of them at any other change and wherever the
// program may rest a while.
TEST_F(MachineDeviceTest, WhatAFrontEndSeesOfTheCountsIsNeverABatchBehindAndWholeWhereTheProgramRests) {
  const auto shown_all = [&] {
    return m.card.shown_memory_writes() == m.card.memory_writes() && m.bios.shown_shift_polls() == m.bios.shift_polls();
  };
  for (int pixel = 0; pixel < 1000; ++pixel) {
    pc::write_byte(0xB000, static_cast<uint16_t>(pixel), 0xFF);
    pc::bios_shift_flags();
    ASSERT_LT(m.card.memory_writes() - m.card.shown_memory_writes(), pc::SharedCount::batch) << pixel;
    ASSERT_LT(m.bios.shift_polls() - m.bios.shown_shift_polls(), pc::SharedCount::batch) << pixel;
  }
  const struct {
    const char* what;
    std::function<void()> call;
  } rests[] = {
      {"a register written", [] { pc::out_byte(0x3B8, 0x0A); }},
      {"the cursor set", [] { pc::bios_set_cursor(0, 1, 2); }},
      {"the clock read", [] { pc::dos_get_time(); }},
      {"a port read", [] { pc::in_byte(0x3BA); }},
      {"the serial port's status", [] { pc::bios_serial_status(0); }},
      {"standard output written", [] { pc::dos_write(pc::stdout_handle, "x", 1); }},
      {"a notice put on the screen", [] { pc::screen_notice("x"); }},
      {"the program's end", [] { pc::run_program([] { pc::write_byte(0xB000, 0, 1); }); }},
  };
  for (const auto& r : rests) {
    pc::write_byte(0xB000, 0, 0);
    pc::write_byte(0xB000, 1, 0);
    pc::bios_shift_flags();
    EXPECT_FALSE(shown_all()) << r.what << ": a change just made waits for its batch";
    r.call();
    EXPECT_TRUE(shown_all()) << r.what;
  }
}

// The drawing's end as a front-end sees it: once the program waits for a key, every pixel is shown.
TEST_F(MachineDeviceTest, AFrontEndThatSeesAKeyWaitSeesEveryWriteAndPollBeforeIt) {
  m.dos.wait_for_keys = true;
  std::thread program([] {
    pc::run_program([] {
      for (uint16_t i = 0; i < 10; ++i) {
        pc::write_byte(0xB000, i, 0xFF);
        pc::bios_shift_flags();
      }
      pc::dos_direct_input();
    });
  });
  while (!m.dos.waiting_for_key()) std::this_thread::yield();
  EXPECT_EQ(m.card.shown_memory_writes(), 10u);
  EXPECT_EQ(m.bios.shown_shift_polls(), 10u);
  m.keyboard.push_char('a');
  program.join();
}

// The front-end arms the signal, looks, then sleeps: the change that wakes it is published when it
// looks again, and so are changes its look came too early for, once the program rests.
TEST_F(MachineDeviceTest, AnArmedSignalPublishesTheCountsBeforeItTellsTheFrontEnd) {
  struct Look {
    uint64_t writes, polls;
  };
  std::vector<Look> told;
  m.changes.set_listener([&] { told.push_back({m.card.shown_memory_writes(), m.bios.shown_shift_polls()}); });
  pc::write_byte(0xB000, 0, 1);  // unpublished, and nobody armed: nothing told
  pc::bios_shift_flags();
  EXPECT_TRUE(told.empty());
  m.changes.arm();
  pc::write_byte(0xB000, 1, 1);  // told once, with everything so far
  pc::write_byte(0xB000, 2, 1);
  ASSERT_EQ(told.size(), 1u);
  EXPECT_EQ(told[0].writes, 2u);
  EXPECT_EQ(told[0].polls, 1u);
  pc::bios_shift_flags();  // before the look that arms again: not yet published
  m.changes.arm();
  EXPECT_EQ(m.bios.shown_shift_polls(), 1u);
  pc::dos_get_time();  // the program rests
  ASSERT_EQ(told.size(), 2u);
  EXPECT_EQ(told[1].writes, 3u);
  EXPECT_EQ(told[1].polls, 2u);
  m.changes.arm();
  pc::dos_get_time();  // nothing new to show: nothing told
  EXPECT_EQ(told.size(), 2u);
}

TEST(MachineDeathTest, APlatformCallWithNoMachineStopsWithOneClearLine) {
#if VELDRIX_TEST_EMULATED
  // An emulator cannot start the program again, and adds a line of its own on the signal.
  GTEST_FLAG_SET(death_test_style, "fast");
  const char* const end = "";
#else
  // This style runs the test binary again for the child process instead of only forking, which
  // matters once other threads exist.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const char* const end = "$";
#endif
  EXPECT_EXIT(pc::in_byte(0x3BA), ::testing::KilledBySignal(SIGABRT),
              std::string("^pc: a platform call was made with no emulated machine; create a pc::Machine first\n") + end);
}
