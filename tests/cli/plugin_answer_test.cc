// Whole-program tests of plugin answers that cannot be decoded: kelvane
// starts the answer plugin (tests/plugins/answer_plugin.cc), which speaks
// the protocol by itself and answers messages made by hand.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "run.h"

namespace kelvane::clitest {
namespace {

const std::string kAnswerPlugin = KELVANE_ANSWER_PLUGIN;

std::string runtimeError(const std::string& msg) {
  return red("Runtime error while running the policy:\n\n" + msg +
             "\n\nA runtime error is a non-recoverable error and always represents a bug\nin the "
             "policy. When a runtime error is experienced, the result of the\npolicy is \"false\". "
             "Please fix the error above and try again.");
}

// apply applies a policy whose line 2 is a main rule of expr, with the
// answer plugin as the import "ap".
Outcome apply(const std::string& expr) {
  Dir dir;
  dir.Write("kelvane.json", R"({"imports": {"ap": {"path": ")" + kAnswerPlugin + "\"}}}");
  dir.Write("policy.kelvane", "import \"ap\"\nmain = rule { " + expr + " }\n");
  return Run({"apply", "-color=false", "-trace", "policy.kelvane"}, {.cwd = dir.path()});
}

// An answer that cannot be decoded is a runtime error that names the value
// and the fault, and the message library writes nothing of its own.
TEST(PluginAnswer, Undecodable) {
  const struct {
    std::string key, why;
  } cases[] = {
      {"string", "responses[0].value.list[3]: string is not valid UTF-8"},
      {"deep", "responses[0].value: lists and maps nest more than 90 levels deep"},
      {"key", "responses[0].value.map[1].key: string is not valid UTF-8"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    Outcome o = apply("ap." + c.key);
    EXPECT_EQ(o.out, runtimeError("policy.kelvane:2:15: the plugin's answer cannot be decoded: " + c.why) +
                         kTraceHeader + "ERROR - policy.kelvane:2:1 - Rule \"main\"\n\n");
    EXPECT_EQ(o.code, 3);
    EXPECT_EQ(o.err.find("libprotobuf"), std::string::npos) << o.err;
  }
  // The same plugin's answers that can be decoded are read as ever.
  Outcome o = apply("ap.fine[0] is 1 and ap.fine[1] is \"two\"");
  EXPECT_EQ(o.code, 0) << o.out;
}

}  // namespace
}  // namespace kelvane::clitest
