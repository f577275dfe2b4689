#ifndef KELVANE_CMD_COMMAND_TEST_FILTER_H_
#define KELVANE_CMD_COMMAND_TEST_FILTER_H_

// TestFilter is the -run filter of the test command: a regular expression
// (RE2 syntax, unanchored) for policy paths, optionally followed by "/" and
// one for test-case paths.

#include <memory>
#include <optional>
#include <string_view>

#include <re2/re2.h>

#include "base/error.h"
#include "cmd/command/test_policy.h"

namespace kelvane::command {

class TestFilter {
 public:
  // New splits text at "/": one part filters policies, a second part (an
  // empty one matches everything) filters their cases. More than two parts
  // fail with "contains more than one '/'"; a pattern that does not compile
  // fails with the regular-expression engine's message.
  static Result<TestFilter> New(std::string_view text);

  // Filter returns the policy with only the cases that match, or nothing
  // when the policy's path does not match.
  std::optional<TestPolicy> Filter(TestPolicy p) const;

 private:
  std::shared_ptr<const re2::RE2> path_;
  std::shared_ptr<const re2::RE2> case_;  // absent: every case
};

}  // namespace kelvane::command

#endif  // KELVANE_CMD_COMMAND_TEST_FILTER_H_
