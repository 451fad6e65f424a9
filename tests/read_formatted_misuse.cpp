// Calls of read_formatted for format_check.sh: MISUSE 0 is every fitting form, which must compile;
// each other number one format that does not fit its variable, which must not.
#include <cstdint>

#include "shell/console.hpp"

void fitting() {
  int16_t v = 0;
  float f = 0.0f;
  char name[14] = "";
  char line[200] = "";
  shell::read_formatted("%d", &v);
  shell::read_formatted("%f", &f);
  shell::read_formatted("%13s", name);
  shell::read_formatted("%s", name);
  shell::read_formatted("%199s", line);
}

#if MISUSE == 1
void misuse() { float f; shell::read_formatted("%d", &f); }        // an integer into a real
#elif MISUSE == 2
void misuse() { int16_t v; shell::read_formatted("%f", &v); }      // a real into an integer
#elif MISUSE == 3
void misuse() { char name[14]; shell::read_formatted("%14s", name); }  // no room for the zero byte
#elif MISUSE == 4
void misuse() { char name[14]; shell::read_formatted("%d", name); }    // an integer into characters
#elif MISUSE == 5
void misuse() { int16_t v; shell::read_formatted("%5d", &v); }     // a width the integer form has not
#elif MISUSE == 6
void misuse() { char name[14]; shell::read_formatted("%0s", name); }   // a word of no characters
#endif
