/*
 * Maps the card's character codes to Unicode and back. The table of UTF-8 strings is the single
 * source for both directions: cp437_codepoint decodes one entry, and cp437_from_codepoint searches
 * by decoding the entries in turn. A changed entry therefore changes both directions together, but
 * it must remain one character of at most three bytes.
 */
#include "host/common/cp437.hpp"

namespace host {

// The card's character set: code 00h is an empty cell, the control codes show their glyphs, 0FFh
// is a blank.
const char* const cp437_utf8[256] = {
    " ", "\xe2\x98\xba", "\xe2\x98\xbb", "\xe2\x99\xa5", "\xe2\x99\xa6", "\xe2\x99\xa3", "\xe2\x99\xa0", "\xe2\x80\xa2",  // 00h
    "\xe2\x97\x98", "\xe2\x97\x8b", "\xe2\x97\x99", "\xe2\x99\x82", "\xe2\x99\x80", "\xe2\x99\xaa", "\xe2\x99\xab", "\xe2\x98\xbc",  // 08h
    "\xe2\x96\xba", "\xe2\x97\x84", "\xe2\x86\x95", "\xe2\x80\xbc", "\xc2\xb6", "\xc2\xa7", "\xe2\x96\xac", "\xe2\x86\xa8",  // 10h
    "\xe2\x86\x91", "\xe2\x86\x93", "\xe2\x86\x92", "\xe2\x86\x90", "\xe2\x88\x9f", "\xe2\x86\x94", "\xe2\x96\xb2", "\xe2\x96\xbc",  // 18h
    " ", "!", "\"", "#", "$", "%", "&", "'",  // 20h  !"#$%&'
    "(", ")", "*", "+", ",", "-", ".", "/",  // 28h ()*+,-./
    "0", "1", "2", "3", "4", "5", "6", "7",  // 30h 01234567
    "8", "9", ":", ";", "<", "=", ">", "?",  // 38h 89:;<=>?
    "@", "A", "B", "C", "D", "E", "F", "G",  // 40h @ABCDEFG
    "H", "I", "J", "K", "L", "M", "N", "O",  // 48h HIJKLMNO
    "P", "Q", "R", "S", "T", "U", "V", "W",  // 50h PQRSTUVW
    "X", "Y", "Z", "[", "\\", "]", "^", "_",  // 58h XYZ[\]^_
    "`", "a", "b", "c", "d", "e", "f", "g",  // 60h `abcdefg
    "h", "i", "j", "k", "l", "m", "n", "o",  // 68h hijklmno
    "p", "q", "r", "s", "t", "u", "v", "w",  // 70h pqrstuvw
    "x", "y", "z", "{", "|", "}", "~", "\xe2\x8c\x82",  // 78h xyz{|}~⌂
    "\xc3\x87", "\xc3\xbc", "\xc3\xa9", "\xc3\xa2", "\xc3\xa4", "\xc3\xa0", "\xc3\xa5", "\xc3\xa7",  // 80h Çüéâäàåç
    "\xc3\xaa", "\xc3\xab", "\xc3\xa8", "\xc3\xaf", "\xc3\xae", "\xc3\xac", "\xc3\x84", "\xc3\x85",  // 88h êëèïîìÄÅ
    "\xc3\x89", "\xc3\xa6", "\xc3\x86", "\xc3\xb4", "\xc3\xb6", "\xc3\xb2", "\xc3\xbb", "\xc3\xb9",  // 90h ÉæÆôöòûù
    "\xc3\xbf", "\xc3\x96", "\xc3\x9c", "\xc2\xa2", "\xc2\xa3", "\xc2\xa5", "\xe2\x82\xa7", "\xc6\x92",  // 98h ÿÖÜ¢£¥₧ƒ
    "\xc3\xa1", "\xc3\xad", "\xc3\xb3", "\xc3\xba", "\xc3\xb1", "\xc3\x91", "\xc2\xaa", "\xc2\xba",  // A0h áíóúñÑªº
    "\xc2\xbf", "\xe2\x8c\x90", "\xc2\xac", "\xc2\xbd", "\xc2\xbc", "\xc2\xa1", "\xc2\xab", "\xc2\xbb",  // A8h ¿⌐¬½¼¡«»
    "\xe2\x96\x91", "\xe2\x96\x92", "\xe2\x96\x93", "\xe2\x94\x82", "\xe2\x94\xa4", "\xe2\x95\xa1", "\xe2\x95\xa2", "\xe2\x95\x96",  // B0h ░▒▓│┤╡╢╖
    "\xe2\x95\x95", "\xe2\x95\xa3", "\xe2\x95\x91", "\xe2\x95\x97", "\xe2\x95\x9d", "\xe2\x95\x9c", "\xe2\x95\x9b", "\xe2\x94\x90",  // B8h ╕╣║╗╝╜╛┐
    "\xe2\x94\x94", "\xe2\x94\xb4", "\xe2\x94\xac", "\xe2\x94\x9c", "\xe2\x94\x80", "\xe2\x94\xbc", "\xe2\x95\x9e", "\xe2\x95\x9f",  // C0h └┴┬├─┼╞╟
    "\xe2\x95\x9a", "\xe2\x95\x94", "\xe2\x95\xa9", "\xe2\x95\xa6", "\xe2\x95\xa0", "\xe2\x95\x90", "\xe2\x95\xac", "\xe2\x95\xa7",  // C8h ╚╔╩╦╠═╬╧
    "\xe2\x95\xa8", "\xe2\x95\xa4", "\xe2\x95\xa5", "\xe2\x95\x99", "\xe2\x95\x98", "\xe2\x95\x92", "\xe2\x95\x93", "\xe2\x95\xab",  // D0h ╨╤╥╙╘╒╓╫
    "\xe2\x95\xaa", "\xe2\x94\x98", "\xe2\x94\x8c", "\xe2\x96\x88", "\xe2\x96\x84", "\xe2\x96\x8c", "\xe2\x96\x90", "\xe2\x96\x80",  // D8h ╪┘┌█▄▌▐▀
    "\xce\xb1", "\xc3\x9f", "\xce\x93", "\xcf\x80", "\xce\xa3", "\xcf\x83", "\xc2\xb5", "\xcf\x84",  // E0h αßΓπΣσµτ
    "\xce\xa6", "\xce\x98", "\xce\xa9", "\xce\xb4", "\xe2\x88\x9e", "\xcf\x86", "\xce\xb5", "\xe2\x88\xa9",  // E8h ΦΘΩδ∞φε∩
    "\xe2\x89\xa1", "\xc2\xb1", "\xe2\x89\xa5", "\xe2\x89\xa4", "\xe2\x8c\xa0", "\xe2\x8c\xa1", "\xc3\xb7", "\xe2\x89\x88",  // F0h ≡±≥≤⌠⌡÷≈
    "\xc2\xb0", "\xe2\x88\x99", "\xc2\xb7", "\xe2\x88\x9a", "\xe2\x81\xbf", "\xc2\xb2", "\xe2\x96\xa0", "\xc2\xa0",  // F8h °∙·√ⁿ²■ 
};

// A small UTF-8 decoder for the table's own entries, not for text from elsewhere: it does not
// check continuation bytes and has no case for four-byte sequences. Any uint8_t is a valid index,
// since the table has 256 entries.
char32_t cp437_codepoint(uint8_t code) {
  // Read as unsigned, because where char is signed a byte of 80h or more would be negative and
  // pass the one-byte test below.
  const auto* p = reinterpret_cast<const unsigned char*>(cp437_utf8[code]);
  if (p[0] < 0x80) return p[0];
  // A lead byte of the form 110xxxxx gives five bits and the next byte six: C3h 87h becomes (3 <<
  // 6) | 7 = C7h.
  if ((p[0] & 0xE0) == 0xC0) return static_cast<char32_t>(((p[0] & 0x1F) << 6) | (p[1] & 0x3F));
  // What remains is three bytes, giving 4, 6 and 6 bits: E2h 96h 88h becomes 2000h | 580h | 8 =
  // 2588h.
  return static_cast<char32_t>(((p[0] & 0x0F) << 12) | ((p[1] & 0x3F) << 6) | (p[2] & 0x3F));
}

// A linear search that decodes up to 255 entries per call, and the lowest matching code wins.
int cp437_from_codepoint(char32_t cp) {
  // Starts at 1 because code 00h also decodes to a space; from 0, a space would come back as 00h
  // instead of 20h.
  for (int i = 1; i < 256; ++i)
    if (cp437_codepoint(static_cast<uint8_t>(i)) == cp) return i;
  // No code shows this character. Code point 0 ends here too, as the empty cell is stored as a
  // space.
  return -1;
}

}  // namespace host
