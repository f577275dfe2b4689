#ifndef KELVANE_LANG_OBJECT_MAP_H_
#define KELVANE_LANG_OBJECT_MAP_H_

// MapObj is the language's map: shared, mutable in place, with entries in
// the order they were made. Keys are unique by SameKey. A map may be lazy
// (lazy.h): it then fills itself from its source when first used.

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

class MapObj final : public HeapObject {
 public:
  static constexpr Type kType = Type::kMap;
  static constexpr bool kArenaOwned = true;

  // r provides all of the map's memory; see Heap::NewMap. With a source,
  // the map is lazy: token names it within the source.
  explicit MapObj(std::pmr::memory_resource* r, const LazyMapSource* source = nullptr, uint32_t token = 0);
  MapObj(const MapObj&) = delete;
  MapObj& operator=(const MapObj&) = delete;

  size_t size() const {
    materialize();
    return entries_.size();
  }
  bool empty() const { return size() == 0; }
  std::span<const MapEntry> entries() const {
    materialize();
    return entries_;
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
    entries_.reserve(n);
  }

  // Pin and Unpin guard a loop over the entries as ListObj's do: a change
  // while a pin is held works on a fresh copy.
  std::span<const MapEntry> Pin(uint32_t& gen) {
    materialize();
    ++pins_;
    gen = gen_;
    return entries_;
  }
  void Unpin(uint32_t gen) {
    if (gen == gen_) --pins_;
  }

  // lazy reports whether the map has yet to fill itself.
  bool lazy() const { return lazy_; }

 private:
  struct Index;

  std::optional<size_t> scan(Value key) const;
  void buildIndex();
  void unshare();
  // materialize fills a lazy map from its source. While the map is lazy,
  // entries_ holds the entries Lookup answered with lists and maps.
  void materialize() const {
    if (lazy_) const_cast<MapObj*>(this)->fill();
  }
  void fill();
  // lookupLazy answers a string key of a lazy map, setting *out when it is
  // given; kFilled when the map had to fill itself instead.
  enum class LazyAnswer { kAbsent, kFound, kFilled };
  LazyAnswer lookupLazy(std::string_view key, Value* out) const;

  // A large document becomes many maps: the fields are packed.
  uint32_t token_;
  std::pmr::vector<MapEntry> entries_;
  union {
    // index_ finds keys whose text form never changes (everything but
    // lists, maps and rules) once the map has grown past a few entries;
    // lists, maps and rules are looked up by a scan, as their text may
    // change. A lazy map has no index until it has filled itself.
    Index* index_;
    const LazyMapSource* source_;  // while the map is lazy
  };
  uint32_t pins_ : 30 = 0;
  uint32_t lazy_ : 1;
  uint32_t dupes_ : 1 = 0;  // some key appears twice: no index
  uint32_t gen_ = 0;
};

}  // namespace kelvane::object

#endif  // KELVANE_LANG_OBJECT_MAP_H_
