#ifndef KELVANE_SDK_FRAMEWORK_FUNC_H_
#define KELVANE_SDK_FRAMEWORK_FUNC_H_

// MakeFunc turns a C++ function into a host function whose parameter types
// are read off the C++ signature, so that the framework converts arguments
// exactly to them:
//
//   C++ parameter                     host type    accepts (after conversion)
//   HostValue, const HostValue&       any          every value, nothing included
//   std::string, const std::string&   string       strings; integers as decimal text
//   int64_t                           int64        integers; strings with 0x/0 prefixes
//   double                            float64      numbers; numeric strings
//   bool                              bool         booleans
//
// The result is a HostValue, a bool, an int64_t or a std::string, or a
// Result of one of them for a function that can fail:
//
//   HostValue hasPrefix = MakeFunc([](const std::string& s, const std::string& prefix) {
//     return s.starts_with(prefix);
//   });
//
// CallFunction calls a host function the way the framework calls it.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "base/error.h"
#include "sdk/host_value.h"

namespace kelvane::sdk::framework {

// CallFunction checks the number of arguments, converts each to its
// parameter's type (an argument that already has the type, and every
// argument of an any parameter, passes unchanged; others go through the
// value encoding) and calls fn. Errors: "function call unsupported" for
// nothing, "internal error: import didn't return function for key" for a
// value that is no function, "expected %d arguments, got %d", "error
// converting argument to %s: %s", and the function's own error.
Result<HostValue> CallFunction(const HostValue& fn, std::span<const HostValue> args);

namespace func_internal {

// The errors of a call that does not fit the function: "expected %d
// arguments, got %d", and an argument of the wrong kind. They live with
// the framework's other messages, out of this header.
Error ArgumentCountError(size_t params, size_t args);
Error BadArgumentError(size_t i, std::string_view want);

template <class T>
struct Param;

template <>
struct Param<HostValue> {
  static HostType Type() { return HostType::Any(); }
  static bool Accepts(const HostValue&) { return true; }
  static const HostValue& Get(const HostValue& v) { return v; }
};
template <>
struct Param<std::string> {
  static HostType Type() { return HostType::Of(HostKind::kString); }
  static bool Accepts(const HostValue& v) { return v.kind() == HostKind::kString; }
  static const std::string& Get(const HostValue& v) { return v.AsString(); }
};
template <>
struct Param<int64_t> {
  static HostType Type() { return HostType::Of(HostKind::kInt64); }
  static bool Accepts(const HostValue& v) { return v.kind() == HostKind::kInt64; }
  static int64_t Get(const HostValue& v) { return v.AsInt(); }
};
template <>
struct Param<double> {
  static HostType Type() { return HostType::Of(HostKind::kFloat64); }
  static bool Accepts(const HostValue& v) { return v.kind() == HostKind::kFloat64; }
  static double Get(const HostValue& v) { return v.AsFloat(); }
};
template <>
struct Param<bool> {
  static HostType Type() { return HostType::Of(HostKind::kBool); }
  static bool Accepts(const HostValue& v) { return v.kind() == HostKind::kBool; }
  static bool Get(const HostValue& v) { return v.AsBool(); }
};

inline HostValue toHost(HostValue v) { return v; }
inline HostValue toHost(bool b) { return HostValue::Bool(b); }
inline HostValue toHost(int64_t i) { return HostValue::Int64(i); }
inline HostValue toHost(std::string s) { return HostValue::String(std::move(s)); }

template <class R>
struct ReturnOf {
  static constexpr bool kFails = false;
  static Result<HostValue> Wrap(R r) { return toHost(std::move(r)); }
};
template <class R>
struct ReturnOf<Result<R>> {
  static constexpr bool kFails = true;
  static Result<HostValue> Wrap(Result<R> r) {
    if (!r.ok()) return r.error();
    return toHost(std::move(r).value());
  }
};

template <class F>
struct Signature : Signature<decltype(&F::operator())> {};
template <class C, class R, class... A>
struct Signature<R (C::*)(A...) const> {
  using Result = R;
  using Params = std::tuple<std::decay_t<A>...>;
};
template <class R, class... A>
struct Signature<R (*)(A...)> {
  using Result = R;
  using Params = std::tuple<std::decay_t<A>...>;
};

template <class F, class... P, size_t... I>
HostValue make(F f, std::tuple<P...>*, std::index_sequence<I...>) {
  using R = typename Signature<F>::Result;
  static_assert(!std::is_void_v<R>, "a host function must have a result");
  HostFunc hf;
  hf.params = {Param<P>::Type()...};
  hf.result = HostType::Any();
  hf.returnsError = ReturnOf<R>::kFails;
  hf.call = [f](std::span<const HostValue> args) -> Result<HostValue> {
    if (args.size() != sizeof...(P)) return ArgumentCountError(sizeof...(P), args.size());
    const bool ok[] = {true, Param<P>::Accepts(args[I])...};
    const HostType types[] = {HostType::Any(), Param<P>::Type()...};
    for (size_t i = 1; i < std::size(ok); ++i) {
      if (!ok[i]) return BadArgumentError(i - 1, KindName(types[i].kind()));
    }
    return ReturnOf<R>::Wrap(f(Param<P>::Get(args[I])...));
  };
  return HostValue::Func(std::move(hf));
}

}  // namespace func_internal

// MakeFunc makes a host function of f, a function pointer or a lambda
// without captures or with copyable ones.
template <class F>
HostValue MakeFunc(F f) {
  using Params = typename func_internal::Signature<F>::Params;
  return func_internal::make(std::move(f), static_cast<Params*>(nullptr),
                             std::make_index_sequence<std::tuple_size_v<Params>>());
}

}  // namespace kelvane::sdk::framework

#endif  // KELVANE_SDK_FRAMEWORK_FUNC_H_
