#include "lang/parser/parser.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "base/file.h"
#include "base/stack.h"
#include "lang/ast/arena.h"
#include "lang/ast/children.h"
#include "lang/scanner/error.h"
#include "lang/scanner/scanner.h"

namespace kelvane::parser {

using token::Pos;
using token::Token;

namespace {

// Bailout abandons a parse (too many errors, or nested too deeply); it
// never leaves this file.
struct Bailout {};

class Parser {
 public:
  Parser(token::FileSet& fset, const std::string& filename, std::string_view src, Mode mode,
         ast::Arena& arena)
      : arena_(arena), mode_(mode), trace_((mode & TraceMode) != 0) {
    // Names and literals in the tree are views of the source, so the text goes into the arena,
    // where it lives as long as the nodes do.
    src_ = arena_.Copy(src);
    file_ = fset.AddFile(filename, -1, static_cast<int64_t>(src_.size()));
    // The callback adds scanner errors straight to errors_, past the per-line suppression and the
    // limit in error().
    scanner_.Init(
        file_, src_,
        [this](const token::Position& pos, const std::string& msg) { errors_.Add(pos, msg); },
        scanner::KeepComments);
    // Loads the first token, so it has to follow the setup of file_ and scanner_; a scanner error
    // found here is what parseFile checks for on entry.
    next();
  }

  ast::File* parseFile();
  ast::Expr* parseExprOnly();
  // checkDepth reports a tree deeper than kMaxTreeDepth as an error.
  void checkDepth(ast::Node* root);
  scanner::ErrorList& errors() { return errors_; }

 private:
  // ---- tokens and comments
  void next0();
  void next();
  ast::Comment* consumeComment(int& endline);
  ast::CommentGroup* consumeCommentGroup(int n, int& endline);
  int line(Pos p) const { return file_->Line(p); }

  // ---- errors
  void error(Pos pos, const std::string& msg);
  void errorExpected(Pos pos, const std::string& what);
  Pos expect(Token tok);
  Pos expectClosing(Token tok, const char* context);
  void expectSemi();
  bool atComma(const char* context, Token closing);
  void syncStmt();
  bool isNewline() const { return tok_ == Token::SEMICOLON && lit_ == "\n"; }

  // ---- tracing and nesting
  void printTrace(std::string_view msg);
  // A production: traced, and counted against kMaxNesting and the native
  // stack, which a thread of the host may give far less of than the
  // levels kMaxNesting admits need.
  struct Scope {
    Scope(Parser* p, const char* name, bool nest = false) : p(p), nest(nest) {
      if (nest && (++p->depth_ > kMaxNesting || stack::Low())) p->tooDeep();
      if (p->trace_) p->enter(name);
    }
    ~Scope() {
      if (nest) --p->depth_;
      if (p->trace_) p->leave();
    }
    Parser* p;
    bool nest;
  };
  [[noreturn]] void tooDeep();
  void enter(const char* name);
  void leave();

  // ---- productions
  ast::ImportSpec* parseImportSpec();
  void parseStmtList(Token stop);
  ast::Stmt* parseStmt();
  ast::Stmt* parseSimpleStmt();
  ast::BlockStmt* parseBlockStmt(const char* name = "BlockStmt");
  ast::Stmt* parseIfStmt();
  ast::Stmt* parseForStmt();
  ast::Stmt* parseBranchStmt();
  ast::Stmt* parseReturnStmt();
  ast::Expr* parseExpr();
  ast::Expr* parseBinaryExpr(int prec1);
  ast::Expr* parseUnaryExpr();
  ast::Expr* parsePrimaryExpr();
  ast::Expr* parseOperand();
  ast::Ident* parseIdent();
  ast::Ident* parseSelector();
  ast::Expr* parseIndexOrSlice(ast::Expr* x);
  ast::Expr* parseCall(ast::Expr* fun);
  ast::Expr* parseListLit();
  ast::Expr* parseMapLit();
  ast::Expr* parseFuncLit();
  ast::Expr* parseRuleLit();
  ast::Expr* parseQuantExpr();

  ast::Ident* newIdent(Pos pos, std::string_view name) {
    auto* id = arena_.New<ast::Ident>();
    id->NamePos = pos;
    id->Name = name;
    return id;
  }
  // finish moves the scratch entries from start on into an arena list.
  template <class T>
  std::span<T*> finish(size_t start) {
    // Lists under construction share scratch_ as a stack, so an inner list must be finished before
    // its outer one. With start 2 and five entries, the last three move out and two remain for the
    // enclosing list.
    std::span<T*> out = arena_.Uninit<T*>(scratch_.size() - start);
    for (size_t i = 0; i < out.size(); ++i) out[i] = static_cast<T*>(scratch_[start + i]);
    scratch_.resize(start);
    return out;
  }

