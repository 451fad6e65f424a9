// The software model of the 80-bit arithmetic, operation by operation: against MPFR on finite
// values (on every host), and against the host's x87 unit on every kind of operand (on x86-64).
#include <gtest/gtest.h>
#if VELDRIX_TEST_MPFR
#include <gmp.h>
#endif

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "exact_model.hpp"
#include "fractal/extended_real.hpp"
#include "fractal/uint128.hpp"
#include "fractal/x87.hpp"

using fractal::Ext80;

namespace {

// Flags are compared under this mask, so any other bit that the model or the x87 status word sets
// has no say in the result.
constexpr uint8_t compared_flags =
    fractal::flag_invalid | fractal::flag_zero_divide | fractal::flag_overflow | fractal::flag_precision;

Ext80 ext(bool sign, int biased_exponent, uint64_t significand) {
  return Ext80{significand, static_cast<uint16_t>((sign << 15) | biased_exponent)};
}

// The tests compare these strings rather than values, so all 80 bits count: +0 and -0 differ, and
// so do NaNs with different payloads. 1.0 shows as 3fff:8000000000000000.
std::string show(Ext80 a) {
  char s[40];
  std::snprintf(s, sizeof s, "%04x:%016llx", a.sign_exponent, static_cast<unsigned long long>(a.significand));
  return s;
}

// Operands as the renderer meets them, and the awkward ones: specials, denormal and huge singles,
// full 64-bit significands, and pairs built to land exactly on, or next to, a rounding tie.
class Operands {
 public:
  explicit Operands(uint32_t seed) : rng_(seed) {}

  float single() {
    switch (pick(5)) {
      case 0: return std::bit_cast<float>(static_cast<uint32_t>(rng_()));  // any pattern
      case 1: return special_singles[pick(std::size(special_singles))];
      case 2: return std::ldexp(1.0f + static_cast<float>(pick(1 << 23)) / (1 << 23), static_cast<int>(pick(61)) - 30) * sign();
      // The mask clears the exponent field and keeps sign and fraction, so a zero can come out as
      // well.
      case 3: return std::bit_cast<float>(static_cast<uint32_t>(rng_() & 0x807FFFFF));  // denormals
      default: return std::ldexp(static_cast<float>(pick(1 << 24)), -static_cast<int>(pick(30))) * sign();
    }
  }

  Ext80 extended() {
    uint8_t ignored = 0;
    switch (pick(6)) {
      case 0: return fractal::f32_to_ext80(single(), ignored);
      case 1:  // products of two singles, as x * x and y * y are
        return fractal::ext80_mul(fractal::f32_to_ext80(single(), ignored), fractal::f32_to_ext80(single(), ignored), ignored);
      case 2: return ext(rng_() & 1, 16383 + static_cast<int>(pick(401)) - 200, rng_() | (uint64_t{1} << 63));
      // Exponents 126 to 128, on both sides of the point where a store to single overflows.
      case 3: return ext(rng_() & 1, 16383 + 127 + static_cast<int>(pick(3)) - 1, rng_() | (uint64_t{1} << 63));
      // Exponents -126 down to -151: from the smallest normal single, through the denormals, to
      // values under half the least denormal, which a store turns into zero.
      case 4: return ext(rng_() & 1, 16383 - 126 - static_cast<int>(pick(26)), rng_() | (uint64_t{1} << 63));
      default: return special_extended();
    }
  }

  // A value that a single store rounds at a tie, one unit either side of it, or at the overflow or
  // underflow threshold.
  Ext80 store_tie() {
    int e = static_cast<int>(pick(300)) - 160;  // includes the denormal range of singles
    // The number of significand bits a single keeps at exponent e. It is 24 for normals and loses
    // one for each power below -126: at -140 it is 10, at -149 it is 1. From -150 down nothing is
    // kept, and the random significand is used as it is.
    int keep = e >= -126 ? 24 : 24 - (-126 - e);
    uint64_t sig = rng_() | (uint64_t{1} << 63);
    if (keep > 0 && keep < 64) {
      int drop = 64 - keep;
      // Clears the bits the store will drop and sets the highest of them, which is exactly half a
      // unit. The nudge of -1, 0 or 1 then gives the tie or its nearest neighbour in 64 bits.
      sig &= ~((uint64_t{1} << drop) - 1);
      sig |= uint64_t{1} << (drop - 1);  // exactly half way
      int nudge = static_cast<int>(pick(3)) - 1;
      sig += static_cast<uint64_t>(static_cast<int64_t>(nudge));
    }
    // One draw in eight is replaced by 2^128 - 2^103, the tie between the largest single and
    // overflow, or by a neighbour of it.
    if (pick(8) == 0) e = 127, sig = 0xFFFFFF8000000000ull + static_cast<uint64_t>(static_cast<int64_t>(pick(3)) - 1);
    return ext(rng_() & 1, 16383 + e, sig | (uint64_t{1} << 63));
  }

