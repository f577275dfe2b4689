// The JSON grammar, checked byte by byte to explain a failed read.

#include "base/internal/json_syntax.h"

#include <charconv>
#include <cmath>

#include "base/internal/json_messages.h"
#include "base/text.h"
#include "base/utf8.h"

namespace kelvane::json::internal {
namespace {

class Checker {
 public:
  Checker(std::string_view s, size_t base) : s_(s), base_(base) {}

  Error Top(bool trailing) {
    if (Error err = value()) return err;
    // Returning before space() leaves i_ directly behind the value, which FirstValueEnd relies on.
    if (trailing) return Error();
    space();
    if (i_ < s_.size()) return bad("after top-level value");
    return Error();
  }
  size_t pos() const { return i_; }

 private:
  // at is offset i as the errors name it: counted from base_.
  size_t at(size_t i) const { return i >= base_ ? i - base_ : 0; }
  bool end() const { return i_ >= s_.size(); }
  // Requires that end() is false; callers test that first.
  char peek() const { return s_[i_]; }
  void space() {
    while (!end() && (peek() == ' ' || peek() == '\t' || peek() == '\n' || peek() == '\r')) ++i_;
  }
  // bad describes the character at i_, or the end.
  Error bad(std::string_view context) const {
    // Testing the end here lets callers write "end() || peek() != ..." and still report a cut-off
    // text as an unexpected end rather than a wrong character.
    if (end()) return UnexpectedEnd();
    return InvalidCharacter(peek(), context, at(i_));
  }

  Error value() {
    space();
    if (end()) return UnexpectedEnd();
    switch (peek()) {
      case '{': return object();
      case '[': return array();
      case '"': return string();
      case 't': return literal("true");
      case 'f': return literal("false");
      case 'n': return literal("null");
      default: break;
    }
    // A plus sign or a point cannot start a number, so +1 and .5 fall through to the error below.
    if (peek() == '-' || (peek() >= '0' && peek() <= '9')) return number();
    return bad("looking for beginning of value");
  }

  Error object() {
    // The depth bounds the recursion through value(), and so the stack used. kMaxDepth open
    // containers are accepted and the next one fails. Error paths leave depth_ raised, since the
    // check ends there.
    if (++depth_ > kMaxDepth) return TooDeep();
    ++i_;
    space();
    // The empty object is handled before the loop because the loop insists on a key. A closing
    // brace after a comma, as in {"a":1,}, is thus an error.
    if (!end() && peek() == '}') {
      ++i_;
      --depth_;
      return Error();
    }
    while (true) {
      space();
      if (end() || peek() != '"') return bad("looking for beginning of object key string");
      if (Error err = string()) return err;
      space();
      if (end() || peek() != ':') return bad("after object key");
      ++i_;
      if (Error err = value()) return err;
      space();
      if (end()) return UnexpectedEnd();
      if (peek() == ',') {
        ++i_;
        continue;
      }
      if (peek() == '}') break;
      return bad("after object key:value pair");
    }
    ++i_;
    --depth_;
    return Error();
  }

  Error array() {
    if (++depth_ > kMaxDepth) return TooDeep();
    ++i_;
    space();
    if (!end() && peek() == ']') {
      ++i_;
      --depth_;
      return Error();
    }
    while (true) {
      // A value must follow each comma, so [1,] fails at offset 3, where value() meets the
      // bracket.
      if (Error err = value()) return err;
      space();
      if (end()) return UnexpectedEnd();
      if (peek() == ',') {
        ++i_;
        continue;
      }
      if (peek() == ']') break;
      return bad("after array element");
    }
    ++i_;
    --depth_;
    return Error();
  }

  // hex4 reads the four digits of a \u escape.
  Error hex4(char32_t& r) {
    r = 0;
    for (int k = 0; k < 4; ++k, ++i_) {
      if (end()) return UnexpectedEnd();
      const int d = text::DigitValue(peek());
      if (d >= 16) return bad("in \\u hexadecimal character escape");
      r = r * 16 + static_cast<char32_t>(d);
    }
    return Error();
  }

