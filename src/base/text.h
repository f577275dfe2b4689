#ifndef KELVANE_BASE_TEXT_H_
#define KELVANE_BASE_TEXT_H_

// The text conventions that every message of the program uses.

#include <string>
#include <string_view>

namespace kelvane::text {

// Quote is %q: s in double quotes. \a \b \f \n \r \t \v \\ \" are escaped by
// name, other bytes below 0x20 and bytes of invalid UTF-8 as \xhh, code
// points that are not printable (DEL included) as \uhhhh or \Uhhhhhhhh; the
// rest is kept as is. This is also the text form of a string value.
std::string Quote(std::string_view s);
void AppendQuoted(std::string& out, std::string_view s);

// QuoteRune is %#U: "U+0041 'A'", or "U+0007" when r is not printable.
std::string QuoteRune(char32_t r);

// FormatFixed is %f: six digits after the point; "+Inf", "-Inf", "NaN".
std::string FormatFixed(double f);

// FormatShortest is the shortest decimal text that reads back as f, never
// with an exponent (0.1 gives "0.1", 2.0 gives "2", 1e21 gives a 1 and 21
// zeros); "+Inf", "-Inf", "NaN".
std::string FormatShortest(double f);

// TrimSpace removes leading and trailing white space.
std::string_view TrimSpace(std::string_view s);

}  // namespace kelvane::text

#endif  // KELVANE_BASE_TEXT_H_
