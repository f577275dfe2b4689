#ifndef KELVANE_LANG_PRINTER_INTERNAL_PRINTER_H_
#define KELVANE_LANG_PRINTER_INTERNAL_PRINTER_H_

// The printer's state machine, shared by the engine (printer.cc), the
// comment placement (comments.cc), the node layout (nodes.cc) and the size
// measurements (sizes.cc). Not part of the library's interface.
//
// The layout sends items to print(): positions, tokens, identifiers,
// literals and whitespace codes. Whitespace is buffered, so that comments
// found in the source before the next item can be written in its place;
// indentation is written lazily at the first character of each line. The
// raw text then goes through the column aligner and the trimmer.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "absl/container/flat_hash_map.h"
#include "lang/ast/ast.h"
#include "lang/token/fileset.h"

namespace kelvane::printer::internal {

using token::Token;

// WS is a whitespace code; its value is the byte it writes, where it
// writes one.
enum class WS : char {
  ignore = 0,  // nothing; cancels a buffered entry
  blank = ' ',
  vtab = '\v',  // a soft cell end, aligned by the output stage
  newline = '\n',
  formfeed = '\f',  // a line end that also ends every alignment block
  indent = '>',
  unindent = '<',
};
inline constexpr WS ignore = WS::ignore, blank = WS::blank, vtab = WS::vtab,
                    newline = WS::newline, formfeed = WS::formfeed, indent = WS::indent,
                    unindent = WS::unindent;

// infinity stands for "beyond any source line or size".
inline constexpr int kInfinity = 1 << 30;
inline constexpr int64_t kInfiniteOffset = INT64_MAX / 2;

// OutputPosition is an expanded source or output position; line 0 is invalid.
struct OutputPosition {
  int64_t offset = 0;
  int line = 0;
  int column = 0;
  bool valid() const { return line > 0; }
};

// Context is what the printers of one Fprint call share (the printer of
// the node and those that measure its parts, which run one at a time):
// the positions expanded so far and the measured sizes.
struct Context {
  explicit Context(const token::FileSet& f) : fset(f) {}

  const token::FileSet& fset;
  const token::File* file = nullptr;  // the file of the last position expanded
  // Expanded positions by Pos, direct-mapped: layout and comments ask for
  // the same few positions again and again.
  struct CachedPos {
    token::Pos key = token::NoPos;
    OutputPosition value;
  };
  CachedPos positions[256];
  // The printed single-line size of each node measured.
  absl::flat_hash_map<const ast::Node*, int> sizes;
};

// Failure unwinds a print after a broken invariant or an unsupported node;
// it never leaves the library.
struct Failure {
  std::string msg;
};
[[noreturn]] void fail(std::string msg);
// LineBreak stops a printer that measures a node once it needs two lines.
struct LineBreak {};

// typeName is the name of a node's type in messages.
std::string typeName(const ast::Node* n);

class Printer {
 public:
  explicit Printer(Context& ctx) : ctx_(ctx) {}

  // printNode lays out a File (with its comments and a final flush), an
  // expression or a statement (alone). It returns false for other nodes.
  // Broken invariants throw failure.
  bool printNode(const ast::Node* n);
  // output is the raw text not yet handed to the sink.
  std::string& output() { return output_; }
  // setSink makes the printer render its raw text into sink in pieces, at
  // form feeds (where no alignment block goes on), as it goes; the rest
  // stays in output(). This keeps the raw text of a large file small.
  void setSink(std::string* sink) { sink_ = sink; }
  // measureLine makes the printer stop, throwing LineBreak, at the first
  // line end it writes: a node that needs two lines has no one-line size.
  void measureLine() { measuring_ = true; }

 private:
  // ---- items (printer.cc)
  void print(token::Pos p);
  void print(WS ws);
  void print(Token tok);
  void print(const ast::Ident* id);
  void print(const ast::BasicLit* lit);
  template <class A, class B, class... Rest>
  void print(A a, B b, Rest... rest) {
    print(a);
    print(b, rest...);
  }
  void printText(std::string_view data, bool isLit, bool impliedSemi);
  std::pair<bool, bool> flush(const OutputPosition& next, Token tok);
  void writeWhitespace(size_t n);
  void writeByte(char ch, int n);
  void atLineBegin();
  void writeString(const OutputPosition& at, std::string_view s, bool isLit);

  bool nothingWritten() const { return !wroteAny_; }
  OutputPosition posFor(token::Pos p) const;
  int lineFor(token::Pos p) const { return posFor(p).line; }
  void recordLine(int* line) { linePtr_ = line; }
  int linesFrom(int line) const { return out_.line - line; }

