#include "runtime/eval/internal/program_id.h"

#include <mutex>
#include <vector>

namespace kelvane::eval::internal {

namespace {

struct Ids {
  std::mutex mu;
  uint32_t next = 0;
  std::vector<uint32_t> free;
};

// ids is never destroyed, so that programs released while the process
// exits find it in place.
Ids& ids() {
  static Ids& i = *new Ids();
  return i;
}

}  // namespace

ProgramId::ProgramId() {
  Ids& i = ids();
  std::lock_guard<std::mutex> lock(i.mu);
  if (i.free.empty()) {
    // Room for every id to come back, so that giving one back never fails.
    i.free.reserve(i.next + 1);
    value_ = i.next++;
  } else {
    value_ = i.free.back();
    i.free.pop_back();
  }
}

ProgramId::~ProgramId() {
  Ids& i = ids();
  std::lock_guard<std::mutex> lock(i.mu);
  i.free.push_back(value_);
}

}  // namespace kelvane::eval::internal
