// The page's calls about its storage, for VELDRIX: a file handed over, and a file deleted.
#include <emscripten.h>

#include <cstdint>
#include <vector>

#include "host/web/page_files.hpp"

// Names are UTF-8; the page keeps the bytes it passes.
extern "C" {
EMSCRIPTEN_KEEPALIVE void web_file_put(const char* name, const uint8_t* data, int size) {
  if (host::PageFiles* files = host::PageFiles::current())
    files->put(name, std::vector<uint8_t>(data, data + (size > 0 ? size : 0)));
}
EMSCRIPTEN_KEEPALIVE void web_file_remove(const char* name) {
  if (host::PageFiles* files = host::PageFiles::current()) files->remove(name);
}
}
