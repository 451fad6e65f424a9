#include "host/web/page_calls.hpp"

#include <emscripten.h>

#include <cstdlib>

// The page's side of each call is a function of the object the page gave the module as `page`.

// A message to itself gives the page its turn without the clamping of nested timers.
EM_ASYNC_JS(void, page_yield, (), { await Module["page"].yieldTurn(); });
EM_ASYNC_JS(void, page_wait_for_input, (), { await Module["page"].waitForInput(); });
EM_ASYNC_JS(void, page_sleep, (int ms), { await new Promise(resolve => setTimeout(resolve, ms)); });
EM_JS(void, page_local_time, (uint8_t* out), {
  const now = new Date();
  HEAPU8[out] = now.getHours();
  HEAPU8[out + 1] = now.getMinutes();
  HEAPU8[out + 2] = now.getSeconds();
  HEAPU8[out + 3] = Math.floor(now.getMilliseconds() / 10);
});
// The module is passed on: main runs before the page has it from the module's promise.
EM_ASYNC_JS(void, page_load_stored_files, (), { await Module["page"].loadStoredFiles(Module); });
EM_JS(char*, page_setting, (const char* name), {
  const value = Module["page"].setting(UTF8ToString(name)) || "";
  const size = lengthBytesUTF8(value) + 1;
  const text = _malloc(size);
  stringToUTF8(value, text, size);
  return text;
});
EM_JS(void, page_file_saved, (const char* name, const uint8_t* data, size_t size), {
  Module["page"].fileSaved(UTF8ToString(name), HEAPU8.slice(data, data + size));
});
EM_JS(void, page_program_ended, (int status, const char* error, const char* output), {
  Module["page"].programEnded(status, UTF8ToString(error), UTF8ToString(output));
});

namespace host::page {

void yield() { page_yield(); }
void wait_for_input() { page_wait_for_input(); }
void sleep_ms(int ms) { page_sleep(ms); }
double now_ms() { return emscripten_get_now(); }

pc::DosTime local_time() {
  uint8_t t[4];
  page_local_time(t);
  return pc::DosTime{t[0], t[1], t[2], t[3]};
}

void load_stored_files() { page_load_stored_files(); }

std::string setting(const char* name) {
  char* text = page_setting(name);
  std::string value = text;
  std::free(text);
  return value;
}

void file_saved(const std::string& name, const uint8_t* data, std::size_t size) {
  page_file_saved(name.c_str(), data, size);
}

void program_ended(int status, const std::string& standard_error, const std::string& standard_output) {
  page_program_ended(status, standard_error.c_str(), standard_output.c_str());
}

}  // namespace host::page
