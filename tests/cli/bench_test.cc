// Whole-program tests of test -bench: the output is the text format of Go
// benchmarks line by line, cases that do not pass are failed benchmarks,
// and -run picks the cases.

#include <map>
#include <regex>
#include <sstream>

#include <gtest/gtest.h>

#include "run.h"

namespace kelvane::clitest {
namespace {

// A policy with passing, failing and erring cases, one whose cases read a
// mock, and one that does not parse.
class Bench : public testing::Test {
 protected:
  void SetUp() override {
    dir_.Write("auth.kelvane", "main = rule { 10 / x > 1 }\n");
    dir_.Write("test/auth/allowed.json", R"({"global": {"x": 2}})");
    dir_.Write("test/auth/big x.json", R"({"global": {"x": 3}, "test": {"main": true}})");
    dir_.Write("test/auth/denied.json", R"({"global": {"x": 20}, "test": {"main": false}})");
    dir_.Write("test/auth/wrong.json", R"({"global": {"x": 20}})");
    dir_.Write("test/auth/zero.json", R"({"global": {"x": 0}})");
    dir_.Write("mocked.kelvane", "import \"data\"\nmain = rule { data.limit > 1 }\n");
    dir_.Write("test/mocked/limit.json", R"({"mock": {"data": {"limit": 3}}})");
    dir_.Write("broken.kelvane", "main = rule {\n");
    dir_.Write("test/broken/any.json", "{}");
  }

  Outcome bench(std::vector<std::string> args) {
    args.insert(args.begin(), {"test", "-bench"});
    return clitest::Run(args, {.cwd = dir_.path()});
  }

  Dir dir_;
};

std::vector<std::string> lines(const std::string& s) {
  std::vector<std::string> out;
  std::istringstream in(s);
  for (std::string l; std::getline(in, l);) out.push_back(l);
  return out;
}

const std::regex kHeader(R"(^(goos|goarch|pkg|cpu): \S.*$)");
// name, iterations, then ns/op, B/op and allocs/op, tab-separated.
const std::regex kResult(
    R"(^(Benchmark\S+) *\t *(\d+)\t *\d+(\.\d+)? ns/op\t *\d+ B/op\t *\d+ allocs/op$)");
const std::regex kFail(R"(^--- FAIL: (Benchmark\S+)$)");
const std::regex kReason(R"(^    \S.*$)");

// Parsed is an output checked against the format: every line is of one
// kind, the headers come first, PASS or FAIL last.
struct Parsed {
  std::map<std::string, int64_t> results;  // name (without -procs) to iterations
  std::map<std::string, std::vector<std::string>> failed;  // name to reasons
  std::string suffix;  // the -procs suffix of the names ("" for one processor)
  std::string end;
};

Parsed parse(const std::string& out) {
  Parsed p;
  std::vector<std::string> ls = lines(out);
  EXPECT_FALSE(ls.empty());
  if (ls.empty()) return p;
  p.end = ls.back();
  EXPECT_TRUE(p.end == "PASS" || p.end == "FAIL") << p.end;
  EXPECT_GE(ls.size(), 4u);
  EXPECT_EQ(ls[0], "goos: linux");
  EXPECT_TRUE(std::regex_match(ls[1], std::regex(R"(^goarch: (amd64|arm64|386|unknown)$)"))) << ls[1];
  auto base = [&](const std::string& name) {
    const std::smatch m = [&] {
      std::smatch s;
      std::regex_match(name, s, std::regex(R"(^(Benchmark[^/]+(/.*?)?)(-\d+)?$)"));
      return s;
    }();
    if (m.empty()) return name;
    if (m[3].matched) p.suffix = m[3];
    return std::string(m[1]);
  };
  std::string last;
  bool headers = true;
  for (size_t i = 0; i + 1 < ls.size(); ++i) {
    const std::string& l = ls[i];
    std::smatch m;
    if (std::regex_match(l, kHeader)) {
      EXPECT_TRUE(headers || l.starts_with("pkg: ")) << l;
    } else if (std::regex_match(l, m, kResult)) {
      headers = false;
      p.results[base(m[1])] = std::stoll(m[2]);
    } else if (std::regex_match(l, m, kFail)) {
      headers = false;
      last = base(m[1]);
      p.failed[last];
    } else if (std::regex_match(l, kReason) && !last.empty()) {
      p.failed[last].push_back(l.substr(4));
    } else {
      ADD_FAILURE() << "not a benchmark line: " << Esc(l);
    }
  }
  return p;
}

TEST_F(Bench, PassingCasesRunTheCountAsked) {
  Outcome o = bench({"-benchtime", "10x", "-run", "auth/allowed|big"});
  SCOPED_TRACE(o.out);
  EXPECT_EQ(o.code, 0);
  EXPECT_EQ(o.err, "");
  Parsed p = parse(o.out);
  EXPECT_EQ(p.end, "PASS");
  EXPECT_EQ(p.results, (std::map<std::string, int64_t>{{"BenchmarkAuth/allowed", 10}, {"BenchmarkAuth/big_x", 10}}));
  EXPECT_TRUE(p.failed.empty());
  EXPECT_NE(o.out.find("\npkg: .\n"), std::string::npos);
  EXPECT_TRUE(std::regex_match(p.suffix, std::regex(R"(^(-\d+)?$)"))) << p.suffix;
}

TEST_F(Bench, CasesThatDoNotPassAreFailedBenchmarks) {
  Outcome o = bench({"-benchtime", "3x"});
  SCOPED_TRACE(o.out);
  EXPECT_EQ(o.code, 1);
  Parsed p = parse(o.out);
  EXPECT_EQ(p.end, "FAIL");
  EXPECT_EQ(p.results, (std::map<std::string, int64_t>{{"BenchmarkAuth/allowed", 3},
                                                       {"BenchmarkAuth/big_x", 3},
                                                       {"BenchmarkAuth/denied", 3},
                                                       {"BenchmarkMocked/limit", 3}}));
  using Reasons = std::vector<std::string>;
  EXPECT_EQ(p.failed, (std::map<std::string, Reasons>{
                          {"BenchmarkAuth/wrong", Reasons{"expected \"main\" to be true, got: false"}},
                          {"BenchmarkAuth/zero", Reasons{"Error: auth.kelvane:1:15: division by zero"}},
                          {"BenchmarkBroken", Reasons{"broken.kelvane:1:15: expected operand, found 'EOF'"}},
                      }));
}

TEST_F(Bench, ADurationGrowsTheCount) {
  Outcome o = bench({"-benchtime", "50ms", "-run", "mocked"});
  SCOPED_TRACE(o.out);
  EXPECT_EQ(o.code, 0);
  Parsed p = parse(o.out);
  ASSERT_EQ(p.results.size(), 1u);
  // A mock lookup takes well under 5ms, so the first round of one is
  // followed by more.
  EXPECT_GT(p.results["BenchmarkMocked/limit"], 1);
}

TEST_F(Bench, BadFlags) {
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"-benchtime", "0x"}, {"-benchtime", "soon"}, {"-json"}, {"-junit", "x.xml"}}) {
    SCOPED_TRACE(testing::PrintToString(args));
    Outcome o = bench(args);
    EXPECT_EQ(o.code, 1);
    EXPECT_EQ(o.out.find("Benchmark"), std::string::npos) << o.out;
  }
}

}  // namespace
}  // namespace kelvane::clitest
