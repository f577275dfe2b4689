#ifndef KELVANE_LANG_OBJECT_OBJECTS_H_
#define KELVANE_LANG_OBJECT_OBJECTS_H_

// The heap cells of the language's values, apart from lists (list.h) and
// maps (map.h). Cells are made by a Heap (heap.h) and live until it is
// destroyed. Fields that point into the syntax tree point at nodes owned
// by the compiled program, which outlives every evaluation of it.

#include <memory_resource>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "lang/object/list.h"
#include "lang/object/value.h"
#include "lang/token/position.h"
#include "sdk/host_value.h"

namespace kelvane::ast {
struct RuleLit;
struct FuncLit;
}  // namespace kelvane::ast

namespace kelvane::object {

class Scope;
class External;

// Cells whose members allocate only from their heap's memory resource set
// kArenaOwned: the heap then skips their destructors.

struct StringObj final : HeapObject {
  static constexpr Type kType = Type::kString;
  static constexpr bool kArenaOwned = true;
  explicit StringObj(std::string_view v) : HeapObject(kType), value(v) {}
  std::string_view value;  // bytes in the heap; never changed
};

// UndefinedObj carries the source positions at which the undefined value
// arose, possibly none.
struct UndefinedObj final : HeapObject {
  static constexpr Type kType = Type::kUndefined;
  static constexpr bool kArenaOwned = true;
  explicit UndefinedObj(std::pmr::memory_resource* r) : HeapObject(kType), pos(r) {}
  std::pmr::vector<token::Pos> pos;
};

// RuleObj is a rule literal bound to the scope it was evaluated in.
// whenValue and value are memo cells: once value is set the rule is never
// evaluated again.
struct RuleObj final : HeapObject {
  static constexpr Type kType = Type::kRule;
  RuleObj(const ast::RuleLit* r, Scope* s) : HeapObject(kType), rule(r), scope(s) {}
  const ast::RuleLit* rule;
  Scope* scope;
  std::optional<Value> whenValue;
  std::optional<Value> value;
};

// FuncObj is a function literal closed over the scope it was evaluated in;
// its parameters and body are the literal's.
struct FuncObj final : HeapObject {
  static constexpr Type kType = Type::kFunc;
  FuncObj(const ast::FuncLit* l, Scope* s) : HeapObject(kType), lit(l), scope(s) {}
  const ast::FuncLit* lit;
  Scope* scope;
};

// ExternalObj is a callable implemented by the host. It does not own the
// External, which must outlive the evaluation (make it on the same Heap or
// keep it static).
struct ExternalObj final : HeapObject {
  static constexpr Type kType = Type::kExternal;
  explicit ExternalObj(External* e) : HeapObject(kType), external(e) {}
  External* external;
};

// RuntimeObj carries an opaque host value through the language, such as a
// live import or the evaluator's loop markers (told apart by identity).
struct RuntimeObj final : HeapObject {
  static constexpr Type kType = Type::kRuntime;
  explicit RuntimeObj(sdk::HostValue v) : HeapObject(kType), value(std::move(v)) {}
  sdk::HostValue value;
};

// ModuleObj is the top-level scope of an evaluated module.
struct ModuleObj final : HeapObject {
  static constexpr Type kType = Type::kModule;
  explicit ModuleObj(Scope* s) : HeapObject(kType), scope(s) {}
  Scope* scope;
};

}  // namespace kelvane::object

#endif  // KELVANE_LANG_OBJECT_OBJECTS_H_
