// Parses, compiles and evaluates arbitrary bytes as a policy with a time
// limit and a memory limit. Beyond not crashing, an evaluation must end
// with a verdict or an error.

#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "lang/object/heap.h"
#include "lang/parser/parser.h"
#include "runtime/eval/eval.h"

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
  Result<bool> v = eval::Eval({.Compiled = *c, .Heap = heap, .Scope = scope, .Timeout = absl::Seconds(1)});
  if (!v.ok()) (void)v.error().Message();
  return 0;
}
