// Whole-program tests of doc: Markdown of doc files found directly or in a
// folder, and the errors.

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "run.h"

namespace kelvane::clitest {
namespace {

namespace fs = std::filesystem;

// Binary mode keeps the bytes as stored. A file that cannot be opened gives an empty string, not
// an error, so it shows up only where the text is used.
std::string readFile(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

std::string red(const std::string& s) { return "\x1b[31m" + s + "\x1b[0m\x1b[0m\n"; }

TEST(Doc, Markdown) {
  // The Markdown files hold the text and the newline that ends the output.
  const std::string time = readFile("testdata/doc/time.md");
  // The first three cases must print the same text: the folder, the doc.kelvane inside it, and no
  // argument with that folder as the working directory.
  struct Case {
    std::vector<std::string> args;
    std::string cwd, want;
  } cases[] = {
      {{"doc", "testdata/doc/time"}, "", time},
      {{"doc", "testdata/doc/time/doc.kelvane"}, "", time},
      {{"doc"}, "testdata/doc/time", time},
      {{"doc", "-color=false", "testdata/doc/strings.kelvane"}, "",
       readFile("testdata/doc/strings.md")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    Outcome o = clitest::Run(c.args, {.cwd = c.cwd, .input = ""});
    EXPECT_EQ(o.out, c.want);
    EXPECT_EQ(o.code, 0);
  }
}

TEST(Doc, Errors) {
  // The folder exists but holds no doc.kelvane, so the error has to name that file inside it. The
  // process id keeps test processes running at the same time apart.
  const fs::path empty = fs::temp_directory_path() / ("kelvane_doc_test." + std::to_string(::getpid()));
  fs::create_directories(empty);
  std::string help = readFile("testdata/help/doc.txt");
  // red puts its own newline after the two resets, so the stored one has to go first.
  help.pop_back();
  // A read error quotes the path as it was looked up, while the syntax error gives only the file's
  // base name, then line and column.
  struct Case {
    std::vector<std::string> args;
    std::string out;
  } cases[] = {
      {{"doc", "a", "b"}, red(help)},
      {{"doc", "nope"}, red("Error reading \"nope\": open nope: no such file or directory")},
      {{"doc", empty.string()},
       red("Error reading \"" + (empty / "doc.kelvane").string() + "\": open " +
           (empty / "doc.kelvane").string() + ": no such file or directory")},
      {{"doc", "testdata/doc/bad_syntax.kelvane"},
       red("Error parsing doc file: bad_syntax.kelvane:2:6: expected ')', found 'EOF'")},
      {{"doc", "testdata/doc/two_imports.kelvane"},
       red("Error parsing doc file: At -: File should have exactly one import. The one import "
           "should be the import being documented.")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    Outcome o = clitest::Run(c.args);
    EXPECT_EQ(Esc(o.out), Esc(c.out));
    EXPECT_EQ(o.err, "");
    EXPECT_EQ(o.code, 1);
  }
  // Reached after a mismatch too, since a failed EXPECT does not leave the test.
  fs::remove_all(empty);
}

}  // namespace
}  // namespace kelvane::clitest
