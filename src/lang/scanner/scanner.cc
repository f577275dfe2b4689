#include "lang/scanner/scanner.h"

#include <charconv>

#include "base/path.h"
#include "base/text.h"
#include "base/unicode.h"
#include "base/utf8.h"
#include "lang/token/fileset.h"

namespace kelvane::scanner {

using token::Token;

namespace {

constexpr char32_t kBOM = 0xFEFF;

inline bool isLetter(char32_t ch) {
  if (ch < 0x80) return (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || ch == '_';
  return ch != kEOF && unicode::IsLetter(ch);
}

inline bool isDigit(char32_t ch) {
  if (ch < 0x80) return ch >= '0' && ch <= '9';
  return ch != kEOF && unicode::IsDigit(ch);
}

bool isWordByte(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || (c >= '0' && c <= '9');
}
bool isBlankByte(unsigned char c) { return c == ' ' || c == '\t' || c == '\r'; }
// NUL and bytes from 0x80 up are left out on purpose: skipBytes stops there, and next() then
// reports or decodes them. The block comment and string tests below inherit this.
bool isLineCommentByte(unsigned char c) { return c != '\n' && c != 0 && c < 0x80; }
bool isBlockCommentByte(unsigned char c) { return c != '*' && isLineCommentByte(c); }
bool isStringByte(unsigned char c) { return c != '"' && c != '\\' && isLineCommentByte(c); }

}  // namespace

// Offsets in src become positions through file, so both must have the same size; a mismatch is
// fatal. Every scanning field is reset, which lets one Scanner be used for several sources in
// turn.
void Scanner::Init(token::File* file, std::string_view src, ErrorHandler err, Mode mode) {
  if (file->Size() != static_cast<int64_t>(src.size())) {
    std::string msg = "file size (" + std::to_string(file->Size()) + ") does not match src len (" +
                      std::to_string(src.size()) + ")";
    token::Fatal(msg.c_str());
  }
  file_ = file;
  std::string name = file->Name();
  size_t slash = name.rfind('/');
  dir_ = slash == std::string::npos ? "" : name.substr(0, slash + 1);
  src_ = src;
  err_ = std::move(err);
  mode_ = mode;
  // A blank, since a newline here would make the first next() record a line start at offset 0.
  ch_ = ' ';
  offset_ = rdOffset_ = lineOffset_ = 0;
  insertSemi_ = false;
  ErrorCount = 0;
  next();
  if (ch_ == kBOM) next();  // a byte order mark at the very start is ignored
}

void Scanner::error(int64_t offset, const std::string& msg) {
  // The handler may be empty; the error is counted all the same.
  if (err_) err_(file_->PositionOf(file_->PosOf(offset)), msg);
  ++ErrorCount;
}

// next reads the next character into ch_. The common case, a plain ASCII
// byte after a character that is not a newline, is inlined.
inline void Scanner::next() {
  if (rdOffset_ < static_cast<int64_t>(src_.size()) && ch_ != '\n') {
    const auto b = static_cast<unsigned char>(src_[rdOffset_]);
    if (b != 0 && b < 0x80) {
      offset_ = rdOffset_++;
      ch_ = b;
      return;
    }
  }
  nextSlow();
}

void Scanner::nextSlow() {
  const int64_t n = static_cast<int64_t>(src_.size());
  if (rdOffset_ < n) {
    offset_ = rdOffset_;
    // A line start is recorded when the character after the newline is read, not at the newline
    // itself. Until then lineOffset_ still belongs to the line being ended, which scanComment
    // relies on.
    if (ch_ == '\n') {
      lineOffset_ = offset_;
      file_->AddLine(offset_);
    }
    char32_t r = static_cast<unsigned char>(src_[rdOffset_]);
    int w = 1;
    if (r == 0) {
      error(offset_, "illegal character NUL");
    } else if (r >= 0x80) {
      utf8::Decoded d = utf8::DecodeRune(src_.substr(rdOffset_));
      r = d.rune;
      w = d.width;
      // The width tells a broken sequence from a correctly encoded U+FFFD, which decodes to the
      // same rune but is three bytes wide.
      if (r == utf8::kRuneError && w == 1) {
        error(offset_, "illegal UTF-8 encoding");
      } else if (r == kBOM && offset_ > 0) {
        error(offset_, "illegal byte order mark");
      }
    }
    rdOffset_ += w;
    ch_ = r;
  } else {
    // At the end offset_ equals the source size, so literals cut with it reach the last byte.
    // Further calls change nothing: ch_ is kEOF by then, and no line is added twice.
    offset_ = n;
    if (ch_ == '\n') {
      lineOffset_ = offset_;
      file_->AddLine(offset_);
    }
    ch_ = kEOF;
  }
}

// Skips a run of bytes after ch_, which the caller has already accepted, and loads the first byte
// that fails pred. The loop bypasses next(), so pred must refuse newlines, NUL and bytes from 0x80
// up, or lines and errors would be missed. With "abc+" and ch_ at 'a', rdOffset_ goes from 1 to 3,
// and next() leaves ch_ at '+' with offset_ 3.
template <class Pred>
void Scanner::skipBytes(Pred pred) {
  const auto* p = reinterpret_cast<const unsigned char*>(src_.data());
  const int64_t n = static_cast<int64_t>(src_.size());
  int64_t j = rdOffset_;
  while (j < n && pred(p[j])) ++j;
  rdOffset_ = j;
  next();  // ch_ is not a newline: no line start to record
}

void Scanner::skipWhitespace() {
  while (true) {
    if (ch_ == ' ' || ch_ == '\t' || ch_ == '\r') {
      // When a semicolon is due the newline is left in place, because Scan has to turn it into
      // one.
      skipBytes(isBlankByte);
    } else if (ch_ == '\n' && !insertSemi_) {
      next();
    } else {
      return;
    }
  }
}

// Digits are accepted from the first character on, so the caller must have checked that ch_ is a
// letter.
std::string_view Scanner::scanIdentifier() {
  const int64_t offs = offset_;
  while (true) {
    if (ch_ < 0x80) {
      if (!isWordByte(static_cast<unsigned char>(ch_))) break;
      skipBytes(isWordByte);
    } else if (isLetter(ch_) || isDigit(ch_)) {
      next();
    } else {
      break;
    }
  }
  return src_.substr(offs, offset_ - offs);
}

Token Scanner::scanNumber(bool seen_decimal_point, int64_t& start) {
  auto mantissa = [this](int base) {
    while (text::DigitValue(ch_) < base) next();
  };
  start = offset_;
  Token tok = Token::INT;
  if (seen_decimal_point) {
    --start;
    tok = Token::FLOAT;
    mantissa(10);
    goto exponent;
  }
  if (ch_ == '0') {
    next();
    if (ch_ == 'x' || ch_ == 'X') {
      next();
      mantissa(16);
      if (offset_ - start <= 2) error(start, "illegal hexadecimal number");
      return tok;
    }
    bool seen_decimal_digit = false;
    mantissa(8);
    if (ch_ == '8' || ch_ == '9') {
      seen_decimal_digit = true;
      mantissa(10);
    }
    if (ch_ == '.' || ch_ == 'e' || ch_ == 'E') goto fraction;
    if (seen_decimal_digit) error(start, "illegal octal number");
    return tok;
  }
  mantissa(10);
fraction:
  if (ch_ == '.') {
    tok = Token::FLOAT;
    next();
    mantissa(10);
  }
exponent:
  if (ch_ == 'e' || ch_ == 'E') {
    tok = Token::FLOAT;
    next();
    if (ch_ == '-' || ch_ == '+') next();
    mantissa(10);
  }
  return tok;
}

bool Scanner::scanEscape() {
  const int64_t offs = offset_;
  int n;
  uint32_t base, max;
  switch (ch_) {
    case 'a': case 'b': case 'f': case 'n': case 'r': case 't': case 'v': case '\\': case '"':
      next();
      return true;
    case '0': case '1': case '2': case '3': case '4': case '5': case '6': case '7':
      n = 3, base = 8, max = 255;
      break;
    case 'x':
      next();
      n = 2, base = 16, max = 255;
      break;
    case 'u':
      next();
      n = 4, base = 16, max = utf8::kMaxRune;
      break;
    case 'U':
      next();
      n = 8, base = 16, max = utf8::kMaxRune;
      break;
    default:
      error(offs, ch_ == kEOF ? "escape sequence not terminated" : "unknown escape sequence");
      return false;
  }
  uint32_t x = 0;
  for (; n > 0; --n) {
    const auto d = static_cast<uint32_t>(text::DigitValue(ch_));
    if (d >= base) {
      error(offset_, ch_ == kEOF ? "escape sequence not terminated"
                                 : "illegal character " + text::QuoteRune(ch_) +
                                       " in escape sequence");
      return false;
    }
    x = x * base + d;
    next();
  }
  if (x > max || (x >= 0xD800 && x < 0xE000)) {
    error(offs, "escape sequence is invalid Unicode code point");
    return false;
  }
  return true;
}

// Returns the literal as written, with its quotes and with escapes undecoded. A newline ends an
// unterminated string but is not consumed, so it can still yield a semicolon.
std::string_view Scanner::scanString() {
  const int64_t offs = offset_ - 1;  // the opening quote
  while (true) {
    const char32_t ch = ch_;
    if (ch == '\n' || ch == kEOF) {
      error(offs, "string literal not terminated");
      break;
    }
    if (ch < 0x80 && isStringByte(static_cast<unsigned char>(ch))) {
      skipBytes(isStringByte);
      continue;
    }
    // Stepping on before the tests consumes the closing quote and puts ch_ where scanEscape
    // expects it. An escaped quote is consumed there and so does not end the loop.
    next();
    if (ch == '"') break;
    if (ch == '\\') scanEscape();
  }
  return src_.substr(offs, offset_ - offs);
}

// scanComment reads a comment whose first character ('#' or '/') has been
// consumed; ch_ is the character after it.
std::string_view Scanner::scanComment() {
  const int64_t offs = offset_ - 1;
  const bool hash = src_[offs] == '#';
  // It stays -1 for a block comment, which the code below uses to tell the two kinds apart.
  int64_t next_line = -1;  // offset after a line comment's newline
  if (hash || ch_ == '/') {
    while (ch_ != '\n' && ch_ != kEOF) {
      if (ch_ < 0x80 && isLineCommentByte(static_cast<unsigned char>(ch_))) {
        skipBytes(isLineCommentByte);
      } else {
        next();
      }
    }
    next_line = offset_ + (ch_ == '\n' ? 1 : 0);
  } else {
    next();  // the '*'
    bool closed = false;
    while (ch_ != kEOF) {
      const char32_t ch = ch_;
      if (ch < 0x80 && isBlockCommentByte(static_cast<unsigned char>(ch))) {
        skipBytes(isBlockCommentByte);
        continue;
      }
      next();
      if (ch == '*' && ch_ == '/') {
        next();
        closed = true;
        break;
      }
    }
    if (!closed) error(offs, "comment not terminated");
  }
  std::string_view lit = src_.substr(offs, offset_ - offs);
  int num_cr = 0;
  for (char c : lit) num_cr += c == '\r';
  // A line comment may end in "\r\n": the '\r' is not part of it.
  if (num_cr > 0 && next_line >= 0 && lit.back() == '\r') {
    lit.remove_suffix(1);
    --num_cr;
  }
  // Only a // comment that begins its line can be a line directive; one after code or blanks is
  // plain text.
  if (!hash && next_line >= 0 && offs == lineOffset_) interpretLineComment(lit, next_line);
  // Without carriage returns the result is a view of src_. Otherwise it is a view of buf_, which a
  // later comment or illegal character overwrites.
  if (num_cr == 0) return lit;
  buf_.clear();
  const bool block = next_line < 0;
  for (size_t j = 0; j < lit.size(); ++j) {
    // In a /*-comment, the last of the carriage returns between a '*' and
    // a '/' stays: removing it would close the comment early.
    const bool keep = block && buf_.size() > 2 && buf_.back() == '*' && j + 1 < lit.size() &&
                      lit[j + 1] == '/';
    if (lit[j] != '\r' || keep) buf_ += lit[j];
  }
  return buf_;
}

void Scanner::interpretLineComment(std::string_view text, int64_t next_line) {
  constexpr std::string_view kPrefix = "//line ";
  if (text.substr(0, kPrefix.size()) != kPrefix) return;
  // The last colon is the separator, so the file name may contain colons.
  size_t i = text.rfind(':');
  if (i == std::string_view::npos || i == 0) return;
  std::string_view num = text.substr(i + 1);
  // from_chars does not accept a leading plus sign.
  if (!num.empty() && num[0] == '+') num.remove_prefix(1);
  int line = 0;
  auto [p, ec] = std::from_chars(num.data(), num.data() + num.size(), line);
  // Comparing p with the end rejects trailing text such as "10x"; ec covers missing digits and
  // overflow.
  if (num.empty() || ec != std::errc() || p != num.data() + num.size() || line <= 0) return;
  std::string filename(text::TrimSpace(text.substr(kPrefix.size(), i - kPrefix.size())));
  if (!filename.empty()) {
    filename = path::Clean(filename);
    // A relative name is taken from the directory of the scanned file. An empty name is passed on
    // as it is.
    if (!path::IsAbs(filename)) filename = path::Join(dir_, filename);
  }
  file_->AddLineInfo(next_line, std::move(filename), line);
}

// findLineEnd reports whether the comment starting at offset, together with
// the comments that follow it on its line, runs to the end of the line.
bool Scanner::findLineEnd(int64_t offset) const {
  const int64_t n = static_cast<int64_t>(src_.size());
  auto at = [&](int64_t i) { return i < n ? src_[i] : '\0'; };
  int64_t i = offset;
  while (true) {
    if (at(i) == '#' && i < n) return true;
    if (at(i) != '/') return false;
    if (at(i + 1) == '/') return true;
    if (at(i + 1) != '*') return false;
    i += 2;
    while (true) {
      if (i >= n) return true;  // unterminated: runs to the end of input
      // A newline inside a block comment counts as a line end too, so the semicolon comes before
      // that comment.
      if (src_[i] == '\n') return true;
      if (src_[i] == '*' && at(i + 1) == '/') {
        i += 2;
        break;
      }
      ++i;
    }
    while (i < n && (src_[i] == ' ' || src_[i] == '\t' || src_[i] == '\r')) ++i;
    if (i >= n || src_[i] == '\n') return true;
  }
}

// Returns the next token. insert_semi collects whether this token lets a line end become a
// semicolon, while insertSemi_ still holds the answer for the token before it; the two are swapped
// over only at the end.
Item Scanner::Scan() {
scanAgain:
  skipWhitespace();
  const token::Pos pos = file_->PosOf(offset_);
  bool insert_semi = false;
  Item it{pos, Token::ILLEGAL, {}};
  const char32_t ch = ch_;
  if (isLetter(ch)) {
    it.lit = scanIdentifier();
    it.tok = Token::IDENT;
    // Words of one byte are not looked up and stay identifiers.
    if (it.lit.size() > 1) it.tok = token::Lookup(it.lit);
    insert_semi = it.tok == Token::IDENT || it.tok == Token::BREAK || it.tok == Token::CONTINUE;
  } else if (ch >= '0' && ch <= '9') {
    insert_semi = true;
    int64_t start;
    it.tok = scanNumber(false, start);
    it.lit = src_.substr(start, offset_ - start);
  } else {
    // From here ch is the token's first character and ch_ the one after it.
    next();  // always make progress
    auto switch2 = [this](Token plain, Token with_eq) {
      if (ch_ == '=') {
        next();
        return with_eq;
      }
      return plain;
    };
    switch (ch) {
      case kEOF:
        // Clearing the flag makes the following call return EOF_. The literal "\n" marks an
        // inserted semicolon; a written one has ";".
        if (insertSemi_) {
          insertSemi_ = false;
          return {pos, Token::SEMICOLON, "\n"};
        }
        it.tok = Token::EOF_;
        break;
      case '\n':
        // Reached only when insertSemi_ was set.
        insertSemi_ = false;
        return {pos, Token::SEMICOLON, "\n"};
      case '"':
        insert_semi = true;
        it.tok = Token::STRING;
        it.lit = scanString();
        break;
      case '#':
      case '/':
        if (ch == '#' || ch_ == '/' || ch_ == '*') {
          const int64_t offs = offset_ - 1;
          if (insertSemi_ && findLineEnd(offs)) {
            // Go back to the comment's first character: the next call
            // returns (or skips) the comment itself.
            ch_ = ch;
            // Going back one character crosses no line start, as the line after a newline is
            // registered only once that newline is passed.
            offset_ = offs;
            rdOffset_ = offs + 1;
            insertSemi_ = false;
            return {pos, Token::SEMICOLON, "\n"};
          }
          std::string_view comment = scanComment();
          if (!(mode_ & KeepComments)) {
            // If a semicolon was due, findLineEnd has found another token on this line, so the
            // flag can be dropped.
            insertSemi_ = false;
            goto scanAgain;
          }
          it.tok = Token::COMMENT;
          it.lit = comment;
        } else {
          it.tok = switch2(Token::DIV, Token::DIV_ASSIGN);
        }
        break;
      case '.':
        // In ".5" the dot belongs to the number; otherwise it is a token of its own.
        if (ch_ >= '0' && ch_ <= '9') {
          insert_semi = true;
          int64_t start;
          it.tok = scanNumber(true, start);
          it.lit = src_.substr(start, offset_ - start);
        } else {
          it.tok = Token::DOT;
        }
        break;
      case ':': it.tok = Token::COLON; break;
      case ',': it.tok = Token::COMMA; break;
      case ';': it.tok = Token::SEMICOLON; it.lit = ";"; break;
      case '(': it.tok = Token::LPAREN; break;
      case ')': insert_semi = true; it.tok = Token::RPAREN; break;
      case '[': it.tok = Token::LBRACKET; break;
      case ']': insert_semi = true; it.tok = Token::RBRACKET; break;
      case '{': it.tok = Token::LBRACE; break;
      case '}': insert_semi = true; it.tok = Token::RBRACE; break;
      case '+': it.tok = switch2(Token::ADD, Token::ADD_ASSIGN); break;
      case '-': it.tok = switch2(Token::SUB, Token::SUB_ASSIGN); break;
      case '*': it.tok = switch2(Token::MUL, Token::MUL_ASSIGN); break;
      case '%': it.tok = switch2(Token::MOD, Token::MOD_ASSIGN); break;
      case '<': it.tok = switch2(Token::LESS, Token::LESS_EQUAL); break;
      case '>': it.tok = switch2(Token::GREATER, Token::GREATER_EQUAL); break;
      case '=': it.tok = switch2(Token::ASSIGN, Token::EQUAL); break;
      case '!': it.tok = switch2(Token::BANG, Token::NOT_EQUAL); break;
      default:
        // next() has reported a misplaced byte order mark already.
        if (ch != kBOM) error(file_->Offset(pos), "illegal character " + text::QuoteRune(ch));
        // An illegal character leaves the earlier decision standing, so a statement followed by a
        // stray character still ends at the newline.
        insert_semi = insertSemi_;
        it.tok = Token::ILLEGAL;
        buf_.clear();
        utf8::AppendRune(buf_, ch);
        it.lit = buf_;
    }
  }
  // In the other mode the flag stays false from Init on, and skipWhitespace passes over every
  // newline.
  if (!(mode_ & NoAutoSemicolons)) insertSemi_ = insert_semi;
  return it;
}

}  // namespace kelvane::scanner
