// A JSON text read in chunks gives the document, or the error, of reading
// it whole. The first byte chooses the chunk size (1 to 64 bytes) and
// whether content may follow the value; the rest is the text.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/json_document.h"

namespace {

using kelvane::json::Document;
using kelvane::json::Kind;
using kelvane::json::Node;

// dump writes a node and everything in it, without recursion.
void dump(std::string& out, Node root) {
  std::vector<Node> todo = {root};
  while (!todo.empty()) {
    const Node n = todo.back();
    todo.pop_back();
    out += std::to_string(static_cast<int>(n.kind()));
    switch (n.kind()) {
      case Kind::kBool: out += n.AsBool() ? "t" : "f"; break;
      case Kind::kNumber: out += std::to_string(n.AsNumber()); break;
      case Kind::kString: out += std::to_string(n.AsString().size()) + ":" + std::string(n.AsString()); break;
      case Kind::kArray:
        out += "[" + std::to_string(n.size());
        for (const Node& e : n.Elements()) todo.push_back(e);
        break;
      case Kind::kObject:
        out += "{" + std::to_string(n.size());
        for (const Node::Member& m : n.Members()) {
          out += std::to_string(m.key.size()) + ":" + std::string(m.key);
          todo.push_back(m.value);
        }
        break;
      case Kind::kNull: break;
    }
    out += ',';
  }
}

std::string show(const kelvane::Result<std::shared_ptr<const Document>>& d) {
  if (!d.ok()) return "error: " + d.error().Message();
  std::string out;
  dump(out, (*d)->Root());
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const kelvane::json::Options opts{.TrailingContent = (data[0] & 0x80) != 0};
  const size_t chunk = 1 + (data[0] & 0x3f);
  const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
  const std::string whole = show(Document::Parse(text, opts));
  kelvane::json::Reader r;
  r.SetChunkBytes(chunk);
  if (show(r.Parse(text, opts)) != whole) __builtin_trap();
  return 0;
}
