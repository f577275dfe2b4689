#ifndef KELVANE_RUNTIME_TRACE_TRACE_H_
#define KELVANE_RUNTIME_TRACE_TRACE_H_

// Trace records what one evaluation did: its result and error, the
// policy's description, the print output, and for every evaluated rule a
// tree of the boolean values of its sub-expressions. A trace is reset and
// filled by one evaluation and only read afterwards; it keeps alive the
// values and syntax nodes it refers to.

#include <array>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "absl/container/flat_hash_map.h"
#include "base/error.h"
#include "base/json_writer.h"
#include "base/sink.h"
#include "lang/ast/ast.h"
#include "lang/object/value.h"

namespace kelvane::object {
class Heap;
}
namespace kelvane::explain {
struct Explanation;
}
namespace kelvane::profile {
struct Profile;
}

namespace kelvane::trace {

class Trace;

// Bool is one node of a rule's value tree: a handle into the trace that
// recorded it, valid while the trace lives and until it is reset.
class Bool {
 public:
  Bool() = default;  // a node of no trace: no expression, value or children

  const ast::Expr* Expr() const;
  // Value is absent while the node is open or after its evaluation failed.
  std::optional<object::Value> Value() const;
  // Children are the nodes recorded while this one was being evaluated,
  // in the order they finished.
  std::vector<Bool> Children() const;
  // String is the expression in its canonical form, printed without a
  // file set, or "error formatting: %s" when the printer fails.
  std::string String() const;
  // MarshalJSON is the JSON form: keys in byte order, <, > and & escaped.
  kelvane::Result<std::string> MarshalJSON() const;

  friend bool operator==(const Bool&, const Bool&) = default;

 private:
  friend class Trace;
  Bool(const Trace* t, uint32_t i) : t_(t), i_(i) {}

  const Trace* t_ = nullptr;
  uint32_t i_ = 0;
};

struct Rule {
  std::string Desc;  // the rule literal's doc comment text
  std::string Ident;  // the name the rule was first evaluated through
  token::Pos Pos = token::NoPos;  // the assigned name, else the rule keyword
  std::optional<Bool> Root;

  // String is the rule's value tree as text: the line
  // `Rule "ident" (byte offset N) = value`, then a line
  // `value (offset N): expression` per node, indented two blanks per level
  // below the root. Positions are raw Pos numbers; a node without a value
  // shows "<no value>".
  std::string String() const;
  // Write writes the same text to out line by line, and stops between two
  // lines once out says to stop.
  void Write(io::Sink& out) const;
  // MarshalJSON is the JSON form: keys in byte order, <, > and & escaped.
  kelvane::Result<std::string> MarshalJSON() const;
};

class Trace {
 public:
  Trace() = default;
  // Nodes refer to their trace: a trace stays where it was made.
  Trace(const Trace&) = delete;
  Trace& operator=(const Trace&) = delete;

  std::string Desc;
  bool Result = false;
  Error Err;
  std::string Print;
  // Rules is absent before an evaluation has filled the trace.
  std::optional<std::map<std::string, Rule>> Rules;
  // WhenFalse names the rules that were true because their `when`
  // predicate was false: they were decided without a value tree, so Rules
  // has no entry for them.
  std::set<std::string, std::less<>> WhenFalse;
  // Explanation says what decided the result, when the evaluation was
  // asked to explain it; absent otherwise. It is not part of the trace's
  // text or JSON forms.
  std::shared_ptr<const explain::Explanation> Explanation;
  // Profile says where the evaluation spent its time, when it was asked
  // to measure it; absent otherwise. Not part of the text or JSON forms.
  std::shared_ptr<const profile::Profile> Profile;

  // String is the trace as text: the result, the error if any, the
  // description, the print output if any, and the text of every rule,
  // "main" first and the others by name.
  std::string String() const;
  // MarshalJSON is the JSON form: keys in byte order, <, > and & escaped.
  kelvane::Result<std::string> MarshalJSON() const;
  // WriteJSON writes the JSON form as one value of a larger document. A
  // streaming writer gets it as it is made; once its sink says to stop, no
  // further nodes are written but the document stays well formed.
  void WriteJSON(json::Writer& w) const;

  // Runs counts, when CountRuns was called before the evaluation, how often
  // each statement ran and each function was called, by the position where
  // the statement or the function literal starts: what coverage needs
  // beyond the rules' value trees.
  absl::flat_hash_map<token::Pos, uint64_t> Runs;
  void CountRuns() { countRuns_ = true; }
  bool countingRuns() const { return countRuns_; }

  // Reset empties the trace for a new evaluation.
  void Reset();

  // Recording. Open starts a node for expr inside the innermost open one;
  // when root is given, the node becomes root->Root once it closes. Close
  // gives the innermost open node its value and makes it a child of the
  // node it was opened in. Abandon closes every node still open, as after
  // a failed evaluation: without a value and attached to nothing.
  void Open(const ast::Expr* expr, Rule* root = nullptr);
  void Close(object::Value v);
  void Abandon();

  // Keep ties the lifetime of what the records point at (the evaluation's
  // heap, the compiled programs) to the trace.
  void Keep(std::shared_ptr<const void> owner) { owners_.push_back(std::move(owner)); }

 private:
  friend class Bool;

  // A loop over a large list records a few nodes per element, so nodes are
  // small: kept in the order they closed, a node's descendants are the
  // `size - 1` nodes just before it; its expression is an index into
  // exprs_ and its value a code: absent, false, true, or another value,
  // which values_ holds under the node's index. Expression ids fit in 30
  // bits: each is a distinct node of the compiled syntax trees, which
  // could not hold 2^30 nodes in memory.
  struct Node {
    uint32_t size : 31;      // the node and its descendants
    uint32_t detached : 1;   // closed by Abandon: nobody's child
    uint32_t expr : 30;
    uint32_t value : 2;      // kNoValue, kFalse, kTrue or kOther
  };
  static_assert(sizeof(Node) == 8);
  static constexpr uint32_t kNoValue = 0, kFalse = 1, kTrue = 2, kOther = 3;

  struct OpenNode {
    const ast::Expr* expr;
    uint32_t first;  // the index its first descendant will get
    Rule* root;
  };

  void close(uint32_t value, bool detached = false);
  uint32_t exprID(const ast::Expr* e);

  std::deque<Node> nodes_;
  // The values of the nodes whose value is kOther, by node index, in order.
  std::vector<std::pair<uint32_t, object::Value>> values_;
  // The expressions of the nodes, each once, and the way to their index:
  // a small cache in front of a table, as a loop opens the same few
  // expressions over and over.
  std::vector<const ast::Expr*> exprs_;
  absl::flat_hash_map<const ast::Expr*, uint32_t> exprIDs_;
  struct Cached {
    const ast::Expr* expr = nullptr;
    uint32_t id = 0;
  };
  std::array<Cached, 64> recent_{};
  std::vector<OpenNode> open_;
  std::vector<std::shared_ptr<const void>> owners_;
  bool countRuns_ = false;
};

}  // namespace kelvane::trace

#endif  // KELVANE_RUNTIME_TRACE_TRACE_H_
