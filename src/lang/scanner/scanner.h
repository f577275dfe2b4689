#ifndef KELVANE_LANG_SCANNER_SCANNER_H_
#define KELVANE_LANG_SCANNER_SCANNER_H_

// Scanner turns the bytes of one source file into tokens. It records line
// starts and line directives in the file, inserts statement-ending
// semicolons at line ends, and reports lexical errors to a handler without
// stopping.

#include <functional>
#include <string>
#include <string_view>

#include "lang/token/file.h"
#include "lang/token/position.h"
#include "lang/token/token.h"

namespace kelvane::scanner {

using ErrorHandler = std::function<void(const token::Position&, const std::string&)>;

using Mode = unsigned;
inline constexpr Mode KeepComments = 1;      // return comments as COMMENT tokens
inline constexpr Mode NoAutoSemicolons = 2;  // never insert semicolons

struct Item {
  token::Pos pos;
  token::Token tok;
  // The identifier, keyword or literal text as written; ";" or "\n" for a
  // semicolon; empty for operators and EOF. Valid until the next Scan when
  // it is a comment with carriage returns or an ILLEGAL character, else for
  // as long as the source.
  std::string_view lit;
};

class Scanner {
 public:
  // Init prepares to scan src, which must outlive the scanner and be the
  // size file was added with.
  void Init(token::File* file, std::string_view src, ErrorHandler err, Mode mode);
  Item Scan();

  int ErrorCount = 0;

 private:
  void next();
  void nextSlow();
  // skipBytes consumes ch_ and the bytes after it that satisfy pred, which
  // accepts only ASCII bytes other than NUL and newline.
  template <class Pred>
  void skipBytes(Pred pred);
  void error(int64_t offset, const std::string& msg);
  void skipWhitespace();
  std::string_view scanIdentifier();
  token::Token scanNumber(bool seen_decimal_point, int64_t& start);
  std::string_view scanString();
  bool scanEscape();
  std::string_view scanComment();
  bool findLineEnd(int64_t offset) const;
  void interpretLineComment(std::string_view text, int64_t next_line);

  token::File* file_ = nullptr;
  std::string dir_;
  std::string_view src_;
  ErrorHandler err_;
  Mode mode_ = 0;

  char32_t ch_ = 0;  // kEOF at the end of input
  int64_t offset_ = 0;
  int64_t rdOffset_ = 0;
  int64_t lineOffset_ = 0;
  bool insertSemi_ = false;
  std::string buf_;  // storage for literals that are not a slice of src
};

// kEOF is the value of the current character at the end of input.
inline constexpr char32_t kEOF = static_cast<char32_t>(-1);

}  // namespace kelvane::scanner

#endif  // KELVANE_LANG_SCANNER_SCANNER_H_
