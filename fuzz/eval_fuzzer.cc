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
#include "runtime/encoding/json_to_object.h"
#include "runtime/eval/testing/harness.h"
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
  auto p = eval::testing::CompilePolicy(src, {.Name = "f.kelvane"});
  if (!p->ok()) return 0;
  explain::Explanation why;
  const bool explaining = size % 2 == 1;
  const bool lazy = size % 4 >= 2;
  Result<bool> v = eval::testing::Evaluate(
      *p, {.Timeout = absl::Seconds(1), .Explain = explaining ? &why : nullptr},
      {.HeapLimit = size_t{256} << 20, .Bind = [lazy](object::Heap& heap, object::Scope* scope) {
         scope->Set(object::Intern("d"), encoding::JsonToObject(heap, document(), document()->Root(), lazy));
         return Error();
       }});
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
