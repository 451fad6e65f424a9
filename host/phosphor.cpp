/*
 * Reads VELDRIX_PHOSPHOR as a set of dot colours: unset or empty quietly gives green, an unknown
 * name gives green with a message on stderr.
 */
#include "host/phosphor.hpp"

#include <cstdio>
#include <cstdlib>

namespace host {

Phosphor phosphor_from_environment() {
  const char* v = std::getenv("VELDRIX_PHOSPHOR");
  if (!v || !*v) return phosphor_green;
  if (auto p = phosphor_named(v)) return *p;
  std::fprintf(stderr, "veldrix: VELDRIX_PHOSPHOR=%s is not one of: green, amber, white; using green\n", v);
  return phosphor_green;
}

}  // namespace host
