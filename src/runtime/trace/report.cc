#include "runtime/trace/report.h"

#include <string>
#include <string_view>

#include "base/text.h"
#include "lang/object/objects.h"
#include "lang/printer/printer.h"
#include "runtime/trace/internal/walk.h"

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
  Reporter(io::Sink& out, const token::FileSet& fset, markup::Colorize color)
      : out_(out), fset_(fset), color_(color), markup_{.disable = color.disable, .reset = false} {}

  void rule(const trace::Rule& r) {
    const std::optional<object::Value> v = r.Root ? r.Root->Value() : std::nullopt;
    line("[reset][bold][" + std::string(colorOf(v)) + "]",
         valueText(v) + " - " + position(r.Pos) + " - Rule " + text::Quote(r.Ident));
    if (!r.Root) return;
    for (const trace::Bool& c : r.Root->Children()) {
      internal::Walk(
          c, [&](const Bool& b, const std::vector<Bool>& children, size_t depth) { node(b, children, depth + 1); },
          [](const Bool&, const std::vector<Bool>&, size_t, bool) {}, [&] { return out_.Stop(); });
    }
  }

  void messages(std::string_view m) {
    line("[reset][bold]Print messages:[reset]\n\n", m);
  }

  void blankLine() { out_.Write('\n'); }

 private:
  void node(const trace::Bool& b, const std::vector<Bool>& children, size_t indent) {
    expr_.clear();
    const ast::Expr* e = b.Expr();
    const std::optional<object::Value> v = b.Value();
    if (Error err = printer::Fprint(expr_, fset_, e)) {
      expr_ += "error printing: " + err.Message();
    }
    const std::string spaces(2 * indent, ' ');
    line("[reset]" + spaces + "[" + std::string(colorOf(v)) + "]",
         valueText(v) + " - " + position(e ? e->Pos() : token::NoPos) + " - ", expr_);
    if (children.empty() && v && v->IsUndefined()) {
      const auto& origins = v->As<object::UndefinedObj>().pos;
      if (!origins.empty()) {
        line("[reset]" + spaces + "  [yellow]", "Undefined originated at: " + position(origins[0]));
      }
    }
  }

  // line writes the rendered markup, then the text pieces unchanged, a
  // newline and, with colours on, the reset sequence.
  void line(std::string_view markup, std::string_view text, std::string_view more = {}) {
    out_.Write(markup_.Color(markup));
    out_.Write(text);
    out_.Write(more);
    out_.Write('\n');
    if (color_.reset && !color_.disable) out_.Write("\x1b[0m");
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

  io::Sink& out_;
  const token::FileSet& fset_;
  const markup::Colorize color_;
  const markup::Colorize markup_;  // color_ without the trailing reset
  std::string expr_;
};

}  // namespace

void RuleReport::Write(io::Sink& out) const {
  static const token::FileSet* const empty = new token::FileSet();
  Reporter r(out, FileSet ? *FileSet : *empty, Color.value_or(markup::Colorize{.disable = true}));
  if (!Messages.empty()) r.messages(Messages);
  if (Rules) {
    if (auto main = Rules->find("main"); main != Rules->end()) r.rule(main->second);
    for (const auto& [name, rule] : *Rules) {
      if (name == "main") continue;
      if (out.Stop()) break;
      r.blankLine();
      r.rule(rule);
    }
  }
}

std::string RuleReport::String() const {
  std::string out;
  io::StringSink sink(out);
  Write(sink);
  return out;
}

std::string_view CutShort(io::Sink::Spent spent) {
  switch (spent) {
    case io::Sink::Spent::kTime:
      return "The trace is cut short here: writing it took longer than the time limit.";
    case io::Sink::Spent::kSize:
      return "The trace is cut short here: it grew larger than the memory limit.";
    case io::Sink::Spent::kNothing:
      break;
  }
  return "";
}

}  // namespace kelvane::trace
