/*
 * Refuses key reads without looking at the key or at fn_.
 */
#include "lang/object/external.h"

namespace kelvane::object {

Result<sdk::HostValue> ExternalFunc::Get(std::string_view) {
  return Error::New("object is a function, not a map");
}

}  // namespace kelvane::object
