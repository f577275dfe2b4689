#ifndef KELVANE_SDK_ENCODING_MESSAGES_H_
#define KELVANE_SDK_ENCODING_MESSAGES_H_

// The messages of the conversions between host values and the values of
// the language, in one place: the value encoding writes them, and so do
// the runtime's conversions of objects, so both read the same.

#include <initializer_list>
#include <string>
#include <string_view>

#include "base/error.h"

namespace kelvane::sdk::encoding::messages {

inline std::string cat(std::initializer_list<std::string_view> parts) {
  std::string s;
  for (std::string_view p : parts) s.append(p);
  return s;
}

inline Error CannotConvertFunc() { return Error::New("cannot convert func to Kelvane value"); }
inline Error CannotConvertType(std::string_view kind) {
  return Error::New(cat({"cannot convert type ", kind, " to Kelvane value"}));
}
// CannotConvertTo names the host type asked for and what stood in the way:
// the value's type, or its text.
inline Error CannotConvertTo(std::string_view target, std::string_view what) {
  return Error::New(cat({"cannot convert to ", target, ": ", what}));
}
// CannotConvertToAny is CannotConvertTo for a target of any type.
inline Error CannotConvertToAny(std::string_view what) { return CannotConvertTo("interface{}", what); }
inline Error NestedTooDeeply() { return CannotConvertToAny("value nested too deeply"); }
inline Error NegativeUnsigned() {
  return Error::New("expected unsigned value, got negative integer");
}
// InvalidNumber and NumberOutOfRange name what was asked for ("integer",
// "unsigned integer") and quote the text.
inline Error InvalidNumber(std::string_view what, std::string_view quoted) {
  return Error::New(cat({"invalid ", what, " ", quoted}));
}
inline Error NumberOutOfRange(std::string_view what, std::string_view quoted) {
  return Error::New(cat({what, " ", quoted, " out of range"}));
}
inline Error ElementError(size_t i, const Error& err) {
  return Error::New(cat({"element ", std::to_string(i), ": ", err.Message()}));
}
inline Error KeyError(std::string_view key, const Error& err) {
  return Error::New(cat({"key ", key, ": ", err.Message()}));
}
inline Error ValueError(std::string_view key, const Error& err) {
  return Error::New(cat({"element for key ", key, ": ", err.Message()}));
}
// NotAMapKey is the reason given for a key that a host map cannot hold:
// null, a list or a map.
inline Error NotAMapKey(std::string_view type) {
  return Error::New(cat({type, " cannot be a map key"}));
}

}  // namespace kelvane::sdk::encoding::messages

#endif  // KELVANE_SDK_ENCODING_MESSAGES_H_
