#include "base/text.h"

#include <cmath>
#include <limits>
#include <string>
#include <utility>

#include <gtest/gtest.h>

namespace kelvane::text {
namespace {

// The NUL case passes its length, 3, because a view built from a bare literal would stop at the
// first zero byte. Invalid input is escaped byte by byte: the overlong C0 80 gives two \x escapes,
// not one.
TEST(Text, Quote) {
  struct Case {
    std::string_view in, want;
  } cases[] = {
      {"", R"("")"},
      {"plain text", R"("plain text")"},
      {"a\"b\\c", R"("a\"b\\c")"},
      {"\a\b\f\n\r\t\v", R"("\a\b\f\n\r\t\v")"},
      {std::string_view("\0\x01\x1f", 3), R"("\x00\x01\x1f")"},
      {"\x7f", R"("\u007f")"},  // DEL is not printable, and not below 0x20
      {"caf\xc3\xa9 \xe2\x82\xac", "\"caf\xc3\xa9 \xe2\x82\xac\""},  // printable kept
      {"\xff", R"("\xff")"},                                          // invalid byte
      {"\xc3", R"("\xc3")"},                                          // truncated sequence
      {"\xc0\x80", R"("\xc0\x80")"},                                  // overlong NUL
      {"\xed\xa0\x80", R"("\xed\xa0\x80")"},                          // surrogate
      {"\xc2\x85", R"("\u0085")"},                                    // C1 control
      {"\xe2\x80\xa8", R"("\u2028")"},                                // line separator
      {"\xc2\xa0", R"("\u00a0")"},                                    // no-break space
      {"\xf3\xa0\x80\x81", R"("\U000e0001")"},                        // format character
      {"\xf0\x9f\x98\x80", "\"\xf0\x9f\x98\x80\""},                   // emoji is printable
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(Quote(c.in), c.want);
  }
}

TEST(Text, QuoteUnlessGraphic) {
  struct Case {
    std::string_view in, want;
  } cases[] = {
      {"policies/a b.kelvane", "policies/a b.kelvane"},  // kept as it is
      {"a\"b\\c", "a\"b\\c"},
      {"caf\xc3\xa9\xc2\xa0x", "caf\xc3\xa9\xc2\xa0x"},  // a no-break space is graphic
      {"a\nb", R"("a\nb")"},
      {"\x1b[31mred", R"("\x1b[31mred")"},
      {"\x7f", R"("\u007f")"},
      {"\xc2\x9b", R"("\u009b")"},  // C1 control sequence introducer
      {"\xe2\x80\xae", R"("\u202e")"},  // right-to-left override
      {"\xe2\x80\xa8", R"("\u2028")"},
      {"\x9b", R"("\x9b")"},  // invalid byte
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(QuoteUnlessGraphic(c.in), c.want);
  }
}

TEST(Text, EscapeControls) {
  struct Case {
    std::string_view in, want, wantKeepingLineFeeds;
  } cases[] = {
      {"plain ASCII, a \\ and a \"", "plain ASCII, a \\ and a \"", "plain ASCII, a \\ and a \""},
      {"", "", ""},
      {"tab\tkept", "tab\tkept", "tab\tkept"},
      {"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80 \xc2\xa0", "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80 \xc2\xa0",
       "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80 \xc2\xa0"},
      {"\x1b]0;PWNED\a\x1b[2J", R"(\x1b]0;PWNED\a\x1b[2J)", R"(\x1b]0;PWNED\a\x1b[2J)"},
      {"a\r\nb\n", R"(a\r\nb\n)", "a\\r\nb\n"},
      {"\b\f\v", R"(\b\f\v)", R"(\b\f\v)"},
      {std::string_view("nul\0x", 5), R"(nul\x00x)", R"(nul\x00x)"},
      {"\x01\x1f\x7f", R"(\x01\x1f\x7f)", R"(\x01\x1f\x7f)"},
      {"\xc2\x80\xc2\x85\xc2\x9b\xc2\x9f", R"(\u0080\u0085\u009b\u009f)", R"(\u0080\u0085\u009b\u009f)"},
      {"\x9b" "31m", R"(\x9b31m)", R"(\x9b31m)"},  // a lone CSI byte
      {"\xff\xc3", R"(\xff\xc3)", R"(\xff\xc3)"},
      {"\xc0\x8a", R"(\xc0\x8a)", R"(\xc0\x8a)"},  // overlong line feed
      {"\xe2\x82", R"(\xe2\x82)", R"(\xe2\x82)"},  // cut sequence
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(EscapeControls(c.in), c.want);
    EXPECT_EQ(EscapeControls(c.in, Keep::kTabsAndLineFeeds), c.wantKeepingLineFeeds);
  }
  std::string out = "x=";
  AppendEscapedControls(out, "\x1b");
  EXPECT_EQ(out, R"(x=\x1b)");
}

// A rune that is not printable loses the quoted part: U+FEFF, a format character, gives only its
// number.
TEST(Text, QuoteRune) {
  EXPECT_EQ(QuoteRune('A'), "U+0041 'A'");
  EXPECT_EQ(QuoteRune('`'), "U+0060 '`'");
  EXPECT_EQ(QuoteRune(0), "U+0000");
  EXPECT_EQ(QuoteRune(7), "U+0007");
  EXPECT_EQ(QuoteRune(0xE9), "U+00E9 '\xc3\xa9'");
  EXPECT_EQ(QuoteRune(0x1F600), "U+1F600 '\xf0\x9f\x98\x80'");
  EXPECT_EQ(QuoteRune(0xFEFF), "U+FEFF");
}

// NaN is unequal to itself, but only texts are compared, so it can share the table. 1e-7 vanishes
// in six fixed digits yet survives in the shortest form, and 0.1 + 0.2 needs 17 significant digits
// to read back as the same double.
TEST(Text, Floats) {
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    double in;
    std::string_view fixed, shortest;
  } cases[] = {
      {1.5, "1.500000", "1.5"},
      {2.0, "2.000000", "2"},
      {0.1, "0.100000", "0.1"},
      {-0.25, "-0.250000", "-0.25"},
      {1e21, "1000000000000000000000.000000", "1000000000000000000000"},
      {1e-7, "0.000000", "0.0000001"},
      {0.1 + 0.2, "0.300000", "0.30000000000000004"},
      {inf, "+Inf", "+Inf"},
      {-inf, "-Inf", "-Inf"},
      {nan, "NaN", "NaN"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.shortest);
    EXPECT_EQ(FormatFixed(c.in), c.fixed);
    EXPECT_EQ(FormatShortest(c.in), c.shortest);
  }
}

// The texts that name limits in messages.
TEST(Text, SizesAndDurations) {
  const std::pair<size_t, std::string> sizes[] = {
      {0, "0 bytes"},
      {100, "100 bytes"},
      {size_t{1} << 20, "1 MiB"},
      {(size_t{1} << 20) + 1, "1048577 bytes"},
      {size_t{64} << 20, "64 MiB"},
      {size_t{1} << 30, "1 GiB"},
      {size_t{3} << 29, "1536 MiB"},
  };
  for (const auto& [n, want] : sizes) EXPECT_EQ(SizeText(n), want) << n;
  EXPECT_EQ(text::FormatDuration(absl::Seconds(1)), "1s");
  EXPECT_EQ(text::FormatDuration(absl::Seconds(90)), "1m30s");
  EXPECT_EQ(text::FormatDuration(absl::Milliseconds(250)), "250ms");
}

TEST(Text, TrimSpace) {
  EXPECT_EQ(TrimSpace("\n\t help text \n"), "help text");
  EXPECT_EQ(TrimSpace(" \n "), "");
}

}  // namespace
}  // namespace kelvane::text

