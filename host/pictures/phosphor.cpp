/*
 * Turns a VELDRIX_PHOSPHOR value into colours: "terminal" gives green with its flag set, and an
 * unknown name gives nothing, which the environment readers replace with green.
 */
#include "host/pictures/phosphor.hpp"

#include <cstdlib>

namespace host {

std::optional<PhosphorChoice> phosphor_choice(const char* value) {
  if (!value || !*value) return PhosphorChoice{};
  if (std::string_view(value) == "terminal") return PhosphorChoice{phosphor_green, true};
  if (auto p = phosphor_named(value)) return PhosphorChoice{*p, false};
  return std::nullopt;
}

PhosphorChoice phosphor_choice_from_environment() {
  return phosphor_choice(std::getenv("VELDRIX_PHOSPHOR")).value_or(PhosphorChoice{});
}

Phosphor phosphor_from_environment() { return phosphor_choice_from_environment().colours; }

}  // namespace host
