#ifndef KELVANE_SDK_FRAMEWORK_INTERNAL_MESSAGES_H_
#define KELVANE_SDK_FRAMEWORK_INTERNAL_MESSAGES_H_

// The messages of the import framework, in one place.

#include <string>
#include <string_view>

#include "base/error.h"
#include "base/text.h"

namespace kelvane::sdk::framework::internal {

inline Error InvalidImplementation() {
  return Error::New("invalid import implementation, please report a bug to the developer of this import");
}
inline Error RootNotCreator() { return Error::New("Root must be NamespaceCreator if not Namespace"); }
inline Error NoCalls(std::string_view path) {
  return Error::New("key " + text::Quote(path) + " doesn't support function calls");
}
inline Error CallFailed(std::string_view path, const Error& err) {
  return Error::New("error calling function " + text::Quote(path) + ": " + err.Message());
}
inline Error GetFailed(std::string_view path, const Error& err) {
  return Error::New("error retrieving key " + text::Quote(path) + ": " + err.Message());
}
inline Error CallUnsupported() { return Error::New("function call unsupported"); }
inline Error NotAFunction() { return Error::New("internal error: import didn't return function for key"); }
inline Error ArgumentCount(size_t params, size_t args) {
  return Error::New("expected " + std::to_string(params) + " arguments, got " + std::to_string(args));
}
inline Error ConvertArgument(std::string_view type, const Error& err) {
  return Error::New("error converting argument to " + std::string(type) + ": " + err.Message());
}
// BadArgument is what a function made by MakeFunc answers when it is called
// directly with an argument of the wrong kind (the framework converts
// arguments first, so it never is).
inline Error BadArgument(size_t i, std::string_view want) {
  return Error::New("internal error: argument " + std::to_string(i) + " is not " + std::string(want));
}

}  // namespace kelvane::sdk::framework::internal

#endif  // KELVANE_SDK_FRAMEWORK_INTERNAL_MESSAGES_H_
