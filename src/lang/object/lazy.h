#ifndef KELVANE_LANG_OBJECT_LAZY_H_
#define KELVANE_LANG_OBJECT_LAZY_H_

// LazyMapSource stands behind maps whose entries are made on first use, so
// that a large document handed to a policy costs only what the policy
// reads: a list of 100,000 records is a list of 100,000 empty maps, each of
// which fills itself when it is first looked into.
//
// A lazy MapObj (Heap::NewLazyMap) holds its source and a token that names
// the map within it. Every operation that needs the entries (entries, Pin,
// size, Find, Set, Delete, ...) fills the map first, so code that walks
// maps needs to know nothing of this; GetString and HasString answer a
// single string key from the source without filling the map.

#include <cstdint>
#include <span>
#include <string_view>

#include "lang/object/value.h"

namespace kelvane::object {

class MapObj;
struct MapEntry;

class LazyMapSource {
 public:
  enum class Found {
    kAbsent,       // the map has no such key
    kFound,        // *out holds the key and its value
    kMaterialize,  // fill the map instead (a large one, say)
  };

  // Materialize fills m, which is empty, with the entries of the map named
  // by token, in the map's own order. handedOut holds entries that Lookup
  // answered earlier with a list or a map: those values must be reused, so
  // that whoever holds them keeps sharing them with the map.
  virtual void Materialize(MapObj& m, uint32_t token, std::span<const MapEntry> handedOut) const = 0;
  // Lookup finds key in the map named by token; out may be null when only
  // the presence of the key is asked for.
  virtual Found Lookup(uint32_t token, std::string_view key, MapEntry* out) const = 0;

 protected:
  ~LazyMapSource() = default;
};

}  // namespace kelvane::object

#endif  // KELVANE_LANG_OBJECT_LAZY_H_
