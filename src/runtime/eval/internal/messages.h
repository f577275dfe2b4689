/*
 * Supplies the wording of runtime errors as plain constants and small string builders that hold no
 * state and decide nothing. A caller detects the failure, passes in type names, operators, numbers
 * or positions in a list, and hands the finished text to Fail, as the statement code does with
 * TypeString names. The builders copy their string_view arguments into a new std::string, so the
 * result outlives whatever the arguments pointed at. Arguments go in unchanged: any quoting or
 * number formatting beyond std::to_string is the caller's work, except where a builder adds the
 * marks itself.
 */
#ifndef KELVANE_RUNTIME_EVAL_INTERNAL_MESSAGES_H_
#define KELVANE_RUNTIME_EVAL_INTERNAL_MESSAGES_H_

// The evaluator's runtime error texts, in one place. Keep them byte for
// byte: policies' test cases and users' scripts match on them. The
// constants are the fixed heads of texts that the hot paths assemble out
// of line (Failf); the functions build the rest.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace kelvane::eval::internal::msg {

// Operators.
inline constexpr std::string_view kDivisionByZero = "division by zero";
// The trailing space is part of the text, because the operator is joined on with no separator.
// UnsupportedOperator below starts from this same constant, so changing it changes both.
inline constexpr std::string_view kUnsupportedOperator = "unsupported operator: ";
// Ends in a space so that the type name can follow directly; the same holds for the right-hand
// twin below.
inline constexpr std::string_view kLeftNotBool = "left operand needs to be boolean, got ";
inline constexpr std::string_view kRightNotBool = "right operand needs to be boolean, got ";

// Built from the shared head, so that the text is identical to one assembled from
// kUnsupportedOperator and the same operator.
inline std::string UnsupportedOperator(std::string_view op) { return std::string(kUnsupportedOperator).append(op); }
inline std::string StringOperator(std::string_view op) { return "unsupported operator for strings: " + std::string(op); }
inline std::string ListOperator(std::string_view op) { return "unsupported operator for lists: " + std::string(op); }
inline std::string NoMath(std::string_view type) { return "can't perform math on type " + std::string(type); }
// The types stand in operand order, left before right: x "string" and y "list" end the text with
// (string/list). Swapped arguments would still compile.
inline std::string MixedMath(std::string_view x, std::string_view y) {
  return "math: non-number operation on different types (" + std::string(x) + "/" + std::string(y) + ")";
}
// The operator comes last, after a colon: for < the text ends in "got: <".
inline std::string NullComparison(std::string_view op) {
  return "null may only be used with equality checks, got: " + std::string(op);
}
// Takes the left type first, then the right, as MixedMath does, but joins them with the word "and"
// instead of a slash.
inline std::string ComparisonTypes(std::string_view x, std::string_view y) {
  return "comparison requires both operands to be the same type, got " + std::string(x) + " and " +
         std::string(y);
}
inline std::string NoComparison(std::string_view type) { return "can't compare type " + std::string(type); }
// levels is the limit that was exceeded, not the depth that was found. With kMaxCompareDepth,
// 10000, the text ends in "(more than 10000 levels)".
inline std::string CompareTooDeep(int levels) {
  return "values nested too deeply to compare (more than " + std::to_string(levels) + " levels)";
}
// Puts the type in double quotes itself, so it must arrive bare; ContainsLeft and InRight print it
// without quotes.
inline std::string ContainsString(std::string_view type) {
  return "both operands for contains/in must be a string for strings, got \"" + std::string(type) + "\"";
}
// There is no comma before "got" here, while InRight has one. Scripts match the exact bytes, so
// the two must not be made alike.
inline std::string ContainsLeft(std::string_view type) {
  return "left operand for contains must be list, map, or string got " + std::string(type);
}
inline std::string InRight(std::string_view type) {
  return "right operand for in must be list, map, or string, got " + std::string(type);
}
inline std::string MatchesLeft(std::string_view type) {
  return "left operand for matches must be a string, got " + std::string(type);
}
inline std::string MatchesRight(std::string_view type) {
  return "right operand for matches must be a string, got " + std::string(type);
}
// err follows the colon unchanged, so whatever the regular expression error says is what the user
// sees.
inline std::string BadRegexp(std::string_view err) { return "invalid regular expression: " + std::string(err); }
inline std::string Negation(std::string_view type) {
  return "unary negation requires int or float, got " + std::string(type);
}
inline std::string NotOperand(std::string_view type) { return "operand needs to be boolean, got " + std::string(type); }

