// Whole-program tests of -explain on apply and test: the explanation of a
// failure among thousands of elements names the element and stays a few
// lines; the policies in testdata/explain show each kind of step (nested
// quantifiers, module functions, an any that matched nothing, undefined
// keys, runtime errors, rules through rules, when rules) in text and JSON;
// the test reports carry it in every form; without the flag nothing of it
// is printed.

#include <algorithm>
#include <fstream>
#include <map>
#include <sstream>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "base/json_document.h"
#include "run.h"

namespace kelvane::clitest {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

const std::string kDir = "testdata/explain";

const std::string kHeader =
    "\n"
    "Explanation. Only the expressions that decided the result are shown,\n"
    "each with the values it was given.\n"
    "\n";

// The policies of kDir that have test cases, in the order test reports them.
const std::vector<std::string> kTested = {"error.kelvane", "module.kelvane", "through.kelvane"};

size_t lines(const std::string& s) { return std::count(s.begin(), s.end(), '\n'); }

std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// child is the i-th child of an explanation step.
json::Node child(const json::Node& step, size_t i) {
  auto it = step.Find("children")->Elements().begin();
  std::advance(it, i);
  return *it;
}

json::Node first(const json::Node& array) { return *array.Elements().begin(); }

std::vector<std::string> with(std::vector<std::string> args, const std::vector<std::string>& more) {
  args.insert(args.end(), more.begin(), more.end());
  return args;
}

// One bad resource among 5,000: the explanation names it by the path that
// reaches it and shows its size, in a handful of lines, for apply in text
// and JSON and for a test case.
TEST(ExplainOutput, OneBadElementAmongThousands) {
  Dir d;
  std::string resources;
  for (int i = 0; i < 5000; ++i) {
    resources += (i ? ", " : "") + std::string("{\"name\": \"r") + std::to_string(i) +
                 "\", \"size\": " + (i == 3217 ? "128" : "32") + "}";
  }
  const std::string config = "{\"mock\": {\"plan\": {\"resources\": [" + resources + "]}}}";
  d.Write("kelvane.json", config);
  d.Write("test/policy/big.json", config);
  d.Write("policy.kelvane",
          "import \"plan\"\n"
          "\n"
          "small = rule { all plan.resources as r { r.size <= 64 } }\n"
          "\n"
          "main = rule { small }\n");
  const std::string tree =
      "FALSE - policy.kelvane:5:1 - Rule \"main\"\n"
      "  FALSE - policy.kelvane:3:1 - Rule \"small\"\n"
      "    FALSE - policy.kelvane:3:16 - all plan.resources as r {…}\n"
      "      element plan.resources[3217] (3218 of 5000)\n"
      "        r = {\"name\": \"r3217\", \"size\": 128.0}\n"
      "      FALSE - policy.kelvane:3:42 - r.size <= 64\n"
      "        r.size = 128.0\n";

  const Outcome text = clitest::Run({"apply", "-explain", "-color=false", "policy.kelvane"}, {.cwd = d.path()});
  EXPECT_EQ(text.code, 1);
  EXPECT_EQ(text.out, "Fail\n" + kHeader + tree + "\n");
  EXPECT_LT(lines(text.out), 25u);

  const Outcome js = clitest::Run({"apply", "-json", "-explain", "policy.kelvane"}, {.cwd = d.path()});
  EXPECT_EQ(js.code, 1);
  auto doc = json::Document::Parse(js.out);
  ASSERT_TRUE(doc.ok()) << doc.error().Message();
  const json::Node main = *(*doc)->Root().Find("explain");
  EXPECT_EQ(main.Find("kind")->AsString(), "rule");
  EXPECT_EQ(main.Find("expression")->AsString(), "main");
  const json::Node all = child(child(main, 0), 0);
  EXPECT_EQ(all.Find("kind")->AsString(), "quantifier");
  EXPECT_EQ(all.Find("quantifier")->AsString(), "all");
  EXPECT_EQ(all.Find("size")->AsNumber(), 5000);
  EXPECT_EQ(all.Find("tried")->AsNumber(), 3218);
  const json::Node element = *all.Find("element");
  EXPECT_EQ(element.Find("path")->AsString(), "plan.resources[3217]");
  EXPECT_EQ(element.Find("index")->AsNumber(), 3217);
  EXPECT_EQ(first(*element.Find("bindings")).Find("value")->AsString(), "{\"name\": \"r3217\", \"size\": 128.0}");
  const json::Node cmp = child(all, 0);
  EXPECT_EQ(cmp.Find("expression")->AsString(), "r.size <= 64");
  EXPECT_EQ(cmp.Find("value")->AsString(), "false");
  const json::Node operand = first(*cmp.Find("operands"));
  EXPECT_EQ(operand.Find("expression")->AsString(), "r.size");
  EXPECT_EQ(operand.Find("value")->AsString(), "128.0");
  EXPECT_EQ(operand.Find("note")->kind(), json::Kind::kNull);

  const Outcome test = clitest::Run({"test", "-explain", "-color=false"}, {.cwd = d.path()});
  EXPECT_EQ(test.code, 1);
  std::string indented;
  for (std::istringstream in(tree); std::getline(in, indented);) {
    EXPECT_THAT(test.out, HasSubstr("      " + indented + "\n"));
  }
  EXPECT_THAT(test.out, HasSubstr("\n    explain:\n      FALSE - policy.kelvane:5:1 - Rule \"main\"\n"));
  EXPECT_LT(lines(test.out), 25u) << test.out;
}

struct ApplyCase {
  std::string policy;
  int code;
  std::string head;  // the output's first line
  std::string tree;  // the explanation after its header
};

// Each policy of kDir with apply -explain: the output starts as without the
// flag, and the explanation replaces the trace.
TEST(ExplainOutput, ApplyText) {
  const std::string undefinedHead = "\x1b[31mResult value was 'undefined'.\n";
  const std::vector<ApplyCase> cases = {
      // Both operands of a false or, each through a rule; quantifiers
      // nested over a map of maps and a list inside a map.
      {"nested.kelvane", 1, "Fail\n",
       "FALSE - nested.kelvane:15:1 - Rule \"main\"\n"
       "  FALSE - nested.kelvane:15:15 - closed or tagged\n"
       "    FALSE - nested.kelvane:9:1 - Rule \"closed\"\n"
       "      FALSE - nested.kelvane:10:2 - all plan.changes as address, change {…}\n"
       "        element plan.changes[\"aws_s3_bucket.logs\"] (2 of 2)\n"
       "          address = \"aws_s3_bucket.logs\"\n"
       "          change = {\"after\": {\"tags\": {\"owner\": \"bo\", \"cost\": \"c-7\"}, \"ports\": [443.0, 8080.0]}}\n"
       "        FALSE - nested.kelvane:11:3 - all change.after.ports as port {…}\n"
       "          element plan.changes[\"aws_s3_bucket.logs\"].after.ports[1] (2 of 2)\n"
       "            port = 8080.0\n"
       "          FALSE - nested.kelvane:11:36 - port < 1024\n"
       "    FALSE - nested.kelvane:3:1 - Rule \"tagged\"\n"
       "      FALSE - nested.kelvane:4:2 - all plan.changes as address, change {…}\n"
       "        element plan.changes[\"aws_instance.web\"] (1 of 2)\n"
       "          address = \"aws_instance.web\"\n"
       "          change = {\"after\": {\"tags\": {\"owner\": \"ana\", \"cost\": \"\"}, \"ports\": [22.0, 443.0]}}\n"
       "        FALSE - nested.kelvane:5:3 - all change.after.tags as key, value {…}\n"
       "          element plan.changes[\"aws_instance.web\"].after.tags[\"cost\"] (2 of 2)\n"
       "            key = \"cost\"\n"
       "            value = \"\"\n"
       "          FALSE - nested.kelvane:5:41 - value != \"\"\n"},
      // The module's function: its returned expression, down to the
      // comparison with the values of its operands.
      {"module.kelvane", 1, "Fail\n",
       "FALSE - module.kelvane:4:1 - Rule \"main\"\n"
       "  FALSE - module.kelvane:4:15 - all plan.resources as r {…}\n"
       "    element plan.resources[1] (2 of 3)\n"
       "      r = {\"name\": \"db\", \"size\": 128.0, \"zone\": \"eu-2\", \"region\": \"eu\"}\n"
       "    FALSE - module.kelvane:4:41 - lib.fits(r)\n"
       "      FALSE - lib.kelvane:6:9 - r.size <= limit and r.zone in [\"eu-1\", \"eu-2\"]\n"
       "        FALSE - lib.kelvane:6:9 - r.size <= limit\n"
       "          r.size = 128.0\n"
       "          r = {\"name\": \"db\", \"size\": 128.0, \"zone\": \"eu-2\", \"region\": \"eu\"}\n"
       "          limit = 64\n"},
      {"none.kelvane", 1, "Fail\n",
       "FALSE - none.kelvane:3:1 - Rule \"main\"\n"
       "  FALSE - none.kelvane:3:15 - any plan.resources as r {…}\n"
       "    no element made it true (3 tried)\n"},
      // Only the last resource has no region.
      {"missing.kelvane", 2, undefinedHead,
       "UNDEF - missing.kelvane:3:1 - Rule \"main\"\n"
       "  UNDEF - missing.kelvane:3:15 - all plan.resources as r {…}\n"
       "    element plan.resources[2] (3 of 3)\n"
       "      r = {\"name\": \"cache\", \"size\": 32.0, \"zone\": \"eu-1\"}\n"
       "    UNDEF - missing.kelvane:3:41 - r.region == \"eu\"\n"
       "      r.region = undefined\n"
       "        r has no key \"region\"; its keys: \"name\", \"size\", \"zone\"\n"},
      {"error.kelvane", 3, "\x1b[31mRuntime error while running the policy:\n",
       "ERROR - error.kelvane:3:1 - Rule \"main\"\n"
       "  ERROR - error.kelvane:3:15 - all plan.resources as i, r {…}\n"
       "    element plan.resources[0] (1 of 3)\n"
       "      i = 0\n"
       "      r = {\"name\": \"web\", \"size\": 16.0, \"zone\": \"eu-1\", \"region\": \"eu\"}\n"
       "    ERROR - error.kelvane:3:44 - r.name matches \"^[a-z]+$\" and r.size matches \"^[0-9]+$\"\n"
       "      ERROR - error.kelvane:3:74 - r.size matches \"^[0-9]+$\"\n"
       "        r.size = 16.0\n"
       "        error: left operand for matches must be a string, got float\n"},
      // main fails through valid, valid through named; zoned, never
      // reached, is not shown.
      {"through.kelvane", 1, "Fail\n",
       "FALSE - through.kelvane:9:1 - Rule \"main\"\n"
       "  FALSE - through.kelvane:7:1 - Rule \"valid\"\n"
       "    FALSE - through.kelvane:7:16 - named and zoned\n"
       "      FALSE - through.kelvane:3:1 - Rule \"named\"\n"
       "        FALSE - through.kelvane:3:16 - all plan.resources as r {…}\n"
       "          element plan.resources[1] (2 of 3)\n"
       "            r = {\"name\": \"db\", \"size\": 128.0, \"zone\": \"eu-2\", \"region\": \"eu\"}\n"
       "          FALSE - through.kelvane:3:42 - length(r.name) > 2\n"
       "            length(r.name) = 2\n"
       "            r.name = \"db\"\n"},
      {"when_body.kelvane", 1, "Fail\n",
       "FALSE - when_body.kelvane:10:1 - Rule \"main\"\n"
       "  FALSE - when_body.kelvane:6:1 - Rule \"sized\"\n"
       "    FALSE - when_body.kelvane:7:2 - all plan.resources as r {…}\n"
       "      element plan.resources[1] (2 of 3)\n"
       "        r = {\"name\": \"db\", \"size\": 128.0, \"zone\": \"eu-2\", \"region\": \"eu\"}\n"
       "      FALSE - when_body.kelvane:7:28 - r.size < 100\n"
       "        r.size = 128.0\n"},
      {"when_undefined.kelvane", 2, undefinedHead,
       "UNDEF - when_undefined.kelvane:6:1 - Rule \"main\"\n"
       "  UNDEF - when_undefined.kelvane:4:1 - Rule \"staged\"\n"
       "    UNDEF - when_undefined.kelvane:4:20 - when deploy.stage == \"live\"\n"
       "      deploy.stage = undefined\n"
       "        deploy has no key \"stage\"; its keys: \"env\"\n"
       "      deploy = {\"env\": \"production\"}\n"},
  };
  for (const ApplyCase& c : cases) {
    SCOPED_TRACE(c.policy);
    const Outcome o = clitest::Run({"apply", "-explain", "-color=false", c.policy}, {.cwd = kDir});
    EXPECT_EQ(o.code, c.code);
    EXPECT_EQ(o.err, "");
    EXPECT_EQ(Esc(o.out.substr(0, c.head.size())), Esc(c.head));
    const size_t at = o.out.find(kHeader);
    ASSERT_NE(at, std::string::npos) << o.out;
    EXPECT_EQ(o.out.substr(at + kHeader.size()), c.tree + "\n");
    EXPECT_THAT(o.out, Not(HasSubstr("Execution trace.")));

    // With -trace both are printed, the trace first.
    const Outcome both = clitest::Run({"apply", "-trace", "-explain", "-color=false", c.policy}, {.cwd = kDir});
    EXPECT_EQ(both.code, c.code);
    const size_t trace = both.out.find(kTraceHeader), explanation = both.out.find(kHeader + c.tree + "\n");
    ASSERT_NE(trace, std::string::npos) << both.out;
    ASSERT_NE(explanation, std::string::npos) << both.out;
    EXPECT_LT(trace, explanation);
  }
}

// The JSON form of the element paths of nested quantifiers, of an
// undefined value's note and of a runtime error.
TEST(ExplainOutput, ApplyJSON) {
  auto explain = [](const std::string& policy, int code) {
    const Outcome o = clitest::Run({"apply", "-json", "-explain", policy}, {.cwd = kDir});
    EXPECT_EQ(o.code, code);
    EXPECT_EQ(o.out.find('\n'), o.out.size() - 1) << "one line of JSON: " << o.out;
    auto doc = json::Document::Parse(o.out);
    EXPECT_TRUE(doc.ok()) << doc.error().Message();
    return *doc;
  };
  {
    auto doc = explain("nested.kelvane", 1);
    const json::Node tagged = child(child(*doc->Root().Find("explain"), 0), 1);
    EXPECT_EQ(tagged.Find("expression")->AsString(), "tagged");
    const json::Node outer = child(tagged, 0), inner = child(outer, 0);
    EXPECT_EQ(outer.Find("element")->Find("path")->AsString(), "plan.changes[\"aws_instance.web\"]");
    EXPECT_EQ(outer.Find("element")->Find("index")->AsNumber(), 0);
    EXPECT_EQ(inner.Find("element")->Find("path")->AsString(),
              "plan.changes[\"aws_instance.web\"].after.tags[\"cost\"]");
    std::vector<std::string> bindings;
    for (const json::Node b : inner.Find("element")->Find("bindings")->Elements()) {
      bindings.push_back(std::string(b.Find("name")->AsString()) + "=" + std::string(b.Find("value")->AsString()));
    }
    EXPECT_EQ(bindings, (std::vector<std::string>{"key=\"cost\"", "value=\"\""}));
  }
  {
    auto doc = explain("missing.kelvane", 2);
    const json::Node cmp = child(child(*doc->Root().Find("explain"), 0), 0);
    const json::Node operand = first(*cmp.Find("operands"));
    EXPECT_EQ(cmp.Find("value")->AsString(), "undefined");
    EXPECT_EQ(operand.Find("value")->AsString(), "undefined");
    EXPECT_EQ(operand.Find("note")->AsString(), "r has no key \"region\"; its keys: \"name\", \"size\", \"zone\"");
  }
  {
    auto doc = explain("error.kelvane", 3);
    const json::Node matches = child(child(child(*doc->Root().Find("explain"), 0), 0), 0);
    EXPECT_EQ(matches.Find("expression")->AsString(), "r.size matches \"^[0-9]+$\"");
    EXPECT_EQ(matches.Find("value")->kind(), json::Kind::kNull);
    EXPECT_EQ(matches.Find("error")->AsString(), "left operand for matches must be a string, got float");
  }
  {
    auto doc = explain("none.kelvane", 1);
    const json::Node any = child(*doc->Root().Find("explain"), 0);
    EXPECT_EQ(any.Find("quantifier")->AsString(), "any");
    EXPECT_EQ(any.Find("element")->kind(), json::Kind::kNull);
    EXPECT_EQ(any.Find("tried")->AsNumber(), 3);
  }
}

// The explanations of the failing case of module.kelvane, the erroring one
// of error.kelvane, and the case of through.kelvane that expects named to
// be true: the tree of named, not of main, which was false as expected.
const std::string kModuleTree =
    "FALSE - module.kelvane:4:1 - Rule \"main\"\n"
    "  FALSE - module.kelvane:4:15 - all plan.resources as r {…}\n"
    "    element plan.resources[1] (2 of 2)\n"
    "      r = {\"name\": \"db\", \"size\": 8.0, \"zone\": \"us-1\"}\n"
    "    FALSE - module.kelvane:4:41 - lib.fits(r)\n"
    "      FALSE - lib.kelvane:6:9 - r.size <= limit and r.zone in [\"eu-1\", \"eu-2\"]\n"
    "        FALSE - lib.kelvane:6:29 - r.zone in [\"eu-1\", \"eu-2\"]\n"
    "          r.zone = \"us-1\"\n"
    "          r = {\"name\": \"db\", \"size\": 8.0, \"zone\": \"us-1\"}\n";
const std::string kErrorTree =
    "ERROR - error.kelvane:3:1 - Rule \"main\"\n"
    "  ERROR - error.kelvane:3:15 - all plan.resources as i, r {…}\n"
    "    element plan.resources[0] (1 of 1)\n"
    "      i = 0\n"
    "      r = {\"name\": \"web\", \"size\": 16.0}\n"
    "    ERROR - error.kelvane:3:44 - r.name matches \"^[a-z]+$\" and r.size matches \"^[0-9]+$\"\n"
    "      ERROR - error.kelvane:3:74 - r.size matches \"^[0-9]+$\"\n"
    "        r.size = 16.0\n"
    "        error: left operand for matches must be a string, got float\n";
const std::string kNamedTree =
    "FALSE - through.kelvane:3:1 - Rule \"named\"\n"
    "  FALSE - through.kelvane:3:16 - all plan.resources as r {…}\n"
    "    element plan.resources[1] (2 of 2)\n"
    "      r = {\"name\": \"db\", \"zone\": \"eu-1\"}\n"
    "    FALSE - through.kelvane:3:42 - length(r.name) > 2\n"
    "      length(r.name) = 2\n"
    "      r.name = \"db\"\n";

// indent puts blanks before each line of text.
std::string indent(const std::string& text, int n) {
  std::string out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) out += std::string(n, ' ') + line + "\n";
  return out;
}

