#include "runtime/trace/trace.h"

#include <algorithm>

namespace kelvane::trace {

void Trace::Reset() {
  Desc.clear();
  Result = false;
  Err = Error();
  Print.clear();
  Rules.reset();
  WhenFalse.clear();
  Explanation.reset();
  Runs.clear();
  nodes_.clear();
  values_.clear();
  exprs_.clear();
  exprIDs_.clear();
  recent_ = {};
  open_.clear();
  owners_.clear();
}

void Trace::Open(const ast::Expr* expr, Rule* root) {
  open_.push_back({expr, static_cast<uint32_t>(nodes_.size()), root});
}

void Trace::Close(object::Value v) {
  if (v.IsBool()) {
    close(v.IsTrue() ? kTrue : kFalse);
    return;
  }
  values_.emplace_back(static_cast<uint32_t>(nodes_.size()), v);
  close(kOther);
}

void Trace::Abandon() {
  while (!open_.empty()) close(kNoValue, true);
}

void Trace::close(uint32_t value, bool detached) {
  const OpenNode o = open_.back();
  open_.pop_back();
  const auto i = static_cast<uint32_t>(nodes_.size());
  nodes_.push_back({.size = i - o.first + 1, .detached = detached, .expr = exprID(o.expr), .value = value});
  if (o.root != nullptr) o.root->Root = Bool(this, i);
}

uint32_t Trace::exprID(const ast::Expr* e) {
  Cached& c = recent_[(reinterpret_cast<uintptr_t>(e) >> 4) % recent_.size()];
  // Unused slots hold a null expr, so a null e must not count as a hit.
  if (c.expr == e && e != nullptr) return c.id;
  auto [it, added] = exprIDs_.try_emplace(e, static_cast<uint32_t>(exprs_.size()));
  if (added) exprs_.push_back(e);
  c = {e, it->second};
  return it->second;
}

const ast::Expr* Bool::Expr() const { return t_ != nullptr ? t_->exprs_[t_->nodes_[i_].expr] : nullptr; }

std::optional<object::Value> Bool::Value() const {
  if (t_ == nullptr) return std::nullopt;
  switch (t_->nodes_[i_].value) {
    case Trace::kNoValue: return std::nullopt;
    case Trace::kFalse: return object::Value::False();
    case Trace::kTrue: return object::Value::True();
    default: break;
  }
  const auto& values = t_->values_;
  auto it = std::lower_bound(values.begin(), values.end(), i_,
                             [](const auto& e, uint32_t i) { return e.first < i; });
  return it->second;
}

std::vector<Bool> Bool::Children() const {
  // Walk back from the last child to the first, skipping each child's
  // descendants.
  std::vector<Bool> out;
  if (t_ == nullptr) return out;
  const uint32_t first = i_ + 1 - t_->nodes_[i_].size;
  for (uint32_t c = i_; c > first;) {
    --c;
    const Trace::Node& n = t_->nodes_[c];
    if (!n.detached) out.push_back(Bool(t_, c));
    c -= n.size - 1;
  }
  std::reverse(out.begin(), out.end());
  return out;
}

}  // namespace kelvane::trace
