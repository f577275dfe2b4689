// Reads arbitrary bytes as a JSON document three ways: the index written
// over the token list, the token list apart from the index, and a reading
// that starts over part way. The three must agree on every node or on the
// error's text. A document read whole also agrees with simdjson's own
// tree: kinds, strings, and every object's keys, as listed and as found.

#include <simdjson.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "base/internal/json_reader_testing.h"
#include "base/json_document.h"

using namespace kelvane;

namespace {

void check(bool ok) {
  if (!ok) std::abort();
}

void same(json::Node a, json::Node b, int depth) {
  check(a.kind() == b.kind() && a.id() == b.id() && depth < 2000);
  switch (a.kind()) {
    case json::Kind::kNull: return;
    case json::Kind::kBool: check(a.AsBool() == b.AsBool()); return;
    case json::Kind::kNumber: check(a.AsNumber() == b.AsNumber()); return;
    case json::Kind::kString: check(a.AsString() == b.AsString()); return;
    case json::Kind::kArray: {
      check(a.size() == b.size());
      auto bs = b.Elements().begin();
      for (json::Node e : a.Elements()) same(e, *bs++, depth + 1);
      check(bs == b.Elements().end());
      return;
    }
    case json::Kind::kObject: {
      check(a.size() == b.size());
      auto bs = b.Members().begin();
      for (json::Node::Member m : a.Members()) {
        const json::Node::Member o = *bs++;
        check(m.key == o.key);
        same(m.value, o.value, depth + 1);
      }
      check(bs == b.Members().end());
      return;
    }
  }
}

// found is the value of the last of members named key, or null.
const simdjson::dom::element* found(const std::vector<std::pair<std::string_view, simdjson::dom::element>>& members,
                                    std::string_view key) {
  const simdjson::dom::element* last = nullptr;
  for (const auto& [k, v] : members) {
    if (k == key) last = &v;
  }
  return last;
}

void sameAsTree(json::Node a, simdjson::dom::element b) {
  switch (b.type()) {
    case simdjson::dom::element_type::NULL_VALUE: check(a.kind() == json::Kind::kNull); return;
    case simdjson::dom::element_type::BOOL: check(a.kind() == json::Kind::kBool && a.AsBool() == b.get_bool().value()); return;
    case simdjson::dom::element_type::INT64:
    case simdjson::dom::element_type::UINT64:
    case simdjson::dom::element_type::DOUBLE: check(a.kind() == json::Kind::kNumber); return;
    case simdjson::dom::element_type::STRING: check(a.kind() == json::Kind::kString && a.AsString() == b.get_string().value()); return;
    case simdjson::dom::element_type::ARRAY: {
      check(a.kind() == json::Kind::kArray);
      simdjson::dom::array arr = b.get_array().value();
      check(a.size() == arr.size());
      auto as = a.Elements().begin();
      for (simdjson::dom::element e : arr) sameAsTree(*as++, e);
      check(as == a.Elements().end());
      return;
    }
    case simdjson::dom::element_type::OBJECT: {
      check(a.kind() == json::Kind::kObject);
      std::vector<std::pair<std::string_view, simdjson::dom::element>> members;
      simdjson::dom::object obj = b.get_object().value();
      for (simdjson::dom::key_value_pair m : obj) members.emplace_back(m.key, m.value);
      check(a.size() == members.size());
      auto as = a.Members().begin();
      for (const auto& [k, v] : members) {
        const json::Node::Member m = *as++;
        check(m.key == k);
        sameAsTree(m.value, v);
        // Find gives the last of the key, and nothing for keys one byte
        // shorter or longer that no member has.
        const std::optional<json::Node> f = a.Find(k);
        check(f.has_value());
        sameAsTree(*f, *found(members, k));
        const std::string longer = "\"" + std::string(k);
        const std::string_view shorter = k.empty() ? k : k.substr(1);
        for (std::string_view other : {shorter, std::string_view(longer)}) {
          check(a.Find(other).has_value() == (found(members, other) != nullptr));
        }
      }
      check(as == a.Members().end());
      return;
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The first byte picks the options, as a caller's would be.
  if (size == 0) return 0;
  const json::Options opts{.TrailingContent = (data[0] & 1) != 0, .OffsetBase = size_t{data[0]} >> 1};
  std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
  static json::Reader inPlace, separate, partWay;
  static const bool limited = [] {
    json::ReaderTesting::InPlace(inPlace);
    json::ReaderTesting::LimitLead(separate, 0);
    json::ReaderTesting::LimitLead(partWay, 16);
    return true;
  }();
  (void)limited;
  auto a = inPlace.Parse(text, opts);
  if (a.ok() && !opts.TrailingContent) {
    // simdjson's tree holds no integers beyond 64 bits: those it rejects.
    static simdjson::dom::parser tree;
    simdjson::dom::element root;
    if (tree.parse(text.data(), text.size()).get(root) == simdjson::SUCCESS) sameAsTree((*a)->Root(), root);
  }
  for (json::Reader* r : {&separate, &partWay}) {
    auto b = r->Parse(text, opts);
    check(a.ok() == b.ok());
    if (a.ok()) {
      same((*a)->Root(), (*b)->Root(), 0);
    } else {
      check(a.error().Message() == b.error().Message());
    }
  }
  return 0;
}