  Error string() {
    ++i_;
    while (true) {
      if (end()) return UnexpectedEnd();
      const auto b = static_cast<unsigned char>(peek());
      if (b == '"') break;
      if (b < 0x20) return bad("in string literal");
      if (b >= 0x80) {
        const utf8::Decoded d = utf8::DecodeRune(s_.substr(i_));
        // kRuneError alone is not a failure: with a width other than 1 it is skipped like any
        // other character.
        if (d.rune == utf8::kRuneError && d.width == 1) return InvalidUtf8(at(i_));
        i_ += d.width;
        continue;
      }
      if (b != '\\') {
        ++i_;
        continue;
      }
      const size_t escape = i_++;
      if (end()) return UnexpectedEnd();
      switch (peek()) {
        case '"':
        case '\\':
        case '/':
        case 'b':
        case 'f':
        case 'n':
        case 'r':
        case 't': ++i_; continue;
        // This leaves only the switch and goes on to the hex digits below, while continue above
        // resumes the outer loop.
        case 'u': break;
        default: return bad("in string escape code");
      }
      ++i_;
      char32_t r;
      if (Error err = hex4(r)) return err;
      // A low surrogate is valid only as the second half of a pair, which is read below; met here,
      // it has no high one before it.
      if (r >= 0xDC00 && r <= 0xDFFF) return InvalidSurrogate(at(escape));
      if (r >= 0xD800 && r <= 0xDBFF) {
        // A high surrogate must be followed by the escape of a low one.
        if (s_.substr(i_, 2) != "\\u") return InvalidSurrogate(at(escape));
        i_ += 2;
        if (Error err = hex4(r)) return err;
        if (r < 0xDC00 || r > 0xDFFF) return InvalidSurrogate(at(escape));
      }
    }
    ++i_;
    return Error();
  }

  // Stops at the first differing character, so [nul] is reported at offset 4. What follows the
  // word is left to the caller: in truex, the x is rejected there.
  Error literal(std::string_view word) {
    for (char c : word) {
      if (end() || peek() != c)
        return bad(word == "true"    ? "in literal true"
                   : word == "false" ? "in literal false"
                                     : "in literal null");
      ++i_;
    }
    return Error();
  }

  Error number() {
    const size_t start = i_;
    auto digits = [&] {
      while (!end() && peek() >= '0' && peek() <= '9') ++i_;
    };
    auto digit = [&] { return !end() && peek() >= '0' && peek() <= '9'; };
    if (peek() == '-') ++i_;
    if (!digit()) return bad("in numeric literal");
    // A leading zero stands alone. In [01] the number ends after 0, and array() rejects the 1 at
    // offset 2.
    if (peek() == '0') {
      ++i_;
    } else {
      digits();
    }
    if (!end() && peek() == '.') {
      ++i_;
      if (!digit()) return bad("after decimal point in numeric literal");
      digits();
    }
    if (!end() && (peek() == 'e' || peek() == 'E')) {
      ++i_;
      if (!end() && (peek() == '+' || peek() == '-')) ++i_;
      if (!digit()) return bad("in exponent of numeric literal");
      digits();
    }
    double f;
    // The grammar above has already fixed the extent of the number, so the conversion serves only
    // to detect a value out of range.
    const auto res = std::from_chars(s_.data() + start, s_.data() + i_, f);
    if (res.ec == std::errc::result_out_of_range) {
      // Tiny numbers read as zero; only overflow is an error.
      const std::string text(s_.substr(start, i_ - start));
      // from_chars reports overflow and underflow with the same code, so strtod tells them apart:
      // 1e400 gives infinity and is an error, 1e-400 gives zero and passes.
      if (std::isinf(std::strtod(text.c_str(), nullptr))) return NumberOutOfRange(text, at(start));
    }
    return Error();
  }

  std::string_view s_;
  // Positions before base_ are reported as 0. With base_ 10, position 14 is named as 4 and
  // position 3 as 0.
  size_t base_;
  size_t i_ = 0;
  int depth_ = 0;
};

}  // namespace

// The result tests false when the text has no error.
Error FindSyntaxError(std::string_view text, bool trailing, size_t base) {
  return Checker(text, base).Top(trailing);
}

// The result is the end of the value only if the first value is valid, because the Error is
// dropped; otherwise it is where the check stopped. Leading space counts and trailing space does
// not: " 7 x" gives 2.
size_t FirstValueEnd(std::string_view text) {
  Checker c(text, 0);
  c.Top(true);
  return c.pos();
}

}  // namespace kelvane::json::internal
