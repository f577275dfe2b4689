#include <string>

#include "base/text.h"
#include "lang/printer/printer.h"
#include "lang/token/fileset.h"
#include "runtime/trace/trace.h"

namespace kelvane::trace {
namespace {

// noValue stands for the value of a node whose evaluation failed.
constexpr std::string_view noValue = "<no value>";

void appendValue(std::string& out, const std::optional<object::Value>& v) {
  if (v) {
    v->AppendString(out);
  } else {
    out += noValue;
  }
}

// RuleFormatter renders one rule's value tree; each level of nodes is
// indented by two more blanks than the one above.
class RuleFormatter {
 public:
  std::string Format(const Rule& r) {
    std::string line = "Rule ";
    text::AppendQuoted(line, r.Ident);
    line += " (byte offset " + std::to_string(r.Pos) + ") = ";
    appendValue(line, r.Root ? r.Root->Value() : std::nullopt);
    output(line);
    if (r.Root) {
      for (const Bool& c : r.Root->Children()) node(c);
    }
    return std::move(buf_);
  }

 private:
  void node(const Bool& b) {
    ++indentLevel_;
    std::string line;
    appendValue(line, b.Value());
    const ast::Expr* e = b.Expr();
    line += " (offset " + std::to_string(e ? e->Pos() : token::NoPos) + "): ";
    line += b.String();
    output(line);
    for (const Bool& c : b.Children()) node(c);
    --indentLevel_;
  }

  void output(std::string_view line) {
    buf_.append(2 * static_cast<size_t>(indentLevel_), ' ');
    buf_ += line;
    buf_ += '\n';
  }

  int indentLevel_ = 0;
  std::string buf_;
};

}  // namespace

std::string Bool::String() const {
  // Positions do not matter here: the expression is printed on its own.
  static const token::FileSet* const empty = new token::FileSet();
  std::string out;
  if (Error err = printer::Fprint(out, *empty, Expr())) {
    return "error formatting: " + err.Message();
  }
  return out;
}

std::string Rule::String() const { return RuleFormatter().Format(*this); }

}  // namespace kelvane::trace
