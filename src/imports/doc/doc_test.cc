/*
 * Checks the doc reader and the Markdown renderer together, from source text to final output. Each
 * case goes through the syntax parser, then Parse, then FormatMarkdown, and whichever step fails
 * first supplies the text that is compared. One table covers accepted files and the other the
 * reader's messages with their positions.
 */
#include <gtest/gtest.h>

#include "imports/doc/markdown.h"
#include "imports/doc/parse.h"
#include "lang/parser/parser.h"

namespace kelvane::doc {
namespace {

// render reads a doc file and returns its Markdown or its error text.
std::string render(std::string_view src) {
  token::FileSet fset;
  parser::FileResult r = parser::ParseFile(fset, "doc.kelvane", src);
  // The prefix tells a syntax error apart from an error of the doc reader, so a case meant for the
  // reader can't pass on a parser failure.
  if (r.err) return "syntax: " + r.err.Message();
  Result<Import> imp = Parse(*r.file, fset);
  if (!imp.ok()) return imp.error().Message();
  return FormatMarkdown(*imp);
}

// Expected texts are exact, down to the blank line after each block and the trailing space of an
// undocumented key ("* `other` - "). In the last case, T = config creates the type T but adds no
// field and no documentation, so an empty type section appears and no configuration section.
TEST(Doc, Markdown) {
  struct Case {
    std::string src, want;
  } cases[] = {
      {"import \"x\"", "# Import: x\n\n"},
      {"# The x import.\n# Second line.\nimport \"x\"",
       "# Import: x\n\nThe x import.\nSecond line.\n\n"},
      // values, functions with and without arguments
      {"import \"time\"\n# The current time.\ntime.now\n# Loads a time.\ntime.load(s, "
       "layout)\ntime.today()\ntime.a.b.c",
       "# Import: time\n\n### time.now\n\nThe current time.\n\n### time.load(s, layout)\n\n"
       "Loads a time.\n\n### time.today()\n\n### time.a.b.c\n\n"},
      // a comment separated by a blank line documents nothing
      {"import \"x\"\n# Not the doc.\n\nx.y", "# Import: x\n\n### x.y\n\n"},
      // configuration: its own doc and a list of keys
      {"import \"x\"\n# How to configure.\nconfig\n# The key.\nconfig.key\nconfig.other",
       "# Import: x\n\n## Configuration\n\nHow to configure.\n\n* `key` - The key.\n\n"
       "* `other` - \n\n"},
      {"import \"x\"\nconfig", "# Import: x\n\n"},  // nothing documented: no section
      // types, in name order whatever the order of the assignments
      {"import \"time\"\n# Load.\nTime = time.load(s)\nA = time.a\nTime.year\n# Zone.\n"
       "Time.zone(name)\nA.b",
       "# Import: time\n\n### time.load(s)\n\nLoad.\n\n### time.a\n\n## Type: A\n\n### A.b\n\n"
       "## Type: Time\n\n### Time.year\n\n### Time.zone(name)\n\nZone.\n\n"},
      {"import \"x\"\nT = config", "# Import: x\n\n## Type: T\n\n"},
  };
  for (const Case& c : cases) {
    // Puts the source of the case into a failure message, since the cases have no names.
    SCOPED_TRACE(c.src);
    EXPECT_EQ(render(c.src), c.want);
  }
}

// Positions are line:column of the offending node, not always of the statement: the alias y in the
// first line is at 1:15, and the literal 1 in x.f(a, 1) is at 2:8. In "x.y;;" the first semicolon
// ends the statement and the second, at 2:5, is an empty one.
TEST(Doc, Errors) {
  // The position prints as "-" because a wrong number of imports has no single place to point to;
  // no import and two imports give the same text.
  const std::string kOne =
      "At -: File should have exactly one import. The one import should be the import being "
      "documented.";
  struct Case {
    std::string src, want;
  } cases[] = {
      {"x = 1", kOne},
      {"import \"a\"\nimport \"b\"", kOne},
      {"import \"x\" as y", "At doc.kelvane:1:15: import cannot be aliased for docs"},
      {"import \"x\"\nTime.year\nTime = x.load()",
       "At doc.kelvane:2:1: unknown type being documented: Time"},
      {"import \"x\"\nif a {\n}", "At doc.kelvane:2:1: invalid statement type for doc file: IfStmt"},
      {"import \"x\"\nx.y;;", "At doc.kelvane:2:5: invalid statement type for doc file: EmptyStmt"},
      {"import \"x\"\n\"s\"", "At doc.kelvane:2:1: invalid expression type for doc file: BasicLit"},
      {"import \"x\"\nx.y[1]", "At doc.kelvane:2:1: invalid expression type for doc file: IndexExpr"},
      {"import \"x\"\nfoo", "At doc.kelvane:2:1: only 'config' can be documented alone"},
      {"import \"x\"\nx.a = x.b", "At doc.kelvane:2:1: assignment must be to an identifier"},
      {"import \"x\"\nx = x.b", "At doc.kelvane:2:1: type name cannot be import name"},
      {"import \"x\"\nf(a)", "At doc.kelvane:2:1: function call must be on a selector expression"},
      {"import \"x\"\nx.f(a, 1)", "At doc.kelvane:2:8: argument must be an identifier"},
      {"import \"x\"\nf().y", "At doc.kelvane:2:1: selectors only valid on other selectors, i.e. x.y.z"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.src);
    EXPECT_EQ(render(c.src), c.want);
  }
}

}  // namespace
}  // namespace kelvane::doc
