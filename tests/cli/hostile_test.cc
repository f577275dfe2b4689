// Hostile input, generated here: each case ends with its clear error or its
// right answer, never with a crash, a hang or the system's out-of-memory
// killer.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <thread>

#include "base/file.h"
#include "run.h"

namespace kelvane::clitest {
namespace {

namespace fs = std::filesystem;

std::string repeat(std::string_view s, int n) {
  std::string out;
  out.reserve(s.size() * n);
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

// chain joins n copies of term with op.
std::string chain(std::string_view term, std::string_view op, int n) {
  std::string out(term);
  for (int i = 1; i < n; ++i) (out += op) += term;
  return out;
}

// loop is a for loop of 2^doublings iterations over a list built by
// doubling, running body.
std::string loop(int doublings, std::string_view body) {
  return "r = [1]\nfor [" + chain("1", ",", doublings) + "] as _ { r = r + r }\nfor r as _ { " +
         std::string(body) + " }\n";
}

// endless is a policy that runs for hours in little memory.
const std::string endless = loop(20, "for r as _ { x = 1 }") + "main = rule { true }\n";

class Hostile : public testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("kelvane_hostile_test." + std::to_string(::getpid()) + "." +
            testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  void write(const std::string& name, const std::string& text) {
    std::ofstream(dir_ / name, std::ios::binary) << text;
  }
  Outcome apply(std::vector<std::string> args) {
    args.insert(args.begin(), {"apply", "-color=false"});
    return clitest::Run(args, {.cwd = dir_.string()});
  }

  fs::path dir_;
};

TEST_F(Hostile, DeepAndLongPolicies) {
  const std::string tooDeep = "syntax tree nested too deeply (more than 50000 levels)";
  const std::string noStack = "maximum stack";
  struct Case {
    std::string name, policy;
    int code;
    std::string text;  // in the output
  } cases[] = {
      // Chains that fit the limits evaluate.
      {"and", "main = rule { " + chain("true", " and ", 10000) + " }\n", 0, "Pass"},
      {"plus", "main = rule { " + chain("1", " + ", 10000) + " == 10000 }\n", 0, "Pass"},
      {"else", "main = rule { (" + chain("undefined", " else ", 10000) + " else 1) == 1 }\n", 0, "Pass"},
      {"rules", [] {
         std::string p;
         for (int i = 0; i < 2000; ++i) p += "r" + std::to_string(i) + " = rule { r" + std::to_string(i + 1) + " }\n";
         return p + "r2000 = rule { true }\nmain = rule { r0 }\n";
       }(), 0, "Pass"},
      // Chains past the parser's limit are syntax errors.
      {"and_long", "main = rule { " + chain("true", " and ", 200000) + " }\n", 1, tooDeep},
      {"plus_long", "main = rule { " + chain("1", " + ", 200000) + " > 0 }\n", 1, tooDeep},
      {"index_long", "x = [[1]]\nmain = rule { x" + repeat("[0]", 200000) + " is 1 }\n", 1, tooDeep},
      {"selector_long", "main = rule { {}" + repeat(".a", 100000) + " is undefined }\n", 1, tooDeep},
      // Long chains of selectors and calls run in linear time.
      {"selectors", "main = rule { ({}" + repeat(".a", 40000) + " else 1) == 1 }\n", 0, "Pass"},
      {"calls", "f = func() { return f }\nmain = rule { length([f" + repeat("()", 20000) + "]) == 1 }\n", 0, "Pass"},
      // Recursion whose frames outgrow the stack before the depth limit.
      {"recursion", "f = func(n) { return f(n + 1) " + repeat("+ 0 ", 40) + "}\nmain = rule { f(0) > 0 }\n", 3,
       noStack},
      // Values that contain themselves compare; very deep ones are refused.
      {"cycles", "l = [1]\nl = append(l, l)\nk = [1]\nk = append(k, k)\nm = [2]\nm = append(m, m)\n"
                 "main = rule { (l contains k) and not (l contains m) }\n", 0, "Pass"},
      {"deep_values", loop(17, "a = [a]\n b = [b]").insert(0, "a = []\nb = []\n") + "main = rule { a in [b] }\n", 3,
       "values nested too deeply to compare (more than 10000 levels)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    write(c.name + ".kelvane", c.policy);
    Outcome o = apply({c.name + ".kelvane"});
    EXPECT_EQ(o.code, c.code) << o.out.substr(0, 500);
    EXPECT_NE(o.out.find(c.text), std::string::npos) << o.out.substr(0, 500);
  }
}

TEST_F(Hostile, MemoryAndTime) {
  struct Case {
    std::string name, policy;
    std::vector<std::string> flags;
    int code;
    std::string text;
  } cases[] = {
      {"strings", "s = \"ab\"\nfor [" + chain("1", ",", 64) + "] as _ { s = s + s }\nmain = rule { true }\n",
       {"-memory-limit", "64MiB"}, 3, "out of memory: the evaluation reached its memory limit of 64 MiB"},
      {"lists", "s = [1]\nfor [" + chain("1", ",", 64) + "] as _ { s = s + s }\nmain = rule { true }\n",
       {"-memory-limit", "64MiB"}, 3, "out of memory: the evaluation reached its memory limit of 64 MiB"},
      {"loop", endless, {"-timeout", "200ms"}, 9, "Execution of policy timed out after 200ms"},
      // Limits past a day are refused, rather than overflow the clocks.
      {"day", loop(10, "x = 1") + "main = rule { true }\n", {"-timeout", "24h"}, 0, "Pass"},
      {"hours", "main = rule { true }\n", {"-timeout", "2562047h"}, 1,
       "invalid value \"2562047h\" for flag -timeout: expected a duration such as 30s, 500ms or 2m, at most 24h"},
      {"nanoseconds", "main = rule { true }\n", {"-timeout", "9223372036854775807ns"}, 1,
       "for flag -timeout: expected a duration such as 30s, 500ms or 2m, at most 24h"},
      {"inf", "main = rule { true }\n", {"-timeout", "inf"}, 1,
       "for flag -timeout: expected a duration such as 30s, 500ms or 2m, at most 24h"},
      {"fits", loop(10, "x = [1, 2, 3]") + "main = rule { true }\n", {"-memory-limit", "64MiB"}, 0, "Pass"},
      // The built-in names and the globals are made within the limit too.
      {"tiny", "main = rule { true }\n", {"-memory-limit", "1KiB"}, 3,
       "out of memory: the evaluation reached its memory limit of 1024 bytes"},
      {"globals", "main = rule { true }\n", {"-memory-limit", "64KiB", "-global", "x=" + std::string(100000, 'a')}, 3,
       "out of memory: the evaluation reached its memory limit of 65536 bytes"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    write(c.name + ".kelvane", c.policy);
    std::vector<std::string> args = c.flags;
    args.push_back(c.name + ".kelvane");
    Outcome o = apply(args);
    EXPECT_EQ(o.code, c.code) << o.out.substr(0, 500);
    EXPECT_NE(o.out.find(c.text), std::string::npos) << o.out.substr(0, 500);
  }
}

TEST_F(Hostile, EndlessAndSharedInputs) {
  write("p.kelvane", "main = rule { true }\n");
  Outcome zero = apply({"-config", "/dev/zero", "p.kelvane"});
  EXPECT_EQ(zero.code, 1);
  EXPECT_EQ(zero.out, red("Error reading config: read /dev/zero: file too large: the limit is 1 GiB"));

  // A FIFO written once is read from the descriptor opened for it.
  const std::string fifo = (dir_ / "config.fifo").string();
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  std::thread writer([&] { std::ofstream(fifo) << R"({"global": {"x": 1}})"; });
  Outcome o = apply({"-config", "config.fifo", "p.kelvane"});
  writer.join();
  EXPECT_EQ(o.code, 0) << o.out;
  EXPECT_EQ(o.out, "Pass\n");
}

// A result that cannot be written fails the command, whatever it would
// have said, and standard error tells why: on a full disk and with the
// output closed.
TEST_F(Hostile, LostOutputFails) {
  write("p.kelvane", "main = rule { true }");  // canonical
  write("q.kelvane", "main=rule{true}\n");
  fs::create_directories(dir_ / "test" / "p");
  write("test/p/pass.json", "{}");
  fs::create_directories(dir_ / "docs");
  write("docs/doc.kelvane", "// Things.\nimport \"x\"\n\n// A value.\nx.v\n");
  const std::vector<std::vector<std::string>> commands = {
      {"apply", "p.kelvane"},       {"apply", "-json", "p.kelvane"},  {"apply", "-trace", "p.kelvane"},
      {"test", "p.kelvane"},        {"test", "-json", "p.kelvane"},   {"test", "-cover", "p.kelvane"},
      {"doc", "docs"},              {"fmt", "-diff", "q.kelvane"},    {"fmt", "-check", "q.kelvane"},
      {"fmt", "-write=false", "q.kelvane"}, {"fmt", "-"},             {"version"},
  };
  for (const auto& args : commands) {
    for (const bool closed : {false, true}) {
      SCOPED_TRACE(testing::PrintToString(args) + (closed ? " >&-" : " >/dev/full"));
      Outcome o = clitest::Run(args, {.cwd = dir_.string(),
                                      .input = "main=rule{true}\n",
                                      .stdoutTo = closed ? "" : "/dev/full",
                                      .closeStdout = closed});
      EXPECT_EQ(o.code, 1);
      EXPECT_EQ(o.err, closed ? "Error writing output: Bad file descriptor\n"
                              : "Error writing output: No space left on device\n");
    }
  }
  // A command that writes nothing does not fail.
  Outcome o = clitest::Run({"fmt", "-check", "p.kelvane"}, {.cwd = dir_.string(), .closeStdout = true});
  EXPECT_EQ(o.code, 0);
  EXPECT_EQ(o.err, "");
}

// A file name can hold what a reader of the output takes for its own: a
// terminal command, a line of an LCOV record, the header of a diff that
// patch applies to another file. Such names are written escaped, or
// refused where the format cannot hold them.
TEST_F(Hostile, NamesThatLookLikeOutput) {
  const std::string hunk =
      "--- victim.kelvane\n+++ victim.kelvane\n@@ -1 +1 @@\n-main = rule { true }\n+main = rule { false }\n";
  const std::string name = "n\x1b[2J\n" + hunk + ".kelvane", stem = name.substr(0, name.size() - 8);
  // escaped is name in double quotes with \n escaped, and ESC as esc.
  const auto escaped = [&](const std::string& s, const std::string& esc) {
    std::string out = "\"";
    for (char c : s) out += c == '\n' ? "\\n" : c == '\x1b' ? esc : std::string(1, c);
    return out + "\"";
  };
  write("victim.kelvane", "main = rule { true }\n");
  write(name, "main=rule{true}\n");
  fs::create_directories(dir_ / "test" / stem);
  write("test/" + stem + "/pass.json", "{}");

  // fmt -diff names the file as the diff's headers do; patch changes only
  // the file the diff is for.
  Outcome diff = clitest::Run({"fmt", "-diff", name}, {.cwd = dir_.string()});
  EXPECT_EQ(diff.code, 2);
  EXPECT_TRUE(diff.out.starts_with(escaped(name, "\\033") + "\n--- " + escaped(name, "\\033") + "\t(original)\n"))
      << Esc(diff.out);
  clitest::Run({"-p0", "--batch", "--silent"}, {.cwd = dir_.string(), .input = diff.out, .program = "patch"});
  EXPECT_EQ(*file::ReadFile((dir_ / "victim.kelvane").string()), "main = rule { true }\n");

  // The text report quotes the names, also without colours.
  Outcome text = clitest::Run({"test", "-cover", name}, {.cwd = dir_.string(), .env = {"NO_COLOR=1"}});
  EXPECT_EQ(text.code, 0);
  EXPECT_EQ(Esc(text.out), Esc("PASS - " + escaped(name, "\\x1b") + "\n  PASS - " +
                               escaped("test/" + stem + "/pass.json", "\\x1b") + "\ncoverage: " + escaped(name, "\\x1b") +
                               ": rules 1/1 (100.0%), boolean expressions 1/1 (100.0%)\n"));

  // LCOV has no room for a line break in a path.
  Outcome lcov = clitest::Run({"test", "-color=false", "-coverprofile", "cov.info", name}, {.cwd = dir_.string()});
  EXPECT_EQ(lcov.code, 1);
  EXPECT_NE(lcov.out.find(red("Error writing coverage profile: path " + escaped(name, "\\x1b") +
                              " contains a control character")),
            std::string::npos)
      << Esc(lcov.out);
  EXPECT_FALSE(fs::exists(dir_ / "cov.info"));
}

// A test run ended by SIGTERM keeps every status line it had finished,
// whole, whether its output is a pipe (here) or a file.
TEST_F(Hostile, InterruptedTestKeepsFinishedResults) {
  fs::create_directories(dir_ / "test" / "slow");
  for (const char* name : {"a", "b"}) {
    write(std::string(name) + ".kelvane", "main = rule { true }\n");
    fs::create_directories(dir_ / "test" / name);
    write("test/" + std::string(name) + "/pass.json", "{}");
  }
  write("slow.kelvane", endless);
  write("test/slow/pass.json", "{}");
  Process p({"test", "-color=false"}, {.cwd = dir_.string()});
  // a and b are done well before slow, which never finishes by itself.
  std::this_thread::sleep_for(std::chrono::seconds(2));
  p.Signal(SIGTERM);
  Outcome o = p.Wait(std::chrono::seconds(30));
  EXPECT_EQ(o.code, -SIGTERM);
  EXPECT_EQ(o.out, "PASS - a.kelvane\n  PASS - test/a/pass.json\nPASS - b.kelvane\n  PASS - test/b/pass.json\n");
}

}  // namespace
}  // namespace kelvane::clitest
