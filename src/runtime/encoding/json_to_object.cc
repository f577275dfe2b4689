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
class DocumentSource final : public object::LazyMapSource {
 public:
  DocumentSource(object::Heap& heap, std::shared_ptr<const json::Document> doc, bool sorted)
      : heap_(heap), doc_(std::move(doc)), sorted_(sorted) {}

  Value Convert(json::Node n) const {
    switch (n.kind()) {
      case json::Kind::kNull: return Value::Null();
      case json::Kind::kBool: return Value::Bool(n.AsBool());
      case json::Kind::kNumber: return Value::Float(n.AsNumber());
      case json::Kind::kString: return stringOf(n.AsString());
      case json::Kind::kArray: {
        object::ListObj* l = heap_.NewList(n.size());
        for (json::Node e : n.Elements()) l->elts.push_back(Convert(e));
        return Value::Ref(l);
      }
      case json::Kind::kObject: return Value::Ref(heap_.NewLazyMap(this, n.id()));
    }
    return Value::Null();
  }

  void Materialize(object::MapObj& m, uint32_t token,
                   std::span<const object::MapEntry> handedOut) const override {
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

  Found Lookup(uint32_t token, std::string_view key, object::MapEntry* out) const override {
    const json::Node n = doc_->At(token);
    if (n.size() > kScanMembers) return Found::kMaterialize;
    std::optional<json::Node> v = n.Find(key);
    if (!v) return Found::kAbsent;
    if (out != nullptr) *out = {keyOf(key), Convert(*v)};
    return Found::kFound;
  }

 private:
  // fill sets member in m, reusing its value if it was handed out.
  void fill(object::MapObj& m, const json::Node::Member& member,
            std::span<const object::MapEntry> handedOut) const {
    const Value key = keyOf(member.key);
    Value value;
    bool reused = false;
    for (const object::MapEntry& e : handedOut) {
      if (e.key.As<object::StringObj>().value == member.key) {
        value = e.value;
        reused = true;
      }
    }
    // A repeated key keeps its last value: the one handed out, if any.
    if (!reused) value = Convert(member.value);
    m.Set(key, value);
  }

  // keyOf returns the one string of this heap for a key of the document.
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
