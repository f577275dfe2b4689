#ifndef KELVANE_LANG_OBJECT_LIST_H_
#define KELVANE_LANG_OBJECT_LIST_H_

// ListObj is the language's list: a shared, mutable sequence, which index
// assignment and append change for every holder. A list may be lazy
// (lazy.h): it then fills itself from its source when its elements are
// first needed, and tells its size, and whether it holds a scalar, from
// its source without that.
//
// A loop pins the elements it walks (Pin); a change made while a pin is
// held first gives the list a fresh copy (Unshare), so the loop keeps
// seeing the elements as they were when it started. Code that changes a
// list an evaluation can reach calls Unshare first.
//
// The cell is 16 bytes: the elements live in a body of their own, which a
// lazy list makes when it fills itself.

#include <cstddef>
#include <cstdint>
#include <memory_resource>
#include <optional>
#include <span>
#include <vector>

#include "lang/object/lazy.h"
#include "lang/object/value.h"

namespace kelvane::object {

class ListObj final : public ContainerObj {
 public:
  static constexpr Type kType = Type::kList;
  static constexpr bool kArenaOwned = true;

  // r provides all of the list's memory; see Heap::NewList.
  explicit ListObj(std::pmr::memory_resource* r);
  // A lazy list: token names it within the source of links.
  ListObj(LazyLinks* links, uint32_t token) : ContainerObj(kType, links, token) {}
  ListObj(const ListObj&) = delete;
  ListObj& operator=(const ListObj&) = delete;

  // elts are the elements.
  std::pmr::vector<Value>& elts() {
    materialize();
    return body()->elts;
  }
  const std::pmr::vector<Value>& elts() const {
    materialize();
    return body()->elts;
  }
  size_t size() const { return lazy_ ? source()->ListSize(token_) : body()->elts.size(); }
  // LazyHolds reports whether the list holds an element equal to v, a scalar
  // or a string, when a lazy list can tell without filling itself; nullopt
  // otherwise.
  std::optional<bool> LazyHolds(Value v) const {
    if (!lazy_) return std::nullopt;
    return source()->ListHolds(token_, v);
  }

  // Pin returns the current elements and their generation for Unpin. The
  // memory stays valid for the life of the heap.
  std::span<const Value> Pin(uint32_t& gen) {
    materialize();
    ++body()->pins;
    gen = body()->gen;
    return {body()->elts.data(), body()->elts.size()};
  }
  void Unpin(uint32_t gen) {
    if (gen == body()->gen) --body()->pins;
  }
  void Unshare();

 private:
  struct Body : BodyHead {
    Body(std::pmr::memory_resource* r, const LazySource* s) : BodyHead{s}, elts(r) {}
    std::pmr::vector<Value> elts;
    uint32_t pins = 0;
    uint32_t gen = 0;
  };
  static Body* newBody(std::pmr::memory_resource* r, const LazySource* source = nullptr);
  Body* body() const { return static_cast<Body*>(body_); }

  void materialize() const {
    if (lazy_) const_cast<ListObj*>(this)->fill();
  }
  void fill();
};

static_assert(sizeof(ListObj) == 16, "a large document becomes many lists");

}  // namespace kelvane::object

#endif  // KELVANE_LANG_OBJECT_LIST_H_
