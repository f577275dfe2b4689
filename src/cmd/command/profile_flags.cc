#include "cmd/command/profile_flags.h"

#include <charconv>

namespace kelvane::command {

void ProfileFlags::Register(flag::FlagSet& fs) {
  fs.BoolVar(&on, "profile", false, "");
  fs.Var(&top_, "profile-top", "");
}

std::string ProfileFlags::CountValue::String() const { return std::to_string(*n_); }

Error ProfileFlags::CountValue::Set(std::string_view text) {
  size_t n = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
  if (text.empty() || ec != std::errc() || end != text.data() + text.size()) {
    return Error::New("not a count of rows: " + std::string(text));
  }
  *n_ = n;
  return Error();
}

}  // namespace kelvane::command
