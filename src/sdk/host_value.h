#ifndef KELVANE_SDK_HOST_VALUE_H_
#define KELVANE_SDK_HOST_VALUE_H_

// HostValue is the currency between the evaluator, the imports and the
// plugin protocol: everything that crosses an import (arguments,
// configuration, results) is one. It is a small tagged value that holds
//
//   nothing; the Null and Undefined markers; a boolean; a signed or
//   unsigned integer of 8, 16, 32 or 64 bits; a float of 32 or 64 bits; a
//   string; a list with a known element type; a map with known key and
//   value types; a record (named fields, each with an optional "kelvane"
//   tag, some private); a function; a reference to another host value or
//   to nothing; an object of an import passed through (HostObject); or a
//   value of the language passed through unchanged (a heap cell of
//   lang/object, which only the evaluator's conversions look inside).
//
// Composite payloads are immutable and shared, so copies are cheap.
// HostValues are thread-compatible; the objects they point at decide their
// own thread-safety.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace kelvane::object {
struct HeapObject;
}  // namespace kelvane::object

namespace kelvane::sdk {

enum class HostKind : uint8_t {
  kNothing,
  kNull,       // the Null marker
  kUndefined,  // the Undefined marker
  kBool,
  kInt8,
  kInt16,
  kInt32,
  kInt64,
  kUint8,
  kUint16,
  kUint32,
  kUint64,
  kFloat32,
  kFloat64,
  kString,
  kList,
  kMap,
  kRecord,
  kFunc,
  kRef,
  kObject,      // an import's own object (HostObject)
  kLangObject,  // a value of the language, passed through
  kAny,         // only in a HostType: any value
};

// KindName is the name of a kind in messages: "bool", "int8", ...,
// "float64", "string", "list", "map", "record", "func", "ref", "object",
// "interface{}" for kAny.
std::string_view KindName(HostKind k);
bool IsSignedInt(HostKind k);
bool IsUnsignedInt(HostKind k);
bool IsFloat(HostKind k);

// HostType is the static type of a host value: a kind, plus the element
// type of a list or a reference and the key and value types of a map.
class HostType {
 public:
  HostType() = default;  // any
  static HostType Any() { return HostType(); }
  // Of is the type of a kind without element types (scalars, records, ...).
  static HostType Of(HostKind k) { return HostType(k); }
  static HostType ListOf(HostType elem);
  static HostType MapOf(HostType key, HostType value);
  static HostType RefTo(HostType elem);

  HostKind kind() const { return kind_; }
  // String names the type: "any", "int64", "list<string>",
  // "map<string,any>", "ref<null>", ...
  std::string String() const;
  // elem is the element type of a list or reference, value of a map.
  const HostType& elem() const;
  const HostType& key() const;

  friend bool operator==(const HostType& a, const HostType& b);

 private:
  explicit HostType(HostKind k) : kind_(k) {}
  HostKind kind_ = HostKind::kAny;
  std::shared_ptr<const HostType> key_, elem_;
};

// HostObject is the base of an import's own objects that travel as host
// values (namespaces, time values, live imports, ...). Users find the
// capabilities they need with dynamic_cast.
class HostObject {
 public:
  virtual ~HostObject() = default;
  // KindName names the object in "cannot convert type %s" messages.
  virtual std::string KindName() const { return "object"; }
};

struct HostMapEntry;
struct HostField;
struct HostFunc;

class HostValue {
 public:
  HostValue() = default;  // nothing
  static HostValue Nothing() { return HostValue(); }
  static HostValue Null() { return HostValue(HostKind::kNull); }
  static HostValue Undefined() { return HostValue(HostKind::kUndefined); }
  static HostValue Bool(bool b);
  static HostValue Int8(int8_t v) { return signedInt(HostKind::kInt8, v); }
  static HostValue Int16(int16_t v) { return signedInt(HostKind::kInt16, v); }
  static HostValue Int32(int32_t v) { return signedInt(HostKind::kInt32, v); }
  static HostValue Int64(int64_t v) { return signedInt(HostKind::kInt64, v); }
  static HostValue Uint8(uint8_t v) { return unsignedInt(HostKind::kUint8, v); }
  static HostValue Uint16(uint16_t v) { return unsignedInt(HostKind::kUint16, v); }
  static HostValue Uint32(uint32_t v) { return unsignedInt(HostKind::kUint32, v); }
  static HostValue Uint64(uint64_t v) { return unsignedInt(HostKind::kUint64, v); }
  static HostValue Float32(float v);
  static HostValue Float64(double v);
  static HostValue String(std::string s);
  // List and Map do not check that the elements fit the element types.
  static HostValue List(HostType elem, std::vector<HostValue> elems);
  static HostValue Map(HostType key, HostType value, std::vector<HostMapEntry> entries);
  static HostValue Record(std::vector<HostField> fields);
  static HostValue Func(HostFunc f);
  static HostValue Ref(HostValue target);
  static HostValue NilRef();  // a reference to nothing
  static HostValue Object(std::shared_ptr<HostObject> o);  // nothing for nullptr
  static HostValue LangObject(object::HeapObject* o);

