#ifndef KELVANE_RUNTIME_TRACE_TRACE_H_
#define KELVANE_RUNTIME_TRACE_TRACE_H_

// Trace records what one evaluation did: its result and error, the
// policy's description, the print output, and for every evaluated rule a
// tree of the boolean values of its sub-expressions. A trace is reset and
// filled by one evaluation and only read afterwards; it keeps alive the
// values and syntax nodes it refers to.

#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/error.h"
#include "base/json_writer.h"
#include "lang/ast/ast.h"
#include "lang/object/value.h"

namespace kelvane::object {
class Heap;
}

namespace kelvane::trace {

// Bool is one node of a rule's value tree.
struct Bool {
  const ast::Expr* Expr = nullptr;
  std::optional<object::Value> Value;  // absent while open or after a failure
  std::vector<Bool*> Children;         // in the order they finished

  // String is the expression in its canonical form, printed without a
  // file set, or "error formatting: %s" when the printer fails.
  std::string String() const;
  // MarshalJSON is the JSON form: keys in byte order, <, > and & escaped.
  kelvane::Result<std::string> MarshalJSON() const;
};

struct Rule {
  std::string Desc;  // the rule literal's doc comment text
  std::string Ident;  // the name the rule was first evaluated through
  token::Pos Pos = token::NoPos;  // the assigned name, else the rule keyword
  Bool* Root = nullptr;

  // String is the rule's value tree as text: the line
  // `Rule "ident" (byte offset N) = value`, then a line
  // `value (offset N): expression` per node, indented two blanks per level
  // below the root. Positions are raw Pos numbers; a node without a value
  // shows "<no value>".
  std::string String() const;
  // MarshalJSON is the JSON form: keys in byte order, <, > and & escaped.
  kelvane::Result<std::string> MarshalJSON() const;
};

class Trace {
 public:
  std::string Desc;
  bool Result = false;
  Error Err;
  std::string Print;
  // Rules is absent before an evaluation has filled the trace.
  std::optional<std::map<std::string, Rule>> Rules;

  // String is the trace as text: the result, the error if any, the
  // description, the print output if any, and the text of every rule,
  // "main" first and the others by name.
  std::string String() const;
  // MarshalJSON is the JSON form: keys in byte order, <, > and & escaped.
  kelvane::Result<std::string> MarshalJSON() const;
  // WriteJSON writes the JSON form as one value of a larger document.
  void WriteJSON(json::Writer& w) const;

  // Reset empties the trace for a new evaluation.
  void Reset();
  // NewBool makes a node owned by the trace.
  Bool* NewBool(const ast::Expr* expr);
  // Keep ties the lifetime of what the records point at (the evaluation's
  // heap, the compiled programs) to the trace.
  void Keep(std::shared_ptr<const void> owner) { owners_.push_back(std::move(owner)); }

 private:
  std::deque<Bool> nodes_;
  std::vector<std::shared_ptr<const void>> owners_;
};

}  // namespace kelvane::trace

#endif  // KELVANE_RUNTIME_TRACE_TRACE_H_
