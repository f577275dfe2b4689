/*
 * Parses small policies, runs the checks on them and compares the findings as text. A helper does
 * the parsing and formatting for the table, and its flag leaves out the main rule check. The
 * expected strings fix both the wording and the order of findings, which follows the order of the
 * checks first and the source position second. The last test also compares the message of the
 * combined error.
 */
#include "lang/semantic/semantic.h"

#include <gtest/gtest.h>

#include "base/error_list.h"
#include "lang/parser/parser.h"

namespace kelvane::semantic {
namespace {

// findings runs the checks over src and lists "type@line:col message".
std::string findings(std::string_view src, bool module = false) {
  token::FileSet fs;
  parser::FileResult r = parser::ParseFile(fs, "p.kelvane", src);
  // A source must parse without error, so that the findings come from the checks alone.
  EXPECT_FALSE(r.err) << r.err.Message();
  // SkipCheckers is a span that only refers to this array, so the array has to live until Check
  // returns.
  const Checker skip[] = {CheckMain};
  Error err = Check({r.file.get(), &fs, module ? std::span<const Checker>(skip)
                                                : std::span<const Checker>()});
  if (!err) return "";
  std::string out;
  // The list is flat, so each entry can be read directly as a CheckError.
  for (const Error& e : err.As<ErrorList>()->errors()) {
    const auto* ce = e.As<CheckError>();
    // One line per finding: the type, "|" and the message with its own position in front, if it
    // has one. A no-main finding has none.
    out += ce->Type + "|" + ce->Message() + "\n";
  }
  return out;
}

TEST(Semantic, Findings) {
  struct Case {
    std::string_view src, want;
  } cases[] = {
      {"main = rule { true }", ""},
      {"x = 1", "no-main|\"main\" rule was not found, every policy must have a \"main\" rule\n"},
      {"main += 1", ""},
      {"main.x = 1", "no-main|\"main\" rule was not found, every policy must have a \"main\" rule\n"},
      {"import \"time\"\nx = time\nt = time.now\nmain = 1",
       "import-selector-required|p.kelvane:2:5: import \"time\" cannot be accessed without a "
       "selector expression\n"},
      {"import \"time\"\ntime = 1\nmain = 1",
       "import-selector-required|p.kelvane:2:1: import \"time\" cannot be accessed without a "
       "selector expression\n"
       "import-assign-prohibited|p.kelvane:2:1: assignment to import \"time\" prohibited\n"},
      {"import \"strings\" as s\nstrings = 1\nmain = 1", ""},
      {"import \"time\"\ntime.x = 1\na.time = 1\ntime[\"k\"] = 1\nx[time] = 1\nmain = 1",
       "import-selector-required|p.kelvane:4:1: import \"time\" cannot be accessed without a "
       "selector expression\n"
       "import-selector-required|p.kelvane:5:3: import \"time\" cannot be accessed without a "
       "selector expression\n"
       "import-assign-prohibited|p.kelvane:2:1: assignment to import \"time\" prohibited\n"
       "import-assign-prohibited|p.kelvane:3:3: assignment to import \"time\" prohibited\n"
       "import-assign-prohibited|p.kelvane:4:1: assignment to import \"time\" prohibited\n"},
      {"import \"time\"\nf = func() { time = 2 }\nmain = f(time).x",
       // f(time).x is a selector: nothing inside it is examined.
       "import-selector-required|p.kelvane:2:14: import \"time\" cannot be accessed without a "
       "selector expression\n"},
      {"import \"\"\nimport \"a b\"\nimport \"a-b\"\nimport \"a-b\" as ab\nimport \"rule\"\n"
       "import \"foo/bar\"\nimport \"x.y\" as xy\nimport \"t\\u00e9\"\nmain = 1",
       "import-bad-path|p.kelvane:1:1: invalid import path \"\\\"\\\"\"\n"
       "import-bad-path|p.kelvane:2:1: invalid import path \"\\\"a b\\\"\"\n"
       "import-ident-required|p.kelvane:3:1: import path \"\\\"a-b\\\"\" cannot be used as an "
       "identifier; use the \"as\" clause to specify a local name for this import\n"
       "import-ident-required|p.kelvane:5:1: import path \"\\\"rule\\\"\" cannot be used as an "
       "identifier; use the \"as\" clause to specify a local name for this import\n"
       "import-ident-required|p.kelvane:6:1: import path \"\\\"foo/bar\\\"\" cannot be used as "
       "an identifier; use the \"as\" clause to specify a local name for this import\n"},
      {"break\nmain = 1", "break|p.kelvane:1:1: `break` found outside of a for loop\n"},
      {"for x as y { if y { continue } }\nmain = 1", ""},
      {"for x as y { f = func() { break } }\nmain = 1", ""},
      {"f = func() { continue }\nmain = 1",
       "break|p.kelvane:1:14: `continue` found outside of a for loop\n"},
      {"import \"time\"\nx = time\ntime = 1\nbreak",
       "no-main|\"main\" rule was not found, every policy must have a \"main\" rule\n"
       "import-selector-required|p.kelvane:2:5: import \"time\" cannot be accessed without a "
       "selector expression\n"
       "import-selector-required|p.kelvane:3:1: import \"time\" cannot be accessed without a "
       "selector expression\n"
       "import-assign-prohibited|p.kelvane:3:1: assignment to import \"time\" prohibited\n"
       "break|p.kelvane:4:1: `break` found outside of a for loop\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.src);
    EXPECT_EQ(findings(c.src), c.want);
  }
}

// The same source that lacks a main rule gives no finding once CheckMain is skipped.
TEST(Semantic, ModulesSkipMain) {
  EXPECT_EQ(findings("x = 1", true), "");
  token::FileSet fs;
  // r holds the tree that Check is given a plain pointer to, so it must stay alive during the
  // call.
  parser::FileResult r = parser::ParseFile(fs, "p.kelvane", "x = 1\nbreak");
  // The empty braces leave SkipCheckers empty, so CheckMain runs here.
  Error err = Check({r.file.get(), &fs, {}});
  // The combined text starts with a count, gives each finding a tab and "* ", and ends with a
  // blank line. The main rule finding comes first and has no position.
  EXPECT_EQ(err.Message(),
            "2 errors occurred:\n"
            "\t* \"main\" rule was not found, every policy must have a \"main\" rule\n"
            "\t* p.kelvane:2:1: `break` found outside of a for loop\n\n");
}

}  // namespace
}  // namespace kelvane::semantic
