#ifndef KELVANE_BASE_ERROR_H_
#define KELVANE_BASE_ERROR_H_

// Errors are values. An Error is a nullable, immutable, cheaply copied handle:
// a null Error means success. Kinds of error are subclasses of ErrorBase and
// are told apart with As<K>(). Result<T> holds either a T or a non-null Error.

#include <memory>
#include <string>
#include <utility>
#include <variant>

namespace kelvane {

class ErrorBase {
 public:
  virtual ~ErrorBase() = default;
  virtual std::string Message() const = 0;
};

class Error {
 public:
  Error() = default;
  explicit Error(std::shared_ptr<const ErrorBase> impl) : impl_(std::move(impl)) {}

  // New makes a plain error whose text is msg.
  static Error New(std::string msg);
  template <class K, class... A>
  static Error Make(A&&... a) {
    return Error(std::make_shared<const K>(std::forward<A>(a)...));
  }

  explicit operator bool() const { return impl_ != nullptr; }
  // Message is the error's text; the empty string for a null Error.
  std::string Message() const { return impl_ ? impl_->Message() : std::string(); }
  template <class K>
  const K* As() const {
    return dynamic_cast<const K*>(impl_.get());
  }

 private:
  std::shared_ptr<const ErrorBase> impl_;
};

template <class T>
class [[nodiscard]] Result {
 public:
  Result(T value) : v_(std::move(value)) {}  // NOLINT: implicit by design
  Result(Error err) : v_(std::move(err)) {}  // NOLINT: err must not be null

  bool ok() const { return v_.index() == 0; }
  const T& value() const& { return std::get<0>(v_); }
  T& value() & { return std::get<0>(v_); }
  T&& value() && { return std::get<0>(std::move(v_)); }
  const T& operator*() const& { return value(); }
  T& operator*() & { return value(); }
  T&& operator*() && { return std::move(*this).value(); }
  const T* operator->() const { return &value(); }
  T* operator->() { return &value(); }
  Error error() const { return ok() ? Error() : std::get<1>(v_); }

 private:
  std::variant<T, Error> v_;
};

}  // namespace kelvane

#endif  // KELVANE_BASE_ERROR_H_
