/*
 * Implements plain text errors with a class local to this source file, so callers elsewhere cannot
 * name it in As.
 */
#include "base/error.h"

namespace kelvane {
namespace {

class TextError final : public ErrorBase {
 public:
  explicit TextError(std::string msg) : msg_(std::move(msg)) {}
  std::string Message() const override { return msg_; }

 private:
  std::string msg_;
};

}  // namespace

Error Error::New(std::string msg) { return Make<TextError>(std::move(msg)); }

}  // namespace kelvane
