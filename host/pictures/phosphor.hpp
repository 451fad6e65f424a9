// The colours of the monitor's phosphor: dark, normal and bright dots as 0xRRGGBB.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace host {

struct Phosphor {
  uint32_t rgb[3];  // indexed by dot_dark, dot_normal, dot_bright
};

inline constexpr Phosphor phosphor_green{{0x000000, 0x30C030, 0x80FF80}};
inline constexpr Phosphor phosphor_amber{{0x000000, 0xC88A00, 0xFFC040}};
inline constexpr Phosphor phosphor_white{{0x000000, 0xB0B0B0, 0xFFFFFF}};

// "green", "amber" or "white"; nothing for any other name.
constexpr std::optional<Phosphor> phosphor_named(std::string_view name) {
  if (name == "green") return phosphor_green;
  if (name == "amber") return phosphor_amber;
  if (name == "white") return phosphor_white;
  return std::nullopt;
}

// What VELDRIX_PHOSPHOR asks for: a phosphor, or "terminal": a terminal keeps its own colours (the
// window, which has none of its own, shows green).
struct PhosphorChoice {
  Phosphor colours = phosphor_green;
  bool terminal_colours = false;
};
// The choice a value names (unset or empty: green); nothing for an unknown name.
std::optional<PhosphorChoice> phosphor_choice(const char* value);
inline constexpr const char* phosphor_names = "green, amber, white, terminal";

// The choice VELDRIX_PHOSPHOR names; green when it is unset or unknown (the process entry refuses an
// unknown name before any front-end starts).
PhosphorChoice phosphor_choice_from_environment();
Phosphor phosphor_from_environment();

}  // namespace host
