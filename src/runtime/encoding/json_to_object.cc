#include "runtime/encoding/json_to_object.h"

#include <algorithm>
#include <array>
#include <string_view>
#include <vector>

#include "absl/container/flat_hash_map.h"
#include "absl/hash/hash.h"
#include "lang/object/lazy.h"
#include "lang/object/map.h"
#include "lang/object/objects.h"

namespace kelvane::encoding {
namespace {

using object::Value;

// Maps with more members than this fill themselves when a key is asked
// for, as their index then beats scanning the document for each key.
constexpr uint32_t kScanMembers = 32;

// DocumentSource is the lazy source of the maps of one document on one
// heap; it lives on that heap and holds the document as long.
class DocumentSource final : public object::LazySource {
 public:
  DocumentSource(object::Heap& heap, std::shared_ptr<const json::Document> doc, bool sorted)
      : LazySource(heap.resource()), heap_(heap), doc_(std::move(doc)), sorted_(sorted) {}

  Value Convert(json::Node n) const {
    switch (n.kind()) {
      case json::Kind::kNull: return Value::Null();
      case json::Kind::kBool: return Value::Bool(n.AsBool());
      case json::Kind::kNumber: return Value::Float(n.AsNumber());
      case json::Kind::kString: return stringOf(n.AsString());
      case json::Kind::kArray: return Value::Ref(heap_.NewLazyList(this, n.id()));
      case json::Kind::kObject: return Value::Ref(heap_.NewLazyMap(this, n.id()));
    }
    return Value::Null();
  }

  Found Lookup(uint32_t token, std::string_view key, Value* scalar, uint32_t* child) const override {
    const json::Node n = doc_->At(token);
    if (n.size() > kScanMembers) return Found::kMaterialize;
    std::optional<json::Node> v = n.Find(key);
    if (!v) return Found::kAbsent;
    if (v->kind() == json::Kind::kArray || v->kind() == json::Kind::kObject) {
      *child = v->id();
      return Found::kContainer;
    }
    if (scalar != nullptr) *scalar = Convert(*v);
    return Found::kScalar;
  }

  Value Child(uint32_t token) const override { return Convert(doc_->At(token)); }

  void FillMap(object::MapObj& m, uint32_t token, std::span<object::ContainerObj* const> handedOut) const override {
    const json::Node n = doc_->At(token);
    m.Reserve(n.size());
    if (sorted_) {
      std::vector<json::Node::Member> members;
      members.reserve(n.size());
      for (json::Node::Member member : n.Members()) members.push_back(member);
      // Stable, so that of repeated keys the last stays last.
      std::stable_sort(members.begin(), members.end(),
                       [](const auto& a, const auto& b) { return a.key < b.key; });
      for (size_t i = 0; i < members.size(); ++i) {
        if (i + 1 < members.size() && members[i + 1].key == members[i].key) continue;
        fill(m, members[i], handedOut);
      }
      return;
    }
    for (json::Node::Member member : n.Members()) fill(m, member, handedOut);
  }

  void FillList(object::ListObj& l, uint32_t token) const override {
    const json::Node n = doc_->At(token);
    auto& elts = l.elts();
    elts.reserve(n.size());
    for (json::Node e : n.Elements()) elts.push_back(Convert(e));
  }

  size_t ListSize(uint32_t token) const override { return doc_->At(token).size(); }

  std::optional<bool> ListHolds(uint32_t token, Value v) const override {
    // Lists and maps hold no scalar, and JSON has no integers.
    auto equal = [&](json::Node e) {
      switch (e.kind()) {
        case json::Kind::kNull: return v.IsNull();
        case json::Kind::kBool: return v.IsBool() && v.AsBool() == e.AsBool();
        case json::Kind::kNumber: return v.IsFloat() && v.AsFloat() == e.AsNumber();
        case json::Kind::kString: return v.IsString() && v.As<object::StringObj>().value == e.AsString();
        default: return false;
      }
    };
    if (!v.IsNull() && !v.IsBool() && !v.IsInt() && !v.IsFloat() && !v.IsString()) return std::nullopt;
    for (json::Node e : doc_->At(token).Elements()) {
      if (equal(e)) return true;
    }
    return false;
  }

 private:
  // fill sets member in m, reusing its value if it was handed out.
  void fill(object::MapObj& m, const json::Node::Member& member,
            std::span<object::ContainerObj* const> handedOut) const {
    Value value;
    bool reused = false;
    for (object::ContainerObj* c : handedOut) {
      if (c->token() == member.value.id()) {
        value = Value::Ref(c);
        reused = true;
      }
    }
    if (!reused) value = Convert(member.value);
    m.SetInterned(keyOf(member.key), value);
  }

  // keyOf returns the one string of this heap for a key of the document,
  // so maps filled from it may compare keys by identity.
  Value keyOf(std::string_view key) const {
    if (auto it = keys_.find(key); it != keys_.end()) return Value::Ref(it->second);
    // The bytes may be the caller's: the string keeps a copy on the heap.
    object::StringObj* s = heap_.NewString(key);
    keys_.emplace(s->value, s);
    return Value::Ref(s);
  }

  // stringOf returns a string of the document's text. Records repeat the
  // same few values (a type, a region) over and over: a small cache of
  // recent short strings hands out one cell for each, in bounded memory.
  Value stringOf(std::string_view s) const {
    if (s.size() > kCachedString) return Value::Ref(heap_.New<object::StringObj>(s));
    object::StringObj*& slot = recent_[absl::HashOf(s) % recent_.size()];
    if (slot == nullptr || slot->value != s) slot = heap_.New<object::StringObj>(s);
    return Value::Ref(slot);
  }

  static constexpr size_t kCachedString = 32;

  object::Heap& heap_;
  std::shared_ptr<const json::Document> doc_;
  bool sorted_;
  mutable absl::flat_hash_map<std::string_view, object::StringObj*> keys_;
  mutable std::array<object::StringObj*, 256> recent_{};
};

}  // namespace

Value JsonToObject(object::Heap& heap, const std::shared_ptr<const json::Document>& doc, json::Node node,
                   bool sorted) {
  // One source per document and form: the sorted one is kept under the
  // address one past the document's.
  const void* key = reinterpret_cast<const char*>(doc.get()) + (sorted ? 1 : 0);
  auto* source = static_cast<DocumentSource*>(heap.Local(key));
  if (source == nullptr) {
    source = heap.New<DocumentSource>(heap, doc, sorted);
    heap.SetLocal(key, source);
  }
  return source->Convert(node);
}

}  // namespace kelvane::encoding
