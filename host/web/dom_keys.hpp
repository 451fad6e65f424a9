// The page's keys: a browser's keyboard event names the key by its place on the keyboard (`code`,
// "KeyA", "ArrowUp", "Numpad5") and gives the text it types (`key`, "a", "@", or a name such as
// "Shift" for keys that type nothing). These become the host keys the PC keyboard's mapping takes.
#pragma once

#include <string_view>

#include "host/common/host_keys.hpp"

namespace host {

struct DomKey {
  HostKey key = HostKey::other;
  char symbol = 0;  // the unshifted ASCII character of a `character` key
};

DomKey dom_key(std::string_view code);

// The one character `key` types, or 0 when it names a key instead (or is empty).
char32_t dom_key_text(std::string_view key);

}  // namespace host
