#ifndef KELVANE_LANG_OBJECT_LAZY_H_
#define KELVANE_LANG_OBJECT_LAZY_H_

// Lists and maps may be lazy: made from a source (a parsed document, say)
// that stands behind them, they fill themselves when first used, so that a
// large document handed to a policy costs only what the policy reads. A
// list of 100,000 records is a list of 100,000 lazy maps of 16 bytes each,
// and each of them fills itself when it is first looked into.
//
// A lazy cell holds the token that names it within its source and a
// pointer to its Links: the source and the lists and maps it handed out
// already. Every operation that needs the elements or entries fills the
// cell first, so code that walks lists and maps needs to know nothing of
// this. A lazy map answers a single string key (GetString, HasString)
// without filling itself; a lazy list tells its size and whether it holds a
// scalar the same way.

#include <cstdint>
#include <memory_resource>
#include <optional>
#include <span>
#include <string_view>

#include "lang/object/value.h"

namespace kelvane::object {

class ListObj;
class MapObj;
class LazySource;

struct LazyLinks;

// ContainerObj is the head that lists and maps share: the token that names
// the cell within the source it was made from, which it keeps after filling
// itself, and one pointer. While the cell is lazy, the pointer leads to its
// source: through its Links or, once it handed out one list or map, through
// that cell, which came from the same source. After, it points at the body
// of the elements or entries, which begins with the source too.
class ContainerObj : public HeapObject {
 public:
  // lazy reports whether the cell has yet to fill itself.
  bool lazy() const { return lazy_; }
  uint32_t token() const { return token_; }
  // source is the source the cell was made from, or null.
  const LazySource* source() const;

 protected:
  struct BodyHead {
    const LazySource* source = nullptr;
  };

  explicit ContainerObj(Type t, BodyHead* body) : HeapObject(t), token_(0), lazy_(false), body_(body) {}
  ContainerObj(Type t, LazyLinks* links, uint32_t token)
      : HeapObject(t), token_(token), lazy_(true), ref_(reinterpret_cast<uintptr_t>(links)) {}
  ~ContainerObj() = default;

  // While the cell is lazy: the one cell it handed out, or null when it
  // has Links instead.
  ContainerObj* soleChild() const {
    return (ref_ & kSoleChild) != 0 ? reinterpret_cast<ContainerObj*>(ref_ & ~kSoleChild) : nullptr;
  }
  LazyLinks* links() const { return reinterpret_cast<LazyLinks*>(ref_); }
  void setSoleChild(ContainerObj* c) { ref_ = reinterpret_cast<uintptr_t>(c) | kSoleChild; }
  void setLinks(LazyLinks* l) { ref_ = reinterpret_cast<uintptr_t>(l); }
  // setBody ends the cell's laziness.
  void setBody(BodyHead* b) {
    lazy_ = false;
    body_ = b;
  }

  // Tokens are below 2^31: documents are at most 1 GiB.
  uint32_t token_ : 31;
  uint32_t lazy_ : 1;
  union {
    uintptr_t ref_;  // while lazy
    BodyHead* body_;
  };

 private:
  static constexpr uintptr_t kSoleChild = 1;
};

// Links are a lazy cell's source and the lists and maps it handed out, so
// that every read of a key shares them and filling the cell reuses them.
// A cell that handed out nothing points at its source's shared Links, one
// that handed out a single cell at that cell; from the second, the cells
// handed out follow the Links in memory.
struct LazyLinks {
  const LazySource* source;
  uint32_t count = 0;
  uint32_t capacity = 0;

  ContainerObj** items() { return reinterpret_cast<ContainerObj**>(this + 1); }
  std::span<ContainerObj* const> handedOut() const {
    return {reinterpret_cast<ContainerObj* const*>(this + 1), count};
  }
};

class LazySource {
 public:
  enum class Found {
    kAbsent,       // the map has no such key
    kScalar,       // *scalar holds the value, when it was asked for
    kContainer,    // the value is the list or map named *child
    kMaterialize,  // fill the map instead (a large one, say)
  };

  // r provides the memory of the Links of the cells made from this
  // source; it must outlive them.
  explicit LazySource(std::pmr::memory_resource* r) : resource_(r) { none_.source = this; }
  LazySource(const LazySource&) = delete;
  LazySource& operator=(const LazySource&) = delete;

  // Lookup finds key in the map named by token; scalar may be null when
  // only the presence of the key is asked for.
  virtual Found Lookup(uint32_t token, std::string_view key, Value* scalar, uint32_t* child) const = 0;
  // Child makes the list or map named token, which Lookup gave.
  virtual Value Child(uint32_t token) const = 0;
  // FillMap fills m, which is empty, with the entries of the map named by
  // token, in the map's own order, reusing the cells of handedOut.
  virtual void FillMap(MapObj& m, uint32_t token, std::span<ContainerObj* const> handedOut) const = 0;
  // FillList fills l, which is empty, with the elements of the list
  // named by token.
  virtual void FillList(ListObj& l, uint32_t token) const = 0;
  // ListSize is the number of elements of the list named by token.
  virtual size_t ListSize(uint32_t token) const = 0;
  // ListHolds reports whether the list named by token holds an element
  // equal to v, a scalar or a string; nullopt when it cannot tell
  // without filling the list.
  virtual std::optional<bool> ListHolds(uint32_t token, Value v) const = 0;

  // links is the Links of a cell that handed out nothing yet.
  LazyLinks* links() const { return const_cast<LazyLinks*>(&none_); }
  std::pmr::memory_resource* resource() const { return resource_; }

 protected:
  ~LazySource() = default;

 private:
  LazyLinks none_;
  std::pmr::memory_resource* resource_;
};

inline const LazySource* ContainerObj::source() const {
  // A chain of single children is as long as the document is deep.
  const ContainerObj* c = this;
  while (c->lazy_) {
    const ContainerObj* child = c->soleChild();
    if (child == nullptr) return c->links()->source;
    c = child;
  }
  return c->body_->source;
}

}  // namespace kelvane::object

#endif  // KELVANE_LANG_OBJECT_LAZY_H_
