// Whole-program tests of the test command's reports for CI: -json (checked
// against its schema), -junit (read back by a JUnit reader), -cover and
// -coverprofile (rendered by genhtml), and -strict. The tree in
// testdata/report has every outcome: passing, failing and erroring cases,
// a case file that does not decode, a policy without cases, one that does
// not parse, a module, and print output that needs escaping.

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "base/json_document.h"
#include "run.h"

namespace kelvane::clitest {
namespace {

const std::string kTree = "testdata/report";

// The text report of the tree, which the other reports leave as it is.
const std::string kText =
    "FAIL - err.kelvane\n"
    "  ERROR - test/err/broken.json\n"
    "    unexpected end of JSON input\n"
    "  ERROR - test/err/div.json\n"
    "    Error: err.kelvane:1:15: division by zero\n"
    "\n"
    "    trace:\n"
    "      ERROR - err.kelvane:1:1 - Rule \"main\"\n"
    "? - none.kelvane [no test files]\n"
    "FAIL - policy.kelvane\n"
    "  PASS - test/policy/adult_admin.json\n"
    "  PASS - test/policy/kid.json\n"
    "  FAIL - test/policy/wrong.json\n"
    "    expected \"main\" to be true, got: false\n"
    "\n"
    "    logs:\n"
    "      name: eve\x01]]>\n"
    "      checking <role> & \"quotes\" \xC3\xA9 \xE2\x9C\x93\n"
    "\n"
    "    trace:\n"
    "      FALSE - policy.kelvane:7:1 - Rule \"main\"\n"
    "        FALSE - policy.kelvane:8:2 - allowed\n"
    "          FALSE - policy.kelvane:3:18 - print(\"name:\", name) and (roles.admin(role) or name == \"bob\")\n"
    "            TRUE - policy.kelvane:3:18 - print(\"name:\", name)\n"
    "            FALSE - policy.kelvane:3:43 - (roles.admin(role) or name == \"bob\")\n"
    "              FALSE - policy.kelvane:3:44 - roles.admin(role)\n"
    "              FALSE - policy.kelvane:3:65 - name == \"bob\"\n"
    "      \n"
    "      FALSE - policy.kelvane:3:1 - Rule \"allowed\"\n"
    "        TRUE - policy.kelvane:3:18 - print(\"name:\", name)\n"
    "        FALSE - policy.kelvane:3:43 - (roles.admin(role) or name == \"bob\")\n"
    "          FALSE - policy.kelvane:3:44 - roles.admin(role)\n"
    "          FALSE - policy.kelvane:3:65 - name == \"bob\"\n"
    "ERROR - unparsed.kelvane\n"
    "  unparsed.kelvane:1:15: expected operand, found 'EOF'\n";

// tempPath is a fresh file name in a new temporary directory.
std::string tempPath(const std::string& name) {
  std::string dir = (std::filesystem::temp_directory_path() / "kelvane-report-XXXXXX").string();
  EXPECT_NE(::mkdtemp(dir.data()), nullptr);
  return dir + "/" + name;
}

std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// shell runs a command line and returns its exit status and output.
std::pair<int, std::string> shell(const std::string& cmd) {
  std::string out;
  FILE* p = ::popen((cmd + " 2>&1").c_str(), "r");
  if (p == nullptr) return {-1, ""};
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  const int status = ::pclose(p);
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, out};
}

TEST(Report, TextStaysWithReportFiles) {
  const std::string junit = tempPath("junit.xml"), lcov = tempPath("lcov.info");
  Outcome plain = clitest::Run({"test", "-color=false"}, {.cwd = kTree});
  EXPECT_EQ(Esc(plain.out), Esc(kText));
  EXPECT_EQ(plain.code, 1);
  Outcome with = clitest::Run({"test", "-color=false", "-junit", junit, "-coverprofile", lcov}, {.cwd = kTree});
  EXPECT_EQ(Esc(with.out), Esc(kText));
  EXPECT_EQ(with.code, 1);
}

TEST(Report, JSON) {
  for (const std::vector<std::string>& extra : {std::vector<std::string>{}, {"-cover", "-verbose"}}) {
    std::vector<std::string> args = {"test", "-json"};
    args.insert(args.end(), extra.begin(), extra.end());
    SCOPED_TRACE(testing::PrintToString(args));
    Outcome o = clitest::Run(args, {.cwd = kTree});
    EXPECT_EQ(o.code, 1);
    ASSERT_EQ(o.out.find('\n'), o.out.size() - 1) << "one line of JSON and nothing else: " << o.out;

    auto doc = json::Document::Parse(o.out);
    ASSERT_TRUE(doc.ok()) << doc.error().Message();
    const json::Node root = (*doc)->Root();
    auto num = [](const json::Node& n, std::string_view key) { return n.Find(key)->AsNumber(); };
    const json::Node sum = *root.Find("summary");
    EXPECT_EQ(num(sum, "policies"), 4);
    EXPECT_EQ(num(sum, "policy_errors"), 1);
    EXPECT_EQ(num(sum, "skipped"), 1);
    EXPECT_EQ(num(sum, "cases"), 5);
    EXPECT_EQ(num(sum, "passed"), 2);
    EXPECT_EQ(num(sum, "failed"), 1);
    EXPECT_EQ(num(sum, "errors"), 2);

    std::vector<json::Node> policies(root.Find("policies")->Elements().begin(),
                                     root.Find("policies")->Elements().end());
    ASSERT_EQ(policies.size(), 4u);
    EXPECT_EQ(policies[1].Find("status")->AsString(), "NO_TESTS");
    EXPECT_EQ(policies[3].Find("status")->AsString(), "ERROR");
    EXPECT_EQ(policies[3].Find("error")->AsString(), "unparsed.kelvane:1:15: expected operand, found 'EOF'");
    const json::Node err = *policies[0].Find("cases")->Elements().begin();
    EXPECT_EQ(err.Find("error")->AsString(), "unexpected end of JSON input");
    EXPECT_EQ(err.Find("trace")->kind(), json::Kind::kNull);

    std::vector<json::Node> cases(policies[2].Find("cases")->Elements().begin(),
                                  policies[2].Find("cases")->Elements().end());
    ASSERT_EQ(cases.size(), 3u);
    const json::Node wrong = cases[2];
    EXPECT_EQ(wrong.Find("path")->AsString(), "test/policy/wrong.json");
    EXPECT_EQ(wrong.Find("status")->AsString(), "FAIL");
    EXPECT_EQ(wrong.Find("print")->AsString(),
              "name: eve\x01]]>\nchecking <role> & \"quotes\" \xC3\xA9 \xE2\x9C\x93\n");
    const json::Node failure = *wrong.Find("failures")->Elements().begin();
    EXPECT_EQ(failure.Find("rule")->AsString(), "main");
    EXPECT_TRUE(failure.Find("expected")->AsBool());
    EXPECT_EQ(failure.Find("got")->kind(), json::Kind::kBool);
    EXPECT_FALSE(failure.Find("got")->AsBool());
    EXPECT_EQ(failure.Find("message")->AsString(), "expected \"main\" to be true, got: false");
    EXPECT_EQ(wrong.Find("trace")->Find("rules")->Find("main")->Find("ident")->AsString(), "main");
    // Passing cases carry their trace only when verbose, as in the text.
    EXPECT_EQ(cases[0].Find("trace")->kind() == json::Kind::kNull, extra.empty());
    EXPECT_EQ(policies[2].Find("coverage").has_value(), !extra.empty());

    // The document is what the schema in docs says it is.
    const std::string file = tempPath("report.json");
    std::ofstream(file) << o.out;
    auto [code, said] = shell(
        "/usr/bin/python3 -c 'import json, sys, jsonschema; "
        "jsonschema.validate(json.load(open(sys.argv[2])), json.load(open(sys.argv[1])))' " KELVANE_DOCS_DIR
        "/test-report.schema.json " +
        file);
    EXPECT_EQ(code, 0) << said;
  }
}

TEST(Report, JUnitReadByACIReader) {
  const std::string junit = tempPath("junit.xml");
  Outcome o = clitest::Run({"test", "-junit", junit}, {.cwd = kTree});
  EXPECT_EQ(o.code, 1);
  auto [code, said] = shell("/usr/bin/python3 " + kTree + "/read_junit.py " + junit);
  EXPECT_EQ(code, 0) << said;
  EXPECT_EQ(said,
            "total tests=7 failures=1 errors=3 skipped=1\n"
            "suite err.kelvane tests=2 failures=0 errors=2 skipped=0\n"
            "  case test/err/broken.json class=err.kelvane error type=setup message='unexpected end of JSON input'\n"
            "  case test/err/div.json class=err.kelvane error type=runtime "
            "message='err.kelvane:1:15: division by zero'\n"
            "suite none.kelvane tests=1 failures=0 errors=0 skipped=1\n"
            "  case none.kelvane class=none.kelvane skipped type=None message='no test files'\n"
            "suite policy.kelvane tests=3 failures=1 errors=0 skipped=0\n"
            "  case test/policy/adult_admin.json class=policy.kelvane passed\n"
            "    out 'name: al\\nchecking <role> & \"quotes\" \xC3\xA9 \xE2\x9C\x93\\n'\n"
            "  case test/policy/kid.json class=policy.kelvane passed\n"
            "    out 'name: bob\\nchecking <role> & \"quotes\" \xC3\xA9 \xE2\x9C\x93\\n'\n"
            "  case test/policy/wrong.json class=policy.kelvane failure type=expectation "
            "message='expected \"main\" to be true, got: false'\n"
            // A control character cannot be in XML at all: it is replaced.
            "    out 'name: eve\xEF\xBF\xBD]]>\\nchecking <role> & \"quotes\" \xC3\xA9 \xE2\x9C\x93\\n'\n"
            "suite unparsed.kelvane tests=1 failures=0 errors=1 skipped=0\n"
            "  case unparsed.kelvane class=unparsed.kelvane error type=policy "
            "message=\"unparsed.kelvane:1:15: expected operand, found 'EOF'\"\n");
}

// The counts of policy.kelvane and its module over the three cases, worked
// out by hand: allowed and main run in every case, never in none; admin
// is called each time. Of allowed's body, the print is always true, the
// call true once (the admin), name == "bob" runs only after the call is
// false (true for bob, false for eve).
TEST(Report, Coverage) {
  const std::string lcov = tempPath("lcov.info");
  Outcome o = clitest::Run({"test", "-color=false", "-cover", "-coverprofile", lcov}, {.cwd = kTree});
  EXPECT_EQ(o.code, 1);
  EXPECT_EQ(Esc(o.out), Esc(kText +
                            "coverage: err.kelvane: rules 1/1 (100.0%), boolean expressions 1/1 (100.0%)\n"
                            "coverage: none.kelvane: rules 0/1 (0.0%), boolean expressions 0/1 (0.0%)\n"
                            "coverage: policy.kelvane: rules 2/3 (66.7%), boolean expressions 8/9 (88.9%)\n"));
  const std::string profile = slurp(lcov);
  EXPECT_NE(profile.find("SF:policy.kelvane\n"
                         "FN:3,allowed\nFN:5,never\nFN:7,main\n"
                         "FNDA:3,allowed\nFNDA:0,never\nFNDA:3,main\n"
                         "FNF:3\nFNH:2\n"
                         // line 3: print(...), the call, the whole body, the
                         // parenthesis, name == "bob", in order of position
                         "BRDA:3,0,0,3\nBRDA:3,0,1,0\n"
                         "BRDA:3,1,0,2\nBRDA:3,1,1,1\n"
                         "BRDA:3,2,0,2\nBRDA:3,2,1,1\n"
                         "BRDA:3,3,0,1\nBRDA:3,3,1,2\n"
                         "BRDA:3,4,0,1\nBRDA:3,4,1,1\n"
                         "BRDA:5,0,0,-\nBRDA:5,0,1,-\n"
                         "BRDA:8,0,0,2\nBRDA:8,0,1,1\n"
                         "BRDA:8,1,0,1\nBRDA:8,1,1,2\n"
                         "BRDA:9,0,0,1\nBRDA:9,0,1,1\n"
                         "BRF:18\nBRH:15\n"
                         "DA:3,17\nDA:5,3\nDA:7,3\nDA:8,6\nDA:9,2\n"
                         "LF:5\nLH:5\nend_of_record\n"),
            std::string::npos)
      << profile;
  EXPECT_NE(profile.find("SF:lib/roles.kelvane\n"
                         "FN:1,admin\nFNDA:3,admin\nFNF:1\nFNH:1\n"
                         "BRF:0\nBRH:0\n"
                         "DA:1,3\nDA:2,3\nDA:3,3\n"
                         "LF:3\nLH:3\nend_of_record\n"),
            std::string::npos)
      << profile;

  // A standard renderer takes it without complaint.
  const std::string html = tempPath("html");
  auto [code, said] = shell("cd " + kTree + " && genhtml --quiet --branch-coverage -o " + html + " " + lcov);
  EXPECT_EQ(code, 0) << said;
  EXPECT_TRUE(std::filesystem::exists(html + "/index.html"));
}

// Three mistakes that pass quietly turn into failures with -strict: a
// misspelled rule, a rule never reached, a -run filter that selects no case.
TEST(Report, Strict) {
  const std::string tree = kTree + "/strict";
  Outcome quiet = clitest::Run({"test", "-color=false"}, {.cwd = tree});
  EXPECT_EQ(quiet.out, "PASS - s.kelvane\n  PASS - test/s/misspelled.json\n  PASS - test/s/unreached.json\n");
  EXPECT_EQ(quiet.code, 0);

  Outcome strict = clitest::Run({"test", "-color=false", "-strict"}, {.cwd = tree});
  EXPECT_EQ(strict.out,
            "FAIL - s.kelvane\n"
            "  FAIL - test/s/misspelled.json\n"
            "    expected \"mian\" to be true, but the policy defines no rule \"mian\"\n"
            "\n"
            "    trace:\n"
            "      TRUE - s.kelvane:3:1 - Rule \"main\"\n"
            "        TRUE - s.kelvane:3:15 - true\n"
            "  FAIL - test/s/unreached.json\n"
            "    expected \"never\" to be false, but the rule was never evaluated\n"
            "\n"
            "    trace:\n"
            "      TRUE - s.kelvane:3:1 - Rule \"main\"\n"
            "        TRUE - s.kelvane:3:15 - true\n");
  EXPECT_EQ(strict.code, 1);

  Outcome none = clitest::Run({"test", "-color=false", "-run", "s/zzz"}, {.cwd = tree});
  EXPECT_EQ(none.out, "? - s.kelvane [no test files]\n");
  EXPECT_EQ(none.code, 0);
  Outcome strictNone = clitest::Run({"test", "-color=false", "-strict", "-run", "s/zzz"}, {.cwd = tree});
  EXPECT_EQ(strictNone.out, red("Error: the -run filter \"s/zzz\" selects no test case."));
  EXPECT_EQ(strictNone.code, 1);
}

// A policy without test cases (here its folder is misspelled) fails under
// -strict in every report; one whose cases -run leaves out does not.
TEST(Report, StrictPolicyWithoutCases) {
  const std::string junit = tempPath("junit.xml");
  const std::filesystem::path dir = std::filesystem::path(junit).parent_path();
  for (const char* p : {"other", "tagging", "third"}) {
    std::ofstream(dir / (std::string(p) + ".kelvane")) << "main = rule { true }\n";
  }
  for (const char* c : {"other/pass.json", "taging/pass.json", "third/skip.json"}) {
    std::filesystem::create_directories((dir / "test" / c).parent_path());
    std::ofstream(dir / "test" / c) << "{}";
  }

  Outcome quiet = clitest::Run({"test", "-color=false", "tagging.kelvane"}, {.cwd = dir.string()});
  EXPECT_EQ(quiet.out, "? - tagging.kelvane [no test files]\n");
  EXPECT_EQ(quiet.code, 0);

  Outcome strict = clitest::Run({"test", "-color=false", "-strict", "-junit", junit}, {.cwd = dir.string()});
  EXPECT_EQ(strict.out,
            "PASS - other.kelvane\n"
            "  PASS - test/other/pass.json\n"
            "? - tagging.kelvane [no test files]\n"
            "  -strict: no test case found in test/tagging\n"
            "PASS - third.kelvane\n"
            "  PASS - test/third/skip.json\n");
  EXPECT_EQ(strict.code, 1);
  const std::string xml = slurp(junit);
  EXPECT_NE(xml.find("<testsuite name=\"tagging.kelvane\" tests=\"1\" failures=\"1\" errors=\"0\" skipped=\"0\""),
            std::string::npos)
      << xml;
  EXPECT_NE(xml.find("<failure message=\"-strict: no test case found in test/tagging\" type=\"strict\">"),
            std::string::npos)
      << xml;

  Outcome json = clitest::Run({"test", "-json", "-strict", "tagging.kelvane"}, {.cwd = dir.string()});
  EXPECT_EQ(json.code, 1);
  auto doc = json::Document::Parse(json.out);
  ASSERT_TRUE(doc.ok()) << json.out;
  const json::Node root = (*doc)->Root();
  const json::Node policy = *root.Find("policies")->Elements().begin();
  EXPECT_EQ(policy.Find("status")->AsString(), "FAIL");
  EXPECT_EQ(policy.Find("error")->AsString(), "-strict: no test case found in test/tagging");
  EXPECT_EQ(root.Find("summary")->Find("skipped")->AsNumber(), 0);

  // Cases that the filter leaves out are no failure.
  Outcome filtered = clitest::Run({"test", "-color=false", "-strict", "-run", "other|third/pass"}, {.cwd = dir.string()});
  EXPECT_EQ(filtered.out, "PASS - other.kelvane\n  PASS - test/other/pass.json\n? - third.kelvane [no test files]\n");
  EXPECT_EQ(filtered.code, 0);
  std::filesystem::remove_all(dir);
}

// A rule whose `when` predicate is false was evaluated (it is true) though
// it has no value tree: -strict compares it like any other rule.
TEST(Report, StrictWhenRule) {
  const std::string tree = kTree + "/strict_when";
  Outcome quiet = clitest::Run({"test", "-color=false"}, {.cwd = tree});
  EXPECT_EQ(quiet.out, "PASS - w.kelvane\n  PASS - test/w/dev.json\n  PASS - test/w/prod.json\n"
                       "  PASS - test/w/wrong.json\n");
  EXPECT_EQ(quiet.code, 0);

  Outcome strict = clitest::Run({"test", "-color=false", "-strict"}, {.cwd = tree});
  EXPECT_EQ(strict.out,
            "FAIL - w.kelvane\n"
            "  PASS - test/w/dev.json\n"
            "  PASS - test/w/prod.json\n"
            "  FAIL - test/w/wrong.json\n"
            "    expected \"guarded\" to be false, got: true\n"
            "\n"
            "    trace:\n"
            "      TRUE - w.kelvane:3:1 - Rule \"main\"\n");
  EXPECT_EQ(strict.code, 1);
}

// NO_COLOR leaves no escape code in the output, errors included.
TEST(Report, NoColor) {
  Outcome o = clitest::Run({"test", "-strict", "-run", "s/zzz"}, {.cwd = kTree + "/strict", .env = {"NO_COLOR=1"}});
  EXPECT_EQ(o.out, "Error: the -run filter \"s/zzz\" selects no test case.\n");
  Outcome tree = clitest::Run({"test"}, {.cwd = kTree, .env = {"NO_COLOR=1"}});
  EXPECT_EQ(Esc(tree.out), Esc(kText));
  Outcome forced = clitest::Run({"test", "-color=true"}, {.cwd = kTree + "/strict", .env = {"NO_COLOR=1"}});
  EXPECT_NE(forced.out.find("\x1b["), std::string::npos);
}

TEST(Report, UnwritableReportFails) {
  Outcome o = clitest::Run({"test", "-color=false", "-junit", "/nonexistent-dir/j.xml"}, {.cwd = kTree + "/strict"});
  EXPECT_EQ(o.code, 1);
  EXPECT_NE(o.out.find("Error writing JUnit report: "), std::string::npos) << o.out;
}

}  // namespace
}  // namespace kelvane::clitest
