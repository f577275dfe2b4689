#ifndef KELVANE_LANG_OBJECT_VALUE_H_
#define KELVANE_LANG_OBJECT_VALUE_H_

// Value is the handle every value of the language is passed around as: 16
// bytes, copied freely. Null, booleans, integers and floats live inside the
// handle, so arithmetic never allocates and True/False/Null identity is a
// tag compare. Strings, lists, maps, rules, funcs, externals, runtime
// objects, modules and undefined values are cells on a Heap (heap.h); the
// handle points at the cell and is valid as long as that heap lives.
//
// Lists and maps are shared: every Value that points at one sees changes
// made through any other. All other cells are immutable once built, apart
// from the two caches of a RuleObj.

#include <cassert>
#include <cstdint>
#include <string>
#include <type_traits>

#include "lang/object/type.h"

namespace kelvane::object {

// HeapObject is the header of every heap cell. Cells are plain structs with
// a fixed Type (T::kType); nothing outside this library adds kinds.
struct HeapObject {
  const Type type;

 protected:
  explicit HeapObject(Type t) : type(t) {}
  ~HeapObject() = default;
};

class Value {
 public:
  // The default Value is Null.
  constexpr Value() : tag_(Tag::kNull), i_(0) {}

  static constexpr Value Null() { return Value(); }
  static constexpr Value True() { return Value(Tag::kTrue); }
  static constexpr Value False() { return Value(Tag::kFalse); }
  static constexpr Value Bool(bool b) { return b ? True() : False(); }
  static constexpr Value Int(int64_t v) {
    Value r(Tag::kInt);
    r.i_ = v;
    return r;
  }
  static constexpr Value Float(double v) {
    Value r(Tag::kFloat);
    r.f_ = v;
    return r;
  }
  // Ref wraps a heap cell; its tag follows the cell's type.
  static Value Ref(const HeapObject* o) {
    Value r(tagOf(o->type));
    r.p_ = const_cast<HeapObject*>(o);
    return r;
  }

  Type type() const { return kTypes[static_cast<int>(tag_)]; }
  bool IsNull() const { return tag_ == Tag::kNull; }
  bool IsTrue() const { return tag_ == Tag::kTrue; }
  bool IsFalse() const { return tag_ == Tag::kFalse; }
  bool IsBool() const { return tag_ == Tag::kTrue || tag_ == Tag::kFalse; }
  bool IsInt() const { return tag_ == Tag::kInt; }
  bool IsFloat() const { return tag_ == Tag::kFloat; }
  bool IsUndefined() const { return tag_ == Tag::kUndefined; }
  bool IsString() const { return tag_ == Tag::kString; }
  bool IsList() const { return tag_ == Tag::kList; }
  bool IsMap() const { return tag_ == Tag::kMap; }
  bool IsRule() const { return tag_ == Tag::kRule; }
  bool IsModule() const { return tag_ == Tag::kModule; }
  // IsHeap reports whether the value is a heap cell (everything but null,
  // booleans, integers and floats).
  bool IsHeap() const { return tag_ >= Tag::kUndefined; }

  // The scalar accessors require the matching kind.
  bool AsBool() const {
    assert(IsBool());
    return tag_ == Tag::kTrue;
  }
  int64_t AsInt() const {
    assert(IsInt());
    return i_;
  }
  double AsFloat() const {
    assert(IsFloat());
    return f_;
  }
  HeapObject* heap() const {
    assert(IsHeap());
    return p_;
  }

  // As is the checked downcast to a cell kind (StringObj, ListObj, ...):
  // call it only after the type has been ensured.
  template <class T>
  T& As() const {
    assert(tag_ == tagOf(T::kType));
    return *static_cast<T*>(p_);
  }
  // TryAs returns the cell when the value is of kind T, else nullptr.
  template <class T>
  T* TryAs() const {
    return tag_ == tagOf(T::kType) ? static_cast<T*>(p_) : nullptr;
  }

  // String is the text form: "null", "true", 42, 1.500000, "quoted\n",
  // [1 "a"], {"a": 1}, ... A list or map met again inside itself prints as
  // [...] or {...}.
  std::string String() const;
  void AppendString(std::string& out) const;

  // Identical reports whether a and b are the same value: the same scalar
  // (floats bit for bit) or the same heap cell.
  friend bool Identical(Value a, Value b) { return a.tag_ == b.tag_ && a.i_ == b.i_; }

 private:
  enum class Tag : uint8_t {
    kNull,
    kFalse,
    kTrue,
    kInt,
    kFloat,
    // heap cells from here on
    kUndefined,
    kString,
    kList,
    kMap,
    kRule,
    kFunc,
    kExternal,
    kRuntime,
    kModule,
  };
  static constexpr Type kTypes[] = {
      Type::kNull,      Type::kBool,   Type::kBool, Type::kInt,  Type::kFloat,
      Type::kUndefined, Type::kString, Type::kList, Type::kMap,  Type::kRule,
      Type::kFunc,      Type::kExternal, Type::kRuntime, Type::kModule,
  };
  static constexpr Tag tagOf(Type t) {
    switch (t) {
      case Type::kUndefined: return Tag::kUndefined;
      case Type::kString: return Tag::kString;
      case Type::kList: return Tag::kList;
      case Type::kMap: return Tag::kMap;
      case Type::kRule: return Tag::kRule;
      case Type::kFunc: return Tag::kFunc;
      case Type::kExternal: return Tag::kExternal;
      case Type::kRuntime: return Tag::kRuntime;
      case Type::kModule: return Tag::kModule;
      default: break;
    }
    assert(false && "not a heap type");
    return Tag::kNull;
  }

  constexpr explicit Value(Tag t) : tag_(t), i_(0) {}

  Tag tag_;
  union {
    int64_t i_;
    double f_;
    HeapObject* p_;
  };
};

static_assert(sizeof(Value) == 16);
static_assert(std::is_trivially_copyable_v<Value>);

}  // namespace kelvane::object

#endif  // KELVANE_LANG_OBJECT_VALUE_H_
