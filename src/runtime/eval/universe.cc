// The built-in functions of every universe scope, and the special
// functions print and error.

#include <cmath>

#include "base/text.h"
#include "runtime/encoding/object_to_host.h"
#include "runtime/eval/internal/numbers.h"
#include "runtime/eval/internal/messages.h"
#include "runtime/eval/internal/state.h"

namespace kelvane::eval {

using object::TypeString;
using object::Value;
using sdk::HostValue;
namespace msg = internal::msg;

namespace {

using Args = std::span<const Value>;
using Fn = Result<HostValue> (*)(object::Heap&, Args);

Error argCount(size_t want, size_t got) {
  return Error::New(msg::ArgumentCount(want, got));
}

HostValue same(Value v) { return encoding::WrapObject(v); }

Error wrongType(std::string_view what, Value v) {
  return Error::New(msg::WrongType(what, TypeString(v.type())));
}

Result<HostValue> length(object::Heap&, Args a) {
  if (a.size() != 1) return argCount(1, a.size());
  const Value x = a[0];
  if (auto* s = x.TryAs<object::StringObj>()) return HostValue::Int64(static_cast<int64_t>(s->value.size()));
  if (auto* l = x.TryAs<object::ListObj>()) return HostValue::Int64(static_cast<int64_t>(l->size()));
  if (auto* m = x.TryAs<object::MapObj>()) return HostValue::Int64(static_cast<int64_t>(m->size()));
  if (x.IsUndefined()) return same(x);
  return wrongType(msg::kLengthType, x);
}

Result<HostValue> append(object::Heap&, Args a) {
  if (a.size() != 2) return argCount(2, a.size());
  auto* l = a[0].TryAs<object::ListObj>();
  if (l == nullptr) return wrongType(msg::kAppendType, a[0]);
  l->Unshare();
  l->elts().push_back(a[1]);
  return same(a[0]);
}

// Removes the key from the caller's map in place. A completed removal gives undefined too, so the
// result does not tell it from an undefined argument.
Result<HostValue> del(object::Heap&, Args a) {
  if (a.size() != 2) return argCount(2, a.size());
  if (a[0].IsUndefined()) return same(a[0]);
  auto* m = a[0].TryAs<object::MapObj>();
  if (m == nullptr) return wrongType(msg::kDeleteType, a[0]);
  m->Delete(a[1]);
  return HostValue::Undefined();
}

template <bool kKeys>
Result<HostValue> keysOrValues(object::Heap& heap, Args a) {
  if (a.size() != 1) return argCount(1, a.size());
  if (a[0].IsUndefined()) return same(a[0]);
  auto* m = a[0].TryAs<object::MapObj>();
  if (m == nullptr) {
    return wrongType(kKeys ? msg::kKeysType : msg::kValuesType, a[0]);
  }
  object::ListObj* out = heap.NewList(m->size());
  for (const object::MapEntry& e : m->entries()) out->elts().push_back(kKeys ? e.key : e.value);
  return same(Value::Ref(out));
}

// The conversions share one pattern: a value already of the target type, or undefined, is returned
// as it is, and kinds with no conversion, such as lists and maps, give undefined instead of an
// error. A string that does not parse is an error.
Result<HostValue> toInt(object::Heap&, Args a) {
  if (a.size() != 1) return argCount(1, a.size());
  const Value x = a[0];
  if (x.IsInt() || x.IsUndefined()) return same(x);
  if (x.IsFloat()) {
    // Rounds down, not toward zero as the cast alone would: 2.7 gives 2 and -1.5 gives -2.
    const double f = std::floor(x.AsFloat());
    // Not a number and floats beyond the range of int have no int: an
    // error that names the value.
    if (std::isnan(f) || f < -9223372036854775808.0 || f >= 9223372036854775808.0) {
      return Error::New(msg::FloatToInt(text::FormatShortest(x.AsFloat())));
    }
    // The cast needs a value in range: -2^63 itself is accepted, but 2^63 is refused because the
    // largest int is 2^63 - 1.
    return HostValue::Int64(static_cast<int64_t>(f));
  }
  if (auto* s = x.TryAs<object::StringObj>()) {
    Result<int64_t> v = internal::ParseInt(s->value);
    if (!v.ok()) return v.error();
    return HostValue::Int64(*v);
  }
  if (x.IsBool()) return HostValue::Int64(x.IsTrue() ? 1 : 0);
  return HostValue::Undefined();
}

Result<HostValue> toFloat(object::Heap&, Args a) {
  if (a.size() != 1) return argCount(1, a.size());
  const Value x = a[0];
  if (x.IsFloat() || x.IsUndefined()) return same(x);
  // Ints beyond 2^53 may be rounded: 9007199254740993 becomes 9007199254740992.
  if (x.IsInt()) return HostValue::Float64(static_cast<double>(x.AsInt()));
  if (auto* s = x.TryAs<object::StringObj>()) {
    Result<double> v = internal::ParseFloat(s->value);
    if (!v.ok()) return v.error();
    return HostValue::Float64(*v);
  }
  if (x.IsBool()) return HostValue::Float64(x.IsTrue() ? 1.0 : 0.0);
  return HostValue::Undefined();
}

Result<HostValue> toString(object::Heap&, Args a) {
  if (a.size() != 1) return argCount(1, a.size());
  const Value x = a[0];
  if (x.IsString() || x.IsUndefined()) return same(x);
  if (x.IsInt()) return HostValue::String(std::to_string(x.AsInt()));
  if (x.IsFloat()) return HostValue::String(text::FormatShortest(x.AsFloat()));
  if (x.IsBool()) return HostValue::String(x.IsTrue() ? "true" : "false");
  return HostValue::Undefined();
}

Result<HostValue> toBool(object::Heap&, Args a) {
  if (a.size() != 1) return argCount(1, a.size());
  const Value x = a[0];
  if (x.IsBool() || x.IsUndefined()) return same(x);
  if (x.IsInt()) return HostValue::Bool(x.AsInt() != 0);
  if (x.IsFloat()) return HostValue::Bool(x.AsFloat() != 0);  // NaN is true
  if (auto* s = x.TryAs<object::StringObj>()) {
    Result<bool> v = internal::ParseBool(s->value);
    if (!v.ok()) return v.error();
    return HostValue::Bool(*v);
  }
  return HostValue::Undefined();
}

// Universe registers one function per row, so a built-in that needs only the heap and its
// arguments is added here.
constexpr std::pair<std::string_view, Fn> kBuiltins[] = {
    {"append", append},   {"delete", del},         {"keys", keysOrValues<true>},
    {"values", keysOrValues<false>}, {"length", length}, {"int", toInt},
    {"float", toFloat},   {"string", toString},    {"bool", toBool},
};

// printForm writes a string raw and every other value in its text form.
std::string printForm(Args a) {
  std::string out;
  for (size_t i = 0; i < a.size(); ++i) {
    if (i > 0) out += ' ';
    if (auto* s = a[i].TryAs<object::StringObj>()) {
      out += s->value;
    } else {
      // AppendString would put quotes around a string, hence the separate branch above.
      a[i].AppendString(out);
    }
  }
  return out;
}

}  // namespace

// The constants are plain names in this parentless scope, next to the functions. print and error
// are made separately because they need a State.
object::Scope* Universe(object::Heap& heap) {
  object::Scope* u = heap.NewScope(nullptr);
  u->Set(object::Intern("true"), Value::True());
  u->Set(object::Intern("false"), Value::False());
  u->Set(object::Intern("null"), Value::Null());
  for (const auto& [name, fn] : kBuiltins) {
    // The closure holds a reference to heap, so heap must outlive the function.
    auto* ext = heap.New<object::ExternalFunc>(
        [&heap, fn = fn](Args a) { return fn(heap, a); });
    u->Set(object::Intern(name), Value::Ref(heap.New<object::ExternalObj>(ext)));
  }
  return u;
}

namespace internal {

// s is captured by reference and s.trace is read at each call, so s must outlive the function.
// Without a trace nothing is written, but the result is still true, which lets print stand as an
// operand of a boolean expression.
Value MakePrint(State& s) {
  auto* ext = s.heap.New<object::ExternalFunc>([&s](Args a) -> Result<HostValue> {
    if (s.trace != nullptr) s.trace->Print += printForm(a) + "\n";
    return HostValue::Bool(true);
  });
  return Value::Ref(s.heap.New<object::ExternalObj>(ext));
}

Value MakeError(State& s) {
  // The text is recorded first and then becomes the error's message; the call fails with or
  // without a trace.
  auto* ext = s.heap.New<object::ExternalFunc>([&s](Args a) -> Result<HostValue> {
    const std::string text = printForm(a);
    if (s.trace != nullptr) s.trace->Print += "error: " + (a.empty() ? "" : " " + text) + "\n";
    return Error::New(text);
  });
  return Value::Ref(s.heap.New<object::ExternalObj>(ext));
}

}  // namespace internal
}  // namespace kelvane::eval
