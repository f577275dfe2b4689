// Measuring rules and expressions for a profile.

#include "runtime/eval/internal/profiler.h"

#include <chrono>

#include "lang/printer/printer.h"
#include "runtime/eval/import_expr.h"

namespace kelvane::eval::internal {
namespace {

int64_t now() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

}  // namespace

bool Profiler::Measured(const ast::Expr* e) {
  switch (e->kind) {
    case ast::NodeKind::kUnaryExpr:
    case ast::NodeKind::kBinaryExpr:
    case ast::NodeKind::kIndexExpr:
    case ast::NodeKind::kSliceExpr:
    case ast::NodeKind::kSelectorExpr:
    case ast::NodeKind::kQuantExpr:
    case ast::NodeKind::kCallExpr:
    case ast::NodeKind::kListLit:
    case ast::NodeKind::kMapLit:
      return true;
    case ast::NodeKind::kExtension:
      return static_cast<const ast::Extension*>(e)->ExtKind == kImportExpr;
    default:
      return false;
  }
}

Profiler::Measure::Measure(Profiler& p, const ast::Node* node, std::string_view name) : p_(p) {
  auto [it, added] = p.index_.try_emplace(node, static_cast<uint32_t>(p.rows_.size()));
  if (added) p.rows_.push_back(Acc{.node = node, .name = std::string(name)});
  Acc& row = p.rows_[it->second];
  ++row.count;
  ++row.active;
  p.open_.push_back(Open{.row = it->second, .start = now()});
}

Profiler::Measure::~Measure() {
  const Open o = p_.open_.back();
  p_.open_.pop_back();
  const int64_t took = now() - o.start;
  Acc& row = p_.rows_[o.row];
  row.ownNs += took - o.inner;
  // Within another measurement of itself, the outer one holds this time.
  if (--row.active == 0) row.totalNs += took;
  if (!p_.open_.empty()) p_.open_.back().inner += took;
}

void Profiler::Finish(const token::FileSet& fset, profile::Profile& out) const {
  // Positions do not matter to the text: an expression is printed alone.
  static const token::FileSet* const unplaced = new token::FileSet();
  out.rows.clear();
  out.rows.reserve(rows_.size());
  for (const Acc& a : rows_) {
    profile::Row r;
    r.pos = a.node->Pos();
    r.location = fset.PositionOf(r.pos).String();
    r.count = a.count;
    r.totalNs = a.totalNs;
    r.ownNs = a.ownNs;
    if (a.node->kind == ast::NodeKind::kRuleLit) {
      r.kind = profile::Row::Kind::kRule;
      r.text = profile::OneLine("rule " + a.name, profile::kTextLimit);
    } else {
      std::string text;
      if (Error err = printer::Fprint(text, *unplaced, a.node)) text = "error formatting: " + err.Message();
      r.text = profile::OneLine(text, profile::kTextLimit);
    }
    out.rows.push_back(std::move(r));
  }
  profile::Order(out.rows);
}

}  // namespace kelvane::eval::internal
