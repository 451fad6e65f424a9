// What the programs' side asks of the page it runs in. On the page's one thread, a call that waits
// hands the page's event loop its turn (the program is suspended meanwhile) and goes on afterwards;
// a program on a thread of its own (a build with threads) just waits, and reaches the page's side
// on the page's thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "pc/clock.hpp"

namespace host::page {

// Tells the page, from the program's thread, that the monitor shows something new: it draws a frame
// when the display is next refreshed. Nothing else wakes the page's drawing but a blink, a resize or
// the page's own controls.
void screen_changed();

#ifndef __EMSCRIPTEN_PTHREADS__
// Lets the page draw and take input, and goes on as soon as it has.
void yield();
// Waits until the page has given the keyboard a key or asked the program to end.
void wait_for_input();
#endif
// Waits this long, the page running meanwhile.
void sleep_ms(int ms);
// Milliseconds from a fixed moment, never going back.
double now_ms();
// The local time of day of the user's machine.
pc::DosTime local_time();

// Hands every file of the page's storage to the files of the emulated PC (PageFiles::put) and
// returns once they are there.
void load_stored_files();
// A setting the page chose (DRESK_DEVICE), or "".
std::string setting(const char* name);

// A file written whole into the page's storage: the page keeps it and offers it as a download.
void file_saved(const std::string& name, const uint8_t* data, std::size_t size);
// The program has ended with this status: what it wrote on standard error (with its host's
// end-of-run lines) and on standard output.
void program_ended(int status, const std::string& standard_error, const std::string& standard_output);

}  // namespace host::page
