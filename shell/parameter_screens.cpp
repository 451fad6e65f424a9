/*
 * Draws prompts and reads the typed answers straight into the caller's variables. The two window
 * functions only pair labels with destinations, and a shared helper draws and reads them; the
 * other screens place their own prompts. Numbers and the file name come from buffered line input,
 * while the save question takes a single key past that buffer.
 */
#include "shell/parameter_screens.hpp"

#include <cstring>

#include "herc/herc.hpp"
#include "shell/console.hpp"

namespace shell {

namespace {

const char iterations_prompt[] = "Please enter maximum number of iterations: ";
const char modulus_prompt[] = "Please enter maximum modulus: ";
const char save_question[] = "Will you want to save this screen? (Y/N) ";
const char file_name_prompt[] = "Please enter file name - ";
const char drawing_notice[] = " Press any shift key to quit drawing - then any key returns to menu ";
static_assert(sizeof iterations_prompt - 1 == 43 && sizeof modulus_prompt - 1 == 30);
static_assert(sizeof save_question - 1 == 41 && sizeof file_name_prompt - 1 == 25);
static_assert(sizeof drawing_notice - 1 == 68);

// A window screen: every label first, at column 5 of every other row from row 5 on; then each answer,
// read just after its label, in the same order.
void window_screen(const char* const labels[], float* const values[], int count) {
  herc::clear_text_screen();
  for (int i = 0; i < count; ++i) herc::write_text(5, static_cast<int16_t>(5 + 2 * i), labels[i], herc::attr_normal);
  for (int i = 0; i < count; ++i) {
    // All labels are already drawn, so the cursor must be moved back to each one: "Qmax = " has 7
    // characters and index 2, which puts its answer at column 12, row 9.
    herc::set_cursor(static_cast<int16_t>(5 + std::strlen(labels[i])), static_cast<int16_t>(5 + 2 * i));
    read_formatted("%f", values[i]);
  }
}

}  // namespace

void get_limits(int16_t* max_iterations, int16_t* max_modulus) {
  herc::clear_text_screen();
  herc::write_text(1, 7, iterations_prompt, herc::attr_normal);
  // Typing "100 4" here answers both questions: 100 is stored now, and the 4 stays buffered for
  // the modulus read, which then does not wait.
  read_formatted("%d", max_iterations);
  herc::write_text(1, 9, modulus_prompt, herc::attr_normal);
  read_formatted("%d", max_modulus);
}

void get_mandel_window(float* Pmax, float* Pmin, float* Qmax, float* Qmin) {
  const char* const labels[] = {"Pmax = ", "Pmin = ", "Qmax = ", "Qmin = "};
  float* const values[] = {Pmax, Pmin, Qmax, Qmin};
  window_screen(labels, values, 4);
}

void get_julia_window(float* Xmax, float* Xmin, float* Ymax, float* Ymin, float* P, float* Q) {
  const char* const labels[] = {"Xmax = ", "Xmin = ", "Ymax = ", "Ymin = ", "P = ", "Q = "};
  float* const values[] = {Xmax, Xmin, Ymax, Ymin, P, Q};
  window_screen(labels, values, 6);
}

void ask_save(uint8_t* save_flag, char (&file_name)[file_name_chars + 1]) {
  herc::text_mode();
  herc::write_text(5, 2, save_question, herc::attr_normal);
  if (to_upper(read_key()) == 'Y') {
    herc::write_text(5, 4, file_name_prompt, herc::attr_normal);
    // Column 5, row 5 is where a notice about a shortened name goes; the name itself is typed on
    // row 4, after the prompt.
    read_file_name(file_name, 5, 5);
    *save_flag = 1;
  } else {
    *save_flag = 0;
  }
  herc::clear_text_screen();
  herc::write_text(6, 12, drawing_notice, herc::attr_reverse);
  pause_seconds(4);
}

}  // namespace shell
