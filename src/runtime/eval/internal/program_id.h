#ifndef KELVANE_RUNTIME_EVAL_INTERNAL_PROGRAM_ID_H_
#define KELVANE_RUNTIME_EVAL_INTERNAL_PROGRAM_ID_H_

// Program ids number the compiled programs alive in the process, so that
// an evaluation can tell the names of one program from another's by a
// number in each name's node. An id is handed out again once its program
// is gone, so ids stay unique among live programs.

#include <cstdint>

namespace kelvane::eval::internal {

// ProgramId holds one id for as long as it lives.
class ProgramId {
 public:
  ProgramId();
  ~ProgramId();
  ProgramId(const ProgramId&) = delete;
  ProgramId& operator=(const ProgramId&) = delete;

  uint32_t value() const { return value_; }

 private:
  uint32_t value_;
};

}  // namespace kelvane::eval::internal

#endif  // KELVANE_RUNTIME_EVAL_INTERNAL_PROGRAM_ID_H_