// Calls.
inline std::string ArgumentCount(size_t want, size_t got) {
  // Both parameters are size_t, so the compiler does not notice a swap: the expected count comes
  // first. A want of 2 and a got of 3 give "expected 2, got 3".
  return "invalid number of arguments, expected " + std::to_string(want) + ", got " + std::to_string(got);
}
// The two newlines set a blank line between the headline and the explanation, and the text ends
// without a newline.
inline constexpr std::string_view kNoReturn =
    "No return statement found in the function!\n\n"
    "A return statement is required to return a result from a function.";
inline std::string NotAFunction(std::string_view type) {
  return "attempting to call non-function: " + std::string(type);
}
// mib is a count of whole MiB, so a caller that holds a size in bytes must convert it first: 8
// gives "maximum stack size 8 MiB reached".
inline std::string StackSize(size_t mib) {
  return "maximum stack size " + std::to_string(mib) +
         " MiB reached: expressions, calls and rules are nested too deeply";
}
// Concerns a count of nested frames, unlike StackSize, which concerns memory. A depth equal to
// State::kMaxDepth reads "maximum stack depth 500 reached".
inline std::string StackDepth(int depth) { return "maximum stack depth " + std::to_string(depth) + " reached"; }

// Imports and modules.
inline std::string UnknownRuntimeObject(std::string_view quotedName, std::string_view kind) {
  // The name arrives with its quotes, but kind is printed bare.
  return "internal error: runtime object " + std::string(quotedName) + " unknown type " + std::string(kind);
}
inline constexpr std::string_view kInvalidSyntax = "invalid syntax";
// The path must already carry its quotes; passing a raw path would silently drop them from the
// message.
inline std::string ImportNotFound(std::string_view quotedPath) {
  return "import " + std::string(quotedPath) + " not found";
}
inline std::string MalformedImport(std::string_view quotedPath) {
  return "malformed import " + std::string(quotedPath) + " on module entry";
}
// ImportCycle: chain holds a line "\timports PATH\n" per module on the way.
inline std::string ImportCycle(std::string_view path, std::string_view chain) {
  // Nothing separates or ends the chain here, so each of its lines has to bring its own newline.
  // Path a with the one link b gives "import cycle detected", "module a" and a tabbed "imports b",
  // each on its own line.
  return "import cycle detected\nmodule " + std::string(path) + "\n" + std::string(chain);
}
// One link of the chain for ImportCycle. The leading tab and trailing newline belong to it, so
// links can simply be appended one after another, and the path stays unquoted.
inline std::string ImportCycleLink(std::string_view path) { return "\timports " + std::string(path) + "\n"; }
// Differs from ImportWithoutSelector only in its first word, so a change to the shared wording has
// to be made in both.
inline std::string ModuleWithoutSelector(std::string_view quotedName) {
  return "module " + std::string(quotedName) + " cannot be accessed without a selector expression";
}
inline std::string ImportWithoutSelector(std::string_view quotedName) {
  return "import " + std::string(quotedName) + " cannot be accessed without a selector expression";
}
// Prints the name without quotes and puts it last, whereas ImportNotFound puts a quoted path in
// the middle.
inline std::string ImportAccessNotFound(std::string_view name) { return "import not found: " + std::string(name); }
inline std::string ConvertingArgument(std::string_view err) { return "error converting argument: " + std::string(err); }
inline std::string NoSelectors(std::string_view type) {
  return "selectors only available for imports, maps, and modules, got " + std::string(type);
}
inline std::string UnknownIdentifier(std::string_view name) {
  return "unknown identifier accessed: " + std::string(name);
}