namespace kelvane::text {
namespace {

TEST(Text, Abbreviate) {
  const struct {
    std::string in;
    size_t max;
    std::string want;
  } cases[] = {
      {"", 4, ""},
      {"abcd", 4, "abcd"},
      {"abcde", 4, "abcd..."},
      {"ab\u00e9z", 3, "ab..."},          // é is two bytes: not cut inside
      {"a\U0001F600z", 4, "a..."},        // nor a four-byte sequence
      {"a\U0001F600z", 5, "a\U0001F600..."},
      {"\xff\xff\xff\xff\xff", 2, "\xff\xff..."},  // invalid bytes are cut anywhere
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(Abbreviate(c.in, c.max), c.want);
  }
  EXPECT_EQ(Abbreviate(std::string(1000, 'x')), std::string(kAbbreviatedBytes, 'x') + "...");
}

// An escaped \xff yields the raw byte, while the same byte unescaped in the literal becomes
// U+FFFD. \400 fails because octal 400 is 256, one more than a byte holds, and a lone quote fails
// because it cannot both open and close the literal.
TEST(Text, Unquote) {
  struct Case {
    std::string_view in;
    std::optional<std::string> want;
  } cases[] = {
      {R"("")", ""},
      {R"("time")", "time"},
      {R"("a\tb\"c\\")", "a\tb\"c\\"},
      {R"("\101\x41\u00e9\U0001F600")", "AA\xc3\xa9\xf0\x9f\x98\x80"},
      {R"("\xff")", "\xff"},
      {"\"\xff\"", "\xef\xbf\xbd"},
      {R"("\q")", std::nullopt},
      {R"("\400")", std::nullopt},
      {R"("\ud800")", std::nullopt},
      {R"("\x4")", std::nullopt},
      {"\"a\nb\"", std::nullopt},
      {R"("a"b")", std::nullopt},
      {R"(abc)", std::nullopt},
      {R"(")", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(Unquote(c.in), c.want);
  }
}

}  // namespace
}  // namespace kelvane::text