  // A pair whose exact sum (or difference) lies on a 64-bit rounding tie or next to one.
  std::pair<Ext80, Ext80> add_tie() {
    Ext80 a = ext(rng_() & 1, 16383 + static_cast<int>(pick(81)) - 40, rng_() | (uint64_t{1} << 63));
    int shift = 64 + static_cast<int>(pick(4));
    // Half a unit of a's last place, or the neighbours of that half.
    uint64_t b_sig = uint64_t{1} << 63;
    // With a's exponent E, its last place is worth 2^(E-63). A shift of 64 gives b that whole
    // unit, 65 exactly half of it, 66 a quarter and 67 an eighth. The switch below then moves some
    // of them just above or just below that power of two.
    int b_exp = (a.sign_exponent & 0x7FFF) - shift + 1;
    switch (pick(4)) {
      case 0: b_sig += 1; break;
      case 1: b_sig = ~uint64_t{0}, --b_exp; break;
      default: break;
    }
    if (pick(4) == 0) {  // cancellation: a and nearly its negative
      // The exponents are equal and the significands differ in the low eight bits at most, so a
      // sum is zero or has to be normalized from a few remaining bits.
      return {a, ext(!(a.sign_exponent >> 15), a.sign_exponent & 0x7FFF, a.significand ^ (rng_() & 0xFF))};
    }
    return {a, ext(rng_() & 1, b_exp, b_sig)};
  }

  // A pair whose exact product lies on a 64-bit rounding tie: 1.5 times an odd significand.
  std::pair<Ext80, Ext80> mul_tie() {
    // Three times an odd number is odd, so the product's last bit is set. While 1.5 times b's
    // significand stays below 2, the product has 65 bits and that bit is exactly half a unit. From
    // 2 up it has 66 bits and lies a quarter of a unit from the tie.
    Ext80 a = ext(rng_() & 1, 16383 + static_cast<int>(pick(41)) - 20, 0xC000000000000000ull);
    Ext80 b = ext(rng_() & 1, 16383 + static_cast<int>(pick(41)) - 20, rng_() | (uint64_t{1} << 63) | 1);
    return pick(2) ? std::pair{a, b} : std::pair{b, a};
  }

  // Gives 0 to n - 1, so n must not be 0. The tests also choose their operations with it, which
  // makes each such choice advance the same sequence as the operands.
  uint64_t pick(uint64_t n) { return rng_() % n; }

 private:
  float sign() { return (rng_() & 1) ? -1.0f : 1.0f; }
  // The table is built on every call because two of its NaNs have random payloads. The signalling
  // one keeps bit 62 clear and sets bit 0: with no payload at all it would be an infinity.
  Ext80 special_extended() {
    const Ext80 specials[] = {
        ext(0, 0, 0),          ext(1, 0, 0),                                   // zeros
        ext(0, 0x7FFF, 1ull << 63), ext(1, 0x7FFF, 1ull << 63),                // infinities
        ext(1, 0x7FFF, 0xC000000000000000ull),                                 // the indefinite NaN
        ext(0, 0x7FFF, 0xC000000000000000ull | (rng_() >> 2)),                 // quiet NaNs
        ext(1, 0x7FFF, 0x8000000000000000ull | ((rng_() >> 2) | 1)),           // signalling NaN
        ext(0, 16383 + 9, 0xB380000000000000ull),                             // 718 and 346
        ext(0, 16383 + 8, 0xAD00000000000000ull),
    };
    return specials[pick(std::size(specials))];
  }

