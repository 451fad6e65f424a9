// The few library functions that the programs and the compiler's own code call, for a freestanding
// 16-bit build: memory and string functions, 64-bit division (which the compiler leaves to a helper
// on a 32-bit processor), and the C++ run-time hooks for classes with virtual functions.
#include <cstddef>
#include <cstdint>

extern "C" {

void* memset(void* destination, int value, size_t count) {
  auto* d = static_cast<unsigned char*>(destination);
  while (count--) *d++ = static_cast<unsigned char>(value);
  return destination;
}

void* memcpy(void* destination, const void* source, size_t count) {
  auto* d = static_cast<unsigned char*>(destination);
  const auto* s = static_cast<const unsigned char*>(source);
  while (count--) *d++ = *s++;
  return destination;
}

void* memmove(void* destination, const void* source, size_t count) {
  auto* d = static_cast<unsigned char*>(destination);
  const auto* s = static_cast<const unsigned char*>(source);
  if (d < s) {
    while (count--) *d++ = *s++;
  } else {
    while (count--) d[count] = s[count];
  }
  return destination;
}

int memcmp(const void* a, const void* b, size_t count) {
  const auto* x = static_cast<const unsigned char*>(a);
  const auto* y = static_cast<const unsigned char*>(b);
  for (; count--; ++x, ++y)
    if (*x != *y) return *x - *y;
  return 0;
}

size_t strlen(const char* text) {
  size_t n = 0;
  while (text[n]) ++n;
  return n;
}

char* strchr(const char* text, int c) {
  for (;; ++text) {
    if (*text == static_cast<char>(c)) return const_cast<char*>(text);
    if (!*text) return nullptr;
  }
}

int strcmp(const char* a, const char* b) {
  while (*a && *a == *b) ++a, ++b;
  return static_cast<unsigned char>(*a) - static_cast<unsigned char>(*b);
}

char* strcpy(char* destination, const char* source) {
  char* d = destination;
  while ((*d++ = *source++)) {
  }
  return destination;
}

char* strcat(char* destination, const char* source) {
  strcpy(destination + strlen(destination), source);
  return destination;
}

// The next single after `from` in the direction of `to`, by its bit pattern: away from zero is one
// up in magnitude, toward zero one down.
float nextafterf(float from, float to) {
  uint32_t a, b;
  __builtin_memcpy(&a, &from, 4);
  __builtin_memcpy(&b, &to, 4);
  if ((a & 0x7FFFFFFF) > 0x7F800000 || (b & 0x7FFFFFFF) > 0x7F800000) return from + to;  // a NaN
  if (a == b || ((a | b) & 0x7FFFFFFF) == 0) return to;
  if ((a & 0x7FFFFFFF) == 0) {
    a = (b & 0x80000000) | 1;  // the smallest denormal, of the sign of `to`
  } else {
    const bool up = from < to;
    const bool negative = a & 0x80000000;
    a = up != negative ? a + 1 : a - 1;
  }
  float r;
  __builtin_memcpy(&r, &a, 4);
  return r;
}

// Unsigned 64-bit division by shifting and subtracting, one quotient bit at a time.
uint64_t __udivmoddi4(uint64_t dividend, uint64_t divisor, uint64_t* remainder) {
  uint64_t quotient = 0, rest = 0;
  if (divisor == 0) __builtin_trap();
  for (int bit = 63; bit >= 0; --bit) {
    rest = (rest << 1) | ((dividend >> bit) & 1);
    if (rest >= divisor) {
      rest -= divisor;
      quotient |= uint64_t{1} << bit;
    }
  }
  if (remainder) *remainder = rest;
  return quotient;
}

uint64_t __udivdi3(uint64_t a, uint64_t b) { return __udivmoddi4(a, b, nullptr); }
uint64_t __umoddi3(uint64_t a, uint64_t b) {
  uint64_t r;
  __udivmoddi4(a, b, &r);
  return r;
}
int64_t __divdi3(int64_t a, int64_t b) {
  uint64_t q = __udivmoddi4(a < 0 ? 0 - static_cast<uint64_t>(a) : a, b < 0 ? 0 - static_cast<uint64_t>(b) : b, nullptr);
  return (a < 0) != (b < 0) ? -static_cast<int64_t>(q) : static_cast<int64_t>(q);
}
int64_t __moddi3(int64_t a, int64_t b) {
  uint64_t r;
  __udivmoddi4(a < 0 ? 0 - static_cast<uint64_t>(a) : a, b < 0 ? 0 - static_cast<uint64_t>(b) : b, &r);
  return a < 0 ? -static_cast<int64_t>(r) : static_cast<int64_t>(r);
}

// Static objects' destructors are never run: the program ends through DOS, which frees everything.
void* __dso_handle = nullptr;
int __cxa_atexit(void (*)(void*), void*, void*) { return 0; }

// A pure virtual function called: cannot happen in a correct program, ends it.
void __cxa_pure_virtual() { __builtin_trap(); }

}  // extern "C"

// Objects are never allocated dynamically; virtual destructors still name the deleting form.
void operator delete(void*) noexcept {}
void operator delete(void*, size_t) noexcept {}
