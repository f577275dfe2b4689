/*
 * Turns a type number into the name shown in text, falling back to the number itself when no
 * enumerator matches.
 */
#include "lang/object/type.h"

namespace kelvane::object {

std::string TypeString(Type t) {
  switch (t) {
    case Type::kIllegal: return "illegal";
    case Type::kUndefined: return "undefined";
    case Type::kNull: return "null";
    case Type::kBool: return "bool";
    case Type::kInt: return "int";
    case Type::kFloat: return "float";
    case Type::kString: return "string";
    case Type::kList: return "list";
    case Type::kMap: return "map";
    case Type::kRule: return "rule";
    case Type::kFunc: return "func";
    case Type::kExternal: return "external";
    case Type::kRuntime: return "runtime";
    case Type::kModule: return "module";
  }
  // Reached only by a number without an enumerator: 3, for example, gives "type(3)".
  return "type(" + std::to_string(static_cast<int>(t)) + ")";
}

}  // namespace kelvane::object