  // ---- comments (comments.cc)
  void nextComment();
  bool commentBefore(const OutputPosition& next) const {
    return coffset_ < next.offset && (!impliedSemi_ || !cnewline_);
  }
  bool commentsHaveNewline(std::span<ast::Comment* const> list) const;
  std::pair<bool, bool> intersperseComments(const OutputPosition& next, Token tok);
  void writeCommentPrefix(const OutputPosition& at, const OutputPosition& next, const ast::Comment* prev,
                          Token tok);
  void writeComment(const ast::Comment* c);
  // sameLine: the comments were written on the line of the previous item.
  std::pair<bool, bool> writeCommentSuffix(const OutputPosition& next, bool sameLine);
  int commentSizeBefore(const OutputPosition& next);

  // ---- layout (nodes.cc)
  void file(const ast::File* f);
  void importList(std::span<ast::ImportSpec* const> imports);
  bool linebreak(int line, int min, WS ws, bool newSection);
  void stmtList(std::span<ast::Stmt* const> list, int nindent);
  void stmt(const ast::Stmt* s);
  void block(const ast::BlockStmt* b, int nindent);
  void expr(const ast::Expr* x) { expr0(x, 1); }
  void expr0(const ast::Expr* x, int depth);
  // exprAt is expr0 once the position is set to x's first position.
  void exprAt(const ast::Expr* x, int depth);
  void selector(const ast::SelectorExpr* x);
  void binaryExpr(const ast::BinaryExpr* x, int depth);
  void exprList(token::Pos prev0, std::span<ast::Expr* const> list, token::Pos next0);
  void funcBody(int headerSize, const ast::BlockStmt* b);
  void ruleLit(const ast::RuleLit* x, int depth);
  void quantExpr(const ast::QuantExpr* x);

  // ---- sizes (sizes.cc)
  int nodeSize(const ast::Node* n, int maxSize);
  int bodySize(token::Pos lbrace, token::Pos rbrace, std::span<const ast::Node* const> list,
               int maxSize);
  int blockSize(const ast::BlockStmt* b, int maxSize);
  int exprBodySize(token::Pos lbrace, token::Pos rbrace, const ast::Expr* x, int maxSize);
  // headerStart is where the keyword just printed starts in the output;
  // distanceFrom is the width of the output from there, when from (the
  // keyword's source position) is still on the current source line, else
  // infinity. The width is measured in the output, not in the source, so
  // that formatting formatted text decides alike.
  OutputPosition headerStart(token::Token keyword) const;
  int distanceFrom(token::Pos from, OutputPosition start) const;

  Context& ctx_;
  std::string output_;   // raw text, before alignment
  std::string* sink_ = nullptr;
  bool measuring_ = false;
  bool wroteAny_ = false;
  bool impliedSemi_ = false;  // the last item was an identifier or literal, no line break since
  int indent_ = 0;
  Token lastTok_ = Token::ILLEGAL;
  WS wsbuf_[16] = {};
  size_t wsLen_ = 0;
  OutputPosition pos_{0, 1, 1};  // where the next item stands in the source
  OutputPosition out_{0, 1, 1};  // where the output stands
  OutputPosition last_;          // the source position just after the last text written
  int* linePtr_ = nullptr;
  // A comment that runs to the end of its line was the last text written,
  // and no line end has been written since.
  bool lineCommentOpen_ = false;
  // The last text written was a keyword used as a name (a.any).
  bool keywordEnd_ = false;

  std::span<ast::CommentGroup* const> comments_;
  size_t cindex_ = 0;                          // next group to consider
  const ast::CommentGroup* comment_ = nullptr;  // the pending group
  int64_t coffset_ = kInfiniteOffset;           // offset of its first comment
  bool cnewline_ = false;                       // it contains a line break
  int commentsStartLine_ = 0;  // the output line where the comments being written began
};

// Trim removes blanks and tabs before line ends and at the end of the
// text, and the escape bytes that protect literals and comments from the
// aligner; escaped text passes unchanged.
void Trim(std::string_view in, std::string& out);
// TrimInPlace trims buf from start on.
void TrimInPlace(std::string& buf, size_t start);

// Render passes raw printer output through the aligner and the trimmer.
void Render(std::string_view raw, std::string& out);

}  // namespace kelvane::printer::internal

#endif  // KELVANE_LANG_PRINTER_INTERNAL_PRINTER_H_