// The explain block closes each case that did not pass, after the lines
// the report prints without the flag, which stay as they are.
TEST(ExplainOutput, TestText) {
  const Outcome plain = clitest::Run(with({"test", "-color=false"}, kTested), {.cwd = kDir});
  const Outcome o = clitest::Run(with({"test", "-explain", "-color=false"}, kTested), {.cwd = kDir});
  EXPECT_EQ(o.code, 1);
  EXPECT_EQ(plain.code, 1);
  EXPECT_EQ(o.err, "");
  // Take the explain blocks out, and what is left is the report without
  // the flag.
  std::string rest = o.out;
  for (const std::string* tree : {&kErrorTree, &kModuleTree, &kNamedTree}) {
    const std::string block = "\n    explain:\n" + indent(*tree, 6);
    const size_t at = rest.find(block);
    ASSERT_NE(at, std::string::npos) << "no block for " << *tree << " in\n" << o.out;
    rest.erase(at, block.size());
  }
  EXPECT_EQ(Esc(rest), Esc(plain.out));
  EXPECT_THAT(o.out, HasSubstr(indent(kErrorTree, 6) + "FAIL - module.kelvane\n"));
  EXPECT_THAT(o.out, HasSubstr(indent(kNamedTree, 6) + "  PASS - test/through/pass.json\n"));

  // The same bytes whether cases run one at a time or at once.
  const Outcome one = clitest::Run(with({"test", "-explain", "-parallel", "1"}, kTested), {.cwd = kDir});
  const Outcome many = clitest::Run(with({"test", "-explain", "-parallel", "8"}, kTested), {.cwd = kDir});
  EXPECT_THAT(one.out, HasSubstr("explain:"));
  EXPECT_EQ(Esc(one.out), Esc(many.out));
  EXPECT_EQ(one.code, many.code);
}

