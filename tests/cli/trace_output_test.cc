// Whole-program tests of traces in every output form: traces that record
// the functions, closures and rules of modules (whose programs the engine
// frees before the reports are written), the same bytes whether cases run
// at once or one at a time, and traces too large to write within the time
// limit.

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "base/json_document.h"
#include "run.h"

namespace kelvane::clitest {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::Not;

const std::string kModules = "testdata/modules";

// expectModuleLines checks that out shows nodes of the module's function
// and rule, and with closure of the closure it made, each printed.
void expectModuleLines(const std::string& out, bool closure) {
  EXPECT_THAT(out, Not(HasSubstr("error printing")));
  EXPECT_THAT(out, Not(HasSubstr("error formatting")));
  EXPECT_THAT(out, HasSubstr("m.kelvane:1:29 - v == 1"));
  EXPECT_THAT(out, HasSubstr("m.kelvane:1:39 - v == 2"));
  EXPECT_THAT(out, HasSubstr("m.kelvane:7:37 - x > 0"));
  if (closure) {
    EXPECT_THAT(out, HasSubstr("m.kelvane:4:26 - v <= n"));
  }
}

TEST(TraceOutput, ModuleNodesInEveryForm) {
  {
    const Outcome o = clitest::Run({"apply", "-color=false", "policy.kelvane"}, {.cwd = kModules});
    EXPECT_EQ(o.code, 1);
    expectModuleLines(o.out, false);
    EXPECT_THAT(o.out, HasSubstr("\n          FALSE - m.kelvane:1:39 - v == 2\n\nTRUE - m.kelvane:7:1 - Rule \"positive\"\n"));
  }
  {
    const Outcome o = clitest::Run({"apply", "-json", "-global", "xs=[1,2]", "policy.kelvane"}, {.cwd = kModules});
    EXPECT_EQ(o.code, 0);
    auto doc = json::Document::Parse(o.out);
    ASSERT_TRUE(doc.ok()) << doc.error().Message();
    EXPECT_THAT(o.out, HasSubstr("\"expression\":\"v \\u003c= n\""));
    EXPECT_THAT(o.out, HasSubstr("\"expression\":\"v == 2\""));
    EXPECT_THAT(o.out, Not(HasSubstr("error formatting")));
  }
  {
    const Outcome o = clitest::Run({"apply", "-trace", "-color=false", "-global", "xs=[1,2]", "policy.kelvane"},
                          {.cwd = kModules});
    EXPECT_EQ(o.code, 0);
    EXPECT_THAT(o.out, HasSubstr("TRUE - m.kelvane:4:26 - v <= n\n"));
    EXPECT_THAT(o.out, Not(HasSubstr("error printing")));
  }

  const std::string junit = (fs::temp_directory_path() / ("kelvane-modules-" + std::to_string(getpid()) + ".xml")).string();
  const std::string lcov = junit + ".info";
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"test", "-color=false", "-verbose"},
        {"test", "-json", "-verbose"},
        {"test", "-junit", junit, "-coverprofile", lcov, "-color=false"}}) {
    SCOPED_TRACE(testing::PrintToString(args));
    const Outcome o = clitest::Run(args, {.cwd = kModules});
    EXPECT_EQ(o.code, 1);
    if (args[1] == "-json") {
      ASSERT_TRUE(json::Document::Parse(o.out).ok());
      EXPECT_THAT(o.out, HasSubstr("\"expression\":\"v \\u003c= n\""));
    } else {
      expectModuleLines(o.out, args[2] == "-verbose");
    }
  }
  std::ifstream in(junit);
  const std::string xml((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_THAT(xml, HasSubstr("FALSE - m.kelvane:1:39 - v == 2"));
  EXPECT_THAT(xml, Not(HasSubstr("error printing")));
  std::ifstream lin(lcov);
  const std::string info((std::istreambuf_iterator<char>(lin)), std::istreambuf_iterator<char>());
  EXPECT_THAT(info, HasSubstr("SF:"));
  fs::remove(junit);
  fs::remove(lcov);
}

// A suite of policies that call module functions inside quantifiers, with
// passing, failing and erroring cases: the bytes do not depend on how many
// cases run at once.
TEST(TraceOutput, ParallelMatchesOneAtATime) {
  const fs::path dir = fs::temp_directory_path() / ("kelvane-suite-" + std::to_string(getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  auto write = [](const fs::path& p, const std::string& text) {
    fs::create_directories(p.parent_path());
    std::ofstream(p) << text;
  };
  write(dir / "lib.kelvane",
        "near = func(v, n) { return v == n or v == n + 1 or v == n - 1 }\n"
        "within = func(n) { return func(v) { return v >= 0 and v <= n } }\n"
        "ok = rule { all [1, 2, 3] as x { x > 0 and x < 4 } }\n");
  for (int p = 0; p < 6; ++p) {
    const std::string name = "p" + std::to_string(p);
    write(dir / (name + ".kelvane"),
          "import \"lib\"\n"
          "w = lib.within(" + std::to_string(10 + p) + ")\n"
          "close = rule { all xs as i, x { lib.near(x, i) and w(x) } }\n"
          "some = rule { any xs as x { lib.near(x, 100) or x / d > 3 } }\n"
          "main = rule { lib.ok and close and (some or true) }\n");
    for (int c = 0; c < 8; ++c) {
      std::string xs = "[";
      for (int i = 0; i < 5 + c; ++i) xs += (i ? "," : "") + std::to_string(i + (i == c ? 2 * (c % 3) : 0));
      xs += "]";
      write(dir / "test" / name / ("c" + std::to_string(c) + ".json"),
            "{\"mock\": {\"lib\": \"../../lib.kelvane\"}, \"global\": {\"xs\": " + xs +
                ", \"d\": " + std::to_string(c % 4) + "}}");
    }
  }
  for (const std::vector<std::string>& extra :
       {std::vector<std::string>{"-color=false"}, {"-verbose"}}) {
    std::vector<std::string> one = {"test", "-parallel", "1"}, many = {"test", "-parallel", "8"};
    one.insert(one.end(), extra.begin(), extra.end());
    many.insert(many.end(), extra.begin(), extra.end());
    const Outcome a = clitest::Run(one, {.cwd = dir.string()});
    const Outcome b = clitest::Run(many, {.cwd = dir.string()});
    for (const char* status : {"  PASS - test/", "  FAIL - test/", "  ERROR - test/"}) {
      EXPECT_NE(a.out.find(status), std::string::npos) << status;
    }
    EXPECT_EQ(a.out.find("error printing"), std::string::npos);
    const auto diff = std::mismatch(a.out.begin(), a.out.end(), b.out.begin(), b.out.end());
    EXPECT_TRUE(a.out == b.out) << "differ at byte " << (diff.first - a.out.begin()) << " of " << a.out.size();
    EXPECT_EQ(a.code, b.code);
  }
  fs::remove_all(dir);
}

// balanced tells whether every bracket of a JSON text outside its strings
// is closed, in order.
bool balanced(const std::string& s) {
  std::string open;
  bool inString = false;
  for (size_t i = 0; i < s.size(); ++i) {
    const char c = s[i];
    if (inString) {
      if (c == '\\') ++i;
      if (c == '"') inString = false;
      continue;
    }
    if (c == '"') inString = true;
    if (c == '{' || c == '[') open += c;
    if (c == '}' || c == ']') {
      if (open.empty() || open.back() != (c == '}' ? '{' : '[')) return false;
      open.pop_back();
    }
  }
  return open.empty() && !inString;
}

// A chain of 16,000 operands evaluates at once, while its trace holds the
// chain in every node: gigabytes. The time limit holds for writing it.
TEST(TraceOutput, TimeLimitHoldsWhileWritingTheTrace) {
  const fs::path dir = fs::temp_directory_path() / ("kelvane-chain-" + std::to_string(getpid()));
  fs::create_directories(dir);
  std::string src = "main = rule { true";
  for (int i = 1; i < 16000; ++i) src += " and true";
  src += " }\n";
  std::ofstream(dir / "chain.kelvane") << src;

  const Outcome text = clitest::Run({"apply", "-trace", "-color=false", "-timeout", "1s", "chain.kelvane"}, {.cwd = dir.string()});
  EXPECT_EQ(text.code, 0);
  EXPECT_TRUE(text.out.starts_with("Pass\n")) << text.out.substr(0, 100);
  EXPECT_TRUE(text.out.ends_with(
      "\nThe trace is cut short here: writing it took longer than the time limit.\n\n"))
      << text.out.substr(text.out.size() - std::min<size_t>(text.out.size(), 200));
  EXPECT_LT(text.out.size(), size_t{1} << 31);

  const Outcome js = clitest::Run({"apply", "-json", "-timeout", "1s", "chain.kelvane"}, {.cwd = dir.string()});
  EXPECT_EQ(js.code, 0);
  EXPECT_TRUE(js.out.starts_with("{\"error\":null,\"print\":\"\",\"result\":true,\"status\":\"pass\",\"trace\":{"));
  EXPECT_TRUE(js.out.ends_with(
      ",\"truncated\":\"The trace is cut short here: writing it took longer than the time limit.\"}\n"));
  EXPECT_TRUE(balanced(js.out));
  fs::remove_all(dir);
}

}  // namespace
}  // namespace kelvane::clitest
