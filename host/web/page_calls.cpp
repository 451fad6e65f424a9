#include "host/web/page_calls.hpp"

#include <emscripten.h>

#include <chrono>
#include <cstdlib>
#include <thread>

// The page's side of each call is a function of the object the page gave the module as `page`. It
// lives on the page's thread: a program on a thread of its own reaches it there and waits for the
// answer (the page's thread never waits for the program's, so the two cannot hold each other up).

#ifndef __EMSCRIPTEN_PTHREADS__
// A message to itself gives the page its turn without the clamping of nested timers.
EM_ASYNC_JS(void, page_yield, (), { await Module["page"].yieldTurn(); });
EM_ASYNC_JS(void, page_wait_for_input, (), { await Module["page"].waitForInput(); });
EM_ASYNC_JS(void, page_sleep, (int ms), { await new Promise(resolve => setTimeout(resolve, ms)); });
#endif
// Hours, minutes, seconds and hundredths, a byte each from the top.
EM_JS(uint32_t, page_local_time, (), {
  const now = new Date();
  return ((now.getHours() << 24) | (now.getMinutes() << 16) | (now.getSeconds() << 8) |
          Math.floor(now.getMilliseconds() / 10)) >>> 0;
});

namespace host::page {

#ifndef __EMSCRIPTEN_PTHREADS__
void yield() { page_yield(); }
void wait_for_input() { page_wait_for_input(); }
void sleep_ms(int ms) { page_sleep(ms); }
#else
void sleep_ms(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }
#endif
double now_ms() { return emscripten_get_now(); }
// Queued for the page's thread when called on another; at once on the page's own.
void screen_changed() { MAIN_THREAD_ASYNC_EM_ASM({ Module["page"].screenChanged(); }); }

pc::DosTime local_time() {
  const uint32_t t = page_local_time();
  return pc::DosTime{static_cast<uint8_t>(t >> 24), static_cast<uint8_t>(t >> 16), static_cast<uint8_t>(t >> 8),
                     static_cast<uint8_t>(t)};
}

// The module is passed on: main runs before the page has it from the module's promise.
void load_stored_files() { MAIN_THREAD_EM_ASM({ Module["page"].loadStoredFiles(Module); }); }

std::string setting(const char* name) {
  char* text = reinterpret_cast<char*>(MAIN_THREAD_EM_ASM_INT({
    const value = Module["page"].setting(UTF8ToString($0)) || "";
    const size = lengthBytesUTF8(value) + 1;
    const text = _malloc(size);
    stringToUTF8(value, text, size);
    return text;
  }, name));
  std::string value = text;
  std::free(text);
  return value;
}

void file_saved(const std::string& name, const uint8_t* data, std::size_t size) {
  MAIN_THREAD_EM_ASM({ Module["page"].fileSaved(UTF8ToString($0), HEAPU8.slice($1, $1 + $2)); }, name.c_str(), data,
                     size);
}

void program_ended(int status, const std::string& standard_error, const std::string& standard_output) {
  MAIN_THREAD_EM_ASM({ Module["page"].programEnded($0, UTF8ToString($1), UTF8ToString($2)); }, status,
                     standard_error.c_str(), standard_output.c_str());
}

}  // namespace host::page
