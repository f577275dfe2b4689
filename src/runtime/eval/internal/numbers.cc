#include "runtime/eval/internal/numbers.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>

#include "base/text.h"

namespace kelvane::eval::internal {
namespace {

Error syntaxError(std::string_view s) {
  return Error::New("parsing " + text::Quote(s) + ": invalid syntax");
}
Error rangeError(std::string_view s) {
  return Error::New("parsing " + text::Quote(s) + ": value out of range");
}

// Folds ASCII capitals in a only, so b must be given in lower case.
bool equalFold(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char c = a[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != b[i]) return false;
  }
  return true;
}

}  // namespace

Result<int64_t> ParseInt(std::string_view s) {
  int64_t v = 0;
  switch (text::ParseInteger(s, v)) {
    case text::ParseFailure::kNone: return v;
    case text::ParseFailure::kSyntax: return syntaxError(s);
    case text::ParseFailure::kRange: return rangeError(s);
  }
  return syntaxError(s);
}

Result<double> ParseFloat(std::string_view s) {
  std::string_view t = s;
  bool neg = false;
  if (!t.empty() && (t[0] == '+' || t[0] == '-')) {
    neg = t[0] == '-';
    t.remove_prefix(1);
  }
  if (equalFold(t, "inf") || equalFold(t, "infinity")) {
    return neg ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
  }
  if (equalFold(t, "nan")) return std::numeric_limits<double>::quiet_NaN();
  // digits [. digits] | . digits, then [e [sign] digits]
  size_t i = 0, mantissa = 0;
  while (i < t.size() && t[i] >= '0' && t[i] <= '9') ++i, ++mantissa;
  if (i < t.size() && t[i] == '.') {
    ++i;
    while (i < t.size() && t[i] >= '0' && t[i] <= '9') ++i, ++mantissa;
  }
  // At least one digit is needed on either side of the point: "1." and ".5" pass, "." does not.
  if (mantissa == 0) return syntaxError(s);
  if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
    ++i;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
    size_t digits = 0;
    while (i < t.size() && t[i] >= '0' && t[i] <= '9') ++i, ++digits;
    if (digits == 0) return syntaxError(s);
  }
  // Must precede strtod, which would accept hexadecimal floats and ignore trailing text.
  if (i != t.size()) return syntaxError(s);
  // strtod needs a terminating NUL, which a string_view does not promise. The copy includes the
  // sign.
  const std::string text(s);
  errno = 0;
  const double v = std::strtod(text.c_str(), nullptr);
  // ERANGE can also mean underflow, so infinity tells them apart: "1e400" fails, "1e-400" does
  // not.
  if (errno == ERANGE && std::isinf(v)) return rangeError(s);
  return v;  // an underflow reads as the nearest value, zero included
}

Result<bool> ParseBool(std::string_view s) {
  // Spellings match exactly, so "tRUE" is a syntax error.
  if (s == "1" || s == "t" || s == "T" || s == "TRUE" || s == "true" || s == "True") return true;
  if (s == "0" || s == "f" || s == "F" || s == "FALSE" || s == "false" || s == "False") return false;
  return syntaxError(s);
}

}  // namespace kelvane::eval::internal