  ast::Arena& arena_;
  std::string_view src_;
  token::File* file_ = nullptr;
  scanner::ErrorList errors_;
  scanner::Scanner scanner_;
  Mode mode_;
  bool trace_;
  int indent_ = 0;
  int depth_ = 0;

  // Groups in source order, up to the current token. parseFile reads the front and parseRuleLit
  // the back, so both depend on how far next() has advanced.
  std::vector<ast::CommentGroup*> comments_;
  // Both belong to the latest next() call and are reset by the following one; a production that
  // wants them must read them before advancing.
  ast::CommentGroup* leadComment_ = nullptr;
  ast::CommentGroup* lineComment_ = nullptr;

  Pos pos_ = token::NoPos;
  Token tok_ = Token::ILLEGAL;
  std::string_view lit_;

  // Where syncStmt last stopped and how often it has stopped there again; together they guarantee
  // that recovery makes progress.
  Pos syncPos_ = token::NoPos;
  int syncCnt_ = 0;
  // Set when "not" has been consumed ahead of contains, in or matches, and cleared by the loop
  // that builds that operator's node.
  bool nextNeg_ = false;

  std::vector<ast::Node*> scratch_;  // list elements under construction
};

// ---- tokens and comments

void Parser::next0() {
  // Traces the token about to be replaced, so a token appears when it is consumed. On the first
  // call pos_ is still NoPos and there is nothing to print.
  if (trace_ && token::IsValid(pos_)) {
    std::string s = token::String(tok_);
    if (token::IsLiteral(tok_)) {
      printTrace(s + " " + std::string(lit_));
    } else if (token::IsOperator(tok_) || token::IsKeyword(tok_)) {
      printTrace("\"" + s + "\"");
    } else {
      printTrace(s);
    }
  }
  scanner::Item it = scanner_.Scan();
  pos_ = it.pos;
  tok_ = it.tok;
  lit_ = it.lit;
}

ast::Comment* Parser::consumeComment(int& endline) {
  endline = line(pos_);
  if (lit_.size() >= 2 && lit_[0] == '/' && lit_[1] == '*') {
    for (char c : lit_) endline += c == '\n';
  }
  auto* c = arena_.New<ast::Comment>();
  c->Slash = pos_;
  // Literals without carriage returns are views of the arena's copy of the
  // source; the others live in the scanner's buffer and are copied.
  const bool inSrc = lit_.data() >= src_.data() && lit_.data() < src_.data() + src_.size();
  c->Text = inSrc ? lit_ : arena_.Copy(lit_);
  next0();
  return c;
}

ast::CommentGroup* Parser::consumeCommentGroup(int n, int& endline) {
  const size_t start = scratch_.size();
  endline = line(pos_);
  while (tok_ == Token::COMMENT && line(pos_) <= endline + n) {
    scratch_.push_back(consumeComment(endline));
  }
  auto* g = arena_.New<ast::CommentGroup>();
  g->List = finish<ast::Comment>(start);
  comments_.push_back(g);
  return g;
}

void Parser::next() {
  leadComment_ = nullptr;
  lineComment_ = nullptr;
  const Pos prev = pos_;
  next0();
  if (tok_ != Token::COMMENT) return;
  ast::CommentGroup* comment = nullptr;
  int endline = 0;
  if (line(pos_) == line(prev)) {
    // On the previous token's line: not a lead comment, maybe a line one.
    comment = consumeCommentGroup(0, endline);
    // If another token follows on the line where the group ends, the comment sits in the middle of
    // code and is not recorded as a line comment.
    if (line(pos_) != endline) lineComment_ = comment;
  }
  // Drops the line comment's end, which could otherwise make it pass for a lead comment of the
  // next line. With no further comment the test below compares 0, which is no token's line.
  endline = -1;
  while (tok_ == Token::COMMENT) comment = consumeCommentGroup(1, endline);
  if (endline + 1 == line(pos_)) leadComment_ = comment;
}

// ---- errors

void Parser::error(Pos pos, const std::string& msg) {
  token::Position epos = file_->PositionOf(pos);
  if (!(mode_ & ReportAllErrors)) {
    const size_t n = errors_.Len();
    // Compares with the error added last, scanner errors included, so one bad line normally yields
    // one parser error.
    if (n > 0 && errors_[n - 1].Pos.Line == epos.Line) return;  // likely spurious
    // Errors are stored while the count is 0 to 10, which makes eleven; the next one on a new line
    // is not stored and ends the parse.
    if (n > 10) throw Bailout{};
  }
  errors_.Add(std::move(epos), msg);
}

// Describes the token found only when pos is the current token, as tok_ and lit_ say nothing about
// other positions. The semicolon that stands for a line end is reported as a newline.
void Parser::errorExpected(Pos pos, const std::string& what) {
  std::string msg = "expected " + what;
  if (pos == pos_) {
    if (isNewline()) {
      msg += ", found newline";
    } else {
      msg += ", found '" + token::String(tok_) + "'";
      if (token::IsLiteral(tok_)) msg += " " + std::string(lit_);
    }
  }
  error(pos, msg);
}

// Advances even on a mismatch, so the wrong token is consumed in place of the expected one. In
// a[1:2:3] the second colon is reported and swallowed as if it were the closing bracket. The
// result is the position of whatever token stood there.
Pos Parser::expect(Token tok) {
  const Pos pos = pos_;
  if (tok_ != tok) errorExpected(pos, "'" + token::String(tok) + "'");
  next();
  return pos;
}

Pos Parser::expectClosing(Token tok, const char* context) {
  if (tok_ != tok && isNewline()) {
    error(pos_, std::string("missing ',' before newline in ") + context);
    next();
  }
  return expect(tok);
}

// A closing ) or } may end a statement without a semicolon and is left for the caller. A stray
// comma is skipped as though it were the semicolon, since no statement can begin with it; other
// tokens stay, so in "x = 1 y = 2" parsing resumes at y.
void Parser::expectSemi() {
  if (tok_ == Token::RPAREN || tok_ == Token::RBRACE) return;
  if (tok_ == Token::SEMICOLON) {
    next();
  } else if (tok_ == Token::COMMA) {
    errorExpected(pos_, "';'");
    next();
  } else {
    errorExpected(pos_, "';'");
  }
}

// After a true result the callers skip the current token, comma or not. In [1 2] the 2 is thus
// dropped in the comma's place, and the list keeps one element.
bool Parser::atComma(const char* context, Token closing) {
  if (tok_ == Token::COMMA) return true;
  if (tok_ == closing) return false;
  std::string msg = "missing ','";
  if (isNewline()) msg += " before newline";
  error(pos_, msg + " in " + context);
  return true;  // as if the comma were there
}

// Skips to the next if, any, all or end of file. parseStmt has no case for any and all, so a
// statement starting with one would bring recovery back to the same token forever; after the first
// stop and ten repeats at one position, the token is skipped.
void Parser::syncStmt() {
  while (true) {
    switch (tok_) {
      case Token::IF:
      case Token::ANY:
      case Token::ALL:
        if (pos_ == syncPos_ && syncCnt_ < 10) {
          ++syncCnt_;
          return;
        }
        if (pos_ > syncPos_) {
          syncPos_ = pos_;
          syncCnt_ = 0;
          return;
        }
        break;
      case Token::EOF_:
        return;
      default:
        break;
    }
    next();
  }
}

// ---- tracing and nesting

void Parser::printTrace(std::string_view msg) {
  token::Position pos = file_->PositionOf(pos_);
  std::printf("%5d:%3d: ", pos.Line, pos.Column);
  for (int i = 0; i < indent_; ++i) std::fputs(". ", stdout);
  std::fwrite(msg.data(), 1, msg.size(), stdout);
  std::fputc('\n', stdout);
}

void Parser::tooDeep() {
  // Past the limit the tree is useless: record the error whatever the
  // suppression rules say and abandon the parse.
  errors_.Add(file_->PositionOf(pos_),
              depth_ > kMaxNesting
                  ? "expression or block nested too deeply (more than " + std::to_string(kMaxNesting) +
                        " levels)"
                  : "expression or block nested too deeply for the stack");
  throw Bailout{};
}

void Parser::checkDepth(ast::Node* root) {
  // Iterative, since the tree may be too deep for a recursive walk.
  std::vector<std::pair<ast::Node*, int>> stack{{root, 1}};
  while (!stack.empty()) {
    ast::Node* n = stack.back().first;
    const int depth = stack.back().second;
    stack.pop_back();
    if (depth > kMaxTreeDepth) {
      errors_.Add(file_->PositionOf(n->Pos()), "syntax tree nested too deeply (more than " +
                                                   std::to_string(kMaxTreeDepth) + " levels)");
      throw Bailout{};
    }
    // Children go on in reverse, so that the first node found too deep is
    // the first in the source.
    const size_t first = stack.size();
    ast::ForEachChild(n, [&]<class T>(T*& child) {
      if (child != nullptr) stack.emplace_back(child, depth + 1);
    });
    std::reverse(stack.begin() + static_cast<ptrdiff_t>(first), stack.end());
  }
}

void Parser::enter(const char* name) {
  printTrace(std::string(name) + " (");
  ++indent_;
}

void Parser::leave() {
  --indent_;
  printTrace(")");
}

// ---- file and statements

ast::File* Parser::parseFile() {
  Scope s(this, "File");
  auto* f = arena_.New<ast::File>();
  // A scanner error on the very first token: likely not a policy at all.
  if (errors_.Len() != 0) return f;
  if (!comments_.empty() && line(comments_.front()->End()) + 1 < line(pos_)) {
    f->Doc = comments_.front();
  }
  const size_t start = scratch_.size();
  while (tok_ == Token::IMPORT) scratch_.push_back(parseImportSpec());
  // finish cuts scratch_ back to start, which is why the same start serves for the statements.
  f->Imports = finish<ast::ImportSpec>(start);
  parseStmtList(Token::EOF_);
  f->Stmts = finish<ast::Stmt>(start);
  // Taken last, since reading the statements keeps adding groups.
  std::vector<ast::CommentGroup*> groups(comments_);
  f->Comments = arena_.Array(groups);
  return f;
}

ast::ImportSpec* Parser::parseImportSpec() {
  Scope s(this, "ImportSpec");
  auto* spec = arena_.New<ast::ImportSpec>();
  // Read before expect, whose call to next() resets leadComment_.
  spec->Doc = leadComment_;
  const Pos pos = expect(Token::IMPORT);
  std::string_view path;
  if (tok_ == Token::STRING) {
    path = lit_;
    next();
  } else {
    // Known to fail here: it reports the error and skips the token, leaving the path empty.
    expect(Token::STRING);
  }
  if (tok_ == Token::AS) {
    next();
    spec->Name = parseIdent();
  }
  expectSemi();
  auto* lit = arena_.New<ast::BasicLit>();
  lit->ValuePos = pos;
  lit->Kind = Token::STRING;
  lit->Value = path;
  spec->Path = lit;
  // The comment after an import is picked up when expectSemi steps past the semicolon, so
  // lineComment_ is read only now.
  spec->Comment = lineComment_;
  return spec;
}

// parseStmtList appends statements to the scratch list until stop or EOF.
void Parser::parseStmtList(Token stop) {
  // Leaves the stop token for the caller to check; the test for end of file keeps an unclosed
  // block from looping.
  Scope s(this, "StatementList");
  while (tok_ != stop && tok_ != Token::EOF_) scratch_.push_back(parseStmt());
}

// Counts toward the nesting limit, which bounds blocks inside blocks. Cases either call expectSemi
// or use productions that consume their own terminator.
ast::Stmt* Parser::parseStmt() {
  Scope s(this, "Statement", true);
  switch (tok_) {
    case Token::IDENT:
    case Token::INT:
    case Token::FLOAT:
    case Token::STRING:
    case Token::BANG:
    case Token::LPAREN:
    case Token::LBRACKET: {
      ast::Stmt* st = parseSimpleStmt();
      expectSemi();
      return st;
    }
    // At the start of a statement { opens a block, so a map literal can appear only inside an
    // expression.
    case Token::LBRACE: {
      ast::Stmt* st = parseBlockStmt();
      expectSemi();
      return st;
    }
    // Inside a block parseStmtList stops at }, so this is an unmatched brace at file level. It
    // becomes an empty statement without an error.
    case Token::RBRACE: {
      auto* e = arena_.New<ast::EmptyStmt>();
      e->Semicolon = pos_;
      e->Implicit = true;
      next();
      return e;
    }
    case Token::SEMICOLON: {
      auto* e = arena_.New<ast::EmptyStmt>();
      e->Semicolon = pos_;
      e->Implicit = lit_ == "\n";
      next();
      return e;
    }
    case Token::RETURN:
      return parseReturnStmt();
    case Token::BREAK:
    case Token::CONTINUE:
      return parseBranchStmt();
    case Token::IF:
      return parseIfStmt();
    case Token::FOR:
      return parseForStmt();
    default: {
      const Pos pos = pos_;
      errorExpected(pos, "statement");
      syncStmt();
      auto* bad = arena_.New<ast::BadStmt>();
      bad->From = pos;
      bad->To = pos_;
      return bad;
    }
  }
}

// Accepts any expression on the left of an assignment; whether it can be assigned to is not
// checked here. One assignment per statement: in a = b = c the second = is an error.
ast::Stmt* Parser::parseSimpleStmt() {
  Scope s(this, "SimpleStmt");
  ast::Expr* x = parseExpr();
  switch (tok_) {
    case Token::ASSIGN:
    case Token::ADD_ASSIGN:
    case Token::SUB_ASSIGN:
    case Token::MUL_ASSIGN:
    case Token::DIV_ASSIGN:
    case Token::MOD_ASSIGN: {
      auto* a = arena_.New<ast::AssignStmt>();
      a->Lhs = x;
      a->TokPos = pos_;
      a->Tok = tok_;
      next();
      a->Rhs = parseExpr();
      return a;
    }
    default: {
      auto* e = arena_.New<ast::ExprStmt>();
      e->X = x;
      return e;
    }
  }
}

// The name merely labels the trace. The semicolon after the block is left to the caller, because a
// function body is followed by the rest of an expression.
ast::BlockStmt* Parser::parseBlockStmt(const char* name) {
  Scope s(this, name);
  auto* b = arena_.New<ast::BlockStmt>();
  b->Lbrace = expect(Token::LBRACE);
  const size_t start = scratch_.size();
  parseStmtList(Token::RBRACE);
  b->List = finish<ast::Stmt>(start);
  b->Rbrace = expect(Token::RBRACE);
  return b;
}

// Each "else if" recurses, so a chain that looks flat in the source counts against the nesting
// limit.
ast::Stmt* Parser::parseIfStmt() {
  Scope s(this, "IfStmt", true);
  auto* st = arena_.New<ast::IfStmt>();
  st->If = expect(Token::IF);
  st->Cond = parseExpr();
  st->Body = parseBlockStmt();
  // A newline after the closing brace arrives as a semicolon token, so else must stand on the same
  // line as that brace.
  if (tok_ == Token::ELSE) {
    next();
    if (tok_ == Token::IF) {
      // The last if of the chain has already consumed the semicolon; asking for it again here
      // would report a false error.
      st->Else = parseIfStmt();
    } else if (tok_ == Token::LBRACE) {
      st->Else = parseBlockStmt();
      expectSemi();
    } else {
      // Consumes nothing, so what follows else is parsed as the next statement.
      errorExpected(pos_, "if statement or block");
      auto* bad = arena_.New<ast::BadStmt>();
      bad->From = bad->To = pos_;
      st->Else = bad;
    }
  } else {
    expectSemi();
  }
  return st;
}

ast::Stmt* Parser::parseForStmt() {
  Scope s(this, "ForStmt");
  auto* st = arena_.New<ast::ForStmt>();
  st->For = expect(Token::FOR);
  st->X = parseExpr();
  expect(Token::AS);
  st->Name = parseIdent();
  if (tok_ == Token::COMMA) {
    next();
    st->Name2 = parseIdent();
  }
  st->Body = parseBlockStmt();
  expectSemi();
  return st;
}

ast::Stmt* Parser::parseBranchStmt() {
  Scope s(this, "BranchStmt");
  auto* st = arena_.New<ast::BranchStmt>();
  st->Tok = tok_;
  // Expecting the current token cannot fail; the call advances and yields the position. Tok has to
  // be saved first.
  st->TokPos = expect(tok_);
  expectSemi();
  return st;
}

ast::Stmt* Parser::parseReturnStmt() {
  Scope s(this, "ReturnStmt");
  auto* st = arena_.New<ast::ReturnStmt>();
  st->Return = expect(Token::RETURN);
  // A result is required: after a bare return, parseOperand reports the missing operand and skips
  // ahead.
  st->Result = parseExpr();
  expectSemi();
  return st;
}

// ---- expressions

ast::Expr* Parser::parseExpr() {
  Scope s(this, "Expr");
  return parseBinaryExpr(1);
}

// Precedence climbing: parses operators of precedence prec1 and higher. The right operand is
// parsed one level tighter, which makes equal operators group to the left: in a - b - c the call
// for b returns at the second minus, x becomes (a - b), and the loop then attaches c.
ast::Expr* Parser::parseBinaryExpr(int prec1) {
  Scope s(this, "BinaryExpr");
  ast::Expr* x = parseUnaryExpr();
  // The flag is a member because another call may build the operator. In "a + b not in c" the call
  // parsing b consumes "not", but "in" binds too loosely for it; the caller joins a + b first and
  // then marks "in" as negated.
  if (tok_ == Token::NOT) {
    next();
    if (tok_ == Token::CONTAINS || tok_ == Token::IN || tok_ == Token::MATCHES) {
      nextNeg_ = true;
    } else {
      error(pos_, "expected contains, matches, or in");
    }
  }
  for (int prec = token::Precedence(tok_); prec >= prec1; --prec) {
    while (token::Precedence(tok_) == prec) {
      auto* b = arena_.New<ast::BinaryExpr>();
      b->Op = tok_;
      b->OpPos = pos_;
      next();
      // Cleared before the right operand is parsed, so that the negation cannot reach an operator
      // inside it.
      if (nextNeg_) {
        nextNeg_ = false;
        b->OpNeg = true;
      }
      // Without this step "a is not b" would parse as a is (not b).
      if (b->Op == Token::IS && tok_ == Token::NOT) {
        next();
        b->Op = Token::IS_NOT;
      }
      b->X = x;
      b->Y = parseBinaryExpr(prec + 1);
      x = b;
    }
  }
  return x;
}

ast::Expr* Parser::parseUnaryExpr() {
  // Parenthesized expressions, list elements, arguments and operands all pass through here, so
  // this count bounds expression nesting. In "x = " followed by n parentheses around 1, the depth
  // is n + 2: one statement, n parentheses and the number. So 998 are accepted and 999 are not.
  Scope s(this, "UnaryExpr", true);
  switch (tok_) {
    case Token::ADD:
    case Token::SUB:
    case Token::BANG:
    case Token::NOT: {
      auto* u = arena_.New<ast::UnaryExpr>();
      u->OpPos = pos_;
      u->Op = tok_;
      next();
      // Recursing here and not into parseBinaryExpr makes a prefix bind tighter than binary
      // operators: "not a and b" is (not a) and b.
      u->X = parseUnaryExpr();
      return u;
    }
    default:
      return parsePrimaryExpr();
  }
}

ast::Expr* Parser::parsePrimaryExpr() {
  Scope s(this, "PrimaryExpr");
  ast::Expr* x = parseOperand();
  // Each suffix wraps the expression so far: a.b(c) becomes a selector on a, then a call of that
  // selector. The loop adds tree depth without using stack.
  while (true) {
    switch (tok_) {
      case Token::DOT: {
        next();
        auto* sel = arena_.New<ast::SelectorExpr>();
        sel->X = x;
        sel->Sel = parseSelector();
        x = sel;
        break;
      }
      case Token::LBRACKET:
        x = parseIndexOrSlice(x);
        break;
      case Token::LPAREN:
        x = parseCall(x);
        break;
      default:
        return x;
    }
  }
}

ast::Ident* Parser::parseSelector() {
  Scope s(this, "Selector");
  const Pos pos = pos_;
  // Keywords are valid names after a dot, so a.rule.all parses.
  if (tok_ == Token::IDENT || token::IsKeyword(tok_)) {
    ast::Ident* id = newIdent(pos, lit_);
    next();
    return id;
  }
  errorExpected(pos, "selector");
  next();
  return newIdent(pos, "_");
}

ast::Ident* Parser::parseIdent() {
  const Pos pos = pos_;
  if (tok_ == Token::IDENT) {
    ast::Ident* id = newIdent(pos, lit_);
    next();
    return id;
  }
  // Reports and skips the wrong token; the "_" name gives the tree a usable identifier.
  expect(Token::IDENT);
  return newIdent(pos, "_");
}

ast::Expr* Parser::parseOperand() {
  Scope s(this, "Operand");
  switch (tok_) {
    case Token::IDENT:
      return parseIdent();
    case Token::INT:
    case Token::FLOAT:
    case Token::STRING: {
      auto* lit = arena_.New<ast::BasicLit>();
      lit->ValuePos = pos_;
      lit->Kind = tok_;
      lit->Value = lit_;
      next();
      return lit;
    }
    case Token::LPAREN: {
      // Parentheses stay in the tree as a node of their own, though grouping alone would not need
      // it.
      auto* p = arena_.New<ast::ParenExpr>();
      p->Lparen = pos_;
      next();
      p->X = parseExpr();
      p->Rparen = expect(Token::RPAREN);
      return p;
    }
    case Token::LBRACKET:
      return parseListLit();
    case Token::LBRACE:
      return parseMapLit();
    case Token::FUNC:
      return parseFuncLit();
    case Token::RULE:
      return parseRuleLit();
    case Token::ANY:
    case Token::ALL:
      return parseQuantExpr();
    default: {
      const Pos pos = pos_;
      errorExpected(pos, "operand");
      // Recovery can skip many lines, since only if, any, all or the end of the file stops it.
      syncStmt();
      auto* bad = arena_.New<ast::BadExpr>();
      bad->From = pos;
      bad->To = pos_;
      return bad;
    }
  }
}

ast::Expr* Parser::parseIndexOrSlice(ast::Expr* x) {
  Scope s(this, "IndexOrSlice");
  const Pos lbrack = expect(Token::LBRACKET);
  ast::Expr* index[2] = {nullptr, nullptr};
  // Either slice bound may be missing and stays null, as in a[:]. An empty a[] is no slice: it
  // reaches parseExpr and is reported as a missing operand.
  if (tok_ != Token::COLON) index[0] = parseExpr();
  bool slice = false;
  if (tok_ == Token::COLON) {
    slice = true;
    next();
    if (tok_ != Token::RBRACKET && tok_ != Token::EOF_) index[1] = parseExpr();
  }
  const Pos rbrack = expect(Token::RBRACKET);
  if (slice) {
    auto* e = arena_.New<ast::SliceExpr>();
    e->X = x;
    e->Lbrack = lbrack;
    e->Low = index[0];
    e->High = index[1];
    e->Rbrack = rbrack;
    return e;
  }
  auto* e = arena_.New<ast::IndexExpr>();
  e->X = x;
  e->Lbrack = lbrack;
  e->Index = index[0];
  e->Rbrack = rbrack;
  return e;
}

ast::Expr* Parser::parseCall(ast::Expr* fun) {
  Scope s(this, "Call");
  auto* call = arena_.New<ast::CallExpr>();
  call->Fun = fun;
  call->Lparen = expect(Token::LPAREN);
  const size_t start = scratch_.size();
  // Testing for the closer before each argument allows f() and a trailing comma; testing for end
  // of file ends an unclosed call.
  while (tok_ != Token::RPAREN && tok_ != Token::EOF_) {
    scratch_.push_back(parseExpr());
    if (!atComma("argument list", Token::RPAREN)) break;
    next();
  }
  call->Args = finish<ast::Expr>(start);
  call->Rparen = expectClosing(Token::RPAREN, "argument list");
  return call;
}

ast::Expr* Parser::parseListLit() {
  Scope s(this, "List");
  auto* list = arena_.New<ast::ListLit>();
  list->Lbrack = expect(Token::LBRACKET);
  const size_t start = scratch_.size();
  {
    // The extra scopes shape the trace alone; they do not count as nesting.
    Scope el(this, "ElementList");
    while (tok_ != Token::RBRACKET && tok_ != Token::EOF_) {
      {
        Scope e(this, "Element");
        scratch_.push_back(parseExpr());
      }
      if (!atComma("list literal", Token::RBRACKET)) break;
      next();
    }
  }
  list->Elts = finish<ast::Expr>(start);
  list->Rbrack = expectClosing(Token::RBRACKET, "list literal");
  return list;
}

ast::Expr* Parser::parseMapLit() {
  Scope s(this, "Map");
  auto* m = arena_.New<ast::MapLit>();
  m->Lbrace = expect(Token::LBRACE);
  const size_t start = scratch_.size();
  {
    Scope el(this, "ElementList");
    while (tok_ != Token::RBRACE && tok_ != Token::EOF_) {
      {
        Scope e(this, "Element");
        auto* kv = arena_.New<ast::KeyValueExpr>();
        kv->Key = parseExpr();
        kv->Colon = expect(Token::COLON);
        kv->Value = parseExpr();
        scratch_.push_back(kv);
      }
      if (!atComma("map literal", Token::RBRACE)) break;
      next();
    }
  }
  m->Elts = finish<ast::Expr>(start);
  m->Rbrace = expectClosing(Token::RBRACE, "map literal");
  return m;
}

ast::Expr* Parser::parseFuncLit() {
  Scope s(this, "Func");
  auto* fn = arena_.New<ast::FuncLit>();
  fn->Func = expect(Token::FUNC);
  fn->Opening = expect(Token::LPAREN);
  const size_t start = scratch_.size();
  if (tok_ != Token::RPAREN) {
    scratch_.push_back(parseIdent());
    while (tok_ == Token::COMMA) {
      next();
      // Permits a trailing comma, as in func(a, b,).
      if (tok_ == Token::RPAREN) break;
      scratch_.push_back(parseIdent());
    }
  }
  fn->Params = finish<ast::Ident>(start);
  fn->Closing = expect(Token::RPAREN);
  fn->Body = parseBlockStmt("Body");
  return fn;
}

ast::Expr* Parser::parseRuleLit() {
  Scope s(this, "Rule");
  auto* r = arena_.New<ast::RuleLit>();
  // leadComment_ is no use here, as the tokens before "rule", such as "main =", have already reset
  // it. The last group must end on the line above the keyword; only lines are compared, so a
  // comment trailing the previous statement qualifies too.
  if (!comments_.empty() && line(comments_.back()->End()) + 1 == line(pos_)) {
    r->Doc = comments_.back();
  }
  r->Rule = expect(Token::RULE);
  if (tok_ == Token::WHEN) {
    next();
    r->When = parseExpr();
  }
  r->Lbrace = expect(Token::LBRACE);
  r->X = parseExpr();
  // A newline between the expression and } arrives as a semicolon, so one is allowed.
  if (tok_ == Token::SEMICOLON) next();
  r->Rbrace = expect(Token::RBRACE);
  return r;
}

ast::Expr* Parser::parseQuantExpr() {
  Scope s(this, "QuantExpr");
  auto* q = arena_.New<ast::QuantExpr>();
  q->Op = tok_;
  q->OpPos = pos_;
  next();
  q->X = parseExpr();
  expect(Token::AS);
  q->Name = parseIdent();
  if (tok_ == Token::COMMA) {
    next();
    q->Name2 = parseIdent();
  }
  q->Lbrace = expect(Token::LBRACE);
  q->Body = parseExpr();
  expectSemi();
  q->Rbrace = expect(Token::RBRACE);
  return q;
}

ast::Expr* Parser::parseExprOnly() {
  ast::Expr* x = parseExpr();
  // Skips a single line end; anything after it, like the b in "a b", fails the check for end of
  // file.
  if (tok_ == Token::SEMICOLON && lit_ == "\n") next();
  expect(Token::EOF_);
  return x;
}

// readSource returns the text to parse: src, or the named file's contents.
Result<std::string> readSource(const std::string& filename, std::optional<std::string_view> src) {
  if (src) return std::string(*src);
  return file::ReadFile(filename);
}

}  // namespace

FileResult ParseFile(token::FileSet& fset, const std::string& filename,
                     std::optional<std::string_view> src, Mode mode) {
  std::string owned;
  if (!src) {
    Result<std::string> r = file::ReadFile(filename);
    if (!r.ok()) return {nullptr, r.error()};
    owned = std::move(*r);
    src = owned;
  }
  auto arena = std::make_shared<ast::Arena>();
  Parser p(fset, filename, *src, mode, *arena);
  ast::File* f = nullptr;
  try {
    f = p.parseFile();
    p.checkDepth(f);
  } catch (const Bailout&) {
    f = arena->New<ast::File>();  // abandoned: an empty file
  }
  p.errors().Sort();
  return {std::shared_ptr<ast::File>(arena, f), p.errors().Err()};
}

ExprResult ParseExprFrom(token::FileSet& fset, const std::string& filename,
                         std::optional<std::string_view> src, Mode mode) {
  Result<std::string> text = readSource(filename, src);
  if (!text.ok()) return {nullptr, text.error()};
  auto arena = std::make_shared<ast::Arena>();
  Parser p(fset, filename, *text, mode, *arena);
  ast::Expr* x = nullptr;
  try {
    x = p.parseExprOnly();
    p.checkDepth(x);
  } catch (const Bailout&) {
  }
  // Covers an abandoned parse as well: wherever Bailout is thrown, at least one error has been
  // recorded. x may then be null.
  if (!p.errors().empty()) {
    p.errors().Sort();
    return {nullptr, p.errors().Err()};
  }
  return {std::shared_ptr<ast::Expr>(arena, x), Error()};
}

ExprResult ParseExpr(std::string_view text) {
  // The file set dies on return, so callers cannot resolve positions in the tree; errors hold
  // positions already resolved.
  token::FileSet fset;
  return ParseExprFrom(fset, "", text, 0);
}

}  // namespace kelvane::parser
