// Reads arbitrary bytes as an import's doc file and renders what it finds
// as Markdown.

#include <cstdint>
#include <string_view>

#include "imports/doc/markdown.h"
#include "imports/doc/parse.h"
#include "lang/parser/parser.h"

using namespace kelvane;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view src(reinterpret_cast<const char*>(data), size);
  token::FileSet fset;
  parser::FileResult r = parser::ParseFile(fset, "doc.kelvane", src);
  if (r.err) return 0;
  Result<doc::Import> imp = doc::Parse(*r.file, fset);
  if (imp.ok()) (void)doc::FormatMarkdown(*imp);
  return 0;
}
