// Whole-program tests of fmt: standard input, files rewritten in place,
// -check, -check -diff, -write=false, "-" given twice, the errors, and a
// rewrite cut short by a signal.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "run.h"

namespace kelvane::clitest {
namespace {

namespace fs = std::filesystem;

std::string readFile(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

const std::string kMessy = readFile("testdata/fmt/messy.kelvane");
const std::string kCanonical = readFile("testdata/fmt/messy.golden");

// A fresh folder with messy.kelvane, canonical.kelvane and bad.kelvane.
class Fmt : public testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("kelvane_fmt_test." + std::to_string(::getpid()) + "." +
            testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    fs::copy_file("testdata/fmt/messy.kelvane", dir_ / "messy.kelvane");
    fs::copy_file("testdata/fmt/messy.golden", dir_ / "canonical.kelvane");
    fs::copy_file("testdata/fmt/bad.kelvane", dir_ / "bad.kelvane");
  }
  void TearDown() override { fs::remove_all(dir_); }

  Outcome run(const std::vector<std::string>& args, const std::string& input = "") {
    return clitest::Run(args, {.cwd = dir_.string(), .input = input});
  }
  std::string file(const std::string& name) const { return readFile(dir_ / name); }

  fs::path dir_;
};

TEST_F(Fmt, Stdin) {
  Outcome o = run({"fmt", "-"}, kMessy);
  EXPECT_EQ(o.out, kCanonical);  // no summary, no final newline
  EXPECT_EQ(o.err, "");
  EXPECT_EQ(o.code, 0);
}

TEST_F(Fmt, RewritesFiles) {
  ASSERT_EQ(::chmod((dir_ / "messy.kelvane").c_str(), 0600), 0);
  Outcome o = run({"fmt", "messy.kelvane", "canonical.kelvane"});
  EXPECT_EQ(Esc(o.out), Esc("\x1b[0m\x1b[1m\x1b[32m2 file(s) formatted.\x1b[0m\n"));
  EXPECT_EQ(o.code, 0);
  EXPECT_EQ(file("messy.kelvane"), kCanonical);
  EXPECT_EQ(file("canonical.kelvane"), kCanonical);
  struct stat st;
  ASSERT_EQ(::stat((dir_ / "messy.kelvane").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600u);  // the permission bits survive the rewrite
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), {}), 3);  // no temporary left

  o = run({"fmt", "-color=false", "canonical.kelvane"});
  EXPECT_EQ(o.out, "1 file(s) formatted.\n");
}

TEST_F(Fmt, Check) {
  Outcome o = run({"fmt", "-check", "canonical.kelvane", "messy.kelvane"});
  EXPECT_EQ(o.out, "messy.kelvane\n");
  EXPECT_EQ(o.code, 2);
  EXPECT_EQ(file("messy.kelvane"), kMessy);

  o = run({"fmt", "-check", "canonical.kelvane"});
  EXPECT_EQ(o.out, "");
  EXPECT_EQ(o.code, 0);
}

// -check -diff follows each name with the file's diff against its canonical
// text, which patch applies; -diff alone does the same. Nothing is written.
TEST_F(Fmt, CheckDiff) {
  fs::create_directory(dir_ / "sub dir");
  fs::copy_file(dir_ / "messy.kelvane", dir_ / "sub dir" / "messy.kelvane");
  for (const auto& flags : std::vector<std::vector<std::string>>{{"-check", "-diff"}, {"-diff"}}) {
    SCOPED_TRACE(testing::PrintToString(flags));
    std::vector<std::string> args = {"fmt"};
    args.insert(args.end(), flags.begin(), flags.end());
    args.insert(args.end(), {"canonical.kelvane", "messy.kelvane", "sub dir/messy.kelvane"});
    Outcome o = run(args);
    EXPECT_EQ(o.code, 2);
    EXPECT_EQ(o.err, "");
    EXPECT_TRUE(o.out.starts_with("messy.kelvane\n"
                                  "--- messy.kelvane\t(original)\n"
                                  "+++ messy.kelvane\t(formatted)\n"
                                  "@@ -1,17 +1,15 @@\n"))
        << o.out;
    EXPECT_NE(o.out.find("\nsub dir/messy.kelvane\n"
                         "--- sub dir/messy.kelvane\t(original)\n"
                         "+++ sub dir/messy.kelvane\t(formatted)\n"),
              std::string::npos)
        << o.out;
    EXPECT_EQ(file("messy.kelvane"), kMessy);

    // patch skips the name lines and gives both files their canonical text.
    Outcome p = clitest::Run({"-p0", "--batch", "--silent"},
                             {.cwd = dir_.string(), .input = o.out, .program = "patch"});
    EXPECT_EQ(p.code, 0) << p.out << p.err;
    EXPECT_EQ(file("messy.kelvane"), kCanonical);
    EXPECT_EQ(file("sub dir/messy.kelvane"), kCanonical);
    fs::copy_file("testdata/fmt/messy.kelvane", dir_ / "messy.kelvane", fs::copy_options::overwrite_existing);
    fs::copy_file("testdata/fmt/messy.kelvane", dir_ / "sub dir" / "messy.kelvane",
                  fs::copy_options::overwrite_existing);
  }

  Outcome o = run({"fmt", "-check", "-diff", "canonical.kelvane"});
  EXPECT_EQ(o.out, "");
  EXPECT_EQ(o.code, 0);
}

