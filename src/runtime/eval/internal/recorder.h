#ifndef KELVANE_RUNTIME_EVAL_INTERNAL_RECORDER_H_
#define KELVANE_RUNTIME_EVAL_INTERNAL_RECORDER_H_

// Recorder keeps, while an evaluation runs, the part of it that can
// explain its result: every expression evaluated is opened as a node and,
// when it closes, keeps only the children that decided its value (the
// false operand of a false `and`, both operands of a comparison, the one
// element that decided a quantifier). What did not decide is dropped as
// soon as that is known, so the record stays as small as the path that
// decided the result, however large the data.
//
// Nodes live in one array in pre-order: a node is followed by its
// descendants, and size counts the node and its descendants once it has
// closed. A node's children are thus found by skipping over each child's
// size, and dropping a closed subtree is erasing a range.

#include <cstdint>
#include <string_view>
#include <vector>

#include "absl/container/flat_hash_map.h"
#include "lang/ast/ast.h"
#include "lang/object/objects.h"
#include "lang/object/value.h"

namespace kelvane::eval::internal {

class Recorder {
 public:
  enum class Kind : uint8_t {
    kExpr,       // an expression; node is the ast::Expr
    kRule,       // a rule's evaluation; node is its RuleLit
    kElement,    // one element of a quantifier; node is the QuantExpr
    kBody,       // the body of a called function; node is its FuncLit
    kStatement,  // a statement outside any rule; node is the Stmt
  };
  enum class State : uint8_t { kOpen, kValue, kError };

  struct Node {
    const ast::Node* node = nullptr;
    object::Value value;   // kValue: the value; kElement: the first loop variable's
    object::Value value2;  // kElement: the second loop variable's
    uint32_t size = 1;
    Kind kind = Kind::kExpr;
    State state = State::kOpen;
    bool isMap = false;    // kElement: the collection is a map
    uint64_t index = 0;    // kElement: its place in the iteration
    uint64_t tried = 0;    // a quantifier: elements tried
    uint64_t count = 0;    // a quantifier: elements in its collection
    std::string_view ident;  // kRule: the name it was reached through
    token::Pos pos = token::NoPos;  // kRule: the position it is shown at
  };

  // Open starts a node inside the innermost open one and returns its index.
  uint32_t Open(Kind kind, const ast::Node* node);
  // Close gives the innermost open node its value and prunes it.
  void Close(object::Value v);
  // Fail closes every node open since (and including) index i as failed,
  // as an error unwinds through them.
  void Fail(uint32_t i);
  // Leaf adds a closed node: a value read without an expression of its own.
  void Leaf(const ast::Expr* e, object::Value v);

  // The elements of the quantifier that is the innermost open node.
  void BeginElement(const ast::QuantExpr* q, object::Value v1, object::Value v2);
  // EndElement closes the element with the value of the quantifier's body;
  // decided says that it ends the iteration with that value.
  void EndElement(object::Value body, bool decided);

  // Rules: Rule opens a rule's node; CloseRule closes it and keeps a copy
  // of what explains it, which a later reference to the same rule (whose
  // value is then cached) gets as its node through Cached.
  uint32_t Rule(const object::RuleObj* r, std::string_view ident, token::Pos shownAt);
  void CloseRule(const object::RuleObj* r, object::Value v);
  void Cached(const object::RuleObj* r, std::string_view ident, token::Pos shownAt, object::Value v);

  // Mark and Drop discard what a statement recorded once it has run, unless
  // it returned the value of its function: everything since the mark is
  // then closed.
  size_t Mark() const { return nodes_.size(); }
  void Drop(size_t mark);
  // Discard drops the innermost open node with all it recorded.
  void Discard();

  // The record, after the evaluation: Finish closes whatever an error left
  // open. The root is the last node closed outside any other, at index 0.
  void Finish();
  const std::vector<Node>& nodes() const { return nodes_; }
  // Rules explained: each rule reached, by its object, with its nodes.
  const std::vector<std::pair<const object::RuleObj*, std::vector<Node>>>& rules() const { return rules_; }

 private:
  void close(State st, object::Value v);
  void prune(uint32_t i);
  template <class Keep>
  void keepChildren(uint32_t i, Keep keep);

  std::vector<Node> nodes_;
  std::vector<uint32_t> open_;
  // The copies of rules, bounded: a rule literal inside a loop makes a new
  // rule per element.
  static constexpr size_t kMaxRules = 256, kMaxRuleNodes = 1 << 16;
  std::vector<std::pair<const object::RuleObj*, std::vector<Node>>> rules_;
  absl::flat_hash_map<const object::RuleObj*, size_t> ruleAt_;
};

}  // namespace kelvane::eval::internal

#endif  // KELVANE_RUNTIME_EVAL_INTERNAL_RECORDER_H_
