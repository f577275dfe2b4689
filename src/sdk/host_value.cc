/*
 * Builds and reads the tagged values and their types. A factory sets the kind together with the
 * one union member or shared payload that goes with it, and an accessor asserts that kind before
 * it reads. With asserts compiled out, nothing else stops a read of the wrong member or a cast to
 * the wrong payload type, so callers must look at the kind first.
 */
#include "sdk/host_value.h"

#include <cassert>

namespace kelvane::sdk {

// Without a default case, compilers can warn when a new kind has no name here. The last return
// covers numbers outside the enum.
std::string_view KindName(HostKind k) {
  switch (k) {
    case HostKind::kNothing: return "nothing";
    case HostKind::kNull: return "null";
    case HostKind::kUndefined: return "undefined";
    case HostKind::kBool: return "bool";
    case HostKind::kInt8: return "int8";
    case HostKind::kInt16: return "int16";
    case HostKind::kInt32: return "int32";
    case HostKind::kInt64: return "int64";
    case HostKind::kUint8: return "uint8";
    case HostKind::kUint16: return "uint16";
    case HostKind::kUint32: return "uint32";
    case HostKind::kUint64: return "uint64";
    case HostKind::kFloat32: return "float32";
    case HostKind::kFloat64: return "float64";
    case HostKind::kString: return "string";
    case HostKind::kList: return "list";
    case HostKind::kMap: return "map";
    case HostKind::kRecord: return "record";
    case HostKind::kFunc: return "func";
    case HostKind::kRef: return "ref";
    case HostKind::kObject: return "object";
    case HostKind::kLangObject: return "object";
    case HostKind::kAny: return "interface{}";
  }
  return "invalid";
}

// These range tests rely on the enum's order: the signed kinds, and likewise the unsigned ones,
// must stay next to each other from narrowest to widest.
bool IsSignedInt(HostKind k) { return k >= HostKind::kInt8 && k <= HostKind::kInt64; }
bool IsUnsignedInt(HostKind k) { return k >= HostKind::kUint8 && k <= HostKind::kUint64; }
bool IsFloat(HostKind k) { return k == HostKind::kFloat32 || k == HostKind::kFloat64; }

// HostType

HostType HostType::ListOf(HostType elem) {
  // The element type sits behind a pointer because a class cannot contain itself; copies of the
  // type share it.
  HostType t(HostKind::kList);
  t.elem_ = std::make_shared<const HostType>(std::move(elem));
  return t;
}

HostType HostType::MapOf(HostType key, HostType value) {
  HostType t(HostKind::kMap);
  t.key_ = std::make_shared<const HostType>(std::move(key));
  t.elem_ = std::make_shared<const HostType>(std::move(value));
  return t;
}

HostType HostType::RefTo(HostType elem) {
  HostType t(HostKind::kRef);
  t.elem_ = std::make_shared<const HostType>(std::move(elem));
  return t;
}

// Holds only for types made by ListOf, MapOf or RefTo; in other types the pointer is null.
const HostType& HostType::elem() const {
  assert(elem_ != nullptr);
  return *elem_;
}

const HostType& HostType::key() const {
  assert(key_ != nullptr);
  return *key_;
}

bool operator==(const HostType& a, const HostType& b) {
  if (a.kind_ != b.kind_) return false;
  // Two null pointers match and a shared pointer matches at once; otherwise the types are compared
  // in depth. Two separate ListOf calls for int64 have different pointers but still come out
  // equal.
  auto same = [](const std::shared_ptr<const HostType>& x, const std::shared_ptr<const HostType>& y) {
    return x == y || (x != nullptr && y != nullptr && *x == *y);
  };
  return same(a.key_, b.key_) && same(a.elem_, b.elem_);
}

// HostValue

struct HostValue::ListData {
  HostType elem;
  std::vector<HostValue> elems;
};

// Entries stay in the order given, and equal keys are not merged here; HostMapBuilder does that
// beforehand.
struct HostValue::MapData {
  HostType key, value;
  std::vector<HostMapEntry> entries;
};

HostValue HostValue::Bool(bool b) {
  HostValue v(HostKind::kBool);
  v.b_ = b;
  return v;
}

// Every width is stored as 64 bits and only the kind remembers the original: Int8(-5) keeps -5 in
// i_ under kInt8.
HostValue HostValue::signedInt(HostKind k, int64_t i) {
  HostValue v(k);
  v.i_ = i;
  return v;
}

HostValue HostValue::unsignedInt(HostKind k, uint64_t u) {
  HostValue v(k);
  v.u_ = u;
  return v;
}

HostValue HostValue::Float32(float f) {
  HostValue v(HostKind::kFloat32);
  v.f_ = f;
  return v;
}

HostValue HostValue::Float64(double f) {
  HostValue v(HostKind::kFloat64);
  v.f_ = f;
  return v;
}

HostValue HostValue::String(std::string s) {
  HostValue v(HostKind::kString);
  // The conversion to a pointer to void keeps the deleter made for the real type, so the string is
  // destroyed properly.
  v.data_ = std::make_shared<const std::string>(std::move(s));
  return v;
}

HostValue HostValue::List(HostType elem, std::vector<HostValue> elems) {
  HostValue v(HostKind::kList);
  v.data_ = std::make_shared<const ListData>(ListData{std::move(elem), std::move(elems)});
  return v;
}

HostValue HostValue::Map(HostType key, HostType value, std::vector<HostMapEntry> entries) {
  HostValue v(HostKind::kMap);
  v.data_ = std::make_shared<const MapData>(
      MapData{std::move(key), std::move(value), std::move(entries)});
  return v;
}

HostValue HostValue::Record(std::vector<HostField> fields) {
  HostValue v(HostKind::kRecord);
  v.data_ = std::make_shared<const Fields>(std::move(fields));
  return v;
}

HostValue HostValue::Func(HostFunc f) {
  HostValue v(HostKind::kFunc);
  v.data_ = std::make_shared<const HostFunc>(std::move(f));
  return v;
}

// The target moves into a payload of its own. Copies of this reference share that target and are
// equal as map keys, while a second Ref to an equal value is a different key.
HostValue HostValue::Ref(HostValue target) {
  HostValue v(HostKind::kRef);
  v.data_ = std::make_shared<const HostValue>(std::move(target));
  return v;
}

HostValue HostValue::NilRef() {
  HostValue v(HostKind::kRef);
  // A null payload differs from Ref of a nothing value, whose target exists and is itself nothing.
  v.data_ = nullptr;
  return v;
}

HostValue HostValue::Object(std::shared_ptr<HostObject> o) {
  // Ensures that a value of kind kObject has a non-null object behind it.
  if (o == nullptr) return HostValue();
  HostValue v(HostKind::kObject);
  v.data_ = std::move(o);
  return v;
}

// Stores a bare pointer without ownership, so the cell has to outlive this value and its copies.
HostValue HostValue::LangObject(object::HeapObject* o) {
  HostValue v(HostKind::kLangObject);
  v.lang_ = o;
  return v;
}

bool HostValue::AsBool() const {
  assert(kind_ == HostKind::kBool);
  return b_;
}

int64_t HostValue::AsInt() const {
  assert(IsSignedInt(kind_));
  return i_;
}

uint64_t HostValue::AsUint() const {
  assert(IsUnsignedInt(kind_));
  return u_;
}

double HostValue::AsFloat() const {
  assert(IsFloat(kind_));
  return f_;
}

// The returned reference points into the shared payload and stays valid only while some copy of
// the value holds it. The same goes for the other accessors that return references to payloads.
const std::string& HostValue::AsString() const {
  assert(kind_ == HostKind::kString);
  return payload<std::string>();
}

const HostType& HostValue::ElemType() const {
  assert(kind_ == HostKind::kList);
  return payload<ListData>().elem;
}

const HostType& HostValue::KeyType() const {
  assert(kind_ == HostKind::kMap);
  return payload<MapData>().key;
}

const HostType& HostValue::ValueType() const {
  assert(kind_ == HostKind::kMap);
  return payload<MapData>().value;
}

const std::vector<HostValue>& HostValue::AsList() const {
  assert(kind_ == HostKind::kList);
  return payload<ListData>().elems;
}

const std::vector<HostMapEntry>& HostValue::AsMap() const {
  assert(kind_ == HostKind::kMap);
  return payload<MapData>().entries;
}

const std::vector<HostField>& HostValue::AsRecord() const {
  assert(kind_ == HostKind::kRecord);
  return payload<Fields>();
}

const HostFunc& HostValue::AsFunc() const {
  assert(kind_ == HostKind::kFunc);
  return payload<HostFunc>();
}

const HostValue* HostValue::RefTarget() const {
  assert(kind_ == HostKind::kRef);
  return static_cast<const HostValue*>(data_.get());
}

// The result shares ownership, so the object lives on even if this value is destroyed.
std::shared_ptr<HostObject> HostValue::AsObject() const {
  assert(kind_ == HostKind::kObject);
  // Object stored a HostObject*, so the cast gives that pointer back.
  return std::const_pointer_cast<HostObject>(std::static_pointer_cast<const HostObject>(data_));
}

object::HeapObject* HostValue::AsLangObject() const {
  assert(kind_ == HostKind::kLangObject);
  return lang_;
}

}  // namespace kelvane::sdk
