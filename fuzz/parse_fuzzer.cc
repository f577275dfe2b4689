// Parses arbitrary bytes. Beyond not crashing, every node of the tree must
// lie inside the file (ends may reach one past it), and the tree must survive a full walk and a dump.

#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "lang/ast/dump.h"
#include "lang/ast/rewrite.h"
#include "lang/parser/parser.h"

using namespace kelvane;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view src(reinterpret_cast<const char*>(data), size);
  token::FileSet fs;
  parser::FileResult r = parser::ParseFile(fs, "f.kelvane", src);
  if (!r.file) std::abort();
  const token::Pos lo = 1, hi = 1 + static_cast<token::Pos>(size);
  ast::Rewrite(r.file.get(), [&](ast::Node* n) -> ast::Node* {
    token::Pos p = n->Pos(), e = n->End();
    if (p != token::NoPos && (p < lo || p > hi)) std::abort();
    // A closing token that is missing is taken at the end of input, and a
    // node ends one past its closing token.
    if (e != token::NoPos && (e < lo || e > hi + 1)) std::abort();
    // An import's end is measured from its keyword, so only other nodes
    // must end after they start.
    const bool ordered = !ast::Is<ast::File>(n) && !ast::Is<ast::ImportSpec>(n);
    if (ordered && p != token::NoPos && e != token::NoPos && e < p) std::abort();
    return n;
  });
  (void)ast::Dump(r.file.get());
  (void)r.err.Message();
  return 0;
}
