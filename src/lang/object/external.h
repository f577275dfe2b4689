#ifndef KELVANE_LANG_OBJECT_EXTERNAL_H_
#define KELVANE_LANG_OBJECT_EXTERNAL_H_

// External is everything callable that is not a policy function: the
// built-in functions and the special functions print and error. Both
// operations answer a host value, which the evaluator converts into a
// value of the language.

#include <functional>
#include <span>
#include <string_view>

#include "base/error.h"
#include "lang/object/value.h"
#include "sdk/host_value.h"

namespace kelvane::object {

class External {
 public:
  virtual ~External() = default;
  // Call takes the evaluated arguments.
  virtual Result<sdk::HostValue> Call(std::span<const Value> args) = 0;
  // Get reads a key of the callable.
  virtual Result<sdk::HostValue> Get(std::string_view key) = 0;
};

// ExternalFunc adapts a function to External: Call invokes it, and Get
// always fails with "object is a function, not a map".
class ExternalFunc final : public External {
 public:
  using Fn = std::function<Result<sdk::HostValue>(std::span<const Value> args)>;

  explicit ExternalFunc(Fn fn) : fn_(std::move(fn)) {}
  Result<sdk::HostValue> Call(std::span<const Value> args) override { return fn_(args); }
  Result<sdk::HostValue> Get(std::string_view key) override;

 private:
  Fn fn_;
};

}  // namespace kelvane::object

#endif  // KELVANE_LANG_OBJECT_EXTERNAL_H_
