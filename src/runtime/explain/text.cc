// The text form of an explanation.

#include <string>
#include <string_view>

#include "base/text.h"
#include "runtime/explain/explain.h"
#include "runtime/explain/internal/steps.h"

namespace kelvane::explain {
namespace {

// TextWriter writes the lines of one tree. A line is its markup, rendered,
// then text copied unchanged: an expression or a value (x[red]) must never
// be taken for markup. The markup of every line starts with [reset], so
// with colours on each line is followed, after its newline, by a reset
// sequence, as the rule-trace report does.
class TextWriter {
 public:
  TextWriter(io::Sink& out, const markup::Colorize* color, int indent)
      : out_(out),
        colored_(color != nullptr && !color->disable),
        resetAfter_(colored_ && color->reset),
        indent_(indent > 0 ? static_cast<size_t>(indent) : 0) {
    if (colored_) {
      const markup::Colorize markup{.disable = false, .reset = false};
      reset_ = markup.Color("[reset]");
      green_ = markup.Color("[green]");
      red_ = markup.Color("[red]");
      yellow_ = markup.Color("[yellow]");
    }
  }

  // Write writes the lines of the tree, up to where out says to stop.
  void Write(const Tree& tree) {
    internal::Levels levels(tree);
    for (const Step& s : tree.Steps) {
      if (!step(s, indent_ + 2 * levels.Next(s))) return;
    }
  }

 private:
  bool step(const Step& s, size_t blanks) {
    std::string head = valueText(s.Value);
    head += " - ";
    head += internal::Position(s);
    head += " - ";
    switch (s.Kind) {
      case StepKind::kRule:
        head += "Rule ";
        head += text::Quote(s.Expr);
        break;
      case StepKind::kWhen:
        head += "when ";
        head += s.Expr;
        break;
      default:
        head += s.Expr;
    }
    if (!line(blanks, colorOf(s.Value), head)) return false;
    const size_t below = blanks + 2;
    for (const Operand& o : s.Operands) {
      if (!line(below, {}, o.Expr, " = ", o.Value)) return false;
      if (!o.Note.empty() && !line(below + 2, {}, o.Note)) return false;
    }
    if (s.Kind == StepKind::kQuant && !quantifier(s, below)) return false;
    if (!s.Error.empty() && !line(below, {}, "error: ", s.Error)) return false;
    return true;
  }

  bool quantifier(const Step& s, size_t blanks) {
    if (s.Element) {
      const Element& e = *s.Element;
      const std::string place = " (" + std::to_string(e.Index + 1) + " of " + std::to_string(s.Size) + ")";
      if (!line(blanks, {}, "element ", e.Path, place)) return false;
      for (const Binding& b : e.Bindings) {
        if (!line(blanks + 2, {}, b.Name, " = ", b.Value)) return false;
      }
      return true;
    }
    if (s.Size == 0) return line(blanks, {}, "the collection is empty");
    const std::string tried = " (" + std::to_string(s.Tried) + " tried)";
    return line(blanks, {}, s.Quantifier == "any" ? "no element made it true" : "every element made it true",
                tried);
  }

  // line writes "[reset]", the blanks, the colour (if any), the text
  // pieces unchanged and a newline; false, writing nothing, once out says
  // to stop.
  bool line(size_t blanks, std::string_view color, std::string_view a, std::string_view b = {},
            std::string_view c = {}) {
    if (out_.Stop()) return false;
    if (blanks_.size() < blanks) blanks_.resize(blanks, ' ');
    out_.Write(reset_);
    out_.Write(std::string_view(blanks_).substr(0, blanks));
    out_.Write(color);
    out_.Write(a);
    out_.Write(b);
    out_.Write(c);
    out_.Write('\n');
    if (resetAfter_) out_.Write("\x1b[0m");
    return true;
  }

  std::string_view colorOf(const std::optional<std::string>& v) const {
    if (v && *v == "true") return green_;
    if (v && *v == "false") return red_;
    return yellow_;
  }

  static std::string valueText(const std::optional<std::string>& v) {
    if (!v) return "ERROR";
    if (*v == "true") return "TRUE";
    if (*v == "false") return "FALSE";
    if (*v == "undefined") return "UNDEF";
    return *v;
  }

  io::Sink& out_;
  const bool colored_, resetAfter_;
  const size_t indent_;
  // The rendered markup; empty with colours off.
  std::string reset_, green_, red_, yellow_;
  std::string blanks_;  // as many blanks as the deepest line so far
};

}  // namespace

void WriteText(const Tree& tree, io::Sink& out, const markup::Colorize* color, int indent) {
  TextWriter(out, color, indent).Write(tree);
}

std::string Text(const Tree& tree, int indent) {
  std::string out;
  io::StringSink sink(out);
  WriteText(tree, sink, nullptr, indent);
  return out;
}

}  // namespace kelvane::explain
