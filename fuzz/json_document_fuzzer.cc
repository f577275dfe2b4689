// Reads arbitrary bytes as a JSON document three ways: the index written
// over the token list, the token list apart from the index, and a reading
// that starts over part way. The three must agree on every node or on the
// error's text.

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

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
