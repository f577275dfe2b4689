#ifndef KELVANE_BASE_TEXT_H_
#define KELVANE_BASE_TEXT_H_

// The text conventions that every message of the program uses.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "absl/time/time.h"

namespace kelvane::text {

// Quote is %q: s in double quotes. \a \b \f \n \r \t \v \\ \" are escaped by
// name, other bytes below 0x20 and bytes of invalid UTF-8 as \xhh, code
// points that are not printable (DEL included) as \uhhhh or \Uhhhhhhhh; the
// rest is kept as is. This is also the text form of a string value.
std::string Quote(std::string_view s);
void AppendQuoted(std::string& out, std::string_view s);

// QuoteUnlessGraphic is s as it is when s is valid UTF-8 of graphic
// characters only (unicode::IsGraphic), and Quote(s) when it holds a
// control, format or line-separating character, which a terminal could
// take for a command or a line end: for names that are shown as written.
std::string QuoteUnlessGraphic(std::string_view s);

// EscapeControls is s with every character that a terminal could take for
// a command or a line end written as an escape, so that text from outside
// shows as it is and stays on its line: the C0 controls (\a \b \f \n \r
// \v by name, the rest as \xhh), DEL (\x7f), the C1 controls U+0080 to
// U+009F (\u0080 to \u009f), and each byte that is not part of valid UTF-8
// (\xhh; a lone 0x9b would otherwise start a command on an 8-bit terminal).
// Tabs are kept, and line feeds too with kTabsAndLineFeeds; everything else,
// a backslash included, is kept as it is, so text without controls comes
// back unchanged.
enum class Keep { kTabs, kTabsAndLineFeeds };
std::string EscapeControls(std::string_view s, Keep keep = Keep::kTabs);
void AppendEscapedControls(std::string& out, std::string_view s, Keep keep = Keep::kTabs);

// Unquote reads a double-quoted literal with the escapes of the language
// (\a \b \f \n \r \t \v \\ \", three octal digits, \x, \u and \U). It fails
// on anything else, on a newline inside, and on an escape that is out of
// range. Bytes that are not valid UTF-8 become U+FFFD.
std::optional<std::string> Unquote(std::string_view s);

// QuoteRune is %#U: "U+0041 'A'", or "U+0007" when r is not printable.
std::string QuoteRune(char32_t r);

// FormatFixed is %f: six digits after the point; "+Inf", "-Inf", "NaN".
std::string FormatFixed(double f);

// FormatShortest is the shortest decimal text that reads back as f, never
// with an exponent (0.1 gives "0.1", 2.0 gives "2", 1e21 gives a 1 and 21
// zeros); "+Inf", "-Inf", "NaN".
std::string FormatShortest(double f);

// AppendShortest appends the digits of FormatShortest for a finite f: the
// shortest digits that read back as f, laid out without an exponent and
// padded with zeros (123456789012345680000, not the exact 123456789012345683968).
void AppendShortest(std::string& out, double f);

// SizeText writes a size the way limits are named: "1 GiB", "64 MiB",
// "100 bytes".
std::string SizeText(size_t n);

// FormatDuration writes a duration the usual way: 1s, 1m30s, 250ms.
std::string FormatDuration(absl::Duration d);

// DigitValue is the value of c as a digit of a base up to 16 (0 to 9,
// then a to f or A to F), or kNotADigit, which is larger than any such
// digit: DigitValue(c) < base tells whether c is a digit of base.
inline constexpr int kNotADigit = 16;
constexpr int DigitValue(char32_t c) {
  if (c >= '0' && c <= '9') return static_cast<int>(c - '0');
  if (c >= 'a' && c <= 'f') return static_cast<int>(c - 'a' + 10);
  if (c >= 'A' && c <= 'F') return static_cast<int>(c - 'A' + 10);
  return kNotADigit;
}

// ParseUnsigned reads the digits of an integer in the base their prefix
// sets: "0x" or "0X" hexadecimal, another leading "0" octal, else decimal;
// no sign. ParseInteger reads an optional sign, then the same, into the
// range of int64_t. A failure is kSyntax for text that is not such an
// integer and kRange for one too large; out is set only on success.
enum class ParseFailure { kNone, kSyntax, kRange };
ParseFailure ParseUnsigned(std::string_view s, uint64_t& out);
ParseFailure ParseInteger(std::string_view s, int64_t& out);

// TrimSpace removes leading and trailing white space.
std::string_view TrimSpace(std::string_view s);

// kAbbreviatedBytes is how much of a value's text a message quotes.
inline constexpr size_t kAbbreviatedBytes = 64;

// Abbreviate shortens the text of a value that a message quotes: text of
// at most max bytes is kept whole; longer text keeps its first max bytes,
// cut back to the start of a UTF-8 sequence, followed by "...".
std::string Abbreviate(std::string_view s, size_t max = kAbbreviatedBytes);

}  // namespace kelvane::text

#endif  // KELVANE_BASE_TEXT_H_
