// The explanation of a recording: the nodes that decided the result become
// steps (the boolean operators, comparisons, quantifiers, rules and calls
// of policy functions) and the names, selectors, indexes, calls and
// arithmetic inside a step become its operands, with their values.

#include "runtime/eval/internal/explain.h"

#include <span>
#include <string>
#include <vector>

#include "absl/strings/str_cat.h"
#include "base/text.h"
#include "lang/object/literal.h"
#include "lang/object/map.h"
#include "lang/printer/printer.h"
#include "runtime/eval/import_expr.h"

namespace kelvane::eval::internal {
namespace {

using Node = Recorder::Node;
using object::Value;
using token::Token;

constexpr size_t kValueBytes = 100;  // a value's literal form
constexpr size_t kExprBytes = 120;   // an expression's text
constexpr size_t kPathBytes = 200;   // an element's path
constexpr size_t kKeysBytes = 80;    // the keys a map does have
// kMaxDepth bounds how deep an explanation goes: past it, one step says
// that it goes on.
constexpr uint32_t kMaxDepth = 100;
constexpr size_t kMaxOperands = 16;  // the values shown below one step

std::string literal(Value v, size_t max = kValueBytes) { return object::Literal(v, {.MaxBytes = max}); }

bool isStepOperator(const ast::Expr* e) {
  if (const auto* b = ast::As<ast::BinaryExpr>(e)) {
    switch (b->Op) {
      case Token::AND: case Token::OR: case Token::XOR: case Token::ELSE:
      case Token::EQUAL: case Token::NOT_EQUAL: case Token::LESS: case Token::LESS_EQUAL:
      case Token::GREATER: case Token::GREATER_EQUAL: case Token::IS: case Token::IS_NOT:
      case Token::IN: case Token::CONTAINS: case Token::MATCHES:
        return true;
      default:
        return false;
    }
  }
  if (const auto* u = ast::As<ast::UnaryExpr>(e)) return u->Op == Token::NOT || u->Op == Token::BANG;
  return ast::Is<ast::QuantExpr>(e);
}

// boolean operators: their operands are steps of their own.
bool isBooleanOperator(const ast::Expr* e) {
  if (const auto* b = ast::As<ast::BinaryExpr>(e)) {
    return b->Op == Token::AND || b->Op == Token::OR || b->Op == Token::XOR;
  }
  if (const auto* u = ast::As<ast::UnaryExpr>(e)) return u->Op == Token::NOT || u->Op == Token::BANG;
  return false;
}

// A literal shows as written: it is neither a step nor an operand.
const ast::Extension* asExtension(const ast::Node* n) {
  return n->kind == ast::NodeKind::kExtension ? static_cast<const ast::Extension*>(n) : nullptr;
}

bool isLiteral(const ast::Expr* e) {
  if (const auto* x = asExtension(e)) return x->ExtKind == kConstExpr;
  switch (e->kind) {
    case ast::NodeKind::kBasicLit: case ast::NodeKind::kListLit: case ast::NodeKind::kMapLit:
    case ast::NodeKind::kFuncLit: case ast::NodeKind::kRuleLit:
      return true;
    default:
      return false;
  }
}

const ImportExpr* asImport(const ast::Node* n) {
  const auto* x = asExtension(n);
  return x != nullptr && x->ExtKind == kImportExpr ? static_cast<const ImportExpr*>(x) : nullptr;
}

class Builder {
 public:
  Builder(const token::FileSet& fset, std::string_view error) : fset_(fset), error_(error) {}

  explain::Tree Build(std::span<const Node> nodes);

 private:
  enum class Role : uint8_t { kStep, kOperand, kWhen };
  struct Frame {
    uint32_t i;
    int step;        // the step operands go to; -1 at the root
    uint32_t depth;  // the depth of steps made here
    Role role;
    int vars;        // the loop variables in scope, a chain in vars_; -1 for none
    Token flatten;   // an operator whose nested chain is shown as one step
  };
  // Var is a loop variable bound to an element with a path: a name for the
  // path, to paste into the paths of nested elements.
  struct Var {
    std::string_view name;
    std::string path;
    int outer;
  };

