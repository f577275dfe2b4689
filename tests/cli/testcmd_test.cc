// Whole-program tests of the test command over the policy tree in
// testdata/test/tree: discovery and ordering, case outcomes and their
// detail blocks, the -run filter, -verbose, colours and exit codes.

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include <gtest/gtest.h>

#include "run.h"

namespace kelvane::clitest {
namespace {

const std::string kTree = "testdata/test/tree";

struct Case {
  std::vector<std::string> args;
  std::string out;
  int code;
};

void check(const Case& c, const std::string& cwd = kTree) {
  SCOPED_TRACE(testing::PrintToString(c.args));
  std::vector<std::string> args = {"test"};
  args.insert(args.end(), c.args.begin(), c.args.end());
  Outcome o = Run(args, {.cwd = cwd});
  EXPECT_EQ(Esc(o.out), Esc(c.out));
  EXPECT_EQ(o.err, "");
  EXPECT_EQ(o.code, c.code);
}

std::string red(const std::string& s) { return "\x1b[31m" + s + "\x1b[0m\x1b[0m\n"; }

// The report of c.kelvane's rules when x is 2.
const std::string kTraceC2 =
    "      TRUE - c.kelvane:1:1 - Rule \"main\"\n"
    "        TRUE - c.kelvane:1:15 - print(\"x is\", x)\n"
    "        TRUE - c.kelvane:1:36 - 10 / x > 1\n";

// Every outcome at once: policies in order of their paths, cases in order
// of theirs; the module of test/d is parsed once and serves both of its
// cases; subdirectories, files of other extensions and a directory
// named like a case are not tests. Blank lines inside an indented report
// keep their indent.
TEST(Test, Tree) {
  check({{"-color=false"},
         "PASS - a.kelvane\n"
         "  PASS - test/a/default.json\n"
         "  PASS - test/a/deny.json\n"
         "  PASS - test/a/unreached.json\n"
         "? - b.kelvane [no test files]\n"
         "FAIL - c.kelvane\n"
         "  ERROR - test/c/broken.json\n"
         "    unexpected end of JSON input\n"
         "  ERROR - test/c/gone.json\n"
         "    open test/c/gone.json: no such file or directory\n"
         "  PASS - test/c/ok.json\n"
         "  FAIL - test/c/wrong.json\n"
         "    expected \"main\" to be false, got: true\n"
         "\n"
         "    logs:\n"
         "      x is 2.000000\n"
         "\n"
         "    trace:\n" +
             kTraceC2 +
             "  ERROR - test/c/zero.json\n"
             "    Error: c.kelvane:1:36: division by zero\n"
             "\n"
             "    logs:\n"
             "      x is 0.000000\n"
             "\n"
             "    trace:\n"
             "      ERROR - c.kelvane:1:1 - Rule \"main\"\n"
             "        TRUE - c.kelvane:1:15 - print(\"x is\", x)\n"
             "FAIL - d.kelvane\n"
             "  PASS - test/d/again.json\n"
             "  ERROR - test/d/missing.json\n"
             "    2 errors occurred:\n"
             "      * lib: open test/d/none.kelvane: no such file or directory\n"
             "      * x: open test/d/nothing.kelvane: no such file or directory\n"
             "\n"
             "\n"
             "  PASS - test/d/module.json\n"
             "ERROR - e.kelvane\n"
             "  e.kelvane:1:15: expected operand, found 'EOF'\n"
             "FAIL - f.kelvane\n"
             "  ERROR - test/f/string.json\n"
             "    Error: f.kelvane:1:15: rule evaluated to a non-boolean value\n"
             "    expected \"name\" to be true, got: \"admin\"\n"
             "\n"
             "    trace:\n"
             "      ERROR - f.kelvane:2:1 - Rule \"main\"\n"
             "        OTHER: STRING - f.kelvane:1:15 - \"admin\"\n"
             "      \n"
             "      OTHER: STRING - f.kelvane:1:1 - Rule \"name\"\n",
         1});
}

// Cases run on several threads by default; the output and the exit code
// are byte for byte those of a run that takes one case at a time.
TEST(Test, ParallelRunsMatchOneAtATime) {
  const std::vector<std::vector<std::string>> argSets = {
      {"-color=false"}, {"-verbose"}, {"-color=false", "-verbose", "-run", "c|d"}};
  for (const std::vector<std::string>& extra : argSets) {
    SCOPED_TRACE(testing::PrintToString(extra));
    std::vector<std::string> args = {"test"};
    args.insert(args.end(), extra.begin(), extra.end());
    std::vector<std::string> one = args, many = args;
    one.insert(one.begin() + 1, {"-parallel", "1"});
    many.insert(many.begin() + 1, {"-parallel", "3"});
    const Outcome sequential = clitest::Run(one, {.cwd = kTree});
    EXPECT_NE(sequential.out.find("FAIL - c.kelvane"), std::string::npos);
    for (const std::vector<std::string>& other : {args, many}) {
      const Outcome parallel = clitest::Run(other, {.cwd = kTree});
      EXPECT_EQ(Esc(parallel.out), Esc(sequential.out));
      EXPECT_EQ(parallel.code, sequential.code);
    }
  }
  const Outcome bad = clitest::Run({"test", "-parallel", "0"}, {.cwd = kTree});
  EXPECT_EQ(bad.code, 1);
  EXPECT_EQ(bad.out.substr(0, bad.out.find('\n')),
            "\x1b[31minvalid value \"0\" for flag -parallel: expected a number of cases to run at once, "
            "at least 1\x1b[0m\x1b[0m");
}

// threadsOf is the number of threads of the running process pid, or 0
// once it has ended.
int threadsOf(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("State:", 0) == 0 && line.find('Z') != std::string::npos) return 0;
    if (line.rfind("Threads:", 0) == 0) return std::stoi(line.substr(8));
  }
  return 0;
}

