#include "runtime/eval/internal/deep_equal.h"

#include <algorithm>
#include <utility>

#include "absl/container/flat_hash_set.h"
#include "base/stack.h"
#include "lang/object/map.h"
#include "lang/object/objects.h"

namespace kelvane::eval::internal {
namespace {

using object::ListObj;
using object::MapObj;
using object::StringObj;
using object::Type;
using object::Value;

// TooDeep unwinds a comparison that nests past the limit.
struct TooDeep {};

class Comparer {
 public:
  bool equal(Value a, Value b, int depth);

 private:
  // Below this depth pairs are not recorded: a cycle is found one lap
  // later, and shallow comparisons (the common case) cost nothing extra.
  static constexpr int kRecordFrom = 32;

  bool lists(const ListObj& x, const ListObj& y, int depth);
  bool maps(const MapObj& x, const MapObj& y, int depth);

  // The pairs of containers being compared, from kRecordFrom down.
  absl::flat_hash_set<std::pair<const void*, const void*>> active_;
};

bool Comparer::equal(Value a, Value b, int depth) {
  if (a.type() != b.type()) return false;
  switch (a.type()) {
    case Type::kNull:
    case Type::kBool:
    case Type::kInt:
      return Identical(a, b);
    case Type::kFloat:
      return a.AsFloat() == b.AsFloat();
    case Type::kString:
      return a.As<StringObj>().value == b.As<StringObj>().value;
    case Type::kList:
    case Type::kMap: {
      const void* x = a.heap();
      const void* y = b.heap();
      // One shared object equals itself without a look inside, so a list holding a NaN equals
      // itself although NaN == NaN is false.
      if (x == y) return true;
      if (depth >= kMaxCompareDepth || stack::Low()) throw TooDeep{};
      const bool record = depth >= kRecordFrom;
      // A pair already in the set is being compared further up, so it counts as equal here and the
      // rest of the walk must find any difference. For x = [x] against y = [y], the pair is
      // recorded at depth 32 and met again at depth 33.
      if (record && !active_.emplace(x, y).second) return true;  // a cycle
      const bool eq = a.IsList() ? lists(a.As<ListObj>(), b.As<ListObj>(), depth + 1)
                                 : maps(a.As<MapObj>(), b.As<MapObj>(), depth + 1);
      // Only pairs still in progress may stay in the set. maps can go on after an unequal key, and
      // a finished pair left behind would then be taken for equal.
      if (record) active_.erase(std::pair{x, y});
      return eq;
    }
    case Type::kUndefined: {
      const auto& x = a.As<object::UndefinedObj>().pos;
      const auto& y = b.As<object::UndefinedObj>().pos;
      return std::equal(x.begin(), x.end(), y.begin(), y.end());
    }
    case Type::kRule: {
      const auto& x = a.As<object::RuleObj>();
      const auto& y = b.As<object::RuleObj>();
      return &x == &y || (x.rule == y.rule && x.scope == y.scope);
    }
    case Type::kFunc: {
      const auto& x = a.As<object::FuncObj>();
      const auto& y = b.As<object::FuncObj>();
      return x.lit == y.lit && x.scope == y.scope;
    }
    case Type::kExternal:
      return a.As<object::ExternalObj>().external == b.As<object::ExternalObj>().external;
    case Type::kModule:
      return a.As<object::ModuleObj>().scope == b.As<object::ModuleObj>().scope;
    default:
      return Identical(a, b);
  }
}

bool Comparer::lists(const ListObj& x, const ListObj& y, int depth) {
  if (x.size() != y.size()) return false;
  const auto& a = x.elts();
  const auto& b = y.elts();
  for (size_t i = 0; i < a.size(); ++i) {
    if (!equal(a[i], b[i], depth)) return false;
  }
  return true;
}

// maps: the same keys with deeply equal values, in any order.
bool Comparer::maps(const MapObj& x, const MapObj& y, int depth) {
  if (x.size() != y.size()) return false;
  for (const object::MapEntry& e : x.entries()) {
    std::optional<size_t> i = y.Find(e.key);
    // A hit from Find is confirmed with equal; otherwise the scan below looks for a deeply equal
    // key.
    if (i && equal(y.entries()[*i].key, e.key, depth)) {
      if (!equal(y.entries()[*i].value, e.value, depth)) return false;
      continue;
    }
    bool found = false;
    for (const object::MapEntry& f : y.entries()) {
      if (equal(f.key, e.key, depth)) {
        found = equal(f.value, e.value, depth);
        break;
      }
    }
    if (!found) return false;
  }
  return true;
}

}  // namespace

// Testing a alone is enough: if only b is a container, the types differ and equal returns false
// before anything can throw.
std::optional<bool> DeepEqual(Value a, Value b) {
  // Scalars, the common case, need no comparer.
  if (!a.IsList() && !a.IsMap()) return Comparer().equal(a, b, 0);
  Comparer c;
  try {
    return c.equal(a, b, 0);
  } catch (const TooDeep&) {
    return std::nullopt;
  }
}

}  // namespace kelvane::eval::internal
