#include "lang/object/map.h"

#include <cstring>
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

MapObj::MapObj(std::pmr::memory_resource* r, const LazyMapSource* source, uint32_t token)
    : HeapObject(kType), token_(token), entries_(r), lazy_(source != nullptr) {
  if (lazy_) {
    source_ = source;
  } else {
    index_ = nullptr;
  }
}

void MapObj::fill() {
  const LazyMapSource* source = source_;
  lazy_ = false;
  index_ = nullptr;
  std::pmr::vector<MapEntry> handedOut(entries_.get_allocator());
  handedOut.swap(entries_);
  source->Materialize(*this, token_, handedOut);
}

namespace {

bool isString(Value v, std::string_view s) {
  const auto* str = v.TryAs<StringObj>();
  return str != nullptr && str->value == s;
}

}  // namespace

MapObj::LazyAnswer MapObj::lookupLazy(std::string_view key, Value* out) const {
  for (const MapEntry& e : entries_) {
    if (isString(e.key, key)) {
      if (out != nullptr) *out = e.value;
      return LazyAnswer::kFound;
    }
  }
  MapEntry found;
  switch (source_->Lookup(token_, key, out != nullptr ? &found : nullptr)) {
    case LazyMapSource::Found::kAbsent: return LazyAnswer::kAbsent;
    case LazyMapSource::Found::kMaterialize: const_cast<MapObj*>(this)->fill(); return LazyAnswer::kFilled;
    case LazyMapSource::Found::kFound: break;
  }
  if (out == nullptr) return LazyAnswer::kFound;
  if (found.value.IsList() || found.value.IsMap()) {
    // Lists and maps are kept, so that every read of the key shares them
    // and filling the map later reuses them. Other values are immutable:
    // a fresh one per read will do.
    const_cast<MapObj*>(this)->entries_.push_back(found);
  }
  *out = found.value;
  return LazyAnswer::kFound;
}

std::optional<size_t> MapObj::scan(Value key) const {
  for (size_t i = 0; i < entries_.size(); ++i) {
    if (SameKey(entries_[i].key, key)) return i;
  }
  return std::nullopt;
}

std::optional<size_t> MapObj::Find(Value key) const {
  materialize();
  if (index_ == nullptr || !stableKey(key.type())) return scan(key);
  std::string scratch;
  auto it = index_->table.find(keyRef(key, scratch));
  if (it == index_->table.end()) return std::nullopt;
  return it->second;
}

std::optional<Value> MapObj::Get(Value key) const {
  if (lazy_) {
    if (const auto* str = key.TryAs<StringObj>()) return GetString(str->value);
  }
  std::optional<size_t> i = Find(key);
  if (!i) return std::nullopt;
  return entries_[*i].value;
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
  if (index_ != nullptr) {
    auto it = index_->table.find(KeyRef{Type::kString, 0, key});
    if (it == index_->table.end()) return std::nullopt;
    return entries_[it->second].value;
  }
  for (const MapEntry& e : entries_) {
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
  if (index_ != nullptr) return index_->table.contains(KeyRef{Type::kString, 0, key});
  for (const MapEntry& e : entries_) {
    if (isString(e.key, key)) return true;
  }
  return false;
}

void MapObj::buildIndex() {
  void* mem = entries_.get_allocator().resource()->allocate(sizeof(Index), alignof(Index));
  // The Index lives in the heap's memory, like the map, and is never
  // destroyed: the heap releases its memory at once.
  index_ = new (mem) Index(entries_.get_allocator().resource());
  for (size_t i = 0; i < entries_.size(); ++i) {
    if (stableKey(entries_[i].key.type())) index_->insert(entries_[i].key, i);
  }
}

void MapObj::unshare() {
  if (pins_ == 0) return;
  std::pmr::vector<MapEntry> fresh(entries_, entries_.get_allocator());
  entries_.swap(fresh);  // the pinned entries stay readable until the heap goes
  pins_ = 0;
  ++gen_;
}

void MapObj::Set(Value key, Value value) {
  materialize();
  unshare();
  if (std::optional<size_t> i = Find(key)) {
    entries_[*i].value = value;
    return;
  }
  entries_.push_back({key, value});
  if (index_ != nullptr) {
    if (stableKey(key.type())) index_->insert(key, entries_.size() - 1);
  } else if (entries_.size() > kIndexThreshold && !dupes_) {
    buildIndex();
  }
}

void MapObj::Append(Value key, Value value) {
  materialize();
  if (!Find(key)) {
    Set(key, value);
    return;
  }
  unshare();
  entries_.push_back({key, value});
  dupes_ = true;
  index_ = nullptr;  // its memory goes with the heap
}

bool MapObj::Delete(Value key) {
  materialize();
  std::optional<size_t> found = Find(key);
  if (!found) return false;
  unshare();
  const size_t i = *found, last = entries_.size() - 1;
  std::string scratch;
  if (index_ != nullptr && stableKey(key.type())) {
    index_->table.erase(keyRef(entries_[i].key, scratch));
  }
  if (i != last) {
    entries_[i] = entries_[last];
    if (index_ != nullptr && stableKey(entries_[i].key.type())) {
      index_->table.find(keyRef(entries_[i].key, scratch))->second = i;
    }
  }
  entries_.pop_back();
  return true;
}

}  // namespace kelvane::object
