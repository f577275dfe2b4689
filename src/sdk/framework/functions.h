#ifndef KELVANE_SDK_FRAMEWORK_FUNCTIONS_H_
#define KELVANE_SDK_FRAMEWORK_FUNCTIONS_H_

// An import that is only a table of functions, such as strings or
// sockaddr: every key names a function, reading a key gives nothing, and
// the configuration is ignored.
//
//   const FunctionTable& table() {
//     static const auto* t = new FunctionTable{{"is_ipv4", MakeFunc(isIPv4)}};
//     return *t;
//   }
//   std::shared_ptr<sdk::Import> New() { return NewFunctionImport(table()); }

#include <memory>
#include <string_view>
#include <utility>
#include <vector>

#include "sdk/host_value.h"
#include "sdk/import.h"

namespace kelvane::sdk::framework {

using FunctionTable = std::vector<std::pair<std::string_view, HostValue>>;

// NewFunctionImport serves table, which must outlive the import.
std::shared_ptr<sdk::Import> NewFunctionImport(const FunctionTable& table);

}  // namespace kelvane::sdk::framework

#endif  // KELVANE_SDK_FRAMEWORK_FUNCTIONS_H_
