// The canonical layout of every node: the items each node sends to the
// engine. Source positions go along, so that the engine keeps the author's
// line structure (at most one blank line between items) and finds the
// places of comments.

#include <algorithm>

#include "base/stack.h"
#include "lang/ast/rewrite.h"
#include "lang/printer/internal/printer.h"

namespace kelvane::printer::internal {
namespace {

// Bodies of rules, quantifiers and functions stay on one line when their
// header and body fit in this many characters.
constexpr int kMaxOneLine = 100;
// Element sizes above this count as "does not fit on a line".
constexpr int kSizeBound = 1000000;
// Keys up to this size always align with their neighbours; larger ones
// only when the size ratio stays below kKeyRatio.
constexpr int kSmallKey = 20;
constexpr double kKeyRatio = 4;

bool isEmptyStmt(const ast::Stmt* s) { return s->kind == ast::NodeKind::kEmptyStmt; }

}  // namespace

void Printer::file(const ast::File* f) {
  if (!f->Imports.empty()) importList(f->Imports);
  stmtList(f->Stmts, 0);
  // The end of the file does not end a statement that ends in a keyword
  // used as a name either.
  if (keywordEnd_) print(Token::SEMICOLON);
}

void Printer::importList(std::span<ast::ImportSpec* const> imports) {
  int line = 0;
  for (size_t i = 0; i < imports.size(); ++i) {
    const ast::ImportSpec* s = imports[i];
    if (!nothingWritten()) linebreak(lineFor(s->Pos()), 1, ignore, i == 0 || linesFrom(line) > 0);
    recordLine(&line);
    print(s->Pos(), Token::IMPORT, blank);
    expr(s->Path);
    if (s->Name != nullptr) {
      print(blank, Token::AS, blank);
      expr(s->Name);
    }
  }
}

bool Printer::linebreak(int line, int min, WS ws, bool newSection) {
  int n = std::max(std::min(line - pos_.line, 2), min);
  if (n <= 0) return false;
  print(ws);
  if (newSection) {
    print(formfeed);
    --n;
  }
  for (; n > 0; --n) print(newline);
  return true;
}

void Printer::stmtList(std::span<ast::Stmt* const> list, int nindent) {
  if (nindent == 1) print(indent);
  int line = 0;
  int i = 0;
  for (const ast::Stmt* s : list) {
    if (isEmptyStmt(s)) continue;
    // A statement that ends in a keyword used as a name keeps an explicit
    // semicolon before the next one; a line end would not separate them.
    if (i > 0 && keywordEnd_) print(Token::SEMICOLON);
    if (!nothingWritten()) linebreak(lineFor(s->Pos()), 1, ignore, i == 0 || linesFrom(line) > 0);
    recordLine(&line);
    stmt(s);
    ++i;
  }
  if (nindent == 1) print(unindent);
}

void Printer::block(const ast::BlockStmt* b, int nindent) {
  print(b->Lbrace, Token::LBRACE);
  stmtList(b->List, nindent);
  linebreak(lineFor(b->Rbrace), 1, ignore, true);
  print(b->Rbrace, Token::RBRACE);
}

void Printer::stmt(const ast::Stmt* s) {
  print(s->Pos());
  switch (s->kind) {
    case ast::NodeKind::kAssignStmt: {
      const auto* x = static_cast<const ast::AssignStmt*>(s);
      expr(x->Lhs);
      print(blank, x->TokPos, x->Tok, blank);
      expr(x->Rhs);
      break;
    }
    case ast::NodeKind::kExprStmt:
      expr(static_cast<const ast::ExprStmt*>(s)->X);
      break;
    case ast::NodeKind::kBlockStmt:
      block(static_cast<const ast::BlockStmt*>(s), 1);
      break;
    case ast::NodeKind::kIfStmt: {
      const auto* x = static_cast<const ast::IfStmt*>(s);
      print(Token::IF, blank);
      expr(x->Cond);
      print(blank);
      block(x->Body, 1);
      if (x->Else != nullptr) {
        print(blank, Token::ELSE, blank);
        stmt(x->Else);
      }
      break;
    }
    case ast::NodeKind::kForStmt: {
      const auto* x = static_cast<const ast::ForStmt*>(s);
      print(Token::FOR, blank);
      expr(x->X);
      print(blank, Token::AS, blank);
      expr(x->Name);
      if (x->Name2 != nullptr) {
        print(Token::COMMA, blank);
        expr(x->Name2);
      }
      print(blank);
      block(x->Body, 1);
      break;
    }
    case ast::NodeKind::kReturnStmt:
      print(Token::RETURN, blank);
      expr(static_cast<const ast::ReturnStmt*>(s)->Result);
      break;
    case ast::NodeKind::kBranchStmt: {
      const auto* x = static_cast<const ast::BranchStmt*>(s);
      print(x->TokPos, x->Tok);
      break;
    }
    case ast::NodeKind::kEmptyStmt:
      break;
    default:
      fail("unsupported stmt type: " + typeName(s));
  }
}

void Printer::expr0(const ast::Expr* x, int depth) {
  print(x->Pos());
  exprAt(x, depth);
}

void Printer::exprAt(const ast::Expr* x, int depth) {
  if (stack::Low()) fail("expression nested too deeply to print");
  switch (x->kind) {
    case ast::NodeKind::kIdent:
      print(static_cast<const ast::Ident*>(x));
      break;
    case ast::NodeKind::kBasicLit:
      print(static_cast<const ast::BasicLit*>(x));
      break;
    case ast::NodeKind::kKeyValueExpr: {
      const auto* kv = static_cast<const ast::KeyValueExpr*>(x);
      expr(kv->Key);
      print(kv->Colon, Token::COLON, blank);
      expr(kv->Value);
      break;
    }
    case ast::NodeKind::kUnaryExpr: {
      const auto* u = static_cast<const ast::UnaryExpr*>(x);
      print(u->Op);
      if (u->Op == Token::NOT) print(blank);
      expr(u->X);
      break;
    }
    case ast::NodeKind::kListLit: {
      const auto* l = static_cast<const ast::ListLit*>(x);
      print(l->Lbrack, Token::LBRACKET);
      exprList(l->Lbrack, l->Elts, l->Rbrack);
      print(l->Rbrack, Token::RBRACKET);
      break;
    }
    case ast::NodeKind::kMapLit: {
      const auto* m = static_cast<const ast::MapLit*>(x);
      print(m->Lbrace, Token::LBRACE);
      exprList(m->Lbrace, m->Elts, m->Rbrace);
      print(m->Rbrace, Token::RBRACE);
      break;
    }
    case ast::NodeKind::kIndexExpr: {
      const auto* ix = static_cast<const ast::IndexExpr*>(x);
      expr(ix->X);
      print(ix->Lbrack, Token::LBRACKET);
      expr(ix->Index);
      print(ix->Rbrack, Token::RBRACKET);
      break;
    }
    case ast::NodeKind::kSliceExpr: {
      const auto* sl = static_cast<const ast::SliceExpr*>(x);
      expr(sl->X);
      print(sl->Lbrack, Token::LBRACKET);
      if (sl->Low != nullptr) expr(sl->Low);
      if (sl->Low != nullptr && sl->High != nullptr &&
          (ast::Is<ast::BinaryExpr>(sl->Low) || ast::Is<ast::BinaryExpr>(sl->High))) {
        print(blank, Token::COLON, blank);
      } else {
        print(Token::COLON);
      }
      if (sl->High != nullptr) expr(sl->High);
      print(sl->Rbrack, Token::RBRACKET);
      break;
    }
    case ast::NodeKind::kParenExpr: {
      const auto* p = static_cast<const ast::ParenExpr*>(x);
      print(Token::LPAREN);
      expr(p->X);
      print(p->Rparen, Token::RPAREN);
      break;
    }
    case ast::NodeKind::kSelectorExpr:
      selector(static_cast<const ast::SelectorExpr*>(x));
      break;
    case ast::NodeKind::kCallExpr: {
      const auto* c = static_cast<const ast::CallExpr*>(x);
      expr(c->Fun);
      print(c->Lparen, Token::LPAREN);
      exprList(c->Lparen, c->Args, c->Rparen);
      print(c->Rparen, Token::RPAREN);
      break;
    }
    case ast::NodeKind::kBinaryExpr:
      binaryExpr(static_cast<const ast::BinaryExpr*>(x), depth);
      break;
    case ast::NodeKind::kFuncLit: {
      const auto* f = static_cast<const ast::FuncLit*>(x);
      print(Token::FUNC);
      const OutputPosition start = headerStart(Token::FUNC);
      print(f->Opening, Token::LPAREN);
      for (size_t i = 0; i < f->Params.size(); ++i) {
        if (i > 0) print(Token::COMMA, blank);
        expr(f->Params[i]);
      }
      print(f->Closing, Token::RPAREN);
      funcBody(distanceFrom(f->Func, start), f->Body);
      break;
    }
    case ast::NodeKind::kRuleLit:
      ruleLit(static_cast<const ast::RuleLit*>(x), depth);
      break;
    case ast::NodeKind::kQuantExpr:
      quantExpr(static_cast<const ast::QuantExpr*>(x));
      break;
    case ast::NodeKind::kExtension: {
      // A node of a later stage prints as the node it stands for.
      const ast::Node* n = static_cast<const ast::Extension*>(x)->PrintNode();
      if (n == nullptr || n == x || !(n->kind == ast::NodeKind::kExtension ||
                                      (n->kind >= ast::NodeKind::kBadExpr &&
                                       n->kind <= ast::NodeKind::kKeyValueExpr))) {
        fail("unsupported expr type: " + typeName(n != nullptr ? n : x));
      }
      expr0(static_cast<const ast::Expr*>(n), depth);
      break;
    }
    default:
      fail("unsupported expr type: " + typeName(x));
  }
}

void Printer::selector(const ast::SelectorExpr* x) {
  expr(x->X);
  print(Token::DOT);
  if (pos_.valid() && pos_.line < lineFor(x->Sel->Pos())) {
    // The name moves to the next line, one level deeper.
    print(indent, newline, x->Sel->Pos(), x->Sel, unindent);
    return;
  }
  print(x->Sel->Pos(), x->Sel);
}

void Printer::binaryExpr(const ast::BinaryExpr* x, int depth) {
  const int xline = pos_.line;
  const int yline = lineFor(x->Y->Pos());
  // The printer already stands at X's first position, which is x's: finding
  // it again would walk the whole left spine of a long chain once more.
  exprAt(x->X, depth);
  if (x->OpNeg) print(blank, x->OpPos, Token::NOT);
  print(blank, x->OpPos, x->Op);
  bool indented = false;
  if (xline != yline && xline > 0 && yline > 0) {
    // The operator ends the line; the operand below is indented, except
    // directly in a rule body, where operands line up.
    const WS ws = depth <= 1 ? indent : ignore;
    const int target = commentBefore(posFor(x->Y->Pos())) ? yline : xline + 1;
    linebreak(target, 1, ws, true);
    indented = ws == indent;
  } else {
    print(blank);
  }
  expr0(x->Y, depth);
  if (indented) print(unindent);
}

void Printer::exprList(token::Pos prev0, std::span<ast::Expr* const> list, token::Pos next0) {
  if (list.empty()) return;
  const OutputPosition prev = posFor(prev0);
  const OutputPosition next = posFor(next0);
  int line = lineFor(list.front()->Pos());
  const int endLine = lineFor(list.back()->End());
  // A comment before a closing bracket on a later line ends the line after
  // the last element of a one-line list; without a comma there, that line
  // end would end the statement. After the comma the comment stays before
  // the bracket, where it was.
  auto endOneLine = [&] {
    if (next.valid() && endLine < next.line && coffset_ < next.offset) print(Token::COMMA);
  };

  if (prev.valid() && prev.line == line && line == endLine) {
    for (size_t i = 0; i < list.size(); ++i) {
      if (i > 0) print(list[i]->Pos(), Token::COMMA, blank);
      expr(list[i]);
    }
    endOneLine();
    return;
  }
  const int startLine = out_.line;

  // The list spans lines: one element per source line as written, with a
  // column for the values of key-value pairs of similar key size.
  WS ws = indent;
  int prevBreak = -1;  // index of the last element followed by a line break
  if (prev.valid() && prev.line < line && linebreak(line, 0, ws, true)) {
    ws = ignore;
    prevBreak = 0;
  }
  int size = 0;
  int prevLine = prev.line;
  for (size_t i = 0; i < list.size(); ++i) {
    const ast::Expr* x = list[i];
    line = lineFor(x->Pos());
    const int prevSize = size;
    size = nodeSize(x, kSizeBound);
    const auto* pair = ast::As<ast::KeyValueExpr>(x);
    if (size <= kSizeBound && prev.valid() && next.valid()) {
      if (pair != nullptr) size = nodeSize(pair->Key, kSizeBound);
    } else {
      size = 0;
    }
    bool useFF = true;
    if (prevSize > 0 && size > 0) {
      if (prevSize <= kSmallKey && size <= kSmallKey) {
        useFF = false;
      } else {
        const double ratio = static_cast<double>(size) / prevSize;
        useFF = ratio <= 1 / kKeyRatio || kKeyRatio <= ratio;
      }
    }
    const bool needsLinebreak = 0 < prevLine && prevLine < line;
    if (i > 0) {
      if (!needsLinebreak) print(x->Pos());
      print(Token::COMMA);
      bool needsBlank = true;
      if (needsLinebreak &&
          linebreak(line, 0, ws, useFF || prevBreak + 1 < static_cast<int>(i))) {
        ws = ignore;
        prevBreak = static_cast<int>(i);
        needsBlank = false;
      }
      if (needsBlank) print(blank);
    }
    // The value of a pair gets a column only when the pair starts a line:
    // a cell in the middle of a line would align with unrelated lines.
    const bool startsLine = prevBreak == static_cast<int>(i);
    if (list.size() > 1 && pair != nullptr && size > 0 && needsLinebreak && startsLine) {
      expr(pair->Key);
      print(pair->Colon, Token::COLON, vtab);
      expr(pair->Value);
    } else {
      expr(x);
    }
    prevLine = line;
  }

  // Elements that span lines in the source but printed on the line of the
  // opening bracket read back as a one-line list, so they end as one.
  if (prevBreak < 0 && ws == indent && out_.line == startLine) {
    endOneLine();
    return;
  }
  if (next.valid() && pos_.line < next.line) {
    print(Token::COMMA);
    if (ws == ignore) print(unindent);
    print(formfeed);
    return;
  }
  if (ws == ignore) print(unindent);
}

void Printer::funcBody(int headerSize, const ast::BlockStmt* b) {
  if (headerSize + blockSize(b, kMaxOneLine) > kMaxOneLine) {
    print(blank);
    block(b, 1);
    return;
  }
  print(blank, b->Lbrace, Token::LBRACE);
  // Empty statements print nothing and get no separator, so that the
  // one-line form reads back as the same body.
  const bool any = std::any_of(b->List.begin(), b->List.end(),
                               [](const ast::Stmt* s) { return !isEmptyStmt(s); });
  if (any) {
    print(blank);
    bool first = true;
    for (const ast::Stmt* s : b->List) {
      if (isEmptyStmt(s)) continue;
      if (!first) print(Token::SEMICOLON, blank);
      stmt(s);
      first = false;
    }
    print(blank);
  }
  print(b->Rbrace, Token::RBRACE);
}

void Printer::ruleLit(const ast::RuleLit* x, int depth) {
  print(Token::RULE);
  const OutputPosition start = headerStart(Token::RULE);
  if (x->When != nullptr) {
    print(blank, Token::WHEN, blank);
    expr0(x->When, depth);
  }
  print(blank, x->Lbrace, Token::LBRACE);
  const int h = distanceFrom(x->Rule, start);
  const int s = exprBodySize(x->Lbrace, x->Rbrace, x->X, kMaxOneLine);
  if (h + s <= kMaxOneLine) {
    print(blank);
    expr0(x->X, depth + 1);
    print(blank);
  } else {
    print(indent);
    linebreak(lineFor(x->Rule) + 1, 1, ignore, true);
    expr0(x->X, depth + 1);
    // A form feed, as before the closing brace of any block: the line of
    // the brace must not share a column with the indentation of the body.
    print(unindent, formfeed);
  }
  print(x->Rbrace, Token::RBRACE);
}

void Printer::quantExpr(const ast::QuantExpr* x) {
  print(x->Op);
  const OutputPosition start = headerStart(x->Op);
  print(blank);
  expr(x->X);
  print(blank, Token::AS, blank);
  expr(x->Name);
  if (x->Name2 != nullptr) {
    print(Token::COMMA, blank);
    expr(x->Name2);
  }
  print(blank, x->Lbrace, Token::LBRACE);
  const int h = distanceFrom(x->OpPos, start);
  const int s = exprBodySize(x->Lbrace, x->Rbrace, x->Body, kMaxOneLine);
  if (h + s <= kMaxOneLine) {
    print(blank);
    expr(x->Body);
    print(blank);
  } else {
    print(indent);
    linebreak(lineFor(x->Body->Pos()), 1, ignore, true);
    expr(x->Body);
    print(unindent);
    linebreak(lineFor(x->Rbrace), 1, ignore, true);
  }
  print(x->Rbrace, Token::RBRACE);
}

}  // namespace kelvane::printer::internal
