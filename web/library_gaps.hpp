// What the C++20 library of the web build's compiler lacks, included before every source of it.
#pragma once

#include <bit>

#if !defined(__cpp_lib_bit_cast)
namespace std {
// The compiler has the operation; its library does not name it yet.
template <class To, class From>
constexpr To bit_cast(const From& from) noexcept {
  return __builtin_bit_cast(To, from);
}
}  // namespace std
#endif
