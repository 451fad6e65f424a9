// The program's own reading of typed reals against the C library's strtof, which rounds correctly:
// both must give the same single, bit for bit, for every text the grammar accepts.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>

#include "shell/number_text.hpp"

namespace {

uint32_t bits_of(float f) {
  uint32_t b;
  std::memcpy(&b, &f, sizeof b);
  return b;
}

void expect_as_strtof(const std::string& text) {
  const float want = std::strtof(text.c_str(), nullptr);
  const float got = shell::real_from_text(text.data(), static_cast<int>(text.size()));
  ASSERT_EQ(bits_of(got), bits_of(want)) << text;
}

// The exact decimal text of a double (glibc prints every digit of it).
std::string exact_text(double d) {
  char buffer[1200];
  std::snprintf(buffer, sizeof buffer, "%.1100g", d);
  return buffer;
}

TEST(RealFromText, ReadsEdgeTextsAsStrtofDoes) {
  const char* const texts[] = {
      "0", "-0", "+0", "0.", ".0", "000.000e5", "-0e-99999", "1", "-1", "+7", "1.25", ".5", "5.", "0.1",
      "3.14159265358979323846", "16777216", "16777217", "16777218", "16777219", "33554431", "1e-3", "2.5E+2",
      "1E0", "1e+0", "-2e19", "1e38", "3.4028234e38", "3.40282346638528859811704183484516925440e38",
      "3.4028235677973366e38", "3.40282356779733661637539395458142568447e38",  // halfway to 2^128: infinity
      "3.4028235677973365e38", "1e39", "9e99999", "1e100000000000000000000", "1.17549435e-38",
      "1.1754942e-38", "1.4e-45", "1.401298464324817e-45", "7.006492321624085e-46",  // above half the least
      "7.0064923216240853546186479164495806564013097093825788587853414194e-46",         // the exact half: 0
      "7.0064923216240853546186479164495806564013097093825788587853414194001e-46",      // just above it
      "1e-46", "1e-99999", "0.000000000000000000000000000000000000000000001",
      "1.00000005960464477539062500001", "1.000000059604644775390625", "1.0000000596046447753906249999",
      ("123456789012345678901234567890123456789012345678901234567890123456789012345678901234567890123456789"
       "0123456789012345678901234567890e-100"),
  };
  for (const char* t : texts) expect_as_strtof(t);
}

// Texts cut from a line buffer of 600 bytes: long digit strings, whose tail beyond the kept digits
// decides a tie.
TEST(RealFromText, LongDigitStringsRoundOnTheirWholeValue) {
  std::string tie = exact_text(1.0 + std::ldexp(1.0, -24));  // halfway between 1 and the next single
  expect_as_strtof(tie);
  expect_as_strtof(tie + std::string(400, '0'));
  expect_as_strtof(tie + std::string(400, '0') + "1");
  std::string below = "1.0000000596046447753906249" + std::string(450, '9');
  expect_as_strtof(below);
  expect_as_strtof(std::string(300, '0') + "1" + std::string(200, '0') + "e-220");
  expect_as_strtof("0." + std::string(200, '0') + "1e199");
}

// Every kind of single, and the points halfway between neighbours and just beside them, in exact
// decimal and in short forms; then random digit strings over the whole exponent range.
TEST(RealFromText, RandomTextsReadAsStrtofDoes) {
  std::mt19937 random(2024);
  for (int n = 0; n < 20000; ++n) {
    uint32_t b = random() & 0x7FFFFFFF;
    if (n % 4 == 0) b &= 0x807FFFFF;  // denormals
    float f;
    std::memcpy(&f, &b, sizeof f);
    if (!std::isfinite(f)) continue;
    const double next = std::nextafter(f, INFINITY);
    const double half = (static_cast<double>(f) + next) / 2;  // exact in a double
    expect_as_strtof(exact_text(half));
    expect_as_strtof(exact_text(std::nextafter(half, 0.0)));
    expect_as_strtof(exact_text(std::nextafter(half, INFINITY)));
    char shortest[64];
    std::snprintf(shortest, sizeof shortest, "%.9g", f);
    expect_as_strtof(shortest);
    std::snprintf(shortest, sizeof shortest, "%.17e", half);
    expect_as_strtof(shortest);
  }
  for (int n = 0; n < 20000; ++n) {
    std::string text = random() % 2 ? "-" : "";
    const int before = static_cast<int>(random() % 25), after = static_cast<int>(random() % 25);
    for (int i = 0; i < before; ++i) text += static_cast<char>('0' + random() % 10);
    if (after || before == 0) text += '.';
    for (int i = 0; i < after || (before == 0 && i == 0); ++i) text += static_cast<char>('0' + random() % 10);
    if (random() % 3) {
      text += 'e';
      text += std::to_string(static_cast<int>(random() % 110) - 65);
    }
    expect_as_strtof(text);
  }
}

}  // namespace
