#include "cmd/config/limit_flags.h"

#include <cctype>
#include <charconv>
#include <chrono>

#include "base/text.h"

namespace kelvane::config {

void LimitFlags::Register(flag::FlagSet& fs) {
  fs.Var(&timeout_, "timeout", "");
  fs.Var(&memory_, "memory-limit", "");
}

std::string LimitFlags::TimeoutValue::String() const { return text::FormatDuration(*d_); }

Error LimitFlags::TimeoutValue::Set(std::string_view text) {
  absl::Duration d;
  if (!absl::ParseDuration(std::string(text), &d) || d < absl::ZeroDuration() || d > kMaxTimeout) {
    return Error::New("expected a duration such as 30s, 500ms or 2m, at most " +
                      text::FormatDuration(kMaxTimeout));
  }
  *d_ = d;
  return Error();
}

std::string LimitFlags::SizeValue::String() const { return text::SizeText(*n_); }

Error LimitFlags::SizeValue::Set(std::string_view text) {
  Result<size_t> n = ParseSize(text);
  if (!n.ok()) return n.error();
  *n_ = *n;
  return Error();
}

Result<size_t> ParseSize(std::string_view text) {
  auto bad = [] { return Error::New("expected a size such as 512MiB or 4GiB, or 0 for none"); };
  size_t n = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
  // The number must come first, without sign or space, and fit size_t; a larger one is reported
  // through ec.
  if (ec != std::errc() || end == text.data()) return bad();
  std::string unit(end, text.data() + text.size());
  for (char& c : unit) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  int shift = 0;
  if (unit.empty() || unit == "B") {
    shift = 0;
  } else if (unit == "K" || unit == "KB" || unit == "KIB") {
    shift = 10;
  } else if (unit == "M" || unit == "MB" || unit == "MIB") {
    shift = 20;
  } else if (unit == "G" || unit == "GB" || unit == "GIB") {
    shift = 30;
  } else {
    return bad();
  }
  // Compared before shifting, as the shift would silently drop high bits. For 4GiB, n is 4 and the
  // result is 4 << 30, or 4294967296.
  if (shift > 0 && n > (SIZE_MAX >> shift)) return bad();
  return n << shift;
}

void EvalLimits::Budget(io::Sink& out, bool inMemory) const {
  if (Timeout > absl::ZeroDuration()) {
    out.SetDeadline(std::chrono::steady_clock::now() + absl::ToChronoNanoseconds(Timeout));
  }
  if (inMemory && Memory > 0) out.SetMaxSize(Memory);
}

}  // namespace kelvane::config