  HostKind kind() const { return kind_; }
  bool IsNothing() const { return kind_ == HostKind::kNothing; }

  // The accessors require the matching kind.
  bool AsBool() const;
  int64_t AsInt() const;    // a signed integer of any width
  uint64_t AsUint() const;  // an unsigned integer of any width
  double AsFloat() const;   // a float of either width, widened
  const std::string& AsString() const;
  const HostType& ElemType() const;   // list
  const HostType& KeyType() const;    // map
  const HostType& ValueType() const;  // map
  const std::vector<HostValue>& AsList() const;
  const std::vector<HostMapEntry>& AsMap() const;
  const std::vector<HostField>& AsRecord() const;
  const HostFunc& AsFunc() const;
  const HostValue* RefTarget() const;  // nullptr for a reference to nothing
  std::shared_ptr<HostObject> AsObject() const;
  object::HeapObject* AsLangObject() const;

  // DebugString is a developer's dump with kinds and element types, for
  // tests and diagnostics: int8(-5), "a", list<int64>[int64(1) int64(2)],
  // map<string,any>{"a": Null}, record{Name: "x", size/Size: int64(1)}
  // (a tagged field shows its tag before the name), &int64(1), nothing.
  std::string DebugString() const;

 private:
  struct ListData;
  struct MapData;
  using Fields = std::vector<HostField>;
  explicit HostValue(HostKind k) : kind_(k) {}
  static HostValue signedInt(HostKind k, int64_t v);
  static HostValue unsignedInt(HostKind k, uint64_t v);
  template <class T>
  const T& payload() const {
    return *static_cast<const T*>(data_.get());
  }

  HostKind kind_ = HostKind::kNothing;
  union {
    int64_t i_ = 0;
    bool b_;
    uint64_t u_;
    double f_;
    object::HeapObject* lang_;
  };
  // data_ holds the payload of strings, lists, maps, records, functions,
  // references (null for a reference to nothing) and objects; kind_ says
  // which type it points at.
  std::shared_ptr<const void> data_;
};

struct HostMapEntry {
  HostValue key;
  HostValue value;
};

// HostField is one field of a record. A field without a "kelvane" tag has
// no tag; a field whose tag is empty is left out of conversions, as are
// private fields. An embedded field is a record included by its type (its
// name is the type's name), whose fields a ",squash" tag promotes into the
// outer record where the static import reads records.
struct HostField {
  std::string name;
  std::optional<std::string> tag;
  bool isPrivate = false;
  HostValue value;
  bool embedded = false;
};

// HostFunc is a callable with fixed parameter types and one result,
// optionally followed by an error (returnsError); call reports that error.
struct HostFunc {
  std::vector<HostType> params;
  HostType result;
  bool returnsError = false;
  std::function<Result<HostValue>(std::span<const HostValue> args)> call;
};

}  // namespace kelvane::sdk

#endif  // KELVANE_SDK_HOST_VALUE_H_
