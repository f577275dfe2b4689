#include "cmd/command/test_coverage.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "absl/container/flat_hash_set.h"
#include "base/text.h"
#include "lang/ast/children.h"

namespace kelvane::command {
namespace {

// A kind that is not listed gets no statement entry, but sourceOf still visits its children.
bool isStatement(ast::NodeKind k) {
  switch (k) {
    case ast::NodeKind::kAssignStmt:
    case ast::NodeKind::kIfStmt:
    case ast::NodeKind::kForStmt:
    case ast::NodeKind::kBranchStmt:
    case ast::NodeKind::kReturnStmt:
    case ast::NodeKind::kExprStmt:
      return true;
    default:
      return false;
  }
}

// Comparisons are not operators here, yet they count as operands: a AND b > 1 gives the branches a
// and b > 1.
bool isBooleanOperator(const ast::Node* n) {
  const auto* b = ast::As<ast::BinaryExpr>(n);
  return b != nullptr && (b->Op == token::Token::AND || b->Op == token::Token::OR || b->Op == token::Token::XOR);
}

// Spans finds where expressions start and end. A node of a chain of
// operators starts where its first operand starts, so asking each link of
// a long chain would walk the chain again and again: the answers along the
// way are remembered instead.
class Spans {
 public:
  std::pair<token::Pos, token::Pos> of(const ast::Expr* e) {
    return {walk(e, starts_, first, [](const ast::Expr* n) { return n->Pos(); }),
            walk(e, ends_, last, [](const ast::Expr* n) { return n->End(); })};
  }

 private:
  // first and last are the operands an expression starts and ends with,
  // when its position is theirs.
  static const ast::Expr* first(const ast::Expr* e) {
    // A unary expression is absent because it starts at its own operator, not at its operand.
    switch (e->kind) {
      case ast::NodeKind::kBinaryExpr: return static_cast<const ast::BinaryExpr*>(e)->X;
      case ast::NodeKind::kSelectorExpr: return static_cast<const ast::SelectorExpr*>(e)->X;
      case ast::NodeKind::kIndexExpr: return static_cast<const ast::IndexExpr*>(e)->X;
      case ast::NodeKind::kSliceExpr: return static_cast<const ast::SliceExpr*>(e)->X;
      case ast::NodeKind::kCallExpr: return static_cast<const ast::CallExpr*>(e)->Fun;
      default: return nullptr;
    }
  }
  // Calls, indexes, slices and selectors are absent: their end is their own, not that of the
  // operand they start with.
  static const ast::Expr* last(const ast::Expr* e) {
    switch (e->kind) {
      case ast::NodeKind::kBinaryExpr: return static_cast<const ast::BinaryExpr*>(e)->Y;
      case ast::NodeKind::kUnaryExpr: return static_cast<const ast::UnaryExpr*>(e)->X;
      default: return nullptr;
    }
  }
  // Follows next down to a remembered node or to one without a further operand, then stores that
  // position for the whole path. For the start of a + b + c the path is the full sum, a + b, and
  // a, and all three get the position of a. The loop keeps deep chains off the call stack.
  template <class Next, class Own>
  static token::Pos walk(const ast::Expr* e, absl::flat_hash_map<const ast::Expr*, token::Pos>& memo, Next next,
                         Own own) {
    std::vector<const ast::Expr*> path;
    token::Pos p = token::NoPos;
    for (const ast::Expr* n = e;;) {
      if (auto it = memo.find(n); it != memo.end()) {
        p = it->second;
        break;
      }
      path.push_back(n);
      const ast::Expr* child = next(n);
      if (child == nullptr) {
        p = own(n);
        break;
      }
      n = child;
    }
    for (const ast::Expr* n : path) memo[n] = p;
    return p;
  }

