// The parameter screens: prompts at fixed places, answers read by formatted input into the caller's
// variables, and the save question with the drawing notice.
#include "shell/parameter_screens.hpp"

#include "herc/herc.hpp"
#include "shell/console.hpp"

namespace shell {

namespace {
struct Field {
  const char* label;
  int16_t column, row;  // of the label; the answer follows it
};

void read_window(const Field* fields, float* const* values, int n) {
  herc::clear_text_screen();
  for (int i = 0; i < n; ++i) herc::write_text(fields[i].column, fields[i].row, fields[i].label, herc::attr_normal);
  for (int i = 0; i < n; ++i) {
    int16_t length = 0;
    while (fields[i].label[length]) ++length;
    herc::set_cursor(static_cast<int16_t>(fields[i].column + length), fields[i].row);
    read_formatted("%f", values[i]);
  }
}
}  // namespace

void get_limits(int16_t* iteration_limit, int16_t* modulus) {
  herc::clear_text_screen();
  herc::write_text(1, 7, "Please enter maximum number of iterations: ", herc::attr_normal);
  read_formatted("%d", iteration_limit);
  herc::write_text(1, 9, "Please enter maximum modulus: ", herc::attr_normal);
  read_formatted("%d", modulus);
}

void get_mandel_window(float* pmax, float* pmin, float* qmax, float* qmin) {
  const Field fields[] = {{"Pmax = ", 5, 5}, {"Pmin = ", 5, 7}, {"Qmax = ", 5, 9}, {"Qmin = ", 5, 11}};
  float* const values[] = {pmax, pmin, qmax, qmin};
  read_window(fields, values, 4);
}

void get_julia_window(float* xmax, float* xmin, float* ymax, float* ymin, float* p, float* q) {
  const Field fields[] = {{"Xmax = ", 5, 5},  {"Xmin = ", 5, 7}, {"Ymax = ", 5, 9},
                          {"Ymin = ", 5, 11}, {"P = ", 5, 13},   {"Q = ", 5, 15}};
  float* const values[] = {xmax, xmin, ymax, ymin, p, q};
  read_window(fields, values, 6);
}

void ask_save(uint8_t* save_flag, char* name) {
  herc::text_mode();
  herc::write_text(5, 2, "Will you want to save this screen? (Y/N) ", herc::attr_normal);
  if (to_upper(read_key()) == 'Y') {
    herc::write_text(5, 4, "Please enter file name - ", herc::attr_normal);
    read_formatted("%13s", name);  // the buffer holds 13 characters and the zero
    *save_flag = 1;
  } else {
    *save_flag = 0;
  }
  herc::clear_text_screen();
  herc::write_text(6, 12, " Press any shift key to quit drawing - then any key returns to menu ", herc::attr_reverse);
  pause_seconds(4);
}

}  // namespace shell
