// Whole-program tests of -profile on apply and test: exact evaluation
// counts (a quantifier's body per element, a rule once however often it is
// referenced, nothing for what short-circuit logic skipped, a module's
// function in its own file), times present, the rows that -profile-top
// keeps, the table's layout with its time columns masked, and the JSON
// forms; without the flag, nothing of it.

#include <map>
#include <regex>
#include <utility>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "base/json_document.h"
#include "run.h"

namespace kelvane::clitest {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// A policy whose every measured expression runs inside main, so that a
// row encloses the rows after it in the order below: main, then r and r,
// then rule r. xs is a global, read by name without a row of its own.
void writePolicy(const Dir& d) {
  const std::string config = R"({"global": {"xs": [1, 2, 3]}, "mock": {"lib": "lib.policy"}})";
  d.Write("kelvane.json", config);
  d.Write("lib.policy", "double = func(x) { return x * 2 }\n");
  d.Write("p.kelvane",
          "import \"lib\"\n"
          "r = rule { all xs as x { lib.double(x) > 1 } }\n"
          "skipped = rule { length(xs) > 100 }\n"
          "main = rule { (r and r) or skipped }\n");
  d.Write("test/p/one.json", R"({"global": {"xs": [1, 2, 3]}, "mock": {"lib": "../../lib.policy"}})");
  d.Write("test/p/two.json", R"({"global": {"xs": [5]}, "mock": {"lib": "../../lib.policy"}})");
}

// The rows of a profile in JSON, by location and expression: the count;
// every time is checked to be a whole number of nanoseconds, own within total.
std::map<std::pair<std::string, std::string>, double> counts(const json::Node& profile) {
  std::map<std::pair<std::string, std::string>, double> out;
  for (const json::Node& row : profile.Find("rows")->Elements()) {
    const double total = row.Find("total_ns")->AsNumber(), own = row.Find("own_ns")->AsNumber();
    EXPECT_GE(own, 0);
    EXPECT_LE(own, total);
    const std::string kind(row.Find("kind")->AsString());
    EXPECT_TRUE(kind == "rule" || kind == "expression") << kind;
    out[{std::string(row.Find("location")->AsString()), std::string(row.Find("expression")->AsString())}] =
        row.Find("count")->AsNumber();
  }
  return out;
}

const std::map<std::pair<std::string, std::string>, double> kCounts = {
    {{"p.kelvane:4:8", "rule main"}, 1},
    {{"p.kelvane:4:16", "r and r"}, 1},
    {{"p.kelvane:2:5", "rule r"}, 1},
    {{"p.kelvane:2:26", "lib.double(x) > 1"}, 3},
    {{"p.kelvane:2:26", "lib.double(x)"}, 3},
    {{"p.kelvane:2:26", "lib.double"}, 3},
    {{"lib.policy:1:27", "x * 2"}, 3},
};

// Times vary from run to run: each is shown as T.
std::string masked(const std::string& s) { return std::regex_replace(s, std::regex(" +[0-9]+\\.[0-9]{3}"), " T"); }

TEST(ProfileOutput, ApplyCountsEachEvaluation) {
  Dir d;
  writePolicy(d);
  const Outcome o = clitest::Run({"apply", "-json", "-profile", "-profile-top=0", "p.kelvane"}, {.cwd = d.path()});
  ASSERT_EQ(o.code, 0) << o.err;
  auto doc = json::Document::Parse(o.out);
  ASSERT_TRUE(doc.ok()) << doc.error().Message();
  const json::Node profile = *(*doc)->Root().Find("profile");
  EXPECT_EQ(profile.Find("expressions")->AsNumber(), kCounts.size());
  EXPECT_EQ(counts(profile), kCounts);

  // The enclosing rows come first; -profile-top keeps as many.
  const Outcome top = clitest::Run({"apply", "-json", "-profile", "-profile-top=3", "p.kelvane"}, {.cwd = d.path()});
  auto topDoc = json::Document::Parse(top.out);
  ASSERT_TRUE(topDoc.ok()) << topDoc.error().Message();
  const json::Node rows = *(*topDoc)->Root().Find("profile")->Find("rows");
  std::vector<std::string> order;
  for (const json::Node& row : rows.Elements()) order.emplace_back(row.Find("expression")->AsString());
  EXPECT_EQ(order, (std::vector<std::string>{"rule main", "r and r", "rule r"}));
  EXPECT_EQ((*topDoc)->Root().Find("profile")->Find("expressions")->AsNumber(), kCounts.size());
}

TEST(ProfileOutput, ApplyTableFollowsTheResult) {
  Dir d;
  writePolicy(d);
  const Outcome o = clitest::Run({"apply", "-color=false", "-profile", "-profile-top=3", "p.kelvane"}, {.cwd = d.path()});
  ASSERT_EQ(o.code, 0) << o.err;
  EXPECT_EQ(masked(o.out),
            "Pass\n"
            "\n"
            "Profile: 3 of 7 expressions, by total time.\n"
            "\n"
            "LOCATION        COUNT  TOTAL ms  OWN ms  EXPRESSION\n"
            "p.kelvane:4:8       1 T T  rule main\n"
            "p.kelvane:4:16      1 T T  r and r\n"
            "p.kelvane:2:5       1 T T  rule r\n");

  // A failing policy: the result and the trace, then the profile.
  d.Write("fail.kelvane", "main = rule { xs[0] > 2 }\n");
  const Outcome fail = clitest::Run({"apply", "-color=false", "-profile", "fail.kelvane"}, {.cwd = d.path()});
  EXPECT_EQ(fail.code, 1);
  EXPECT_EQ(masked(fail.out),
            "Fail\n" + kTraceHeader +
                "FALSE - fail.kelvane:1:1 - Rule \"main\"\n"
                "\n"
                "\n"
                "Profile: 2 expressions, by total time.\n"
                "\n"
                "LOCATION           COUNT  TOTAL ms  OWN ms  EXPRESSION\n"
                "fail.kelvane:1:8       1 T T  rule main\n"
                "fail.kelvane:1:15      1 T T  xs[0]\n");
}

TEST(ProfileOutput, NothingWithoutTheFlag) {
  Dir d;
  writePolicy(d);
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"apply", "-color=false", "p.kelvane"}, {"apply", "-json", "p.kelvane"},
        {"test", "-color=false"}, {"test", "-json"}}) {
    const Outcome o = clitest::Run(args, {.cwd = d.path()});
    EXPECT_EQ(o.code, 0) << o.err;
    EXPECT_THAT(o.out, Not(HasSubstr("rofile"))) << args[0] << " " << args[1];
  }
  // -profile-top alone measures nothing.
  const Outcome top = clitest::Run({"apply", "-color=false", "-profile-top=1", "p.kelvane"}, {.cwd = d.path()});
  EXPECT_EQ(top.out, "Pass\n");
  const Outcome bad = clitest::Run({"apply", "-profile", "-profile-top=-1", "p.kelvane"}, {.cwd = d.path()});
  EXPECT_EQ(bad.code, 1);
  EXPECT_THAT(bad.out + bad.err, HasSubstr("invalid value \"-1\" for flag -profile-top: not a count of rows: -1"));
}

