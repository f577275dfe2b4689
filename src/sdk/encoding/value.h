#ifndef KELVANE_SDK_ENCODING_VALUE_H_
#define KELVANE_SDK_ENCODING_VALUE_H_

// Value is the neutral, encoded shape of a host value: what the import
// framework converts arguments through and what the plugin protocol
// carries. It mirrors the wire message field for field: a type, and at
// most one payload. Producers normally set the payload the type names;
// readers treat a missing or mismatched payload as the zero value, as a
// message reader would.

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

namespace kelvane::sdk::encoding {

enum class ValueType : int {
  kInvalid = 0,
  kUndefined = 1,
  kNull = 2,
  kBool = 3,
  kInt = 4,
  kFloat = 5,
  kString = 6,
  kList = 7,
  kMap = 8,
};

// TypeName is the text by which a type is printed in messages: "INVALID",
// "UNDEFINED", "NULL", "BOOL", "INT", "FLOAT", "STRING", "LIST", "MAP";
// any other number as its decimal digits.
std::string TypeName(ValueType t);

struct Value;
struct KV;

struct List {
  std::vector<Value> elems;
};

// Map's members are defined where KV is complete, which some compilers
// need before they destroy a vector of it.
struct Map {
  std::vector<KV> elems;

  Map();
  explicit Map(std::vector<KV> e);
  Map(const Map&);
  Map(Map&&) noexcept;
  Map& operator=(const Map&);
  Map& operator=(Map&&) noexcept;
  ~Map();
};

struct Value {
  ValueType type = ValueType::kInvalid;
  std::variant<std::monostate, bool, int64_t, double, std::string, List, Map> value;

  static Value Undefined() { return {ValueType::kUndefined, {}}; }
  static Value Null() { return {ValueType::kNull, {}}; }
  static Value Bool(bool b) { return {ValueType::kBool, b}; }
  static Value Int(int64_t i) { return {ValueType::kInt, i}; }
  static Value Float(double f) { return {ValueType::kFloat, f}; }
  static Value String(std::string s) { return {ValueType::kString, std::move(s)}; }
  static Value MakeList(std::vector<Value> elems);
  static Value MakeMap(std::vector<KV> elems);

  // The payload readers give the zero value when that payload is not set.
  bool BoolValue() const;
  int64_t IntValue() const;
  double FloatValue() const;
  const std::string& StringValue() const;
  const std::vector<Value>& ListElems() const;
  const std::vector<KV>& MapElems() const;

  // CompactText is the one-line text form of the wire message:
  // type:STRING value_string:"a", type:LIST value_list:{elems:{...}}.
  std::string CompactText() const;
  // AbbreviatedText is CompactText as messages quote it (text::Abbreviate),
  // made in time bounded by the abbreviation, not by the value.
  std::string AbbreviatedText() const;
};

struct KV {
  Value key;
  Value value;
};

}  // namespace kelvane::sdk::encoding

#endif  // KELVANE_SDK_ENCODING_VALUE_H_