// Rules and results.
inline constexpr std::string_view kPredicateNotBool = "rule predicate evaluated to a non-boolean value";
inline constexpr std::string_view kRuleNotBool = "rule evaluated to a non-boolean value";
inline constexpr std::string_view kQuantifierNotBool = "body of quantifier expression must result in bool";
// Begins with a capital letter, unlike kRuleNotBool, and puts a colon after "got"; both are part
// of the text that scripts match.
inline std::string ResultNotBool(std::string_view type) { return "Top-level result must be boolean, got: " + std::string(type); }

// Expressions and statements.
inline std::string UnknownLiteral(std::string_view kind) { return "unknown basic literal type: " + std::string(kind); }
// Also used by assignIndex when the key of a list assignment is not an int, so the wording has to
// suit reading and writing alike.
inline std::string ListIndex(std::string_view type) {
  return "indexing a list requires an int key, got " + std::string(type);
}
inline std::string NotIndexable(std::string_view type) {
  return "only a list or map can be indexed, got " + std::string(type);
}
inline std::string SliceIndex(std::string_view type) { return "slice index must be an int, got " + std::string(type); }
inline std::string NotSliceable(std::string_view type) {
  return "only lists and strings can be sliced, got " + std::string(type);
}
inline std::string UnexpectedNode(std::string_view type) { return "unexpected AST type: " + std::string(type); }
inline constexpr std::string_view kIndexAssignNull = "index assignment attempt on a null object";
// Explains a failed index >= length test by showing it: index 3 on a list of length 3 ends in "(3
// >= 3)".
inline std::string AssignOutOfRange(int64_t index, size_t length) {
  return "index out of range on assignment (" + std::to_string(index) + " >= " + std::to_string(length) + ")";
}
// index is the value the program gave, before the length is added to it. For a list of length 3
// the lowest valid index is -3, so -4 gives "(value of -4 cannot be lower than length of list (3)
// * -1)".
inline std::string AssignNegativeOutOfRange(int64_t index, size_t length) {
  return "negative index out of range on assignment (value of " + std::to_string(index) +
         " cannot be lower than length of list (" + std::to_string(length) + ") * -1)";
}
inline std::string IndexAssignTarget(std::string_view type) {
  return "index assignment only valid for lists or maps, got " + std::string(type);
}
// tok is the token's spelling as token::String returns it, not a number.
inline std::string AssignToken(std::string_view tok) { return "unsupported assignment token: " + std::string(tok); }
inline std::string AssignTarget(std::string_view type) {
  return "unsupported left-hand side of assignment: " + std::string(type);
}
inline std::string IfCondition(std::string_view type) {
  return "if condition must result in a boolean, got " + std::string(type);
}
// Encloses the token in backticks, while UnexpectedBranch prints it bare after a colon.
inline std::string BranchOutsideLoop(std::string_view tok) {
  return "`" + std::string(tok) + "` found outside of a for loop";
}
inline std::string UnexpectedBranch(std::string_view tok) { return "unexpected BranchStmt token: " + std::string(tok); }
// ForEach ends with this text after trying list and map, so a string gets it too. Quantifiers
// share that iteration, hence they also report "looping".
inline std::string NotIterable(std::string_view type) { return "unsupported type for looping: " + std::string(type); }

// Built-in functions. WrongType's head names the function and ends where
// the quoted type follows.
inline std::string WrongType(std::string_view head, std::string_view type) {
  // Adds only the two quotes, so the head must bring its own trailing space. kLengthType with int
  // ends in: got "int"
  return std::string(head) + "\"" + std::string(type) + "\"";
}
// Meant as a head for WrongType, like the four after it: each ends in "got " and is incomplete
// without the type.
inline constexpr std::string_view kLengthType = "length can only be called with strings, lists, or maps, got ";
inline constexpr std::string_view kAppendType = "append first argument can only be called with lists, got ";
inline constexpr std::string_view kDeleteType = "delete first argument can only be called with maps, got ";
inline constexpr std::string_view kKeysType = "keys first argument can only be called with maps, got ";
inline constexpr std::string_view kValuesType = "values first argument can only be called with maps, got ";
// Takes the float as text, so the caller chooses the notation in which the number appears.
inline std::string FloatToInt(std::string_view text) { return "cannot convert float " + std::string(text) + " to int"; }

}  // namespace kelvane::eval::internal::msg

#endif  // KELVANE_RUNTIME_EVAL_INTERNAL_MESSAGES_H_
