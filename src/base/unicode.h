#ifndef KELVANE_BASE_UNICODE_H_
#define KELVANE_BASE_UNICODE_H_

// Unicode character classes, answered by ICU's character database.

namespace kelvane::unicode {

// IsPrint: letters, marks, numbers, punctuation, symbols and the ASCII space.
bool IsPrint(char32_t r);
// IsGraphic: IsPrint plus the other space separators (category Zs).
bool IsGraphic(char32_t r);
// IsLetter: general category L.
bool IsLetter(char32_t r);
// IsNumber: general category N (decimal digits and other numbers).
bool IsNumber(char32_t r);
// IsDigit: general category Nd.
bool IsDigit(char32_t r);
// IsSpace: white space as the language's string functions understand it.
bool IsSpace(char32_t r);
char32_t ToLower(char32_t r);
char32_t ToUpper(char32_t r);

}  // namespace kelvane::unicode

#endif  // KELVANE_BASE_UNICODE_H_
