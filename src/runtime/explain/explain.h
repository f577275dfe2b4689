#ifndef KELVANE_RUNTIME_EXPLAIN_EXPLAIN_H_
#define KELVANE_RUNTIME_EXPLAIN_EXPLAIN_H_

// An explanation says why an evaluation ended as it did: from a rule down
// to the leaves, only the expressions that decided the result, each with
// the values it was given, and for a quantifier the element that decided
// it. It is plain text and numbers, made once the evaluation is over, so
// it owns everything it shows and stays small however large the data.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/colorize.h"
#include "base/json_writer.h"
#include "base/sink.h"

namespace kelvane::explain {

// Operand is the value of a sub-expression of a step: a name, a selector,
// an index, a call or arithmetic inside it.
struct Operand {
  std::string Expr;   // the expression in its canonical form, one line
  std::string Value;  // the value in the language's literal form, abbreviated
  // Note says where an undefined value came from when that can be told
  // (`r has no key "size"; its keys: "name", "zone"`); empty otherwise.
  std::string Note;
};

// Binding is a loop variable and the value the deciding element bound it to.
struct Binding {
  std::string Name;
  std::string Value;  // literal form, abbreviated
};

// Element is the element of a quantifier's collection that decided it.
struct Element {
  // Path names the element so that it can be pasted into a policy
  // (`tfplan.resources[7321]`, `rcs["aws_instance.web"]`), or, when the
  // collection has no such path, the loop variable with its index or key
  // (`r (index 7321)`).
  std::string Path;
  uint64_t Index = 0;  // its place in the iteration, from 0
  std::vector<Binding> Bindings;
};

enum class StepKind {
  kRule,       // a rule's evaluation; Expr is the rule's name
  kExpr,       // an expression
  kQuant,      // an all or any expression
  kCall,       // a call of a policy function: its children explain its result
  kWhen,       // a rule's when predicate; Expr is the predicate
  kStatement,  // a statement that failed outside any rule
};

// Step is one decided expression.
struct Step {
  StepKind Kind = StepKind::kExpr;
  uint32_t Depth = 0;    // 0 for the root; a child is one deeper than its parent
  std::string Expr;      // canonical form, abbreviated; the name for a rule
  std::string Position;  // "file:line:col", or "-" when unknown
  // Value is the literal form of the step's value ("false", "true",
  // "undefined", ...); absent when its evaluation failed.
  std::optional<std::string> Value;
  std::vector<Operand> Operands;
  // Quantifiers: how many elements the collection had and how many were
  // tried, and the one that decided the result; without one, every
  // element tried gave the same answer (none made an any true, all made
  // an all true) or the collection was empty. Quantifier is "all" or "any".
  std::string Quantifier;
  uint64_t Size = 0, Tried = 0;
  std::optional<explain::Element> Element;
  // Error is the runtime error's message, on the innermost failing step.
  std::string Error;
};

// Tree is the steps of one explanation in pre-order: each step is followed
// by its descendants, and its children are the following steps one deeper,
// up to the next step at its own depth or shallower. The tree may be deep
// (a long chain of operators): nothing that reads it recurses.
struct Tree {
  std::vector<Step> Steps;
  bool empty() const { return Steps.empty(); }
};

struct Explanation {
  // Main explains the policy's result: the main rule, or the statement
  // whose error ended the evaluation.
  Tree Main;
  // Rules explains each rule the evaluation reached, by the name it was
  // first reached through, as its own tree.
  std::map<std::string, Tree, std::less<>> Rules;
};

// WriteText writes a tree as text, one line per step and below it, indented
// two more blanks, its operands, its element and its error:
//
//   FALSE - policy.kelvane:3:1 - Rule "main"
//     FALSE - policy.kelvane:4:3 - all tfplan.resources as r {…}
//       element tfplan.resources[7321] (7322 of 10000)
//         r = {"name": "big", "size": 128.0}
//       FALSE - policy.kelvane:5:5 - r.size <= 64
//         r.size = 128.0
//
// Each step line is "[reset]<indent>[<colour>]<VALUE> - <position> - <expr>"
// with the value as the rule-trace report writes it (TRUE green, FALSE red,
// UNDEF, ERROR and other values yellow; other values as their literal form),
// a rule as `Rule "name"` and a when predicate as `when <expr>`. Lines below
// a step, each "[reset]<indent + 2>" and text:
//   - each operand: `<expr> = <value>`, and its note, if any, indented two
//     more blanks;
//   - for a quantifier with an element: `element <path> (<index + 1> of
//     <size>)` and each binding indented two more blanks as `<name> =
//     <value>`; without one: `the collection is empty` when its size is 0,
//     else `no element made it true (<tried> tried)` for any and `every
//     element made it true (<tried> tried)` for all;
//   - the error: `error: <message>`.
// Markup is rendered only in the explanation's own part of a line (as the
// rule-trace report does): expressions and values are copied unchanged.
// With color absent, no markup at all. indent adds blanks before every
// line. Writing stops between two lines once out says to stop.
void WriteText(const Tree& tree, io::Sink& out, const markup::Colorize* color, int indent = 0);
std::string Text(const Tree& tree, int indent = 0);  // WriteText without colour, to a string

// WriteJSON writes a tree as one JSON value: null for an empty tree, else
// the root step as an object with, in byte order of their keys:
//   "children": array of steps (possibly empty),
//   "element" (quantifiers only): null, or {"bindings": [{"name", "value"}],
//       "index": number, "path": string},
//   "error": string or null,
//   "expression": string (a rule's name for kind "rule"),
//   "kind": "rule", "expression", "quantifier", "call", "when", "statement",
//   "operands": [{"expression", "note" (string or null), "value"}],
//   "position": string,
//   "quantifier", "size", "tried" (quantifiers only),
//   "value": string or null.
// A streaming writer gets the steps as they are written.
void WriteJSON(const Tree& tree, json::Writer& w);

}  // namespace kelvane::explain

#endif  // KELVANE_RUNTIME_EXPLAIN_EXPLAIN_H_
