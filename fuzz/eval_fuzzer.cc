// Parses, compiles and evaluates arbitrary bytes as a policy with a time
// limit and a memory limit. Beyond not crashing, an evaluation must end
// with a verdict or an error. Half of the inputs (by length) are also
// explained, and their explanations written in both forms. The global "d"
// holds lists and maps read from a document, which fill themselves when
// first used.

#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "base/json_document.h"
#include "lang/object/heap.h"
#include "lang/object/symbol.h"
#include "lang/parser/parser.h"
#include "runtime/eval/eval.h"
#include "runtime/encoding/json_to_object.h"
#include "runtime/explain/explain.h"

using namespace kelvane;

namespace {

const std::shared_ptr<const json::Document>& document() {
  static const auto* doc = new std::shared_ptr<const json::Document>(*json::Document::Parse(
      R"({"l": [1, "a", {"m": [true, null]}, [], [2, [3]]], "m": {"k": {"x": 1.5}, "l": ["b", "c"], "e": {}},)"
      R"( "s": "t", "n": null, "m": {"k": "again"}})"));
  return *doc;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view src(reinterpret_cast<const char*>(data), size);
  token::FileSet fset;
  parser::FileResult r = parser::ParseFile(fset, "f.kelvane", src);
  if (r.err) return 0;
  Result<std::shared_ptr<const eval::Compiled>> c = eval::Compile({.File = r.file, .FileSet = &fset});
  if (!c.ok()) return 0;
  auto heap = std::make_shared<object::Heap>(size_t{256} << 20);
  object::Scope* scope = heap->NewScope(eval::Universe(*heap));
  scope->Set(object::Intern("d"), encoding::JsonToObject(*heap, document(), document()->Root(), size % 4 >= 2));
  explain::Explanation why;
  const bool explaining = size % 2 == 1;
  Result<bool> v = eval::Eval({.Compiled = *c,
                               .Heap = heap,
                               .Scope = scope,
                               .Timeout = absl::Seconds(1),
                               .Explain = explaining ? &why : nullptr});
  if (!v.ok()) (void)v.error().Message();
  if (explaining) {
    std::string text, doc;
    io::StringSink out(text);
    explain::WriteText(why.Main, out, nullptr);
    io::StringSink jsonOut(doc);
    json::Writer w(&jsonOut);
    explain::WriteJSON(why.Main, w);
    if (!w.Finish().ok()) abort();
  }
  return 0;
}
