/*
 * Builds the errors that the encoder and the decoder return, so their wording is kept in one
 * place. Some describe a failure themselves; others put a position in front of the message of an
 * inner error.
 */
#ifndef KELVANE_SDK_ENCODING_INTERNAL_MESSAGES_H_
#define KELVANE_SDK_ENCODING_INTERNAL_MESSAGES_H_

// The messages of the value encoding, in one place.

#include <initializer_list>
#include <string>
#include <string_view>

#include "base/error.h"

namespace kelvane::sdk::encoding::internal {

// The parts are views, so they must live until the call returns; a temporary such as the
// std::to_string result below does.
inline std::string cat(std::initializer_list<std::string_view> parts) {
  std::string s;
  for (std::string_view p : parts) s.append(p);
  return s;
}

inline Error CannotConvertFunc() { return Error::New("cannot convert func to Kelvane value"); }
inline Error CannotConvertType(std::string_view kind) {
  return Error::New(cat({"cannot convert type ", kind, " to Kelvane value"}));
}
inline Error CannotConvertTo(std::string_view target, std::string_view type) {
  return Error::New(cat({"cannot convert to ", target, ": ", type}));
}
inline Error NegativeUnsigned() {
  return Error::New("expected unsigned value, got negative integer");
}
// Wrapping repeats at each level of nesting, outermost first: "element 1: element 0: expected
// unsigned value, got negative integer".
inline Error ElementError(size_t i, const Error& err) {
  return Error::New(cat({"element ", std::to_string(i), ": ", err.Message()}));
}
inline Error KeyError(std::string_view key, const Error& err) {
  return Error::New(cat({"key ", key, ": ", err.Message()}));
}
inline Error ValueError(std::string_view key, const Error& err) {
  return Error::New(cat({"element for key ", key, ": ", err.Message()}));
}
// NotAMapKey is the reason given when a decoded key cannot key a host map.
inline Error NotAMapKey(std::string_view type) {
  return Error::New(cat({type, " cannot be a map key"}));
}

}  // namespace kelvane::sdk::encoding::internal

#endif  // KELVANE_SDK_ENCODING_INTERNAL_MESSAGES_H_
