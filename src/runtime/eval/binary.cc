// Binary operators: boolean, arithmetic, comparison, membership, matching
// and undefined substitution.

#include <cmath>
#include <string_view>

#include <re2/re2.h>

#include "runtime/eval/internal/binary.h"
#include "runtime/eval/internal/deep_equal.h"
#include "runtime/eval/internal/messages.h"
#include "runtime/eval/internal/pattern.h"
#include "runtime/eval/internal/state.h"

namespace kelvane::eval::internal {

using object::ListObj;
using object::MapObj;
using object::StringObj;
using object::Type;
using object::TypeString;
using token::Token;

namespace {

// BinaryOp is a binary operation without its node, as an operator
// assignment (x += y) has none. Failures are reported at the position of at.
struct BinaryOp {
  token::Token op;
  bool neg;  // not contains, not in, not matches
  // The operands are unevaluated expressions; helpers that need their results, such as math and
  // compare, take them as separate Values.
  const ast::Expr* x;
  const ast::Expr* y;
  const ast::Node* at;
  token::Pos pos() const { return at->Pos(); }
};

// operand evaluates one operand of and, or, xor, recording it when tracing.
Value operand(State& s, const ast::Expr* e, Scope* scope) {
  if (s.trace == nullptr) return EvalExpr(s, e, scope);
  s.trace->Open(e);
  const Value v = EvalExpr(s, e, scope);
  s.trace->Close(v);
  return v;
}

// notBool fails on an operand of and, or or xor that is not a boolean. It
// stays out of boolean's frame, which a long chain of operands stacks deep.
[[noreturn, gnu::noinline, gnu::cold]] void notBool(State& s, const BinaryOp& op, std::string_view which, Value v) {
  Failf(s, op.pos(), {which, TypeString(v.type())});
}

[[gnu::noinline]] Value boolean(State& s, const BinaryOp& op, Scope* scope) {
  const Value x = operand(s, op.x, scope);
  if (x.IsUndefined()) {
    if (op.op == Token::AND) return x;
    const Value y = operand(s, op.y, scope);
    if (op.op == Token::OR && y.IsTrue()) return y;
    return x;
  }
  if (!x.IsBool()) notBool(s, op, msg::kLeftNotBool, x);
  if (op.op == Token::AND && x.IsFalse()) return x;
  if (op.op == Token::OR && x.IsTrue()) return x;
  const Value y = operand(s, op.y, scope);
  if (y.IsUndefined()) return y;
  if (!y.IsBool()) notBool(s, op, msg::kRightNotBool, y);
  switch (op.op) {
    case Token::AND: return Value::Bool(x.IsTrue() && y.IsTrue());
    case Token::OR: return Value::Bool(x.IsTrue() || y.IsTrue());
    default: return Value::Bool(x.IsTrue() != y.IsTrue());  // xor
  }
}

Value intMath(State& s, const BinaryOp& op, int64_t a, int64_t b) {
  // Signed overflow is undefined behaviour in C++, so sums, differences and products are computed
  // unsigned and wrap modulo 2^64: the largest int64 plus 1 gives the smallest.
  const auto ua = static_cast<uint64_t>(a), ub = static_cast<uint64_t>(b);
  switch (op.op) {
    case Token::ADD: return Value::Int(static_cast<int64_t>(ua + ub));
    case Token::SUB: return Value::Int(static_cast<int64_t>(ua - ub));
    case Token::MUL: return Value::Int(static_cast<int64_t>(ua * ub));
    case Token::DIV:
      if (b == 0) Failf(s, op.pos(), {msg::kDivisionByZero});
      // The smallest int64 divided by -1 does not fit and can trap on the machine. Negating
      // unsigned wraps instead and gives the smallest int64 back; for other values it is the plain
      // quotient, so 7 / -1 is -7.
      if (b == -1) return Value::Int(static_cast<int64_t>(0 - ua));
      // C++ division truncates toward zero, so -7 / 2 is -3 and the remainder below, -7 % 2, is
      // -1.
      return Value::Int(a / b);
    case Token::MOD:
      if (b == 0) Failf(s, op.pos(), {msg::kDivisionByZero});
      // The remainder by -1 is 0 for every a, and answering here avoids the same overflow as in
      // division.
      if (b == -1) return Value::Int(0);
      return Value::Int(a % b);
    default: break;
  }
  Failf(s, op.pos(), {msg::kUnsupportedOperator, token::Text(op.op)});
}

Value floatMath(State& s, const BinaryOp& op, double a, double b) {
  switch (op.op) {
    case Token::ADD: return Value::Float(a + b);
    case Token::SUB: return Value::Float(a - b);
    case Token::MUL: return Value::Float(a * b);
    case Token::DIV:
      // -0.0 also equals 0, so dividing by either zero is reported instead of giving an infinity
      // or NaN.
      if (b == 0) Failf(s, op.pos(), {msg::kDivisionByZero});
      return Value::Float(a / b);
    // fmod gives the result the sign of the dividend, as integer % does: -7.5 mod 2 is -1.5.
    case Token::MOD: return Value::Float(std::fmod(a, b));
    default: break;
  }
  Failf(s, op.pos(), {msg::kUnsupportedOperator, token::Text(op.op)});
}

Value math(State& s, const BinaryOp& op, Value x, Value y);

// arithmetic is one operator's evaluation, made per operator so that the
// common case (two ints) needs no second dispatch on the operator.
template <Token Op>
Value arithmetic(State& s, const ast::Expr* xe, const ast::Expr* ye, const ast::Node* at, Scope* scope) {
  const Value x = EvalOperand(s, xe, scope);
  // An undefined left side ends the operation before the right one is evaluated, so a failure in
  // the right one never shows.
  if (x.IsUndefined()) return x;
  const Value y = EvalOperand(s, ye, scope);
  if (y.IsUndefined()) return y;
  if (x.IsInt() && y.IsInt()) {
    const int64_t a = x.AsInt(), b = y.AsInt();
    const auto ua = static_cast<uint64_t>(a), ub = static_cast<uint64_t>(b);
    if constexpr (Op == Token::ADD) return Value::Int(static_cast<int64_t>(ua + ub));
    if constexpr (Op == Token::SUB) return Value::Int(static_cast<int64_t>(ua - ub));
    if constexpr (Op == Token::MUL) return Value::Int(static_cast<int64_t>(ua * ub));
    if constexpr (Op == Token::DIV) {
      // A positive divisor can neither be zero nor overflow, so it needs no checks. Zero and
      // negative divisors fall through to math, which ends in intMath where those cases are
      // handled.
      if (b > 0) return Value::Int(a / b);
    }
    if constexpr (Op == Token::MOD) {
      if (b > 0) return Value::Int(a % b);
    }
  }
  return math(s, BinaryOp{.op = Op, .neg = false, .x = xe, .y = ye, .at = at}, x, y);
}

Value joined(State& s, const BinaryOp& op, Value x, Value y);

// Takes whatever arithmetic did not finish itself: floats, mixed numbers, strings, lists, the
// remaining int divisors and type errors. Both values are already known not to be undefined.
[[gnu::noinline]] Value math(State& s, const BinaryOp& op, Value x, Value y) {
  // Operands reached from an operator skip EvalExpr, so the joins of
  // strings and lists report running out of memory themselves.
  try {
    return joined(s, op, x, y);
  } catch (const std::bad_alloc& err) {
    FailMemory(s, op.at, err);
  }
}

Value joined(State& s, const BinaryOp& op, Value x, Value y) {
  if (x.type() == y.type()) {
    switch (x.type()) {
      case Type::kInt: return intMath(s, op, x.AsInt(), y.AsInt());
      case Type::kFloat: return floatMath(s, op, x.AsFloat(), y.AsFloat());
      case Type::kString: {
        if (op.op != Token::ADD) Fail(s, op.pos(), msg::StringOperator(token::String(op.op)));
        std::string out(x.As<StringObj>().value);
        out += y.As<StringObj>().value;
        return s.heap.String(out);
      }
      case Type::kList: {
        if (op.op != Token::ADD) Fail(s, op.pos(), msg::ListOperator(token::String(op.op)));
        const auto& a = x.As<ListObj>().elts();
        const auto& b = y.As<ListObj>().elts();
        ListObj* out = s.heap.NewList(a.size() + b.size());
        auto& elts = out->elts();
        elts.insert(elts.end(), a.begin(), a.end());
        elts.insert(elts.end(), b.begin(), b.end());
        return Value::Ref(out);
      }
      default:
        Fail(s, op.pos(), msg::NoMath(TypeString(x.type())));
    }
  }
  if (x.IsInt() && y.IsFloat()) return floatMath(s, op, static_cast<double>(x.AsInt()), y.AsFloat());
  if (x.IsFloat() && y.IsInt()) return floatMath(s, op, x.AsFloat(), static_cast<double>(y.AsInt()));
  Fail(s, op.pos(), msg::MixedMath(TypeString(x.type()), TypeString(y.type())));
}

// Serves ints, floats and strings, with "is" treated as == and "is not" as !=. Strings order by
// bytes, so "Z" < "a". A float NaN is unequal even to itself and makes all four ordering operators
// false.
template <class T>
Value compareOrdered(State& s, const BinaryOp& op, const T& a, const T& b) {
  switch (op.op) {
    case Token::EQUAL: case Token::IS: return Value::Bool(a == b);
    case Token::NOT_EQUAL: case Token::IS_NOT: return Value::Bool(a != b);
    case Token::LESS: return Value::Bool(a < b);
    case Token::LESS_EQUAL: return Value::Bool(a <= b);
    case Token::GREATER: return Value::Bool(a > b);
    case Token::GREATER_EQUAL: return Value::Bool(a >= b);
    default: Failf(s, op.pos(), {msg::kUnsupportedOperator, token::Text(op.op)});
  }
}

Value compare(State& s, const BinaryOp& op, Value x, Value y);

// Unlike arithmetic, this evaluates both sides before looking for undefined, so a failure on the
// right shows even when the left is undefined.
Value comparison(State& s, const BinaryOp& op, Scope* scope) {
  const Value x = EvalOperand(s, op.x, scope);
  const Value y = EvalOperand(s, op.y, scope);
  if (x.IsInt() && y.IsInt()) {
    const int64_t a = x.AsInt(), b = y.AsInt();
    switch (op.op) {
      case Token::EQUAL: case Token::IS: return Value::Bool(a == b);
      case Token::NOT_EQUAL: case Token::IS_NOT: return Value::Bool(a != b);
      case Token::LESS: return Value::Bool(a < b);
      case Token::LESS_EQUAL: return Value::Bool(a <= b);
      case Token::GREATER: return Value::Bool(a > b);
      case Token::GREATER_EQUAL: return Value::Bool(a >= b);
      default: break;
    }
  }
  return compare(s, op, x, y);
}

// The order of the checks is part of the result: undefined wins over null, and null over a type
// mismatch. So undefined == null is undefined, and null == 5 is false instead of a type error.
[[gnu::noinline]] Value compare(State& s, const BinaryOp& op, Value x, Value y) {
  if (x.IsUndefined()) return x;
  if (y.IsUndefined()) return y;
  const bool eq = op.op == Token::EQUAL || op.op == Token::IS;
  const bool ne = op.op == Token::NOT_EQUAL || op.op == Token::IS_NOT;
  if (x.IsNull() || y.IsNull()) {
    const bool both = x.IsNull() && y.IsNull();
    if (eq) return Value::Bool(both);
    if (ne) return Value::Bool(!both);
    Fail(s, op.pos(), msg::NullComparison(token::String(op.op)));
  }
  // Only int and float may be mixed, so 1 == 1.0 is true, whereas "a" == 1 fails instead of being
  // false.
  if (x.type() != y.type()) {
    if (x.IsInt() && y.IsFloat()) return compareOrdered(s, op, static_cast<double>(x.AsInt()), y.AsFloat());
    if (x.IsFloat() && y.IsInt()) return compareOrdered(s, op, x.AsFloat(), static_cast<double>(y.AsInt()));
    Fail(s, op.pos(), msg::ComparisonTypes(TypeString(x.type()), TypeString(y.type())));
  }
  switch (x.type()) {
    case Type::kBool:
      if (eq) return Value::Bool(x.IsTrue() == y.IsTrue());
      if (ne) return Value::Bool(x.IsTrue() != y.IsTrue());
      Failf(s, op.pos(), {msg::kUnsupportedOperator, token::Text(op.op)});
    case Type::kInt: return compareOrdered(s, op, x.AsInt(), y.AsInt());
    case Type::kFloat: return compareOrdered(s, op, x.AsFloat(), y.AsFloat());
    case Type::kString:
      return compareOrdered(s, op, x.As<StringObj>().value, y.As<StringObj>().value);
    // Lists and maps end here even for equality, so [1] == [1] fails. Their contents are compared
    // only through equal, in membership tests.
    default:
      Fail(s, op.pos(), msg::NoComparison(TypeString(x.type())));
  }
}

// DeepEqual gives no answer when the values nest too deeply; that becomes a failure, so a search
// never mistakes it for "not equal".
bool equal(State& s, const BinaryOp& op, Value a, Value b) {
  std::optional<bool> eq = DeepEqual(a, b);
  if (!eq) {
    Fail(s, op.pos(), msg::CompareTooDeep(kMaxCompareDepth));
  }
  return *eq;
}

// search reports whether container (a list, map or string) holds v.
Value search(State& s, const BinaryOp& op, Value container, Value v) {
  if (auto* l = container.TryAs<ListObj>()) {
    if (std::optional<bool> held = l->LazyHolds(v)) return Value::Bool(*held);
    for (const Value& e : l->elts()) {
      if (equal(s, op, e, v)) return Value::True();
    }
    return Value::False();
  }
  if (auto* m = container.TryAs<MapObj>()) {
    if (const auto* str = v.TryAs<StringObj>()) return Value::Bool(m->HasString(str->value));
    for (const object::MapEntry& e : m->entries()) {
      if (equal(s, op, e.key, v)) return Value::True();
    }
    return Value::False();
  }
  const auto* str = v.TryAs<StringObj>();
  if (str == nullptr) {
    Fail(s, op.pos(), msg::ContainsString(TypeString(v.type())));
  }
  return Value::Bool(container.As<StringObj>().value.find(str->value) != std::string_view::npos);
}

bool searchable(Value v) { return v.IsList() || v.IsMap() || v.IsString(); }

// pattern is the compiled pattern of matches whose right operand y has
// the value text: the literal's own, or the evaluation's cached one.
const RE2& pattern(State& s, const ast::Expr* y, std::string_view text) {
  if (y->kind == ast::NodeKind::kExtension) {
    const auto* ext = static_cast<const ast::Extension*>(y);
    if (ext->ExtKind == kConstExpr) {
      if (const RE2* re = static_cast<const ConstExpr*>(ext)->Pattern) return *re;
    }
  }
  if (s.patterns == nullptr) s.patterns = std::make_unique<PatternCache>();
  return s.patterns->Get(text);
}

[[gnu::noinline]] Value membership(State& s, const BinaryOp& op, Scope* scope) {
  switch (op.op) {
    case Token::CONTAINS: {
      const Value a = EvalExpr(s, op.x, scope);
      if (!searchable(a)) {
        Fail(s, op.pos(), msg::ContainsLeft(TypeString(a.type())));
      }
      return search(s, op, a, EvalExpr(s, op.y, scope));
    }
    case Token::IN: {
      const Value a = EvalExpr(s, op.x, scope);
      if (a.IsUndefined()) return a;
      const Value b = EvalExpr(s, op.y, scope);
      if (b.IsUndefined()) return b;
      if (!searchable(b)) {
        Fail(s, op.y->Pos(), msg::InRight(TypeString(b.type())));
      }
      return search(s, op, b, a);
    }
    default: {  // matches
      const Value a = EvalExpr(s, op.x, scope);
      if (a.IsUndefined()) return a;
      if (!a.IsString()) {
        Fail(s, op.pos(), msg::MatchesLeft(TypeString(a.type())));
      }
      const Value b = EvalExpr(s, op.y, scope);
      if (b.IsUndefined()) return b;
      if (!b.IsString()) {
        Fail(s, op.pos(), msg::MatchesRight(TypeString(b.type())));
      }
      const RE2& re = pattern(s, op.y, b.As<StringObj>().value);
      if (!re.ok()) Fail(s, op.y->Pos(), msg::BadRegexp(re.error()));
      const std::string_view text = a.As<StringObj>().value;
      return Value::Bool(RE2::PartialMatch(re2::StringPiece(text.data(), text.size()), re));
    }
  }
}

// binaryOp runs the operators other than arithmetic.
[[gnu::noinline]] Value binaryOp(State& s, const ast::BinaryExpr* b, Scope* scope) {
  const BinaryOp op{.op = b->Op, .neg = b->OpNeg, .x = b->X, .y = b->Y, .at = b};
  switch (op.op) {
    case Token::EQUAL: case Token::NOT_EQUAL: case Token::LESS: case Token::LESS_EQUAL:
    case Token::GREATER: case Token::GREATER_EQUAL: case Token::IS: case Token::IS_NOT:
      return comparison(s, op, scope);
    case Token::AND: case Token::OR: case Token::XOR:
      return boolean(s, op, scope);
    case Token::CONTAINS: case Token::IN: case Token::MATCHES: {
      const Value v = membership(s, op, scope);
      // Only a boolean is flipped; an undefined result stays undefined under "not".
      if (op.neg && v.IsBool()) return Value::Bool(!v.IsTrue());
      return v;
    }
    case Token::ELSE: {
      const Value x = EvalExpr(s, op.x, scope);
      // The fallback is evaluated only when the left side is undefined; null and false count as
      // values and are kept.
      return x.IsUndefined() ? EvalExpr(s, op.y, scope) : x;
    }
    default:
      Failf(s, op.pos(), {msg::kUnsupportedOperator, token::Text(op.op)});
  }
}

}  // namespace

// Entry for callers that have the operator and operands but no BinaryExpr. The switch turns the
// runtime token into the template argument, and at supplies the position of failures.
Value EvalArithmetic(State& s, Token op, const ast::Expr* x, const ast::Expr* y, const ast::Node* at,
                     Scope* scope) {
  switch (op) {
    case Token::ADD: return arithmetic<Token::ADD>(s, x, y, at, scope);
    case Token::SUB: return arithmetic<Token::SUB>(s, x, y, at, scope);
    case Token::MUL: return arithmetic<Token::MUL>(s, x, y, at, scope);
    case Token::DIV: return arithmetic<Token::DIV>(s, x, y, at, scope);
    case Token::MOD: return arithmetic<Token::MOD>(s, x, y, at, scope);
    default: Failf(s, at->Pos(), {msg::kUnsupportedOperator, token::Text(op)});
  }
}

// Entry for a BinaryExpr node, which also serves as the failure position. It shares the arithmetic
// instances with EvalArithmetic, so x + y and x += y compute alike.
Value EvalBinary(State& s, const ast::BinaryExpr* b, Scope* scope) {
  // Arithmetic, the commonest in loops, goes straight to its operator;
  // each case is a jump, with no frame of its own here.
  switch (b->Op) {
    case Token::ADD: return arithmetic<Token::ADD>(s, b->X, b->Y, b, scope);
    case Token::SUB: return arithmetic<Token::SUB>(s, b->X, b->Y, b, scope);
    case Token::MUL: return arithmetic<Token::MUL>(s, b->X, b->Y, b, scope);
    case Token::DIV: return arithmetic<Token::DIV>(s, b->X, b->Y, b, scope);
    case Token::MOD: return arithmetic<Token::MOD>(s, b->X, b->Y, b, scope);
    default: return binaryOp(s, b, scope);
  }
}

}  // namespace kelvane::eval::internal
