#include "lang/object/map.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string>
#include <string_view>

#include "absl/container/flat_hash_map.h"
#include "absl/hash/hash.h"
#include "base/text.h"
#include "lang/object/objects.h"

namespace kelvane::object {
namespace {

// Maps up to this size are searched by a scan: for a handful of entries
// comparing payloads is cheaper than hashing.
constexpr size_t kIndexThreshold = 8;

// stableKey reports whether every value of type t always has the same
// text form, so that the payload identifies the key for good.
bool stableKey(Type t) { return t != Type::kList && t != Type::kMap && t != Type::kRule; }

// KeyRef identifies a key of a stable type: the type and, for the types
// whose text depends on the value, an integer or the bytes that decide it.
struct KeyRef {
  Type type;
  int64_t bits;
  std::string_view text;

  friend bool operator==(const KeyRef& a, const KeyRef& b) {
    return a.type == b.type && a.bits == b.bits && a.text == b.text;
  }
  template <class H>
  friend H AbslHashValue(H h, const KeyRef& k) {
    return H::combine(std::move(h), k.type, k.bits, k.text);
  }
};

// keyRef describes v, a key of a stable type. A float's text is written to
// scratch, which must outlive the KeyRef.
KeyRef keyRef(Value v, std::string& scratch) {
  switch (v.type()) {
    case Type::kBool: return {Type::kBool, v.IsTrue(), {}};
    case Type::kInt: return {Type::kInt, v.AsInt(), {}};
    case Type::kFloat:
      scratch = text::FormatFixed(v.AsFloat());
      return {Type::kFloat, 0, scratch};
    case Type::kString: return {Type::kString, 0, v.As<StringObj>().value};
    default: return {v.type(), 0, {}};  // null and kinds that print a constant
  }
}

bool isString(Value v, std::string_view s) {
  const auto* str = v.TryAs<StringObj>();
  return str != nullptr && str->value == s;
}

}  // namespace

bool SameKey(Value a, Value b) {
  if (a.type() != b.type()) return false;
  if (Identical(a, b)) return true;
  switch (a.type()) {
    case Type::kNull:
    case Type::kBool:
    case Type::kInt:
      return false;  // equal ones are identical
    case Type::kFloat:
      return text::FormatFixed(a.AsFloat()) == text::FormatFixed(b.AsFloat());
    case Type::kString:
      return a.As<StringObj>().value == b.As<StringObj>().value;
    case Type::kList:
    case Type::kMap:
    case Type::kRule:
      return a.String() == b.String();
    default:
      return true;  // undefined, func, external, runtime, module: a fixed text
  }
}

struct MapObj::Index {
  using Alloc = std::pmr::polymorphic_allocator<std::pair<const KeyRef, size_t>>;
  explicit Index(std::pmr::memory_resource* r) : resource(r), table(Alloc(r)) {}

  // insert adds a stable key; a float's text is copied into the heap.
  void insert(Value key, size_t i) {
    std::string scratch;
    KeyRef k = keyRef(key, scratch);
    if (!scratch.empty()) {
      char* p = static_cast<char*>(resource->allocate(scratch.size(), 1));
      std::memcpy(p, scratch.data(), scratch.size());
      k.text = std::string_view(p, scratch.size());
    }
    table.insert_or_assign(k, i);
  }

