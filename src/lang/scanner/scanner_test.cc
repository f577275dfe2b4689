/*
 * Compares the scanner's output, turned into text, with expected strings. A helper scans a source
 * to its end and returns one string of tokens and one of errors, so a table row needs only
 * literals. The line directive tests drive a Scanner directly, because they need the FileSet
 * afterwards to turn a token's Pos into a file, line and column. The last test covers how an
 * ErrorList sorts, thins out and words its entries.
 */
#include "lang/scanner/scanner.h"

#include <gtest/gtest.h>

#include "lang/scanner/error.h"
#include "lang/token/fileset.h"

namespace kelvane::scanner {
namespace {

using token::Token;

struct Scanned {
  std::string tokens;  // "KIND lit" joined by " | "
  std::string errors;  // "line:col: msg" joined by "; "
};

Scanned scan(std::string_view src, Mode mode = KeepComments, const std::string& name = "") {
  // Each call has its own FileSet, and with the empty default name p.String() prints just "1:3",
  // without a file.
  token::FileSet fs;
  token::File* f = fs.AddFile(name, -1, static_cast<int64_t>(src.size()));
  Scanned out;
  Scanner s;
  s.Init(f, src,
         [&](const token::Position& p, const std::string& msg) {
           if (!out.errors.empty()) out.errors += "; ";
           out.errors += p.String() + ": " + msg;
         },
         mode);
  // The bound turns a scan that never reaches EOF into a failed comparison instead of a hang.
  // Cases must stay below 1000 tokens.
  for (int i = 0; i < 1000; ++i) {
    Item it = s.Scan();
    if (it.tok == Token::EOF_) break;
    if (!out.tokens.empty()) out.tokens += " | ";
    out.tokens += token::String(it.tok);
    // An inserted semicolon has a newline as its text and is shown with a visible backslash and n;
    // one typed in the source is a bare ";".
    if (it.tok == Token::SEMICOLON && it.lit == "\n") {
      out.tokens += "\\n";
    } else if (!it.lit.empty() && it.tok != Token::SEMICOLON) {
      // The text is copied at once, because some views, such as a comment with carriage returns,
      // last only until the next Scan.
      out.tokens += " " + std::string(it.lit);
    }
  }
  return out;
}

TEST(Scanner, Tokens) {
  struct Case {
    std::string_view src, tokens;
  } cases[] = {
      {"x = 1\ny = 2", "IDENT x | = | INT 1 | ;\\n | IDENT y | = | INT 2 | ;\\n"},
      {"return\nx", "return return | IDENT x | ;\\n"},
      {"break\ncontinue\n", "break break | ;\\n | continue continue | ;\\n"},
      {"a and\nb", "IDENT a | and and | IDENT b | ;\\n"},
      {"f(\n)\n", "IDENT f | ( | ) | ;\\n"},
      {"[1,\n2]", "[ | INT 1 | , | INT 2 | ] | ;\\n"},
      {"\"s\"\n", "STRING \"s\" | ;\\n"},
      {"x = 1 # note\n", "IDENT x | = | INT 1 | ;\\n | COMMENT # note"},
      {"x = 1 // note\r\n", "IDENT x | = | INT 1 | ;\\n | COMMENT // note"},
      {"a /* c */ + b", "IDENT a | COMMENT /* c */ | + | IDENT b | ;\\n"},
      {"a /* c */\nb", "IDENT a | ;\\n | COMMENT /* c */ | IDENT b | ;\\n"},
      {"a /* c */ # d\nb", "IDENT a | ;\\n | COMMENT /* c */ | COMMENT # d | IDENT b | ;\\n"},
      {"a /* c\n */ b", "IDENT a | ;\\n | COMMENT /* c\n */ | IDENT b | ;\\n"},
      {"a /* c */ /* d */ b", "IDENT a | COMMENT /* c */ | COMMENT /* d */ | IDENT b | ;\\n"},
      {"#", "COMMENT #"},
      // Carriage returns leave comments, except the last one between a '*'
      // and a '/', which would otherwise close a comment early.
      {"a /* c\r\n */", "IDENT a | ;\\n | COMMENT /* c\n */"},
      {"a /* c*\r\r/ d */", "IDENT a | ;\\n | COMMENT /* c*\r/ d */"},
      {"a /*\r*/", "IDENT a | ;\\n | COMMENT /**/"},
      {"x;y", "IDENT x | ; | IDENT y | ;\\n"},
      {"a+=1 b-=2 c*=3 d/=4 e%=5",
       "IDENT a | += | INT 1 | IDENT b | -= | INT 2 | IDENT c | *= | INT 3 | IDENT d | /= | "
       "INT 4 | IDENT e | %= | INT 5 | ;\\n"},
      {"a<b<=c>d>=e==f!=g!h=i", "IDENT a | < | IDENT b | <= | IDENT c | > | IDENT d | >= | "
                               "IDENT e | == | IDENT f | != | IDENT g | ! | IDENT h | = | "
                               "IDENT i | ;\\n"},
      {"x.y:{}", "IDENT x | . | IDENT y | : | { | } | ;\\n"},
      {"a is not b", "IDENT a | is is | not not | IDENT b | ;\\n"},
      {"1 1.5 .5 1. 1e3 1E+3 2.5e-1 0x1F 017 09.5 09e1",
       "INT 1 | FLOAT 1.5 | FLOAT .5 | FLOAT 1. | FLOAT 1e3 | FLOAT 1E+3 | FLOAT 2.5e-1 | "
       "INT 0x1F | INT 017 | FLOAT 09.5 | FLOAT 09e1 | ;\\n"},
      {"caf\xc3\xa9 x\xd9\xa3", "IDENT caf\xc3\xa9 | IDENT x\xd9\xa3 | ;\\n"},
      {"\xef\xbb\xbfx", "IDENT x | ;\\n"},  // leading byte order mark
      {"a", "IDENT a | ;\\n"},
      {"", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.src);
    Scanned s = scan(c.src);
    EXPECT_EQ(s.tokens, c.tokens);
    EXPECT_EQ(s.errors, "");
  }
}

TEST(Scanner, CommentsSkipped) {
  // Dropping comments leaves the semicolon inserted before them in place.
  EXPECT_EQ(scan("x # c\ny", 0).tokens, "IDENT x | ;\\n | IDENT y | ;\\n");
  EXPECT_EQ(scan("x /* c */ y", 0).tokens, "IDENT x | IDENT y | ;\\n");
  EXPECT_EQ(scan("x\n", NoAutoSemicolons).tokens, "IDENT x");
}

// Errors point at the offending spot: in "\x4g" the quote is column 1 and the g column 5, while an
// unterminated string is reported at its opening quote. One bad byte can give two errors: 0xFF
// fails as encoding and again as a character, and its token text is U+FFFD.
TEST(Scanner, Errors) {
  // The row with a NUL passes explicit lengths (3 and 25), since a string_view made from a plain
  // literal would end at the NUL.
  struct Case {
    std::string_view src, tokens, errors;
  } cases[] = {
      {"0x", "INT 0x | ;\\n", "1:1: illegal hexadecimal number"},
      {"09", "INT 09 | ;\\n", "1:1: illegal octal number"},
      {"\"abc\nx", "STRING \"abc | ;\\n | IDENT x | ;\\n", "1:1: string literal not terminated"},
      {"\"abc", "STRING \"abc | ;\\n", "1:1: string literal not terminated"},
      {"a ` b", "IDENT a | ILLEGAL ` | IDENT b | ;\\n", "1:3: illegal character U+0060 '`'"},
      {"&", "ILLEGAL &", "1:1: illegal character U+0026 '&'"},
      {"x $\n", "IDENT x | ILLEGAL $ | ;\\n", "1:3: illegal character U+0024 '$'"},
      {std::string_view("a \0", 3), std::string_view("IDENT a | ILLEGAL \0 | ;\\n", 25),
       "1:3: illegal character NUL; 1:3: illegal character U+0000"},
      {"/* never closed", "COMMENT /* never closed", "1:1: comment not terminated"},
      {"x\xef\xbb\xbf", "IDENT x | ILLEGAL \xef\xbb\xbf | ;\\n", "1:2: illegal byte order mark"},
      {"\xff", "ILLEGAL \xef\xbf\xbd",
       "1:1: illegal UTF-8 encoding; 1:1: illegal character U+FFFD '\xef\xbf\xbd'"},
      {R"("\q")", R"(STRING "\q" | ;\n)", "1:3: unknown escape sequence"},
      {R"("\x4g")", R"(STRING "\x4g" | ;\n)", "1:5: illegal character U+0067 'g' in escape sequence"},
      {R"("\400")", R"(STRING "\400" | ;\n)", "1:3: escape sequence is invalid Unicode code point"},
      {R"("\ud800")", R"(STRING "\ud800" | ;\n)",
       "1:3: escape sequence is invalid Unicode code point"},
      {R"("\U00110000")", R"(STRING "\U00110000" | ;\n)",
       "1:3: escape sequence is invalid Unicode code point"},
      {R"("\a\b\f\n\r\t\v\\\"\101\x41\u00e9\U0001F600")",
       R"(STRING "\a\b\f\n\r\t\v\\\"\101\x41\u00e9\U0001F600" | ;\n)", ""},
      {"\"\\", "STRING \"\\ | ;\\n",
       "1:3: escape sequence not terminated; 1:1: string literal not terminated"},
      {"\"\\x1", "STRING \"\\x1 | ;\\n",
       "1:5: escape sequence not terminated; 1:1: string literal not terminated"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.src);
    Scanned s = scan(c.src);
    EXPECT_EQ(s.tokens, c.tokens);
    EXPECT_EQ(s.errors, c.errors);
  }
}

TEST(Scanner, LineDirectives) {
  token::FileSet fs;
  std::string src = "a\nb\n//line other.kelvane:10\nc\n#line x.kelvane:5\nd\n";
  token::File* f = fs.AddFile("dir/p.kelvane", -1, static_cast<int64_t>(src.size()));
  Scanner s;
  s.Init(f, src, nullptr, 0);
  std::vector<std::string> where;
  for (Item it = s.Scan(); it.tok != Token::EOF_; it = s.Scan()) {
    if (it.tok == Token::IDENT) where.push_back(fs.PositionOf(it.pos).String());
  }
  EXPECT_EQ(where, (std::vector<std::string>{"dir/p.kelvane:1:1", "dir/p.kelvane:2:1",
                                             "dir/other.kelvane:10:1", "dir/other.kelvane:12:1"}));
}

// The directives fail for a zero line, a non-numeric line, a start after column 1, a block comment
// and a missing number. Each source needs an identifier, as the loop stops only there.
TEST(Scanner, IgnoredDirectives) {
  for (std::string_view src : {"//line x:0\na", "//line x:y\na", " //line x:3\na",
                               "/*line x:3*/\na", "//line x\na"}) {
    token::FileSet fs;
    token::File* f = fs.AddFile("p", -1, static_cast<int64_t>(src.size()));
    Scanner s;
    s.Init(f, src, nullptr, 0);
    Item it = s.Scan();
    while (it.tok != Token::IDENT) it = s.Scan();
    EXPECT_EQ(fs.PositionOf(it.pos).String(), "p:2:1") << src;
  }
}

TEST(ErrorList, Text) {
  ErrorList l;
  EXPECT_EQ(l.Message(), "no errors");
  EXPECT_FALSE(l.Err());
  l.Add({"b.kelvane", 0, 1, 1}, "z");
  l.Add({"a.kelvane", 0, 3, 5}, "y");
  l.Add({"a.kelvane", 0, 3, 5}, "x");
  l.Add({"a.kelvane", 0, 2, 9}, "w");
  // Sorts by file, then line, and by text where positions are equal, giving w, x, y, z. Message
  // then shows w and counts the other three.
  l.Sort();
  EXPECT_EQ(l.Message(), "a.kelvane:2:9: w (and 3 more errors)");
  EXPECT_EQ(l[1].Msg, "x");
  // x and y share a.kelvane:3:5, so one of them goes and three entries remain.
  l.RemoveMultiples();
  EXPECT_EQ(l.Len(), 3u);
  ErrorList one;
  one.Add({}, "bare");
  EXPECT_EQ(one.Message(), "bare");
  EXPECT_EQ(one.Err().Message(), "bare");
}

}  // namespace
}  // namespace kelvane::scanner
