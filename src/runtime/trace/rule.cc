#include <string>

#include "base/text.h"
#include "lang/printer/printer.h"
#include "lang/token/fileset.h"
#include "runtime/trace/internal/walk.h"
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
// indented by two more blanks than the one above. It writes line by line
// and stops, between lines, when the sink says so.
class RuleFormatter {
 public:
  explicit RuleFormatter(io::Sink& out) : out_(out) {}

  void Format(const Rule& r) {
    line_ = "Rule ";
    text::AppendQuoted(line_, r.Ident);
    line_ += " (byte offset " + std::to_string(r.Pos) + ") = ";
    appendValue(line_, r.Root ? r.Root->Value() : std::nullopt);
    output(0);
    if (!r.Root) return;
    for (const Bool& c : r.Root->Children()) {
      internal::Walk(
          c, [&](const Bool& b, const std::vector<Bool>&, size_t depth) { node(b, depth + 1); },
          [](const Bool&, const std::vector<Bool>&, size_t, bool) {}, [&] { return out_.Stop(); });
    }
  }

 private:
  void node(const Bool& b, size_t indentLevel) {
    line_.clear();
    appendValue(line_, b.Value());
    const ast::Expr* e = b.Expr();
    line_ += " (offset " + std::to_string(e ? e->Pos() : token::NoPos) + "): ";
    line_ += b.String();
    output(indentLevel);
  }

  void output(size_t indentLevel) {
    line_.insert(0, 2 * indentLevel, ' ');
    line_ += '\n';
    out_.Write(line_);
  }

  io::Sink& out_;
  std::string line_;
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

void Rule::Write(io::Sink& out) const { RuleFormatter(out).Format(*this); }

std::string Rule::String() const {
  std::string out;
  io::StringSink sink(out);
  Write(sink);
  return out;
}

}  // namespace kelvane::trace