TEST(ProfileOutput, TestProfilesEachCase) {
  Dir d;
  writePolicy(d);
  d.Write("test/p/broken.json", "{");
  const Outcome o = clitest::Run({"test", "-color=false", "-profile", "-profile-top=2"}, {.cwd = d.path()});
  EXPECT_EQ(o.code, 1);
  const std::string table =
      "LOCATION        COUNT  TOTAL ms  OWN ms  EXPRESSION\n"
      "p.kelvane:4:8       1 T T  rule main\n"
      "p.kelvane:4:16      1 T T  r and r\n";
  EXPECT_EQ(masked(o.out),
            "FAIL - p.kelvane\n"
            "  ERROR - test/p/broken.json\n"
            "    unexpected end of JSON input\n"
            "  PASS - test/p/one.json\n"
            "  PASS - test/p/two.json\n"
            "\n"
            "Profile of test/p/one.json: 2 of 7 expressions, by total time.\n"
            "\n" +
                table +
                "\n"
                "Profile of test/p/two.json: 2 of 7 expressions, by total time.\n"
                "\n" +
                table);

  const Outcome js = clitest::Run({"test", "-json", "-profile", "-profile-top=0"}, {.cwd = d.path()});
  auto doc = json::Document::Parse(js.out);
  ASSERT_TRUE(doc.ok()) << doc.error().Message();
  const json::Node policy = *(*doc)->Root().Find("policies")->Elements().begin();
  const json::Node cases = *policy.Find("cases");
  std::vector<json::Node> all(cases.Elements().begin(), cases.Elements().end());
  ASSERT_EQ(all.size(), 3u);
  EXPECT_EQ(all[0].Find("profile")->kind(), json::Kind::kNull);  // not evaluated
  EXPECT_EQ(counts(*all[1].Find("profile")), kCounts);
  auto two = kCounts;  // one element
  for (auto& [row, n] : two) {
    if (n == 3) n = 1;
  }
  EXPECT_EQ(counts(*all[2].Find("profile")), two);
}

}  // namespace
}  // namespace kelvane::clitest