namespace kelvane::text {
namespace {

// The integers of literals, of the int built-in and of host values decoded
// from text: a base prefix, a sign only for ParseInteger, and every digit
// checked even after the value has overflowed.
TEST(Text, ParseIntegers) {
  constexpr auto kNone = ParseFailure::kNone, kSyntax = ParseFailure::kSyntax, kRange = ParseFailure::kRange;
  struct Case {
    std::string_view in;
    ParseFailure signedFailure;
    int64_t signedValue;
    ParseFailure unsignedFailure;
    uint64_t unsignedValue;
  } cases[] = {
      {"0", kNone, 0, kNone, 0},
      {"42", kNone, 42, kNone, 42},
      {"0x1f", kNone, 31, kNone, 31},
      {"0XaB", kNone, 171, kNone, 171},
      {"017", kNone, 15, kNone, 15},
      {"-12", kNone, -12, kSyntax, 0},
      {"+12", kNone, 12, kSyntax, 0},
      {"9223372036854775807", kNone, INT64_MAX, kNone, 9223372036854775807u},
      {"-9223372036854775808", kNone, INT64_MIN, kSyntax, 0},
      {"9223372036854775808", kRange, 0, kNone, 9223372036854775808u},
      {"-0x8000000000000001", kRange, 0, kSyntax, 0},
      {"18446744073709551615", kRange, 0, kNone, UINT64_MAX},
      {"18446744073709551616", kRange, 0, kRange, 0},
      {"0xffffffffffffffff0", kRange, 0, kRange, 0},
      {"99999999999999999999x", kSyntax, 0, kSyntax, 0},
      {"", kSyntax, 0, kSyntax, 0},
      {"-", kSyntax, 0, kSyntax, 0},
      {"0x", kSyntax, 0, kSyntax, 0},
      {"08", kSyntax, 0, kSyntax, 0},
      {"0xg", kSyntax, 0, kSyntax, 0},
      {"+-1", kSyntax, 0, kSyntax, 0},
      {"1 ", kSyntax, 0, kSyntax, 0},
      {"1_000", kSyntax, 0, kSyntax, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    int64_t i = -1;
    EXPECT_EQ(ParseInteger(c.in, i), c.signedFailure);
    EXPECT_EQ(i, c.signedFailure == kNone ? c.signedValue : -1);
    uint64_t u = 7;
    EXPECT_EQ(ParseUnsigned(c.in, u), c.unsignedFailure);
    EXPECT_EQ(u, c.unsignedFailure == kNone ? c.unsignedValue : 7);
  }
}

TEST(Text, DigitValue) {
  EXPECT_EQ(DigitValue('0'), 0);
  EXPECT_EQ(DigitValue('9'), 9);
  EXPECT_EQ(DigitValue('a'), 10);
  EXPECT_EQ(DigitValue('F'), 15);
  for (char32_t c : {U'/', U':', U'@', U'G', U'`', U'g', U' ', U'\0', char32_t{0xFF10}, char32_t(-1)}) {
    EXPECT_EQ(DigitValue(c), kNotADigit) << static_cast<uint32_t>(c);
  }
}

}  // namespace
}  // namespace kelvane::text