// Many cases with a time limit, on many threads at once: the threads are
// the workers (each with a second one for its large stack under the
// sanitizers) and a few shared ones, not one or two more for every case's
// engine and evaluation; a -parallel beyond reason is capped.
TEST(Test, ParallelRunsKeepThreadsBounded) {
  constexpr int kPolicies = 3, kCases = 100;
  Dir dir;
  // Work enough that the cases of all workers overlap.
  std::string xs = "0";
  for (int i = 1; i < 100; ++i) xs += ", " + std::to_string(i);
  const std::string policy =
      "xs = [" + xs + "]\ntotal = 0\nfor xs as a { for xs as b { total = total + 1 } }\nmain = rule { total > 0 }\n";
  std::string want;
  for (int p = 0; p < kPolicies; ++p) {
    const std::string name = "p" + std::to_string(p);
    dir.Write(name + ".kelvane", policy);
    want += "PASS - " + name + ".kelvane\n";
    for (int c = 0; c < kCases; ++c) {
      const std::string file = "test/" + name + "/c" + std::string(c < 10 ? "00" : c < 100 ? "0" : "") +
                               std::to_string(c) + ".json";
      dir.Write(file, "{}");
      want += "  PASS - " + file + "\n";
    }
  }
  for (const char* parallel : {"64", "1000000"}) {
    SCOPED_TRACE(parallel);
    Process p({"test", "-color=false", "-timeout", "10s", "-parallel", parallel}, {.cwd = dir.path()});
    std::atomic<bool> done{false};
    std::atomic<int> peak{0};
    std::thread watch([&] {
      while (!done) {
        peak = std::max(peak.load(), threadsOf(p.pid()));
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
      }
    });
    const Outcome o = p.Wait();
    done = true;
    watch.join();
    EXPECT_EQ(o.out, want);
    EXPECT_EQ(o.err, "");
    EXPECT_EQ(o.code, 0);
    const int workers = std::min(std::stoi(parallel), 256);
    EXPECT_LE(peak, 2 * workers + 16) << "threads at most at once";
  }
}

TEST(Test, RunFilter) {
  const Case cases[] = {
      // Unanchored: every path contains "a" (".kelvane"), only one a "d".
      {{"-color=false", "-run=d"},
       "FAIL - d.kelvane\n"
       "  PASS - test/d/again.json\n"
       "  ERROR - test/d/missing.json\n"
       "    2 errors occurred:\n"
       "      * lib: open test/d/none.kelvane: no such file or directory\n"
       "      * x: open test/d/nothing.kelvane: no such file or directory\n"
       "\n"
       "\n"
       "  PASS - test/d/module.json\n",
       1},
      {{"-color=false", "-run=^a/deny"}, "PASS - a.kelvane\n  PASS - test/a/deny.json\n", 0},
      {{"-color=false", "-run=^[ab]/"},
       "PASS - a.kelvane\n"
       "  PASS - test/a/default.json\n"
       "  PASS - test/a/deny.json\n"
       "  PASS - test/a/unreached.json\n"
       "? - b.kelvane [no test files]\n",
       0},
      // Filtering away every case leaves a policy without tests.
      {{"-color=false", "-run=d/nothing"}, "? - d.kelvane [no test files]\n", 0},
      {{"-color=false", "-run=zzz"}, "", 0},
      {{"-color=false", "-run=a/b/c"}, red("Error parsing -run flag: contains more than one '/'"), 1},
      {{"-color=false", "-run=a/("}, red("Error parsing -run flag: missing ): ("), 1},
  };
  for (const Case& c : cases) check(c);
}