  std::pmr::memory_resource* resource;
  absl::flat_hash_map<KeyRef, size_t, absl::Hash<KeyRef>, std::equal_to<KeyRef>, Alloc> table;
};

MapObj::Body* MapObj::newBody(std::pmr::memory_resource* r, const LazySource* source) {
  // The body lives in the heap's memory, like the map, and is never
  // destroyed: the heap releases its memory at once.
  return new (r->allocate(sizeof(Body), alignof(Body))) Body(r, source);
}

MapObj::MapObj(std::pmr::memory_resource* r) : ContainerObj(kType, newBody(r)) {}

void MapObj::fill() {
  ContainerObj* sole = soleChild();
  const std::span<ContainerObj* const> handedOut = sole != nullptr ? std::span(&sole, 1) : links()->handedOut();
  const LazySource* s = source();
  setBody(newBody(s->resource(), s));
  s->FillMap(*this, token_, handedOut);
}

MapObj::LazyAnswer MapObj::lookupLazy(std::string_view key, Value* out) const {
  uint32_t child = 0;
  switch (source()->Lookup(token_, key, out, &child)) {
    case LazySource::Found::kAbsent: return LazyAnswer::kAbsent;
    case LazySource::Found::kMaterialize: const_cast<MapObj*>(this)->fill(); return LazyAnswer::kFilled;
    case LazySource::Found::kScalar: return LazyAnswer::kFound;
    case LazySource::Found::kContainer: break;
  }
  if (out != nullptr) *out = const_cast<MapObj*>(this)->handOut(child);
  return LazyAnswer::kFound;
}

Value MapObj::handOut(uint32_t child) {
  ContainerObj* sole = soleChild();
  if (sole != nullptr && sole->token() == child) return Value::Ref(sole);
  if (sole == nullptr) {
    for (ContainerObj* c : links()->handedOut()) {
      if (c->token() == child) return Value::Ref(c);
    }
  }
  // Lists and maps are kept, so that every read of the key shares them
  // and filling the map later reuses them. Other values are immutable: a
  // fresh one per read will do.
  const LazySource* source = this->source();
  const Value v = source->Child(child);
  auto* cell = static_cast<ContainerObj*>(v.heap());
  if (sole == nullptr && links()->count == 0) {
    setSoleChild(cell);
    return v;
  }
  const uint32_t count = sole != nullptr ? 1 : links()->count;
  if (sole != nullptr || count == links()->capacity) {
    const uint32_t capacity = 2 * count;
    void* mem = source->resource()->allocate(sizeof(LazyLinks) + capacity * sizeof(ContainerObj*),
                                             alignof(LazyLinks));
    auto* grown = new (mem) LazyLinks{source, count, capacity};
    if (sole != nullptr) {
      grown->items()[0] = sole;
    } else {
      std::copy(links()->handedOut().begin(), links()->handedOut().end(), grown->items());
    }
    setLinks(grown);  // the old links go with the heap
  }
  links()->items()[links()->count++] = cell;
  return v;
}

std::optional<size_t> MapObj::scan(Value key) const {
  for (size_t i = 0; i < body()->entries.size(); ++i) {
    if (SameKey(body()->entries[i].key, key)) return i;
  }
  return std::nullopt;
}

std::optional<size_t> MapObj::Find(Value key) const {
  materialize();
  if (body()->index == nullptr || !stableKey(key.type())) return scan(key);
  std::string scratch;
  auto it = body()->index->table.find(keyRef(key, scratch));
  if (it == body()->index->table.end()) return std::nullopt;
  return it->second;
}

std::optional<Value> MapObj::Get(Value key) const {
  if (lazy_) {
    if (const auto* str = key.TryAs<StringObj>()) return GetString(str->value);
  }
  std::optional<size_t> i = Find(key);
  if (!i) return std::nullopt;
  return body()->entries[*i].value;
}

std::optional<Value> MapObj::GetString(std::string_view key) const {
  if (lazy_) {
    Value v;
    switch (lookupLazy(key, &v)) {
      case LazyAnswer::kAbsent: return std::nullopt;
      case LazyAnswer::kFound: return v;
      case LazyAnswer::kFilled: break;
    }
  }
  if (body()->index != nullptr) {
    auto it = body()->index->table.find(KeyRef{Type::kString, 0, key});
    if (it == body()->index->table.end()) return std::nullopt;
    return body()->entries[it->second].value;
  }
  for (const MapEntry& e : body()->entries) {
    if (isString(e.key, key)) return e.value;
  }
  return std::nullopt;
}

bool MapObj::HasString(std::string_view key) const {
  if (lazy_) {
    switch (lookupLazy(key, nullptr)) {
      case LazyAnswer::kAbsent: return false;
      case LazyAnswer::kFound: return true;
      case LazyAnswer::kFilled: break;
    }
  }
  if (body()->index != nullptr) return body()->index->table.contains(KeyRef{Type::kString, 0, key});
  for (const MapEntry& e : body()->entries) {
    if (isString(e.key, key)) return true;
  }
  return false;
}

void MapObj::buildIndex() {
  void* mem = body()->entries.get_allocator().resource()->allocate(sizeof(Index), alignof(Index));
  // The Index lives in the heap's memory, like the map, and is never
  // destroyed: the heap releases its memory at once.
  body()->index = new (mem) Index(body()->entries.get_allocator().resource());
  for (size_t i = 0; i < body()->entries.size(); ++i) {
    if (stableKey(body()->entries[i].key.type())) body()->index->insert(body()->entries[i].key, i);
  }
}

void MapObj::unshare() {
  if (body()->pins == 0) return;
  std::pmr::vector<MapEntry> fresh(body()->entries, body()->entries.get_allocator());
  body()->entries.swap(fresh);  // the pinned entries stay readable until the heap goes
  body()->pins = 0;
  ++body()->gen;
}

void MapObj::Set(Value key, Value value) {
  materialize();
  unshare();
  if (std::optional<size_t> i = Find(key)) {
    body()->entries[*i].value = value;
    return;
  }
  body()->entries.push_back({key, value});
  if (body()->index != nullptr) {
    if (stableKey(key.type())) body()->index->insert(key, body()->entries.size() - 1);
  } else if (body()->entries.size() > kIndexThreshold && !body()->dupes) {
    buildIndex();
  }
}

void MapObj::SetInterned(Value key, Value value) {
  materialize();
  if (body()->index != nullptr) {
    Set(key, value);
    return;
  }
  unshare();
  auto& entries = body()->entries;
  for (MapEntry& e : entries) {
    if (Identical(e.key, key)) {
      e.value = value;
      return;
    }
  }
  entries.push_back({key, value});
  if (entries.size() > kIndexThreshold && !body()->dupes) buildIndex();
}

void MapObj::Append(Value key, Value value) {
  materialize();
  if (!Find(key)) {
    Set(key, value);
    return;
  }
  unshare();
  body()->entries.push_back({key, value});
  body()->dupes = true;
  body()->index = nullptr;  // its memory goes with the heap
}

bool MapObj::Delete(Value key) {
  materialize();
  std::optional<size_t> found = Find(key);
  if (!found) return false;
  unshare();
  const size_t i = *found, last = body()->entries.size() - 1;
  std::string scratch;
  if (body()->index != nullptr && stableKey(key.type())) {
    body()->index->table.erase(keyRef(body()->entries[i].key, scratch));
  }
  if (i != last) {
    body()->entries[i] = body()->entries[last];
    if (body()->index != nullptr && stableKey(body()->entries[i].key.type())) {
      body()->index->table.find(keyRef(body()->entries[i].key, scratch))->second = i;
    }
  }
  body()->entries.pop_back();
  return true;
}

}  // namespace kelvane::object
