// Whole-program tests of the process entry, the dispatcher and the flag
// handling shared by every command.

#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "run.h"

namespace kelvane::clitest {
namespace {

// Every text but "top" comes back without its last newline, so callers add the ending they expect:
// Dispatch appends "\n", and CommandFlags leaves it to red, which puts it after the resets. The
// file must exist and hold text, because pop_back needs a non-empty string.
std::string help(const std::string& name) {
  std::ifstream f("testdata/help/" + name + ".txt");
  std::stringstream ss;
  ss << f.rdbuf();
  std::string s = ss.str();
  if (name != "top") s.pop_back();  // stored with its final newline
  return s;
}

std::string red(const std::string& s) { return "\x1b[31m" + s + "\x1b[0m\x1b[0m\n"; }

const std::string kVersionLine = "Kelvane Simulator v0.10.2\n";
// Ends with an empty line, so the command's help can be appended directly.
const std::string kInvalidFlags =
    "Invalid flags before the subcommand. If these flags are for\n"
    "the subcommand, please put them after the subcommand.\n\n";

// The tables fill this by position: arguments, standard output, standard error, exit code.
// Swapping the two texts still compiles, so keep the order in mind when adding a case.
struct Case {
  std::vector<std::string> args;
  std::string out, err;
  int code;
};

void check(const Case& c) {
  SCOPED_TRACE(testing::PrintToString(c.args));
  Outcome o = Run(c.args);
  EXPECT_EQ(Esc(o.out), Esc(c.out));
  EXPECT_EQ(Esc(o.err), Esc(c.err));
  EXPECT_EQ(o.code, c.code);
}

TEST(Entry, Dispatch) {
  const std::string top = help("top");  // ends with the empty line
  // All of this goes to standard error. An unknown command stays 127 even with -h, but a help flag
  // wins over a stray flag before a known command: "-x -h fmt" prints the help of fmt with 0,
  // while "-x apply p.kelvane" is refused with 1.
  const Case cases[] = {
      {{}, "", top, 127},
      {{"foo"}, "", top, 127},
      {{"Apply"}, "", top, 127},  // case-sensitive
      {{"app"}, "", top, 127},    // no abbreviations
      {{""}, "", top, 127},
      {{"-x"}, "", top, 127},
      {{"-h"}, "", top, 0},
      {{"-help"}, "", top, 0},
      {{"--help"}, "", top, 0},
      {{"foo", "-h"}, "", top, 127},
      {{"--", "-h"}, "", top, 127},  // "--" ends the search for help
      {{"apply", "-h"}, "", help("apply") + "\n", 0},
      {{"apply", "p.kelvane", "--help"}, "", help("apply") + "\n", 0},
      {{"-x", "-h", "fmt"}, "", help("fmt") + "\n", 0},
      {{"doc", "-help"}, "", help("doc") + "\n", 0},
      {{"test", "-h"}, "", help("test") + "\n", 0},
      {{"-x", "apply", "p.kelvane"}, "", kInvalidFlags + help("apply") + "\n", 1},
      {{"--trace", "", "apply"}, "", kInvalidFlags + help("apply") + "\n", 1},
  };
  for (const Case& c : cases) check(c);
}

TEST(Entry, Version) {
  const std::string top = help("top");  // ends with the empty line
  // A version flag is found more widely than a help flag: it works after an unknown command and
  // even after "--". Only the listed spellings count, so "--v" and "-v=true" fall through to the
  // top help with 127.
  const Case cases[] = {
      {{"-v"}, kVersionLine, "", 0},
      {{"-version"}, kVersionLine, "", 0},
      {{"--version"}, kVersionLine, "", 0},
      {{"version"}, kVersionLine, "", 0},
      {{"version", "extra", "words"}, kVersionLine, "", 0},
      {{"version", "-color=false"}, kVersionLine, "", 0},  // no flag set
      {{"apply", "-v", "p.kelvane"}, kVersionLine, "", 0},
      {{"test", "-v"}, kVersionLine, "", 0},
      {{"fmt", "--", "--version"}, kVersionLine, "", 0},
      {{"foo", "-v"}, kVersionLine, "", 0},
      {{"version", "-h"}, "", "\n", 0},
      {{"-h", "-v"}, "", "\n", 0},  // becomes help for the version command
      {{"-V"}, "", top, 127},
      {{"--v"}, "", top, 127},
      {{"-v=true"}, "", top, 127},
  };
  for (const Case& c : cases) check(c);
}

TEST(Entry, CommandFlags) {
  // Unlike the dispatcher's messages, these go to standard output in red. A flag error is followed
  // by the command's help as a second red block with its own resets and newline. The last two
  // cases have valid flags and fail later, on missing files; "-v=true" after test is taken as that
  // command's flag, where a bare "-v" prints the version.
  const Case cases[] = {
      {{"apply", "-nope"}, red("flag provided but not defined: -nope") + red(help("apply")), "", 1},
      {{"fmt", "-write=maybe"},
       red("invalid boolean value \"maybe\" for -write: parse error") + red(help("fmt")), "", 1},
      {{"apply", "-config"}, red("flag needs an argument: -config") + red(help("apply")), "", 1},
      {{"test", "---run"}, red("bad flag syntax: ---run") + red(help("test")), "", 1},
      {{"doc", "-color=no"},
       red("invalid boolean value \"no\" for -color: parse error") + red(help("doc")), "", 1},
      {{"apply", "--h"}, red(help("apply")), "", 1},  // the parser's own help request
      {{"test", "-v=true", "-run", "x"},
       red("No Kelvane files were found to test.\n\nKelvane files are expected to end in in the "
           "extension \".kelvane\".\nYou may also specify explicit files on the command-line as "
           "arguments."),
       "", 1},
      {{"apply", "-color=false", "-trace", "-global", "a=1", "p.kelvane"},
       red("Error reading policy: open p.kelvane: no such file or directory"), "", 1},
  };
  for (const Case& c : cases) check(c);
}

}  // namespace
}  // namespace kelvane::clitest
