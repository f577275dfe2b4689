// Parses, compiles and evaluates arbitrary bytes as a policy with a time
// limit and a memory limit. Beyond not crashing, an evaluation must end
// with a verdict or an error. Half of the inputs (by length) are also
// explained, and their explanations written in both forms.

#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "lang/object/heap.h"
#include "lang/parser/parser.h"
#include "runtime/eval/eval.h"
#include "runtime/explain/explain.h"

using namespace kelvane;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view src(reinterpret_cast<const char*>(data), size);
  token::FileSet fset;
  parser::FileResult r = parser::ParseFile(fset, "f.kelvane", src);
  if (r.err) return 0;
  Result<std::shared_ptr<const eval::Compiled>> c = eval::Compile({.File = r.file, .FileSet = &fset});
  if (!c.ok()) return 0;
  auto heap = std::make_shared<object::Heap>(size_t{256} << 20);
  object::Scope* scope = heap->NewScope(eval::Universe(*heap));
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
