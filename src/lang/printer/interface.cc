/*
 * Prints one syntax node and appends the text to the caller's string, which stays untouched on
 * error because output gathers in a local string first.
 */
#include "lang/printer/internal/printer.h"
#include "lang/printer/printer.h"

namespace kelvane::printer {

Error Fprint(std::string& out, const token::FileSet& fset, const ast::Node* node) {
  internal::Context ctx(fset);
  internal::Printer p(ctx);
  std::string rendered;
  if (const auto* f = ast::As<ast::File>(node)) {
    if (const token::File* tf = fset.FileOf(f->Pos())) {
      rendered.reserve(static_cast<size_t>(tf->Size() + tf->Size() / 8));
    }
  }
  p.setSink(&rendered);
  try {
    if (!p.printNode(node)) {
      return Error::New("kelvane/lang/printer: unsupported node type " + internal::typeName(node));
    }
  } catch (const internal::Failure& f) {
    return Error::New(f.msg);
  }
  // The sink got text only up to a form feed; the raw remainder still needs aligning and trimming.
  internal::Render(p.output(), rendered);
  if (out.empty()) {
    out = std::move(rendered);
  } else {
    out += rendered;
  }
  return Error();
}

}  // namespace kelvane::printer
