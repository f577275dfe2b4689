#ifndef KELVANE_LANG_OBJECT_MAP_H_
#define KELVANE_LANG_OBJECT_MAP_H_

// MapObj is the language's map: shared, mutable in place, with entries in
// the order they were made. Keys are unique by SameKey. A map may be lazy
// (lazy.h): it then fills itself from its source when first used.
//
// The cell is 16 bytes: the entries live in a body of their own, which a
// lazy map makes when it fills itself.

#include <cstddef>
#include <memory_resource>
#include <optional>
#include <span>
#include <vector>

#include <string_view>

#include "lang/object/lazy.h"
#include "lang/object/value.h"

namespace kelvane::object {

// SameKey reports whether a and b are the same map key: equal types and
// byte-equal text forms. So 1 and 1.0 are different keys, and two floats
// that print alike (0.1000001, 0.1000002) are the same key.
bool SameKey(Value a, Value b);

struct MapEntry {
  Value key;
  Value value;
};

class MapObj final : public ContainerObj {
 public:
  static constexpr Type kType = Type::kMap;
  static constexpr bool kArenaOwned = true;

  // r provides all of the map's memory; see Heap::NewMap.
  explicit MapObj(std::pmr::memory_resource* r);
  // A lazy map: token names it within the source of links (lazy.h).
  MapObj(LazyLinks* links, uint32_t token) : ContainerObj(kType, links, token) {}
  MapObj(const MapObj&) = delete;
  MapObj& operator=(const MapObj&) = delete;

  size_t size() const {
    materialize();
    return body()->entries.size();
  }
  bool empty() const { return size() == 0; }
  std::span<const MapEntry> entries() const {
    materialize();
    return body()->entries;
  }

  // Find returns the index of the first entry whose key is the same key as
  // key, if any.
  std::optional<size_t> Find(Value key) const;
  // Get returns the value stored under key, if any.
  std::optional<Value> Get(Value key) const;
  // GetString is Get for a string key given as bytes; HasString tells
  // whether there is such a key. A lazy map answers both from its source
  // without filling itself.
  std::optional<Value> GetString(std::string_view key) const;
  bool HasString(std::string_view key) const;
  // Set replaces the value of key's entry in place, or appends a new entry.
  void Set(Value key, Value value);
  // SetInterned is Set for a key whose text, if the map holds it already,
  // it holds as this very cell: the keys a source makes once per text, say.
  // Filling a map with such keys compares no text.
  void SetInterned(Value key, Value value);
  // Append adds an entry even when the key is present already, as a map
  // literal that repeats a key does; lookups then find the first such
  // entry. Such a map is searched by a scan from then on.
  void Append(Value key, Value value);
  // Delete removes key's entry: the last entry moves into its slot, so the
  // order of the remaining entries changes. It reports whether there was
  // such an entry.
  bool Delete(Value key);
  void Reserve(size_t n) {
    materialize();
    body()->entries.reserve(n);
  }

  // Pin and Unpin guard a loop over the entries as ListObj's do: a change
  // while a pin is held works on a fresh copy.
  std::span<const MapEntry> Pin(uint32_t& gen) {
    materialize();
    ++body()->pins;
    gen = body()->gen;
    return body()->entries;
  }
  void Unpin(uint32_t gen) {
    if (gen == body()->gen) --body()->pins;
  }

 private:
  struct Index;
  // Body holds the entries of a map that is not lazy.
  struct Body : BodyHead {
    Body(std::pmr::memory_resource* r, const LazySource* s) : BodyHead{s}, entries(r) {}
    std::pmr::vector<MapEntry> entries;
    // index finds keys whose text form never changes (everything but
    // lists, maps and rules) once the map has grown past a few entries;
    // lists, maps and rules are looked up by a scan, as their text may
    // change. A lazy map has no index until it has filled itself.
    Index* index = nullptr;
    uint32_t pins : 31 = 0;
    uint32_t dupes : 1 = 0;  // some key appears twice: no index
    uint32_t gen = 0;
  };
  static Body* newBody(std::pmr::memory_resource* r, const LazySource* source = nullptr);
  Body* body() const { return static_cast<Body*>(body_); }

  std::optional<size_t> scan(Value key) const;
  void buildIndex();
  void unshare();
  // materialize fills a lazy map from its source.
  void materialize() const {
    if (lazy_) const_cast<MapObj*>(this)->fill();
  }
  void fill();
  // lookupLazy answers a string key of a lazy map, setting *out when it is
  // given; kFilled when the map had to fill itself instead.
  enum class LazyAnswer { kAbsent, kFound, kFilled };
  LazyAnswer lookupLazy(std::string_view key, Value* out) const;
  // handOut returns the list or map named child, the same cell every time.
  Value handOut(uint32_t child);
};

static_assert(sizeof(MapObj) == 16, "a large document becomes many maps");

}  // namespace kelvane::object

#endif  // KELVANE_LANG_OBJECT_MAP_H_