TEST(ExplainOutput, TestJSONAndJUnit) {
  Dir d;
  const std::string junit = d.path() + "/junit.xml", plainJUnit = d.path() + "/plain.xml";
  const Outcome o = clitest::Run(with({"test", "-json", "-explain", "-junit", junit}, kTested), {.cwd = kDir});
  EXPECT_EQ(o.code, 1);
  auto doc = json::Document::Parse(o.out);
  ASSERT_TRUE(doc.ok()) << doc.error().Message();

  // Each case by its path.
  std::map<std::string, json::Node> cases;
  for (const json::Node p : (*doc)->Root().Find("policies")->Elements()) {
    for (const json::Node c : p.Find("cases")->Elements()) cases[std::string(c.Find("path")->AsString())] = c;
  }
  ASSERT_EQ(cases.size(), 4u);
  EXPECT_EQ(cases["test/through/pass.json"].Find("explain")->kind(), json::Kind::kNull);
  auto rules = [&](const std::string& path) {
    std::vector<std::string> names;
    for (const json::Node::Member m : cases[path].Find("explain")->Members()) names.emplace_back(m.key);
    return names;
  };
  EXPECT_EQ(rules("test/through/named.json"), std::vector<std::string>{"named"});
  EXPECT_EQ(rules("test/error/size.json"), std::vector<std::string>{"main"});
  EXPECT_EQ(rules("test/module/db.json"), std::vector<std::string>{"main"});
  const json::Node named = *cases["test/through/named.json"].Find("explain")->Find("named");
  EXPECT_EQ(named.Find("kind")->AsString(), "rule");
  EXPECT_EQ(child(named, 0).Find("element")->Find("path")->AsString(), "plan.resources[1]");
  const json::Node error = child(child(child(*cases["test/error/size.json"].Find("explain")->Find("main"), 0), 0), 0);
  EXPECT_EQ(error.Find("error")->AsString(), "left operand for matches must be a string, got float");

  // The document is what the schema in docs says it is.
  const std::string file = d.path() + "/report.json";
  std::ofstream(file) << o.out;
  const Outcome valid = clitest::Run({"-c",
                             "import json, sys, jsonschema; "
                             "jsonschema.validate(json.load(open(sys.argv[2])), json.load(open(sys.argv[1])))",
                             KELVANE_DOCS_DIR "/test-report.schema.json", file},
                            {.program = "/usr/bin/python3"});
  EXPECT_EQ(valid.code, 0) << valid.err;

  // JUnit: the text form closes the failure's and the error's body; the
  // rest is as without the flag.
  const Outcome plain = clitest::Run(with({"test", "-junit", plainJUnit}, kTested), {.cwd = kDir});
  EXPECT_EQ(plain.code, 1);
  const std::string xml = slurp(junit);
  EXPECT_THAT(xml, HasSubstr("got float\n\nexplain:\n" + indent(kErrorTree, 2) + "</error>"));
  std::string named_xml = indent(kNamedTree, 2);
  for (size_t at; (at = named_xml.find('>')) != std::string::npos;) named_xml.replace(at, 1, "&gt;");
  EXPECT_THAT(xml, HasSubstr("\n\nexplain:\n" + named_xml + "</failure>"));
  EXPECT_THAT(xml, HasSubstr("explain:\n  FALSE - module.kelvane:4:1 - Rule \"main\"\n"));
  EXPECT_THAT(slurp(plainJUnit), Not(HasSubstr("explain")));
}