  void visit(const Frame& f);
  void pushChildren(const Frame& f, Frame child);
  int addStep(const Frame& f, explain::StepKind kind, std::string expr, token::Pos pos, const Node& n);
  void addOperand(int step, const ast::Expr* e, const Node& n, uint32_t i, int vars);
  void element(const Frame& f, const Node& n, Frame& body);
  std::string note(const ast::Expr* e, uint32_t i) const;
  std::optional<std::string> path(const ast::Expr* e, int vars) const;
  const Var* lookup(std::string_view name, int vars) const;
  const Node* child(uint32_t i, const ast::Node* of) const;
  bool hasChild(uint32_t i, Recorder::Kind kind) const;
  std::string text(const ast::Node* e) const;
  std::string position(token::Pos p) const;

  const token::FileSet& fset_;
  std::string_view error_;
  std::span<const Node> nodes_;
  explain::Tree tree_;
  std::vector<Frame> stack_;
  std::vector<Var> vars_;
};

explain::Tree Builder::Build(std::span<const Node> nodes) {
  nodes_ = nodes;
  tree_ = {};
  vars_.clear();
  if (nodes.empty()) return {};
  stack_.push_back({.i = 0, .step = -1, .depth = 0, .role = Role::kStep, .vars = -1, .flatten = Token::ILLEGAL});
  while (!stack_.empty()) {
    const Frame f = stack_.back();
    stack_.pop_back();
    visit(f);
  }
  // The error belongs to the innermost step that failed.
  if (!error_.empty()) {
    for (auto it = tree_.Steps.rbegin(); it != tree_.Steps.rend(); ++it) {
      if (!it->Value) {
        it->Error = std::string(error_);
        break;
      }
    }
  }
  return std::move(tree_);
}

void Builder::pushChildren(const Frame& f, Frame child) {
  const Node& n = nodes_[f.i];
  const size_t first = stack_.size();
  for (uint32_t c = f.i + 1; c < f.i + n.size; c += nodes_[c].size) {
    child.i = c;
    stack_.push_back(child);
  }
  std::reverse(stack_.begin() + static_cast<std::ptrdiff_t>(first), stack_.end());
}

const Node* Builder::child(uint32_t i, const ast::Node* of) const {
  for (uint32_t c = i + 1; c < i + nodes_[i].size; c += nodes_[c].size) {
    if (nodes_[c].node == of && nodes_[c].kind == Recorder::Kind::kExpr) return &nodes_[c];
  }
  return nullptr;
}

bool Builder::hasChild(uint32_t i, Recorder::Kind kind) const {
  for (uint32_t c = i + 1; c < i + nodes_[i].size; c += nodes_[c].size) {
    if (nodes_[c].kind == kind) return true;
  }
  return false;
}

void Builder::visit(const Frame& f) {
  const Node& n = nodes_[f.i];
  if (f.depth > kMaxDepth && f.role != Role::kOperand) {
    // Everything below the bound is left out; one step says so.
    if (tree_.Steps.back().Depth <= kMaxDepth) {
      explain::Step& st = tree_.Steps.emplace_back();
      st.Depth = kMaxDepth + 1;
      st.Expr = "… (the explanation goes deeper)";
      st.Position = "-";
      if (n.state == Recorder::State::kValue) st.Value = literal(n.value);
    }
    return;
  }
  switch (n.kind) {
    case Recorder::Kind::kRule: {
      const int s = addStep(f, explain::StepKind::kRule, std::string(n.ident), n.pos, n);
      const auto* lit = static_cast<const ast::RuleLit*>(n.node);
      const size_t first = stack_.size();
      for (uint32_t c = f.i + 1; c < f.i + n.size; c += nodes_[c].size) {
        const bool when = nodes_[c].node == lit->When && lit->When != nullptr;
        stack_.push_back({.i = c, .step = s, .depth = f.depth + 1, .role = when ? Role::kWhen : Role::kStep,
                          .vars = f.vars, .flatten = Token::ILLEGAL});
      }
      std::reverse(stack_.begin() + static_cast<std::ptrdiff_t>(first), stack_.end());
      return;
    }
    case Recorder::Kind::kStatement: {
      const int s = addStep(f, explain::StepKind::kStatement, text(n.node), n.node->Pos(), n);
      pushChildren(f, {.i = 0, .step = s, .depth = f.depth + 1, .role = Role::kStep, .vars = f.vars,
                       .flatten = Token::ILLEGAL});
      return;
    }
    case Recorder::Kind::kElement: {
      Frame body{.i = 0, .step = f.step, .depth = f.depth, .role = Role::kStep, .vars = f.vars,
                 .flatten = Token::ILLEGAL};
      element(f, n, body);
      pushChildren(f, body);
      return;
    }
    case Recorder::Kind::kBody:
      // The called function's own names: no loop variable of the caller.
      pushChildren(f, {.i = 0, .step = f.step, .depth = f.depth, .role = Role::kStep, .vars = -1,
                       .flatten = Token::ILLEGAL});
      return;
    case Recorder::Kind::kExpr:
      break;
  }

  const auto* e = static_cast<const ast::Expr*>(n.node);
  const bool failed = n.state == Recorder::State::kError;
  // Nodes that stand for their only child: parentheses, a name that reads
  // a rule, an import access that evaluated its selector, and a chain of
  // the same boolean operator.
  const auto* bin = ast::As<ast::BinaryExpr>(e);
  const bool chained = bin != nullptr && bin->Op == f.flatten && f.role == Role::kStep;
  if (ast::Is<ast::ParenExpr>(e) || chained || (ast::Is<ast::Ident>(e) && hasChild(f.i, Recorder::Kind::kRule)) ||
      (asImport(e) != nullptr && n.size > 1)) {
    pushChildren(f, f);
    return;
  }
  if (isLiteral(e) && !failed) return;

  const bool call = ast::Is<ast::CallExpr>(e) && hasChild(f.i, Recorder::Kind::kBody);
  // Where a step is wanted, a value that is no boolean (the collection of
  // a loop in a function, a failing operand) is an operand of the step
  // above.
  const bool decision = n.state == Recorder::State::kValue && (n.value.IsBool() || n.value.IsUndefined());
  const bool operand = f.role == Role::kOperand || (!decision && f.step >= 0);
  if (operand && !isStepOperator(e) && !call) {
    addOperand(f.step, e, n, f.i, f.vars);
    pushChildren(f, f);
    return;
  }

  explain::StepKind kind = explain::StepKind::kExpr;
  if (f.role == Role::kWhen) kind = explain::StepKind::kWhen;
  if (ast::Is<ast::QuantExpr>(e)) kind = explain::StepKind::kQuant;
  if (call) kind = explain::StepKind::kCall;
  const int s = addStep(f, kind, text(e), e->Pos(), n);
  if (const auto* q = ast::As<ast::QuantExpr>(e)) {
    explain::Step& st = tree_.Steps[static_cast<size_t>(s)];
    st.Quantifier = q->Op == Token::ALL ? "all" : "any";
    st.Size = n.count;
    st.Tried = n.tried;
  }
  Frame children{.i = 0, .step = s, .depth = f.depth + 1, .role = Role::kOperand, .vars = f.vars,
                 .flatten = Token::ILLEGAL};
  if (isBooleanOperator(e)) {
    children.role = Role::kStep;
    if (bin != nullptr && bin->Op != Token::XOR) children.flatten = bin->Op;
  }
  if (ast::Is<ast::QuantExpr>(e)) children.role = Role::kStep;
  // An operand that is itself the step's expression (the body of a rule
  // that is a plain selector, say) still shows its own operands.
  if (f.role != Role::kOperand && !isStepOperator(e) && !call && !ast::Is<ast::QuantExpr>(e)) {
    children.role = Role::kOperand;
  }
  pushChildren(f, children);
}

int Builder::addStep(const Frame& f, explain::StepKind kind, std::string expr, token::Pos pos, const Node& n) {
  explain::Step& st = tree_.Steps.emplace_back();
  st.Kind = kind;
  st.Depth = f.depth;
  st.Expr = std::move(expr);
  st.Position = position(pos);
  if (n.state == Recorder::State::kValue) st.Value = literal(n.value);
  return static_cast<int>(tree_.Steps.size() - 1);
}

void Builder::addOperand(int step, const ast::Expr* e, const Node& n, uint32_t i, int vars) {
  if (step < 0) return;
  // A loop variable shows with its element.
  if (const auto* id = ast::As<ast::Ident>(e); id != nullptr && lookup(id->Name, vars) != nullptr) return;
  explain::Step& st = tree_.Steps[static_cast<size_t>(step)];
  if (st.Operands.size() == kMaxOperands) return;
  const Value v = n.value;
  if (n.state == Recorder::State::kValue &&
      (v.type() == object::Type::kFunc || v.type() == object::Type::kModule ||
       v.type() == object::Type::kExternal || v.type() == object::Type::kRule)) {
    return;
  }
  std::string expr = text(e);
  if (expr == st.Expr) return;
  for (const explain::Operand& o : st.Operands) {
    if (o.Expr == expr) return;
  }
  explain::Operand& o = st.Operands.emplace_back();
  o.Expr = std::move(expr);
  o.Value = n.state == Recorder::State::kValue ? literal(v) : "error";
  if (n.state == Recorder::State::kValue && v.IsUndefined()) o.Note = note(e, i);
}

// note says why a selector or an index is undefined: what its operand is.
std::string Builder::note(const ast::Expr* e, uint32_t i) const {
  const ast::Expr* x = nullptr;
  std::string key;
  if (const auto* sel = ast::As<ast::SelectorExpr>(e)) {
    x = sel->X;
    key = text::Quote(sel->Sel->Name);
  } else if (const auto* ix = ast::As<ast::IndexExpr>(e)) {
    x = ix->X;
    if (const Node* k = child(i, ix->Index)) key = literal(k->value);
  } else {
    return "";
  }
  const Node* base = child(i, x);
  if (base == nullptr) {
    // A name is read without an expression node of its own.
    for (uint32_t c = i + 1; c < i + nodes_[i].size; c += nodes_[c].size) {
      if (nodes_[c].node == x) base = &nodes_[c];
    }
  }
  if (base == nullptr || base->state != Recorder::State::kValue) return "";
  const std::string name = text(x);
  const Value v = base->value;
  if (const auto* m = v.TryAs<object::MapObj>()) {
    if (m->empty()) return name + " is an empty map";
    std::string keys;
    size_t shown = 0;
    for (const object::MapEntry& entry : m->entries()) {
      if (!keys.empty() && keys.size() >= kKeysBytes) break;
      if (!keys.empty()) keys += ", ";
      keys += literal(entry.key, kKeysBytes);
      ++shown;
    }
    if (shown < m->size()) absl::StrAppend(&keys, ", … ", m->size() - shown, " more");
    std::string out = name + " has no key";
    if (!key.empty()) out += " " + key;
    return out + "; its keys: " + keys;
  }
  if (const auto* l = v.TryAs<object::ListObj>()) {
    return absl::StrCat(name, " has ", l->size(), l->size() == 1 ? " element" : " elements");
  }
  if (v.IsNull()) return name + " is null";
  return "";
}

void Builder::element(const Frame& f, const Node& n, Frame& body) {
  if (f.step < 0) return;
  const auto* q = static_cast<const ast::QuantExpr*>(n.node);
  const std::optional<std::string> coll = path(q->X, f.vars);
  // Each loop variable is in scope for the body's paths: a key or index as
  // its literal, an element as its path (empty when it has none).
  auto bind = [&](std::string_view name, std::string path) {
    vars_.push_back({name, coll ? std::move(path) : std::string(), body.vars});
    body.vars = static_cast<int>(vars_.size() - 1);
  };
  explain::Element el;
  el.Index = n.index;
  const ast::Ident* first = q->Name;
  const ast::Ident* second = q->Name2;
  if (n.isMap) {
    const std::string key = literal(n.value);
    el.Path = coll ? *coll + "[" + key + "]" : std::string(first->Name) + " (key " + key + ")";
    el.Bindings.push_back({std::string(first->Name), key});
    bind(first->Name, key);
    if (second != nullptr) {
      el.Bindings.push_back({std::string(second->Name), literal(n.value2)});
      bind(second->Name, el.Path);
    }
  } else {
    const std::string index = std::to_string(n.index);
    const ast::Ident* var = second != nullptr ? second : first;
    el.Path = coll ? *coll + "[" + index + "]" : std::string(var->Name) + " (index " + index + ")";
    if (second != nullptr) {
      el.Bindings.push_back({std::string(first->Name), index});
      bind(first->Name, index);
      el.Bindings.push_back({std::string(second->Name), literal(n.value2)});
    } else {
      el.Bindings.push_back({std::string(first->Name), literal(n.value)});
    }
    bind(var->Name, el.Path);
  }
  el.Path = text::Abbreviate(el.Path, kPathBytes);
  tree_.Steps[static_cast<size_t>(f.step)].Element = std::move(el);
}

const Builder::Var* Builder::lookup(std::string_view name, int vars) const {
  for (int v = vars; v >= 0; v = vars_[static_cast<size_t>(v)].outer) {
    if (vars_[static_cast<size_t>(v)].name == name) return &vars_[static_cast<size_t>(v)];
  }
  return nullptr;
}

// path is the text that names e's value in a policy, with loop variables
// replaced by the paths of their elements: names, selectors and indexes
// by a literal or a name, down to a name.
std::optional<std::string> Builder::path(const ast::Expr* e, int vars) const {
  std::vector<std::string> suffixes;
  std::string root;
  for (const ast::Expr* x = e;;) {
    if (const auto* p = ast::As<ast::ParenExpr>(x)) {
      x = p->X;
    } else if (const ImportExpr* ie = asImport(x)) {
      if (!ast::Is<ast::SelectorExpr>(ie->Original)) return std::nullopt;
      x = ie->Original;
    } else if (const auto* sel = ast::As<ast::SelectorExpr>(x)) {
      suffixes.push_back("." + std::string(sel->Sel->Name));
      x = sel->X;
    } else if (const auto* ix = ast::As<ast::IndexExpr>(x)) {
      std::string index;
      if (const auto* lit = ast::As<ast::BasicLit>(ix->Index)) {
        index = std::string(lit->Value);
      } else if (const auto* c = asExtension(ix->Index); c != nullptr && c->ExtKind == kConstExpr) {
        index = std::string(static_cast<const ConstExpr*>(c)->Lit->Value);
      } else if (const auto* id = ast::As<ast::Ident>(ix->Index)) {
        const Var* v = lookup(id->Name, vars);
        index = v != nullptr && !v->path.empty() ? v->path : std::string(id->Name);
      } else {
        return std::nullopt;
      }
      suffixes.push_back("[" + index + "]");
      x = ix->X;
    } else if (const auto* id = ast::As<ast::Ident>(x)) {
      const Var* v = lookup(id->Name, vars);
      root = v != nullptr && !v->path.empty() ? v->path : std::string(id->Name);
      break;
    } else {
      return std::nullopt;
    }
  }
  for (auto it = suffixes.rbegin(); it != suffixes.rend(); ++it) root += *it;
  return root;
}

// text is a node's canonical form on one line: a line break and the
// indent after it become one blank, and a quantifier's body is left out
// (its own steps show it).
std::string Builder::text(const ast::Node* e) const {
  std::string printed;
  const ast::Node* n = e;
  const auto* q = ast::As<ast::QuantExpr>(e);
  if (q != nullptr) n = q->X;
  if (Error err = printer::Fprint(printed, fset_, n)) printed += "error printing: " + err.Message();
  std::string out;
  if (q != nullptr) {
    out = std::string(token::String(q->Op)) + " ";
  }
  for (size_t i = 0; i < printed.size(); ++i) {
    if (printed[i] != '\n') {
      out += printed[i];
      continue;
    }
    while (i + 1 < printed.size() && printed[i + 1] == '\t') ++i;
    out += ' ';
  }
  if (q != nullptr) {
    out += " as " + std::string(q->Name->Name);
    if (q->Name2 != nullptr) out += ", " + std::string(q->Name2->Name);
    out += " {…}";
  }
  return text::Abbreviate(out, kExprBytes);
}

std::string Builder::position(token::Pos p) const {
  if (p == token::NoPos) return "-";
  return fset_.PositionFor(p, true).String();
}

}  // namespace

explain::Explanation BuildExplanation(const Recorder& rec, const token::FileSet& fset, std::string_view error) {
  explain::Explanation out;
  Builder b(fset, error);
  const std::vector<Node>& nodes = rec.nodes();
  if (!nodes.empty()) out.Main = b.Build(std::span<const Node>(nodes.data(), nodes[0].size));
  Builder rules(fset, "");
  for (const auto& [rule, copy] : rec.rules()) {
    if (copy.empty()) continue;
    out.Rules.try_emplace(std::string(copy[0].ident), rules.Build(copy));
  }
  return out;
}

}  // namespace kelvane::eval::internal
