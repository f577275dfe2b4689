// The output engine: items, pending whitespace, lazy indentation and the
// bookkeeping of source and output positions.

#include <algorithm>
#include <cstring>

#include "lang/ast/kind_name.h"
#include "lang/printer/internal/printer.h"
#include "lang/printer/tabwriter/tabwriter.h"

namespace kelvane::printer::internal {

void fail(std::string msg) { throw Failure{std::move(msg)}; }

std::string typeName(const ast::Node* n) {
  return n == nullptr ? "nil" : std::string(ast::KindName(n->kind));
}


namespace {

// kChunk is the size of raw text rendered at a time when printing a file.
constexpr size_t kChunk = 1 << 16;

bool isExpr(const ast::Node* n) {
  return n->kind == ast::NodeKind::kExtension ||
         (n->kind >= ast::NodeKind::kBadExpr && n->kind <= ast::NodeKind::kKeyValueExpr);
}
bool isStmt(const ast::Node* n) {
  return n->kind >= ast::NodeKind::kBadStmt && n->kind <= ast::NodeKind::kExprStmt;
}

}  // namespace

bool Printer::printNode(const ast::Node* n) {
  if (const auto* f = ast::As<ast::File>(n)) {
    comments_ = f->Comments;
    nextComment();
    file(f);
    impliedSemi_ = false;
    flush(OutputPosition{kInfiniteOffset, kInfinity, 0}, Token::EOF_);
    return true;
  }
  if (n == nullptr) return false;
  if (isExpr(n)) {
    nextComment();
    expr(static_cast<const ast::Expr*>(n));
    return true;
  }
  if (isStmt(n)) {
    nextComment();
    stmt(static_cast<const ast::Stmt*>(n));
    return true;
  }
  return false;
}

OutputPosition Printer::posFor(token::Pos p) const {
  if (p == token::NoPos) return {};
  Context::CachedPos& c = ctx_.positions[static_cast<uint64_t>(p) % std::size(ctx_.positions)];
  if (c.key == p) return c.value;
  const token::File* f = ctx_.file;
  if (f == nullptr || p < f->Base() || p > f->Base() + f->Size()) {
    f = ctx_.file = ctx_.fset.FileOf(p);
    if (f == nullptr) return {};
  }
  const token::Position q = f->PositionFor(p, true);
  c.key = p;
  c.value = {q.Offset, q.Line, q.Column};
  return c.value;
}

// ---- items

void Printer::print(token::Pos p) {
  if (p != token::NoPos) pos_ = posFor(p);
}

void Printer::print(WS ws) {
  if (ws == ignore) return;
  if (wsLen_ == std::size(wsbuf_)) writeWhitespace(wsLen_);
  wsbuf_[wsLen_++] = ws;
  if (ws == newline || ws == formfeed) impliedSemi_ = false;
  lastTok_ = Token::ILLEGAL;
}

void Printer::print(Token tok) {
  // An integer followed by a period would read back as a float.
  if (tok == Token::DOT && lastTok_ == Token::INT) print(blank);
  lastTok_ = tok;
  printText(token::Text(tok), false, false);
  keywordEnd_ = false;
}

void Printer::print(const ast::Ident* id) {
  lastTok_ = Token::IDENT;
  printText(id->Name, false, true);
  // A keyword after a period is a name, but a line end after it does not
  // end a statement: the scanner inserts no semicolon there.
  const Token kw = id->Name.size() > 1 ? token::Lookup(id->Name) : Token::IDENT;
  keywordEnd_ = kw != Token::IDENT && kw != Token::BREAK && kw != Token::CONTINUE;
}

void Printer::print(const ast::BasicLit* lit) {
  lastTok_ = lit->Kind;
  printText(lit->Value, true, true);
  keywordEnd_ = false;
}

void Printer::printText(std::string_view data, bool isLit, bool impliedSemi) {
  const OutputPosition next = pos_;
  auto [wroteNewline, droppedFF] = flush(next, lastTok_);

  // Put back the line breaks of the source that comments swallowed.
  if (!impliedSemi_) {
    int n = std::min(next.line - pos_.line, 2);
    if (wroteNewline && n == 2) n = 1;
    if (n > 0) {
      writeByte(droppedFF ? '\f' : '\n', n);
      impliedSemi = false;
    }
  }
  if (linePtr_ != nullptr) {
    *linePtr_ = out_.line;
    linePtr_ = nullptr;
  }
  writeWhitespace(wsLen_);
  writeString(next, data, isLit);
  impliedSemi_ = impliedSemi;
}

std::pair<bool, bool> Printer::flush(const OutputPosition& next, Token tok) {
  if (commentBefore(next)) return intersperseComments(next, tok);
  writeWhitespace(wsLen_);
  return {false, false};
}

// ---- writing

void Printer::writeWhitespace(size_t n) {
  for (size_t i = 0; i < n; ++i) {
    switch (WS ws = wsbuf_[i]) {
      case ignore:
        break;
      case indent:
        ++indent_;
        break;
      case unindent:
        if (--indent_ < 0) fail("negative indentation: " + std::to_string(indent_));
        break;
      default:
        writeByte(static_cast<char>(ws), 1);
    }
  }
  std::copy(wsbuf_ + n, wsbuf_ + wsLen_, wsbuf_);
  wsLen_ -= n;
}

void Printer::atLineBegin() {
  output_.append(static_cast<size_t>(indent_), '\t');
  pos_.offset += indent_;
  pos_.column += indent_;
  out_.column += indent_;
}

void Printer::writeByte(char ch, int n) {
  if (measuring_ && (ch == '\n' || ch == '\f')) throw LineBreak{};
  if (out_.column == 1) atLineBegin();
  output_.append(static_cast<size_t>(n), ch);
  wroteAny_ = true;
  pos_.offset += n;
  if (ch == '\n' || ch == '\f') {
    pos_.line += n;
    out_.line += n;
    pos_.column = 1;
    out_.column = 1;
    lineCommentOpen_ = false;
    // A form feed outside escaped text ends every alignment block: what
    // came before can be aligned on its own.
    if (ch == '\f' && sink_ != nullptr && output_.size() >= kChunk) {
      Render(output_, *sink_);
      output_.clear();
    }
    return;
  }
  pos_.column += n;
  out_.column += n;
}

void Printer::writeString(const OutputPosition& at, std::string_view s, bool isLit) {
  // Nothing may follow a line comment on its line: it would become part of
  // the comment. Only positions bent by line directives lead here.
  if (lineCommentOpen_ && !s.empty()) writeByte('\n', 1);
  if (out_.column == 1) atLineBegin();
  if (at.valid()) pos_ = at;
  if (isLit) output_ += tabwriter::kEscape;
  output_ += s;
  wroteAny_ = true;
  int nlines = 0;
  size_t li = 0;  // index of the last newline; only literals and comments have any
  for (const char* nl = !isLit ? nullptr
                              : static_cast<const char*>(std::memchr(s.data(), '\n', s.size()));
       nl != nullptr;
       nl = static_cast<const char*>(std::memchr(nl + 1, '\n', s.data() + s.size() - nl - 1))) {
    ++nlines;
    li = static_cast<size_t>(nl - s.data());
  }
  pos_.offset += static_cast<int64_t>(s.size());
  if (nlines > 0) {
    pos_.line += nlines;
    out_.line += nlines;
    const int c = static_cast<int>(s.size() - li);
    pos_.column = c;
    out_.column = c;
  } else {
    pos_.column += static_cast<int>(s.size());
    out_.column += static_cast<int>(s.size());
  }
  if (isLit) output_ += tabwriter::kEscape;
  last_ = pos_;
}

// ---- output stages

void Render(std::string_view raw, std::string& out) {
  const size_t start = out.size();
  tabwriter::Align(raw, tabwriter::Config{}, out);
  TrimInPlace(out, start);
}

}  // namespace kelvane::printer::internal
