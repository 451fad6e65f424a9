// A fresh emulated PC for each test, with the programs' globals as a new start leaves them.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "herc/herc.hpp"
#include "host/files/posix_files.hpp"
#include "pc/machine.hpp"
#include "shell/console.hpp"
#include "shell/shell.hpp"

class MachineTest : public ::testing::Test {
 protected:
  MachineTest() {
    herc::shown_page = 0;
    herc::draw_page = 0;
    shell::menu_choice = 0;
    shell::reset_console();
    m.dos.host_files = &files;
  }

  // The characters of the text cells from (column, row) on.
  std::string text_at(int column, int row, int length) const {
    std::string s;
    for (int i = 0; i < length; ++i)
      s += static_cast<char>(m.card.memory(static_cast<uint32_t>((row * 80 + column + i) * 2)));
    return s;
  }
  uint8_t attr_at(int column, int row) const {
    return m.card.memory(static_cast<uint32_t>((row * 80 + column) * 2 + 1));
  }
  int run(void (*program)()) { return pc::run_program(program); }

  host::PosixFiles files;
  pc::Machine m;
};
