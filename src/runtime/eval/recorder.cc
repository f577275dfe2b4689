// Recording what decided an evaluation, pruned as it runs.

#include "runtime/eval/internal/recorder.h"

#include <algorithm>
#include <cassert>

#include "lang/object/map.h"

namespace kelvane::eval::internal {

using object::Value;

namespace {

// sameOutcome tells whether an operand's value is what made a boolean
// operator's value: the same truth, or both undefined.
bool sameOutcome(Value operand, Value result) {
  if (operand.IsUndefined() || result.IsUndefined()) return operand.IsUndefined() && result.IsUndefined();
  return operand.IsBool() && result.IsBool() && operand.IsTrue() == result.IsTrue();
}

bool isCollection(Value v) { return v.IsList() || v.IsMap(); }

uint64_t collectionSize(Value v) {
  if (const auto* l = v.TryAs<object::ListObj>()) return l->size();
  if (const auto* m = v.TryAs<object::MapObj>()) return m->size();
  return 0;
}

}  // namespace

uint32_t Recorder::Open(Kind kind, const ast::Node* node) {
  const auto i = static_cast<uint32_t>(nodes_.size());
  Node& n = nodes_.emplace_back();
  n.node = node;
  n.kind = kind;
  open_.push_back(i);
  return i;
}

void Recorder::Close(Value v) { close(State::kValue, v); }

void Recorder::Fail(uint32_t i) {
  while (!open_.empty() && open_.back() >= i) close(State::kError, Value());
}

void Recorder::Leaf(const ast::Expr* e, Value v) {
  if (open_.empty()) return;
  Node& n = nodes_.emplace_back();
  n.node = e;
  n.value = v;
  n.state = State::kValue;
}

void Recorder::close(State st, Value v) {
  assert(!open_.empty());
  uint32_t i = open_.back();
  open_.pop_back();
  Node& n = nodes_[i];
  n.state = st;
  if (st == State::kValue) n.value = v;  // an element keeps its binding
  n.size = static_cast<uint32_t>(nodes_.size() - i);
  prune(i);
  // Outside any node only the last record is kept: the policy's main rule
  // comes last, after the statements and the modules' rules.
  if (open_.empty() && i > 0) nodes_.erase(nodes_.begin(), nodes_.begin() + i);
}

template <class Keep>
void Recorder::keepChildren(uint32_t i, Keep keep) {
  const uint32_t end = i + nodes_[i].size;
  uint32_t w = i + 1;
  for (uint32_t c = i + 1; c < end;) {
    const uint32_t size = nodes_[c].size;
    if (keep(c)) {
      if (w != c) std::copy(nodes_.begin() + c, nodes_.begin() + c + size, nodes_.begin() + w);
      w += size;
    }
    c += size;
  }
  if (w == end) return;
  // What follows the node is its descendants only: it is the innermost
  // node that was open.
  nodes_.erase(nodes_.begin() + w, nodes_.begin() + end);
  nodes_[i].size = w - i;
}

void Recorder::prune(uint32_t i) {
  const Node& n = nodes_[i];
  if (n.size == 1) return;
  const bool failed = n.state == State::kError;
  auto error = [&](uint32_t c) { return nodes_[c].state == State::kError; };
  if (n.kind == Kind::kRule) {
    // A when predicate that let the rule through did not decide it.
    const auto* lit = static_cast<const ast::RuleLit*>(n.node);
    keepChildren(i, [&](uint32_t c) {
      const Node& k = nodes_[c];
      return k.node != lit->When || k.state != State::kValue || !k.value.IsTrue();
    });
    return;
  }
  if (n.kind != Kind::kExpr) return;
  switch (n.node->kind) {
    case ast::NodeKind::kBinaryExpr: {
      const token::Token op = static_cast<const ast::BinaryExpr*>(n.node)->Op;
      if (op != token::Token::AND && op != token::Token::OR) return;
      const Value result = n.value;
      keepChildren(i, [&](uint32_t c) {
        return error(c) || (!failed && nodes_[c].state == State::kValue && sameOutcome(nodes_[c].value, result));
      });
      return;
    }
    case ast::NodeKind::kQuantExpr: {
      const ast::Expr* coll = static_cast<const ast::QuantExpr*>(n.node)->X;
      keepChildren(i, [&](uint32_t c) {
        const Node& k = nodes_[c];
        if (k.node != coll || k.kind != Kind::kExpr) return true;
        if (k.state == State::kValue && isCollection(k.value)) {
          nodes_[i].count = collectionSize(k.value);
          return false;
        }
        return true;
      });
      return;
    }
    case ast::NodeKind::kCallExpr: {
      const ast::Expr* fun = static_cast<const ast::CallExpr*>(n.node)->Fun;
      keepChildren(i, [&](uint32_t c) { return error(c) || nodes_[c].node != fun; });
      return;
    }
    case ast::NodeKind::kListLit:
    case ast::NodeKind::kMapLit:
    case ast::NodeKind::kFuncLit:
    case ast::NodeKind::kRuleLit:
      // A literal shows as written.
      keepChildren(i, error);
      return;
    default:
      return;
  }
}

void Recorder::BeginElement(const ast::QuantExpr* q, Value v1, Value v2) {
  assert(!open_.empty());
  const uint32_t qi = open_.back();
  bool isMap = false;
  if (qi + 1 < nodes_.size() && nodes_[qi + 1].node == q->X) isMap = nodes_[qi + 1].value.IsMap();
  const uint64_t index = nodes_[qi].tried;
  const uint32_t e = Open(Kind::kElement, q);
  Node& n = nodes_[e];
  n.value = v1;
  n.value2 = v2;
  n.isMap = isMap;
  n.index = index;
}

void Recorder::EndElement(Value body, bool decided) {
  const uint32_t e = open_.back();
  open_.pop_back();
  Node& n = nodes_[e];
  n.state = State::kValue;
  n.size = static_cast<uint32_t>(nodes_.size() - e);
  const uint32_t qi = open_.back();
  ++nodes_[qi].tried;
  if (!decided && !body.IsUndefined()) {
    nodes_.resize(e);
    return;
  }
  // The element kept is the last undefined one or the one that ended the
  // iteration: only one is ever kept.
  nodes_[qi].size = static_cast<uint32_t>(nodes_.size() - qi);
  keepChildren(qi, [&](uint32_t c) { return nodes_[c].kind != Kind::kElement || c == e; });
}

uint32_t Recorder::Rule(const object::RuleObj* r, std::string_view ident, token::Pos shownAt) {
  const uint32_t i = Open(Kind::kRule, r->rule);
  nodes_[i].ident = ident;
  nodes_[i].pos = shownAt;
  return i;
}

void Recorder::CloseRule(const object::RuleObj* r, Value v) {
  const uint32_t i = open_.back();
  close(State::kValue, v);
  const uint32_t at = open_.empty() ? 0 : i;
  const uint32_t size = nodes_[at].size;
  if (size > kMaxRuleNodes) return;
  std::vector<Node> copy(nodes_.begin() + at, nodes_.begin() + at + size);
  if (auto it = ruleAt_.find(r); it != ruleAt_.end()) {
    rules_[it->second].second = std::move(copy);
  } else if (rules_.size() < kMaxRules) {
    ruleAt_.emplace(r, rules_.size());
    rules_.emplace_back(r, std::move(copy));
  }
}

void Recorder::Cached(const object::RuleObj* r, std::string_view ident, token::Pos shownAt, Value v) {
  const auto start = static_cast<uint32_t>(nodes_.size());
  if (auto it = ruleAt_.find(r); it != ruleAt_.end()) {
    const std::vector<Node>& copy = rules_[it->second].second;
    nodes_.insert(nodes_.end(), copy.begin(), copy.end());
  } else {
    Node& n = nodes_.emplace_back();
    n.node = r->rule;
    n.kind = Kind::kRule;
    n.state = State::kValue;
    n.value = v;
    n.ident = ident;
    n.pos = shownAt;
  }
  if (open_.empty() && start > 0) nodes_.erase(nodes_.begin(), nodes_.begin() + start);
}

void Recorder::Discard() {
  const uint32_t i = open_.back();
  open_.pop_back();
  nodes_.resize(i);
}

void Recorder::Drop(size_t mark) {
  assert(open_.empty() || open_.back() < mark);
  if (mark < nodes_.size()) nodes_.resize(mark);
}

void Recorder::Finish() { Fail(0); }

}  // namespace kelvane::eval::internal
