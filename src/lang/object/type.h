#ifndef KELVANE_LANG_OBJECT_TYPE_H_
#define KELVANE_LANG_OBJECT_TYPE_H_

// Type names the kinds of values. The numbers are fixed, as reports and the
// types import print them; the gaps (3, 5, 9, 10, 11, 14) are range markers
// that no value has.

#include <string>

namespace kelvane::object {

enum class Type : int {
  kIllegal = 0,
  kUndefined = 1,
  kNull = 2,
  kBool = 4,
  kInt = 6,
  kFloat = 7,
  kString = 8,
  kList = 12,
  kMap = 13,
  kRule = 15,
  kFunc = 16,
  kExternal = 17,
  kRuntime = 18,
  kModule = 19,
};

// TypeString is the type's name ("int", "list", ...); any other number,
// negative ones included, prints as "type(%d)".
std::string TypeString(Type t);

// IsComparable: bool, int, float and string.
constexpr bool IsComparable(Type t) {
  return t == Type::kBool || t == Type::kInt || t == Type::kFloat || t == Type::kString;
}
// IsOrdered: int, float and string.
constexpr bool IsOrdered(Type t) {
  return t == Type::kInt || t == Type::kFloat || t == Type::kString;
}
// IsCollection: list and map.
constexpr bool IsCollection(Type t) { return t == Type::kList || t == Type::kMap; }

}  // namespace kelvane::object

#endif  // KELVANE_LANG_OBJECT_TYPE_H_
