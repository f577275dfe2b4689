/*
 * Classifies and case-maps code points through ICU's general categories. The class tests answer
 * ASCII with plain range checks and turn to ICU only from 0x80 up.
 */
#include "base/unicode.h"

#include <unicode/uchar.h>

namespace kelvane::unicode {

bool IsPrint(char32_t r) {
  if (r < 0x80) return r >= 0x20 && r < 0x7F;
  // Separators and control or format characters are left out of the mask, so U+00A0 and U+2028 are
  // not printable.
  const int32_t mask = U_GC_L_MASK | U_GC_M_MASK | U_GC_N_MASK | U_GC_P_MASK | U_GC_S_MASK;
  return (U_GET_GC_MASK(static_cast<UChar32>(r)) & mask) != 0;
}

bool IsGraphic(char32_t r) {
  if (IsPrint(r)) return true;
  return r >= 0x80 && u_charType(static_cast<UChar32>(r)) == U_SPACE_SEPARATOR;
}

bool IsLetter(char32_t r) {
  if (r < 0x80) return (r >= 'a' && r <= 'z') || (r >= 'A' && r <= 'Z');
  return (U_GET_GC_MASK(static_cast<UChar32>(r)) & U_GC_L_MASK) != 0;
}

// Wider than IsDigit: U+00BD (one half) is a number but not a decimal digit.
bool IsNumber(char32_t r) {
  if (r < 0x80) return r >= '0' && r <= '9';
  return (U_GET_GC_MASK(static_cast<UChar32>(r)) & U_GC_N_MASK) != 0;
}

bool IsDigit(char32_t r) {
  if (r < 0x80) return r >= '0' && r <= '9';
  return u_charType(static_cast<UChar32>(r)) == U_DECIMAL_DIGIT_NUMBER;
}

bool IsSpace(char32_t r) {
  switch (r) {
    case '\t': case '\n': case '\v': case '\f': case '\r': case ' ':
    case 0x85: case 0xA0:
      return true;
  }
  if (r < 0x80) return false;
  return u_hasBinaryProperty(static_cast<UChar32>(r), UCHAR_WHITE_SPACE);
}

// These map one code point to one code point, so U+00DF, whose full upper case is two letters,
// stays unchanged.
char32_t ToLower(char32_t r) { return static_cast<char32_t>(u_tolower(static_cast<UChar32>(r))); }
char32_t ToUpper(char32_t r) { return static_cast<char32_t>(u_toupper(static_cast<UChar32>(r))); }

}  // namespace kelvane::unicode