  absl::flat_hash_map<const ast::Expr*, token::Pos> starts_, ends_;
};

std::string percent(size_t hit, size_t all) {
  // Nothing to cover counts as fully covered, which also avoids dividing zero by zero. Otherwise 2
  // of 3 gives "66.7%".
  if (all == 0) return "100.0%";
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.1f%%", 100.0 * static_cast<double>(hit) / static_cast<double>(all));
  return buf;
}

}  // namespace

Coverage::Source& Coverage::sourceOf(const std::string& path, const token::File& f, const ast::File& file) {
  auto [it, fresh] = sources_.try_emplace(path);
  Source& src = it->second;
  // A path seen before keeps its entries and counts; building them again is not needed.
  if (!fresh) return src;
  auto offset = [&f](token::Pos p) { return f.Offset(p); };
  Spans span;
  // The key needs both ends, because a and a AND b start at the same offset. The line is entered
  // with a count of zero so that it is reported even if it is never reached.
  auto addBranch = [&](const ast::Expr* e) {
    const auto [from, to] = span.of(e);
    const int line = f.Line(from);
    src.branches.try_emplace({offset(from), offset(to)}, Branch{.line = line});
    src.lines.try_emplace(line, 0);
  };
  // The rules and functions that the file names at its top level.
  for (const ast::Stmt* st : file.Stmts) {
    const auto* a = ast::As<ast::AssignStmt>(st);
    const auto* id = a != nullptr ? ast::As<ast::Ident>(a->Lhs) : nullptr;
    if (id == nullptr) continue;
    if (ast::Is<ast::RuleLit>(a->Rhs)) {
      // A trace names a rule by the name it was assigned to.
      src.units.try_emplace(offset(id->NamePos), Unit{.name = std::string(id->Name), .line = f.Line(id->NamePos), .rule = true});
    } else if (const auto* fn = ast::As<ast::FuncLit>(a->Rhs)) {
      // A function is keyed by the start of its literal, the position that count looks up among
      // tr.Runs.
      src.units.try_emplace(offset(fn->Pos()), Unit{.name = std::string(id->Name), .line = f.Line(fn->Pos()), .rule = false});
    }
  }
  // Statements and boolean expressions anywhere, walked without recursion
  // as trees may be deep.
  std::vector<ast::Node*> stack{const_cast<ast::File*>(&file)};
  while (!stack.empty()) {
    ast::Node* n = stack.back();
    stack.pop_back();
    if (isStatement(n->kind)) {
      const int line = f.Line(n->Pos());
      src.statements.try_emplace(offset(n->Pos()), line);
      src.lines.try_emplace(line, 0);
    }
    // The whole expression of a rule is a branch, and so is each operand in it. For (a AND b) AND
    // c that makes five: the whole, a AND b, a, b and c.
    if (const auto* r = ast::As<ast::RuleLit>(n)) addBranch(r->X);
    if (isBooleanOperator(n)) {
      const auto* b = static_cast<const ast::BinaryExpr*>(n);
      addBranch(b->X);
      addBranch(b->Y);
    }
    // Nothing below an extension node is entered.
    if (n->kind == ast::NodeKind::kExtension) continue;
    ast::ForEachChild(n, [&stack](auto*& child) {
      // The order of the walk does not matter, as the entries go into maps keyed by offset.
      if (child != nullptr) stack.push_back(child);
    });
  }
  return src;
}

// Enters a policy without counting anything, so that it shows up with zeros even if no trace of it
// is ever added.
void Coverage::Register(const std::string& policyPath, const token::FileSet& fset, const ast::File& policy) {
  std::lock_guard lock(mu_);
  if (const token::File* f = fset.FileOf(policy.Pos())) sourceOf(policyPath, *f, policy);
}

void Coverage::Add(const std::string& policyPath, const token::FileSet& fset, const ast::File& policy,
                   const std::map<std::string, config::Module>& modules, const trace::Trace& tr) {
  std::lock_guard lock(mu_);
  // These pointers are kept while later sourceOf calls may insert into sources_, so that map must
  // not move its values when it grows.
  std::map<const token::File*, Source*> sources;
  if (const token::File* f = fset.FileOf(policy.Pos())) sources[f] = &sourceOf(policyPath, *f, policy);
  for (const auto& [name, m] : modules) {
    if (m.File == nullptr) continue;
    // A module is entered under its own file name, not the policy's path, so policies that share
    // it add to one entry.
    if (const token::File* f = fset.FileOf(m.File->Pos())) sources[f] = &sourceOf(f->Name(), *f, *m.File);
  }
  count(sources, fset, tr);
}

void Coverage::count(const std::map<const token::File*, Source*>& sources, const token::FileSet& fset,
                     const trace::Trace& tr) {
  // Gives two nulls for a position outside the files of this policy and its modules, which the
  // callers skip.
  auto find = [&](token::Pos p) -> std::pair<const token::File*, Source*> {
    const token::File* f = fset.FileOf(p);
    auto it = sources.find(f);
    if (it == sources.end()) return {nullptr, nullptr};
    return {it->first, it->second};
  };
  for (const auto& [pos, n] : tr.Runs) {
    auto [f, src] = find(pos);
    if (src == nullptr) continue;
    const int64_t off = f->Offset(pos);
    // Statements that share a line add up in that line's count.
    if (auto st = src->statements.find(off); st != src->statements.end()) src->lines[st->second] += n;
    // Rules are left out here because their hits come from tr.Rules below.
    if (auto u = src->units.find(off); u != src->units.end() && !u->second.rule) u->second.hits += n;
  }
  if (!tr.Rules) return;
  // A rule evaluated inside another's expression shares its value tree
  // with it: each tree is counted once, as its own rule's.
  std::vector<trace::Bool> roots;
  absl::flat_hash_set<const ast::Expr*> rootExprs;
  for (const auto& [name, rule] : *tr.Rules) {
    if (rule.Root) {
      roots.push_back(*rule.Root);
      rootExprs.insert(rule.Root->Expr());
    }
  }
  Spans span;
  // The set lookup rules out most values cheaply; only an expression that is some rule's root is
  // compared with the roots one by one.
  auto isRoot = [&](const trace::Bool& b) {
    if (!rootExprs.contains(b.Expr())) return false;
    for (const trace::Bool& r : roots) {
      if (r == b) return true;
    }
    return false;
  };
  for (const auto& [name, rule] : *tr.Rules) {
    if (auto [f, src] = find(rule.Pos); src != nullptr) {
      if (auto u = src->units.find(f->Offset(rule.Pos)); u != src->units.end() && u->second.rule) ++u->second.hits;
    }
    if (!rule.Root) continue;
    std::vector<trace::Bool> stack{*rule.Root};
    while (!stack.empty()) {
      const trace::Bool b = stack.back();
      stack.pop_back();
      for (const trace::Bool& c : b.Children()) {
        // A child that is another rule's root is not followed, since that rule's own round of the
        // loop counts it.
        if (!isRoot(c)) stack.push_back(c);
      }
      const ast::Expr* e = b.Expr();
      // The children are already on the stack, so a value without an expression does not hide
      // those below it.
      if (e == nullptr) continue;
      const auto [from, to] = span.of(e);
      auto [f, src] = find(from);
      if (src == nullptr) continue;
      auto it = src->branches.find({f->Offset(from), f->Offset(to)});
      if (it == src->branches.end()) continue;
      Branch& br = it->second;
      ++br.evaluated;
      ++src->lines[br.line];
      // A value that is absent or not a boolean counts as evaluated but as neither true nor false,
      // so evaluated can exceed onTrue plus onFalse.
      if (const std::optional<object::Value> v = b.Value(); v && v->IsBool()) ++(v->IsTrue() ? br.onTrue : br.onFalse);
    }
  }
}

Coverage::Share Coverage::Of(const std::string& path) const {
  std::lock_guard lock(mu_);
  Share s;
  auto it = sources_.find(path);
  if (it == sources_.end()) return s;
  for (const auto& [off, u] : it->second.units) {
    // The units include functions, which are not part of the rule share.
    if (!u.rule) continue;
    ++s.rules;
    if (u.hits > 0) ++s.rulesHit;
  }
  for (const auto& [key, b] : it->second.branches) {
    ++s.bools;
    if (b.evaluated > 0) ++s.boolsHit;
  }
  return s;
}

// Formats the copy that Of returns, for example "rules 1/2 (50.0%), boolean expressions 3/4
// (75.0%)".
std::string Coverage::Line(const std::string& path) const {
  const Share s = Of(path);
  return "rules " + std::to_string(s.rulesHit) + "/" + std::to_string(s.rules) + " (" + percent(s.rulesHit, s.rules) +
         "), boolean expressions " + std::to_string(s.boolsHit) + "/" + std::to_string(s.bools) + " (" +
         percent(s.boolsHit, s.bools) + ")";
}

Result<std::string> Coverage::LCOV() const {
  std::lock_guard lock(mu_);
  const auto control = [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; };
  for (const auto& [path, src] : sources_) {
    if (std::any_of(path.begin(), path.end(), control)) {
      return Error::New("path " + text::Quote(path) + " contains a control character");
    }
  }
  std::string out;
  auto line = [&out](std::string_view key, const std::string& value) {
    out += key;
    out += ':';
    out += value;
    out += '\n';
  };
  for (const auto& [path, src] : sources_) {
    line("TN", "");
    line("SF", path);
    size_t hit = 0;
    for (const auto& [off, u] : src.units) line("FN", std::to_string(u.line) + "," + u.name);
    for (const auto& [off, u] : src.units) {
      line("FNDA", std::to_string(u.hits) + "," + u.name);
      if (u.hits > 0) ++hit;
    }
    line("FNF", std::to_string(src.units.size()));
    line("FNH", std::to_string(hit));
    // Branches are numbered per line, in the order they start.
    std::map<int, int> blocks;
    size_t taken = 0;
    for (const auto& entry : src.branches) {
      const auto& b = entry.second;  // clang 14 cannot capture a structured binding
      const std::string at = std::to_string(b.line) + "," + std::to_string(blocks[b.line]++) + ",";
      const auto count = [&b](uint64_t n) { return b.evaluated == 0 ? std::string("-") : std::to_string(n); };
      line("BRDA", at + "0," + count(b.onTrue));
      line("BRDA", at + "1," + count(b.onFalse));
      taken += (b.onTrue > 0) + (b.onFalse > 0);
    }
    line("BRF", std::to_string(2 * src.branches.size()));
    line("BRH", std::to_string(taken));
    hit = 0;
    for (const auto& [l, n] : src.lines) {
      line("DA", std::to_string(l) + "," + std::to_string(n));
      if (n > 0) ++hit;
    }
    line("LF", std::to_string(src.lines.size()));
    line("LH", std::to_string(hit));
    out += "end_of_record\n";
  }
  return out;
}

}  // namespace kelvane::command