  static constexpr float special_singles[] = {
      0.0f, -0.0f, 1.0f, -1.0f, 2.0f, 0.5f, std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
      std::numeric_limits<float>::max(), -std::numeric_limits<float>::max(), std::numeric_limits<float>::min(),
      std::numeric_limits<float>::denorm_min(), -std::numeric_limits<float>::denorm_min(),
      std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::signaling_NaN(), -2e19f, 4.3e9f};
  std::mt19937_64 rng_;
};

#if VELDRIX_TEST_MPFR
bool is_finite(Ext80 a) { return (a.sign_exponent & 0x7FFF) != 0x7FFF; }

// r needs 64 bits of precision for the value to arrive exactly. Infinities and NaNs must be kept
// out beforehand, since their exponent field would be read as an ordinary power of two.
void to_mpfr(mpfr_ptr r, Ext80 a) {
  int field = a.sign_exponent & 0x7FFF;
  mpfr_set_ui_2exp(r, 0, 0, MPFR_RNDN);
  // Zero is handled apart because the integer used below has no negative zero, and the sign of a
  // zero is compared too.
  if (a.significand == 0) {
    if (a.sign_exponent >> 15) mpfr_neg(r, r, MPFR_RNDN);
    return;
  }
  mpz_t z;
  mpz_init(z);
  mpz_import(z, 1, 1, sizeof a.significand, 0, 0, &a.significand);
  // The significand counts as an integer, hence the extra 63: 1.0 is 2^63 times 2^-63. Field 0 has
  // the same power as field 1.
  mpfr_set_z_2exp(r, z, (field == 0 ? 1 : field) - 16383 - 63, MPFR_RNDN);  // exact at 64 bits
  mpz_clear(z);
  if (a.sign_exponent >> 15) mpfr_neg(r, r, MPFR_RNDN);
}

// Takes a finite number of at most 64 bits, because the export writes into a single 64-bit word.
// The result is always put in normalized form, so its exponent has to fit the 15-bit field; the
// operands drawn here stay far inside it.
Ext80 from_mpfr(mpfr_srcptr r) {
  if (mpfr_zero_p(r)) return ext(mpfr_signbit(r), 0, 0);
  mpz_t z;
  mpz_init(z);
  mpfr_exp_t e = mpfr_get_z_2exp(z, r);
  mpz_abs(z, z);
  size_t bits = mpz_sizeinbase(z, 2);
  uint64_t sig = 0;
  mpz_export(&sig, nullptr, 1, sizeof sig, 0, 0, z);
  mpz_clear(z);
  sig <<= 64 - bits;
  e += static_cast<mpfr_exp_t>(bits) - 1;  // exponent of the leading bit
  return ext(mpfr_signbit(r), static_cast<int>(e) + 16383, sig);
}

TEST(ExtendedArithmetic, FiniteResultsMatchMpfrRoundedToA64BitSignificand) {
  Operands gen(1);
  exact::Ext x, y, r;
  int compared = 0;
  for (int i = 0; i < 300000; ++i) {
    auto [a, b] = i % 3 == 0 ? gen.add_tie() : i % 3 == 1 ? gen.mul_tie() : std::pair{gen.extended(), gen.extended()};
    // MPFR's part covers finite operands only. Infinities, NaNs and division by zero are left to
    // the tests of special values and of the x87.
    if (!is_finite(a) || !is_finite(b)) continue;
    to_mpfr(x.get(), a);
    to_mpfr(y.get(), b);
    uint8_t flags = 0;
    const int op = static_cast<int>(gen.pick(4));
    Ext80 got;
    switch (op) {
      case 0: got = fractal::ext80_add(a, b, flags), mpfr_add(r.get(), x.get(), y.get(), MPFR_RNDN); break;
      case 1: got = fractal::ext80_sub(a, b, flags), mpfr_sub(r.get(), x.get(), y.get(), MPFR_RNDN); break;
      case 2: got = fractal::ext80_mul(a, b, flags), mpfr_mul(r.get(), x.get(), y.get(), MPFR_RNDN); break;
      default:
        if (mpfr_zero_p(y.get())) continue;
        got = fractal::ext80_div(a, b, flags), mpfr_div(r.get(), x.get(), y.get(), MPFR_RNDN);
        break;
    }
    ASSERT_EQ(show(got), show(from_mpfr(r.get()))) << "op " << op << " of " << show(a) << ", " << show(b);
    ++compared;

    // The store of that result, against MPFR's rounding to single.
    bool overflow = false;
    uint8_t store_flags = 0;
    // Half of the rounds store the result just computed, the others a value built for the store's
    // own rounding edges.
    Ext80 s = gen.pick(2) ? got : gen.store_tie();
    to_mpfr(r.get(), s);
    float want = exact::to_single(r.get(), overflow);
    float have = fractal::ext80_to_f32(s, store_flags);
    ASSERT_EQ(std::bit_cast<uint32_t>(have), std::bit_cast<uint32_t>(want)) << "store of " << show(s);
    ASSERT_EQ((store_flags & fractal::flag_overflow) != 0, overflow) << "store of " << show(s);
  }
  // Skipped rounds are not counted, so this fails if the generator ever gives too few usable
  // operands for the test to mean much.
  EXPECT_GT(compared, 250000);
}

#endif

TEST(ExtendedArithmetic, ExceptionsAndSpecialValuesGiveTheMaskedResponses) {
  // These are written significand first, then sign and exponent together, the other way round from
  // ext's arguments.
  constexpr Ext80 zero{0, 0}, negative_zero{0, 0x8000}, one{1ull << 63, 16383}, inf{1ull << 63, 0x7FFF};
  constexpr Ext80 indefinite{0xC000000000000000ull, 0xFFFF};
  constexpr Ext80 quiet_small{0xC000000000000001ull, 0x7FFF}, quiet_large{0xC000000000000002ull, 0xFFFF};
  constexpr Ext80 signalling{0x8000000000000005ull, 0x7FFF}, quieted{0xC000000000000005ull, 0x7FFF};
  using Op = Ext80 (*)(Ext80, Ext80, uint8_t&);
  const struct {
    const char* what;
    Op op;
    Ext80 a, b, want;
    uint8_t flags;
  } cases[] = {
      {"inf - inf", fractal::ext80_sub, inf, inf, indefinite, fractal::flag_invalid},
      {"0 * inf", fractal::ext80_mul, zero, inf, indefinite, fractal::flag_invalid},
      {"1 / 0", fractal::ext80_div, one, zero, inf, fractal::flag_zero_divide},
      {"0 / 0", fractal::ext80_div, zero, zero, indefinite, fractal::flag_invalid},
      {"1 - 1 is +0", fractal::ext80_sub, one, one, zero, 0},
      {"-0 + -0 is -0", fractal::ext80_add, negative_zero, negative_zero, negative_zero, 0},
      {"a quiet NaN passes through", fractal::ext80_add, one, quiet_small, quiet_small, 0},
      {"a signalling NaN is invalid and made quiet", fractal::ext80_mul, signalling, one, quieted, fractal::flag_invalid},
      {"of two quiet NaNs the larger significand", fractal::ext80_sub, quiet_small, quiet_large, quiet_large, 0},
  };
  for (const auto& c : cases) {
    uint8_t flags = 0;
    EXPECT_EQ(show(c.op(c.a, c.b, flags)), show(c.want)) << c.what;
    // The precision flag is left out here; the table of stores below checks it.
    EXPECT_EQ(flags & compared_flags & ~fractal::flag_precision, c.flags) << c.what;
  }
  uint8_t flags = 0;
  // A NaN on either side makes the comparison false, and even a quiet one must raise invalid.
  EXPECT_FALSE(fractal::ext80_lt(indefinite, one, flags));
  EXPECT_EQ(flags, fractal::flag_invalid) << "the comparison is an ordered one";

  // Ties go to the even neighbour. 1 + 2^-24 lies between 1 and 1 + 2^-23 and goes down to 1; 1 +
  // 2^-23 + 2^-24 goes up to 1 + 2^-22. The exact denormal must raise none of the compared flags.
  const struct {
    const char* what;
    Ext80 value;
    float want;
    uint8_t flags;
  } stores[] = {
      {"the tie below 2^128 rounds up and overflows", ext(0, 16383 + 127, 0xFFFFFF8000000000ull),
       std::numeric_limits<float>::infinity(), fractal::flag_overflow | fractal::flag_precision},
      {"just below that tie: the largest single", ext(1, 16383 + 127, 0xFFFFFF7FFFFFFFFFull),
       -std::numeric_limits<float>::max(), fractal::flag_precision},
      {"half way goes to even (down)", ext(0, 16383, 0x8000008000000000ull), 1.0f, fractal::flag_precision},
      {"half way goes to even (up)", ext(0, 16383, 0x8000018000000000ull), 1.0f + 0x1p-22f, fractal::flag_precision},
      {"half the least denormal goes to zero", ext(0, 16383 - 150, 1ull << 63), 0.0f, fractal::flag_precision},
      {"a little more goes to the least denormal", ext(0, 16383 - 150, (1ull << 63) + 1), 0x1p-149f,
       fractal::flag_precision},
      {"an exact denormal", ext(0, 16383 - 140, 1ull << 63), 0x1p-140f, 0},
  };
  for (const auto& c : stores) {
    // Cleared for each case, so that a flag from the comparison above or from the previous store
    // cannot count for this one.
    flags = 0;
    EXPECT_EQ(std::bit_cast<uint32_t>(fractal::ext80_to_f32(c.value, flags)), std::bit_cast<uint32_t>(c.want)) << c.what;
    EXPECT_EQ(flags & compared_flags, c.flags) << c.what;
  }
}

#if VELDRIX_HAS_X87

// Copies the ten bytes in the x87's memory order, significand first, instead of converting a
// value, so that signalling NaNs and their payloads arrive unchanged.
long double to_long_double(Ext80 a) {
  long double r = 0;
  std::memcpy(&r, &a.significand, 8);
  std::memcpy(reinterpret_cast<char*>(&r) + 8, &a.sign_exponent, 2);
  return r;
}
Ext80 from_long_double(long double r) {
  Ext80 a;
  std::memcpy(&a.significand, &r, 8);
  std::memcpy(&a.sign_exponent, reinterpret_cast<const char*>(&r) + 8, 2);
  return a;
}

// Runs one x87 operation on operands in memory and returns the flags it raised.
template <class Op>
uint8_t on_x87(Op op) {
  fractal::X87MaskedScope scope;
  // The order matters: flags are cleared just before the operation and read just after it, while
  // the scope still holds, so that they belong to op alone.
  fractal::x87_clear_exceptions();
  op();
  return static_cast<uint8_t>(fractal::x87_status_word() & compared_flags);
}

TEST(ExtendedArithmetic, EveryOperationMatchesTheX87BitForBitWithItsFlags) {
  Operands gen(2);
  long compared = 0;
  for (int i = 0; i < 3000000; ++i) {
    const int op = i % 8;
    // Addition and multiplication have two cases each: one gets the pairs built around ties, the
    // other general operands.
    auto [a, b] = op == 0 ? gen.add_tie() : op == 2 ? gen.mul_tie() : std::pair{gen.extended(), gen.extended()};
    // Volatile makes the compiler load the operands and store the result inside the lambda. An
    // operation folded or moved out of it would raise its flags outside the measured stretch.
    volatile long double x = to_long_double(a), y = to_long_double(b);
    volatile long double r = 0;
    volatile float f = 0, g = 0;
    volatile bool lt = false;
    uint8_t flags = 0, x87_flags = 0;
    Ext80 got{}, want{};
    const char* name = "";
    switch (op) {
      case 0:
      case 1:
        name = "add";
        got = fractal::ext80_add(a, b, flags);
        x87_flags = on_x87([&] { r = x + y; });
        want = from_long_double(r);
        break;
      case 2:
      case 3:
        name = "mul";
        got = fractal::ext80_mul(a, b, flags);
        x87_flags = on_x87([&] { r = x * y; });
        want = from_long_double(r);
        break;
      case 4:
        name = "sub";
        got = fractal::ext80_sub(a, b, flags);
        x87_flags = on_x87([&] { r = x - y; });
        want = from_long_double(r);
        break;
      case 5:
        name = "div";
        got = fractal::ext80_div(a, b, flags);
        x87_flags = on_x87([&] { r = x / y; });
        want = from_long_double(r);
        break;
      case 6: {
        name = "store";
        Ext80 s = gen.pick(2) ? a : gen.store_tie();
        x = to_long_double(s);
        float have = fractal::ext80_to_f32(s, flags);
        x87_flags = on_x87([&] { f = x; });
        // The single's bits travel in the significand of an Ext80, so the common check after the
        // switch can compare them. Setting a to s makes a failure message name the value stored.
        got = ext(0, 0, std::bit_cast<uint32_t>(have));
        want = ext(0, 0, std::bit_cast<uint32_t>(static_cast<float>(f)));
        a = s;
        break;
      }
      default: {
        name = "load and compare";
        g = gen.single();
        float single = g;
        got = fractal::f32_to_ext80(single, flags);
        x87_flags = on_x87([&] { r = g; });
        want = from_long_double(r);
        // The comparison uses a and b, not the single just loaded. It runs only when the load
        // agreed; otherwise the check after the switch reports the load.
        if (got == want) {
          uint8_t lt_flags = 0;
          bool model_lt = fractal::ext80_lt(a, b, lt_flags);
          uint8_t x87_lt_flags = on_x87([&] { lt = x < y; });
          ASSERT_EQ(model_lt, lt) << show(a) << " < " << show(b);
          ASSERT_EQ(lt_flags & compared_flags, x87_lt_flags) << show(a) << " < " << show(b);
          ++compared;
        }
        break;
      }
    }
    ASSERT_EQ(show(got), show(want)) << name << " of " << show(a) << ", " << show(b);
    ASSERT_EQ(flags & compared_flags, x87_flags) << name << " of " << show(a) << ", " << show(b);
    ++compared;
  }
  // Every 16-bit integer loads exactly.
  for (int v = -32768; v <= 32767; ++v) {
    volatile int16_t i = static_cast<int16_t>(v);
    volatile long double r = i;
    ASSERT_EQ(show(fractal::i16_to_ext80(static_cast<int16_t>(v))), show(from_long_double(r))) << v;
  }
  // Each round counts once and the load rounds, one in eight, once more for their comparison:
  // 3375000 in all. Passing 3000000 therefore needs comparisons to have run too.
  EXPECT_GT(compared, 3000000);
}

#endif

// The two-word integer that stands for unsigned __int128 where the compiler has none: every
// operation the model uses, on edge and random operands, against the built-in type.
TEST(Uint128, EveryOperationAgreesWithTheBuiltInType) {
  using u128 = unsigned __int128;
  const auto to = [](u128 v) { return fractal::Uint128{static_cast<uint64_t>(v >> 64), static_cast<uint64_t>(v)}; };
  // Compares word by word, so a wrong == in the type under test cannot hide a wrong result.
  const auto same = [](fractal::Uint128 a, u128 b) {
    return a.high() == static_cast<uint64_t>(b >> 64) && a.low() == static_cast<uint64_t>(b);
  };
  std::mt19937_64 random(128);
  std::vector<u128> values = {0, 1, 2, ~uint64_t{0}, u128{1} << 64, u128{1} << 127, ~u128{0}, (u128{1} << 64) - 1};
  for (int i = 0; i < 300; ++i) {
    const u128 v = (u128{random()} << 64) | random();
    // The random shift gives operands of many lengths, so that some fit in one word and others
    // need both.
    values.push_back(v >> (random() % 128));
  }
  for (u128 a : values) {
    // Shifts by 0, 64 and their neighbours are where bits stop or start crossing between the
    // words. 127 is the largest shift the built-in type defines.
    for (int n : {0, 1, 31, 63, 64, 65, 100, 127}) {
      ASSERT_TRUE(same(to(a) << n, a << n));
      ASSERT_TRUE(same(to(a) >> n, a >> n));
    }
    // a ^ 0x5555 shares a's high word, so the low word has to decide the order; ~a differs in
    // every bit. Sums, differences and products wrap modulo 2^128 on both sides: all ones plus 1
    // gives 0.
    for (u128 b : {values[0], values[1], values[5], values[9], values[values.size() - 1], a ^ 0x5555, ~a}) {
      ASSERT_TRUE(same(to(a) + to(b), a + b));
      ASSERT_TRUE(same(to(a) - to(b), a - b));
      ASSERT_TRUE(same(to(a) * to(b), a * b));
      ASSERT_TRUE(same(to(a) | to(b), a | b));
      ASSERT_TRUE(same(to(a) & to(b), a & b));
      ASSERT_EQ(to(a) < to(b), a < b);
      ASSERT_EQ(to(a) == to(b), a == b);
      if (b != 0) {
        ASSERT_TRUE(same(to(a) / to(b), a / b));
        ASSERT_TRUE(same(to(a) % to(b), a % b));
      }
    }
  }
}

}  // namespace
