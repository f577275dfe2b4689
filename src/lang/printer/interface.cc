#include "lang/printer/internal/printer.h"
#include "lang/printer/printer.h"

namespace kelvane::printer {

Error Fprint(std::string& out, const token::FileSet& fset, const ast::Node* node) {
  internal::context ctx(fset);
  internal::Printer p(ctx);
  try {
    if (!p.printNode(node)) {
      return Error::New("kelvane/lang/printer: unsupported node type " + internal::typeName(node));
    }
  } catch (const internal::failure& f) {
    return Error::New(f.msg);
  }
  internal::Render(p.output(), out);
  return Error();
}

}  // namespace kelvane::printer