TEST_F(Fmt, ToStandardOutput) {
  // -write=false, and every file after "-", go to standard output.
  for (const auto& args : std::vector<std::vector<std::string>>{
           {"fmt", "-write=false", "messy.kelvane", "canonical.kelvane"},
           {"fmt", "-", "messy.kelvane"}}) {
    SCOPED_TRACE(testing::PrintToString(args));
    Outcome o = run(args, kMessy);
    EXPECT_EQ(o.out, kCanonical + kCanonical);
    EXPECT_EQ(o.code, 0);
    EXPECT_EQ(file("messy.kelvane"), kMessy);
  }
}

TEST_F(Fmt, StdinTwice) {
  Outcome o = run({"fmt", "messy.kelvane", "-", "-", "canonical.kelvane"}, "x=1");
  EXPECT_EQ(Esc(o.out), Esc("x = 1" + red("You may only specify '-' for stdin once.")));
  EXPECT_EQ(o.code, 1);
  EXPECT_EQ(file("messy.kelvane"), kCanonical);  // handled before the error
}

TEST_F(Fmt, Errors) {
  const std::string help = readFile("testdata/help/fmt.txt");
  struct Case {
    std::vector<std::string> args;
    std::string out;
  } cases[] = {
      {{"fmt"},
       red("Error: At least one file must be specified. If you're piping a policy in via\n"
           "stdin, then please specify '-'.") +
           red("\n" + help.substr(0, help.size() - 1))},
      {{"fmt", "nope.kelvane"},
       red("Error reading policy: open nope.kelvane: no such file or directory")},
      {{"fmt", "."}, red("Error reading policy: read .: is a directory")},
      {{"fmt", "messy.kelvane", "bad.kelvane", "canonical.kelvane"},
       red("Error parsing policy: bad.kelvane:1:9: expected operand, found 'EOF'")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    Outcome o = run(c.args);
    EXPECT_EQ(Esc(o.out), Esc(c.out));
    EXPECT_EQ(o.err, "");
    EXPECT_EQ(o.code, 1);
  }
  EXPECT_EQ(file("messy.kelvane"), kCanonical);  // files before the failing one keep their new text
  EXPECT_EQ(file("bad.kelvane"), readFile("testdata/fmt/bad.kelvane"));
}

// bigPolicy is a few megabytes of short rules that all need formatting.
std::string bigPolicy() {
  std::string s;
  for (int i = 0; i < 100000; ++i) s += "rule_" + std::to_string(i) + "   =   " + std::to_string(i) + " +1\n";
  return s;
}

// fmt ended by a signal at any moment leaves the old text or the new one,
// whole, and no other file beside it. SIGKILL, which cannot be held back,
// can come between the naming of the new file and its rename, and leave
// it beside the old text; the new file has a name only once it is whole,
// where the file system has unnamed files.
TEST_F(Fmt, KilledLeavesOldOrNewText) {
  const fs::path folder = dir_ / "big", p = folder / "big.kelvane";
  fs::create_directory(folder);
  const std::string old = bigPolicy();
  auto reset = [&] { std::ofstream(p, std::ios::binary | std::ios::trunc) << old; };
  reset();
  // A run to its end gives the new text, and how long a run takes.
  const auto start = std::chrono::steady_clock::now();
  Outcome o = clitest::Run({"fmt", "big.kelvane"}, {.cwd = folder.string()});
  const auto full = std::chrono::steady_clock::now() - start;
  ASSERT_EQ(o.code, 0) << o.out;
  const std::string canonical = readFile(p);
  ASSERT_NE(canonical, old);
  const int probe = ::open(folder.c_str(), O_TMPFILE | O_WRONLY, 0600);
  const bool unnamedFiles = probe >= 0;
  if (probe >= 0) ::close(probe);

  for (int sig : {SIGKILL, SIGTERM}) {
    // The moment of the signal steps towards the moment the file changes,
    // where a temporary file exists, and then stays around it: later after
    // a round that left the old text, earlier after one that left the new.
    auto delay = full / 2, step = full / 4;
    for (int round = 1; round <= 20; ++round) {
      SCOPED_TRACE(testing::Message() << "signal " << sig << ", round " << round);
      reset();
      {
        Process fmt({"fmt", "big.kelvane"}, {.cwd = folder.string()});
        std::this_thread::sleep_for(delay);
        fmt.Signal(sig);
        const int code = fmt.Wait().code;
        EXPECT_TRUE(code == 0 || code == -sig) << code;
      }
      const std::string now = readFile(p);
      EXPECT_TRUE(now == old || now == canonical) << "a text of " << now.size() << " bytes";
      delay += now == old ? step : -step;
      step = std::max(step / 2, full / 100);

      // Any other file is removed for the next round, and reported unless
      // it is a temporary file that SIGKILL left: one named only when whole,
      // where the file system has unnamed files.
      std::set<std::string> others;
      for (const fs::directory_entry& e : std::vector(fs::directory_iterator(folder), {})) {
        const std::string name = e.path().filename().string();
        if (name == "big.kelvane") continue;
        const bool temporary = name.starts_with(".big.kelvane.") && name.ends_with(".tmp");
        if (!(sig == SIGKILL && temporary && (!unnamedFiles || readFile(e.path()) == canonical))) {
          others.insert(name);
        }
        fs::remove(e.path());
      }
      EXPECT_EQ(others, std::set<std::string>{});
    }
  }
}

}  // namespace
}  // namespace kelvane::clitest