TEST(Test, Arguments) {
  const std::string abs = std::filesystem::absolute(kTree + "/b.kelvane").string();
  const Case cases[] = {
      {{"-color=false", "a.kelvane", "./b.kelvane", "a.kelvane"},
       "PASS - a.kelvane\n"
       "  PASS - test/a/default.json\n"
       "  PASS - test/a/deny.json\n"
       "  PASS - test/a/unreached.json\n"
       "? - ./b.kelvane [no test files]\n",
       0},
      // Sorted by directory first; only the directory's own files count.
      {{"-color=false", "sub", "b.kelvane"},
       "? - b.kelvane [no test files]\n? - sub/z.kelvane [no test files]\n", 0},
      // An absolute path is shown relative to the working directory.
      {{"-color=false", abs}, "? - b.kelvane [no test files]\n", 0},
      {{"-color=false", "nope"},
       red("Error loading policies in nope: open nope: no such file or directory"), 1},
  };
  for (const Case& c : cases) check(c);

  check({{"-color=false"},
         red("No Kelvane files were found to test.\n\n"
             "Kelvane files are expected to end in in the extension \".kelvane\".\n"
             "You may also specify explicit files on the command-line as arguments."),
         1},
        kTree + "/test");
}

// -verbose shows the logs and the trace of passing cases too, in green.
TEST(Test, Verbose) {
  const std::string passing =
      "PASS - c.kelvane\n"
      "  PASS - test/c/ok.json\n"
      "\n"
      "\n"
      "    logs:\n"
      "      x is 2.000000\n"
      "    trace:\n" +
      kTraceC2;
  for (const char* flag : {"-verbose", "-v=true"}) {
    check({{"-color=false", flag, "-run=c/ok[.]"}, passing, 0});
  }
  check({{"-color=false", "-verbose", "-run=^a/def"},
         "PASS - a.kelvane\n"
         "  PASS - test/a/default.json\n"
         "\n"
         "    trace:\n"
         "      TRUE - a.kelvane:3:1 - Rule \"main\"\n"
         "        TRUE - a.kelvane:3:15 - not deny\n"
         "          FALSE - a.kelvane:1:15 - x > 5\n"
         "      \n"
         "      FALSE - a.kelvane:1:1 - Rule \"deny\"\n",
         0});
}

// Each case serves its own mock data to the import of that name.
TEST(Test, MockData) {
  check({{"-color=false"}, "PASS - m.kelvane\n  PASS - test/m/low.json\n  PASS - test/m/ok.json\n", 0},
        "testdata/test/mock");
}

TEST(Test, Colors) {
  const std::string reset = "\x1b[0m";
  check({{"-run=^[bc]/wrong"},
         "\x1b[0m\x1b[1m\x1b[33m? - b.kelvane [no test files]" + reset + "\n" +
             "\x1b[0m\x1b[1m\x1b[31mFAIL - c.kelvane" + reset + "\n" +
             "\x1b[0m\x1b[1m\x1b[31m  FAIL - test/c/wrong.json" + reset + "\n" +
             "\x1b[0m\x1b[31m    expected \"main\" to be false, got: true" + reset + "\n" +
             "\n" +
             "\x1b[0m\x1b[31m    logs:\n" + reset +
             "\x1b[0m\x1b[31m      x is 2.000000" + reset + "\n" +
             "\n" +
             "\x1b[0m\x1b[31m    trace:\n" + reset +
             "\x1b[0m\x1b[31m" + kTraceC2.substr(0, kTraceC2.size() - 1) + reset + "\n",
         1});
  check({{"-run=c/ok[.]", "-verbose"},
         "\x1b[0m\x1b[1m\x1b[32mPASS - c.kelvane" + reset + "\n" +
             "\x1b[0m\x1b[1m\x1b[32m  PASS - test/c/ok.json" + reset + "\n" +
             "\n\n" +
             "\x1b[0m\x1b[32m    logs:\n" + reset +
             "\x1b[0m\x1b[32m      x is 2.000000" + reset + "\n" +
             "\x1b[0m\x1b[32m    trace:\n" + reset +
             "\x1b[0m\x1b[32m" + kTraceC2.substr(0, kTraceC2.size() - 1) + reset + "\n",
         0});
}

}  // namespace
}  // namespace kelvane::clitest
