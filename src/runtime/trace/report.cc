#include "runtime/trace/report.h"

#include <string>
#include <string_view>

#include "base/text.h"
#include "lang/object/objects.h"
#include "lang/printer/printer.h"

namespace kelvane::trace {
namespace {

// report builds the text line by line. A line is its markup, rendered,
// followed by text that is copied unchanged: user text (an expression such
// as x[red], a print message) must never be taken for markup. Every line's
// markup starts with [reset], so with colours on the renderer would end
// each line with a reset sequence; line() adds that sequence after the
// newline.
class Reporter {
 public:
  Reporter(const token::FileSet& fset, markup::Colorize color)
      : fset_(fset), color_(color), markup_{.disable = color.disable, .reset = false} {}

  void rule(const trace::Rule& r) {
    const std::optional<object::Value> v = r.Root ? r.Root->Value() : std::nullopt;
    line("[reset][bold][" + std::string(colorOf(v)) + "]",
         valueText(v) + " - " + position(r.Pos) + " - Rule " + text::Quote(r.Ident));
    if (r.Root) {
      for (const trace::Bool& c : r.Root->Children()) node(c, 1);
    }
  }

  void messages(std::string_view m) {
    line("[reset][bold]Print messages:[reset]\n\n", m);
  }

  void blankLine() { out_ += '\n'; }

  std::string take() { return std::move(out_); }

 private:
  void node(const trace::Bool& b, int indent) {
    std::string expr;
    const ast::Expr* e = b.Expr();
    const std::optional<object::Value> v = b.Value();
    if (Error err = printer::Fprint(expr, fset_, e)) {
      expr += "error printing: " + err.Message();
    }
    const std::string spaces(2 * static_cast<size_t>(indent), ' ');
    line("[reset]" + spaces + "[" + std::string(colorOf(v)) + "]",
         valueText(v) + " - " + position(e ? e->Pos() : token::NoPos) + " - " + expr);
    const std::vector<trace::Bool> children = b.Children();
    for (const trace::Bool& c : children) node(c, indent + 1);
    if (children.empty() && v && v->IsUndefined()) {
      const auto& origins = v->As<object::UndefinedObj>().pos;
      if (!origins.empty()) {
        line("[reset]" + spaces + "  [yellow]", "Undefined originated at: " + position(origins[0]));
      }
    }
  }

  void line(std::string_view markup, std::string_view text) {
    out_ += markup_.Color(markup);
    out_ += text;
    out_ += '\n';
    if (color_.reset && !color_.disable) out_ += "\x1b[0m";
  }

  std::string position(token::Pos p) const { return fset_.PositionFor(p, true).String(); }

  static std::string_view colorOf(const std::optional<object::Value>& v) {
    if (v && v->IsTrue()) return "green";
    if (v && v->IsFalse()) return "red";
    return "yellow";
  }

  static std::string valueText(const std::optional<object::Value>& v) {
    if (!v) return "ERROR";
    if (v->IsTrue()) return "TRUE";
    if (v->IsFalse()) return "FALSE";
    if (v->IsUndefined()) return "UNDEF";
    std::string name = object::TypeString(v->type());
    for (char& c : name) {
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return "OTHER: " + name;
  }

  const token::FileSet& fset_;
  const markup::Colorize color_;
  const markup::Colorize markup_;  // color_ without the trailing reset
  std::string out_;
};

}  // namespace

std::string RuleReport::String() const {
  static const token::FileSet* const empty = new token::FileSet();
  Reporter r(FileSet ? *FileSet : *empty, Color.value_or(markup::Colorize{.disable = true}));
  if (!Messages.empty()) r.messages(Messages);
  if (Rules) {
    if (auto main = Rules->find("main"); main != Rules->end()) r.rule(main->second);
    for (const auto& [name, rule] : *Rules) {
      if (name == "main") continue;
      r.blankLine();
      r.rule(rule);
    }
  }
  return r.take();
}

}  // namespace kelvane::trace
