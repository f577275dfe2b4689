#include "base/thread.h"

#include <system_error>

namespace kelvane {

Error CannotStartThread(int err) {
  return Error::New("cannot start a thread: " + std::generic_category().message(err));
}

Result<std::thread> StartThread(std::function<void()> fn) {
  try {
    return std::thread(std::move(fn));
  } catch (const std::system_error& e) {
    return CannotStartThread(e.code().value());
  }
}

}  // namespace kelvane
