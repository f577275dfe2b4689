#ifndef KELVANE_ENGINE_STANDARD_IMPORTS_H_
#define KELVANE_ENGINE_STANDARD_IMPORTS_H_

// The standard imports (time, strings, json, ...) as configured imports,
// for a host that offers its policies what the kelvane command offers:
//
//   engine::Config config;
//   config.Imports = engine::StandardImports();

#include <map>
#include <string>

#include "engine/kelvane.h"

namespace kelvane::engine {

// StandardImports describes every standard import by name; each engine
// that is given them makes instances of its own.
std::map<std::string, Import> StandardImports();

}  // namespace kelvane::engine

#endif  // KELVANE_ENGINE_STANDARD_IMPORTS_H_
