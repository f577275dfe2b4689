#ifndef KELVANE_CMD_COMMAND_TEST_REPORT_H_
#define KELVANE_CMD_COMMAND_TEST_REPORT_H_

// The test command's machine-readable reports: a JSON document (its shape
// is docs/test-report.schema.json) and a JUnit XML file.

#include <string>
#include <vector>

#include "cmd/command/test_coverage.h"
#include "cmd/command/test_result.h"

namespace kelvane::command {

// JSONReport is the whole run as one JSON document; coverage, when given,
// adds each policy's share.
std::string JSONReport(const std::vector<PolicyResult>& results, const Coverage* coverage);

// JUnitReport is the whole run in the JUnit XML form that CI servers read:
// a testsuite per policy, a testcase per case; a policy without cases is
// one skipped testcase, one that does not parse one testcase in error.
std::string JUnitReport(const std::vector<PolicyResult>& results);

}  // namespace kelvane::command

#endif  // KELVANE_CMD_COMMAND_TEST_REPORT_H_
