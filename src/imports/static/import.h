#ifndef KELVANE_IMPORTS_STATIC_IMPORT_H_
#define KELVANE_IMPORTS_STATIC_IMPORT_H_

// The static import turns plain data into an import: `import "m"` followed
// by m.a.b reads the data's member a, then its member b. The configuration
// file's mocks are static imports, and so are the global values handed to
// an evaluation that are maps or records (NewObject).
//
// Data comes in three shapes, each served by its own namespace:
//   a map from string to any       map.h: keys are the map's keys
//   a record (and Dynamic records)  struct.h: keys are snake-case field names
//   a JSON object (a JsonView)      document.h: read in place, converted only
//                                   as far as the policy reads it
// Nested maps, records and objects are namespaces again, so keys walk into
// them; lists are values and are not walked into.

#include <memory>
#include <string>

#include "base/error.h"
#include "base/json_document.h"
#include "lang/object/heap.h"
#include "lang/object/value.h"
#include "sdk/host_value.h"
#include "sdk/import.h"

namespace kelvane::imports::static_ {

// New makes a static import without data. Configure gives it its data: a
// map from string to any, or a JsonView of a JSON object. Nothing gives it
// no data; anything else is an error.
std::shared_ptr<sdk::Import> New();

// FromJson makes a configured static import over object, a JSON object of
// doc, which it reads in place.
Result<std::shared_ptr<sdk::Import>> FromJson(std::shared_ptr<const json::Document> doc, json::Node object);

// FromFile reads a JSON file whose top level is an object and makes a
// static import over it.
Result<std::shared_ptr<sdk::Import>> FromFile(const std::string& path);

// NewObject converts a global value into a value for an evaluation's
// scope: a map from string to any, a record or a JSON object becomes a
// runtime value that holds a static import over it, which the evaluator
// reads keys through; any other value is converted as import results are
// (runtime/encoding), and fails as they fail.
Result<object::Value> NewObject(object::Heap& heap, const sdk::HostValue& v);

}  // namespace kelvane::imports::static_

#endif  // KELVANE_IMPORTS_STATIC_IMPORT_H_
