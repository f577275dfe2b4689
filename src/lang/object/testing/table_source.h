#ifndef KELVANE_LANG_OBJECT_TESTING_TABLE_SOURCE_H_
#define KELVANE_LANG_OBJECT_TESTING_TABLE_SOURCE_H_

// Test-only: a lazy source (lazy.h) of one map and one list, counting what
// it is asked. The map kMap is {"s": "text", "l": the list kList, "n": 1};
// the map kBig has the same entries but always asks to be filled; the list
// kList is [7, "a"]. Every lookup of "l" makes a fresh list, so only the
// map's own bookkeeping makes two reads share one.

#include <optional>
#include <span>
#include <string_view>

#include "lang/object/heap.h"
#include "lang/object/lazy.h"
#include "lang/object/list.h"
#include "lang/object/map.h"

namespace kelvane::object::testing {

class TableSource final : public LazySource {
 public:
  static constexpr uint32_t kMap = 1, kBig = 2, kList = 3;

  explicit TableSource(Heap& h) : LazySource(h.resource()), heap_(h) {}

  Found Lookup(uint32_t token, std::string_view key, Value* scalar, uint32_t* child) const override {
    ++looked;
    if (token == kBig) return Found::kMaterialize;
    if (key == "l") {
      *child = kList;
      return Found::kContainer;
    }
    if (key != "s" && key != "n") return Found::kAbsent;
    if (scalar != nullptr) *scalar = make(key);
    return Found::kScalar;
  }
  Value Child(uint32_t token) const override { return Value::Ref(heap_.NewLazyList(this, token)); }
  void FillMap(MapObj& m, uint32_t, std::span<ContainerObj* const> handedOut) const override {
    ++filledMaps;
    for (std::string_view k : {"s", "l", "n"}) {
      Value v = k == "l" ? Child(kList) : make(k);
      for (ContainerObj* c : handedOut) {
        if (c->token() == kList) v = Value::Ref(c);
      }
      m.Set(heap_.String(k), v);
    }
  }
  void FillList(ListObj& l, uint32_t) const override {
    ++filledLists;
    l.elts().assign({Value::Int(7), heap_.String("a")});
  }
  size_t ListSize(uint32_t) const override { return 2; }
  std::optional<bool> ListHolds(uint32_t, Value v) const override {
    if (v.IsInt()) return v.AsInt() == 7;
    return std::nullopt;
  }

  mutable int filledMaps = 0, filledLists = 0, looked = 0;

 private:
  Value make(std::string_view k) const { return k == "s" ? heap_.String("text") : Value::Int(1); }
  Heap& heap_;
};

}  // namespace kelvane::object::testing

#endif  // KELVANE_LANG_OBJECT_TESTING_TABLE_SOURCE_H_