// Without the flag: no explanation in any form, and the trace where it was.
TEST(ExplainOutput, OffByDefault) {
  const Outcome text = clitest::Run({"apply", "-color=false", "module.kelvane"}, {.cwd = kDir});
  EXPECT_EQ(text.code, 1);
  EXPECT_EQ(text.out.substr(0, 5 + kTraceHeader.size()), "Fail\n" + kTraceHeader);
  EXPECT_THAT(text.out, Not(HasSubstr("Explanation.")));
  EXPECT_THAT(text.out, Not(HasSubstr("element ")));

  const Outcome js = clitest::Run({"apply", "-json", "module.kelvane"}, {.cwd = kDir});
  EXPECT_EQ(js.code, 1);
  EXPECT_THAT(js.out, HasSubstr("\"trace\":{"));
  EXPECT_THAT(js.out, Not(HasSubstr("\"explain\"")));

  const Outcome test = clitest::Run(with({"test", "-color=false"}, kTested), {.cwd = kDir});
  EXPECT_EQ(test.code, 1);
  EXPECT_THAT(test.out, HasSubstr("\n    trace:\n      FALSE - module.kelvane:4:1 - Rule \"main\"\n"));
  EXPECT_THAT(test.out, Not(HasSubstr("explain")));

  const Outcome testJSON = clitest::Run(with({"test", "-json"}, kTested), {.cwd = kDir});
  EXPECT_EQ(testJSON.code, 1);
  EXPECT_THAT(testJSON.out, Not(HasSubstr("\"explain\"")));
}

}  // namespace
}  // namespace kelvane::clitest
