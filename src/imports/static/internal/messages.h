#ifndef KELVANE_IMPORTS_STATIC_INTERNAL_MESSAGES_H_
#define KELVANE_IMPORTS_STATIC_INTERNAL_MESSAGES_H_

// The messages of the static import, in one place.

#include <string>

#include "base/error.h"
#include "sdk/host_value.h"

namespace kelvane::imports::static_::internal {

// NotAnObject: data that is neither a map from string to any, a record nor
// a JSON object.
inline Error NotAnObject(const sdk::HostValue& v) {
  std::string kind =
      v.kind() == sdk::HostKind::kObject ? v.AsObject()->KindName() : std::string(sdk::KindName(v.kind()));
  if (v.kind() == sdk::HostKind::kMap)
    kind = "map<" + v.KeyType().String() + "," + v.ValueType().String() + ">";
  return Error::New("static import data must be an object, got " + kind);
}

}  // namespace kelvane::imports::static_::internal

#endif  // KELVANE_IMPORTS_STATIC_INTERNAL_MESSAGES_H_
