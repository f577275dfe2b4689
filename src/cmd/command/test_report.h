#ifndef KELVANE_CMD_COMMAND_TEST_REPORT_H_
#define KELVANE_CMD_COMMAND_TEST_REPORT_H_

// The test command's machine-readable reports: a JSON document (its shape
// is docs/test-report.schema.json) and a JUnit XML file.

#include <optional>
#include <string>
#include <vector>

#include "base/sink.h"
#include "cmd/command/test_coverage.h"
#include "cmd/command/test_result.h"
#include "cmd/config/config.h"

namespace kelvane::command {

// WriteJSONReport writes the whole run as one JSON document to out as it
// goes; coverage, when given, adds each policy's share, and explain each
// case's explanation, and profileTop, when given, each case's profile
// (its first rows that many, 0 for all). The trace of each case is written
// to the limits, and says so when they cut it short.
Error WriteJSONReport(io::Sink& out, const std::vector<PolicyResult>& results, const Coverage* coverage,
                      const config::EvalLimits& limits, bool explain = false,
                      std::optional<size_t> profileTop = std::nullopt);

// JUnitReport is the whole run in the JUnit XML form that CI servers read:
// a testsuite per policy, a testcase per case; a policy without cases is
// one skipped testcase, one that does not parse one testcase in error.
std::string JUnitReport(const std::vector<PolicyResult>& results);

}  // namespace kelvane::command

#endif  // KELVANE_CMD_COMMAND_TEST_REPORT_H_
