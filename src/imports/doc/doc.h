#ifndef KELVANE_IMPORTS_DOC_DOC_H_
#define KELVANE_IMPORTS_DOC_DOC_H_

// The documentation of one import, as read from its doc file: a file in
// policy syntax whose statements name the import's values, functions and
// configuration keys, with the documentation in the comments above them.

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace kelvane::doc {

// Field is one documented value or function of a namespace.
struct Field {
  std::vector<std::string> Keys;  // the selector path below the namespace
  std::string Doc;
  // Args is absent for a value, present (maybe empty) for a function.
  std::optional<std::vector<std::string>> Args;
  std::string Type;  // the type an assignment gave the field; not shown

  // Full is the field's heading: "prefix." (when prefix is not empty),
  // the keys joined with ".", and for a function "(a, b)".
  std::string Full(const std::string& prefix) const;
};

struct Namespace {
  std::vector<Field> Fields;  // in the order of the statements
};

// NamespaceMap maps a type name to its namespace; iteration is in
// ascending byte order of the names.
using NamespaceMap = std::map<std::string, Namespace>;

struct ImportConfig {
  std::string Doc;
  Namespace Root;      // the configuration keys
  NamespaceMap Types;  // never filled by the reader
};

struct Import {
  std::string Name;  // the imported name
  std::string Doc;
  std::optional<ImportConfig> Config;  // absent when nothing is documented
  Namespace Root;                      // the fields reachable from the import
  NamespaceMap Types;                  // namespaces of named types
};

// SortedTypes returns the type names in ascending byte order.
std::vector<std::string> SortedTypes(const NamespaceMap& types);

}  // namespace kelvane::doc

#endif  // KELVANE_IMPORTS_DOC_DOC_H_
