#ifndef KELVANE_IMPORTS_JSON_IMPORT_H_
#define KELVANE_IMPORTS_JSON_IMPORT_H_

// The standard import json: marshal(value) writes a value as compact JSON
// with sorted keys; unmarshal(text) reads one JSON value.

#include <memory>
#include <string>

#include "base/error.h"
#include "sdk/host_value.h"
#include "sdk/import.h"

namespace kelvane::imports::json {

std::shared_ptr<sdk::Import> New();

// Marshal writes v as compact JSON (base/json_writer.h): maps become
// objects whose keys are strings or integers (written in decimal), lists
// arrays, records objects of their visible fields, nothing and null null.
// An empty map is {} whatever its key type. Other maps, NaN, the
// infinities and values JSON has no form for fail with the writer's
// "json: unsupported type: %s" or "json: unsupported value: %s".
Result<std::string> Marshal(const sdk::HostValue& v);

}  // namespace kelvane::imports::json

#endif  // KELVANE_IMPORTS_JSON_IMPORT_H_
