#ifndef KELVANE_LANG_AST_AST_H_
#define KELVANE_LANG_AST_AST_H_

// The syntax tree of one policy file. Nodes are plain structs with a kind
// tag, allocated in the Arena of the parse that made them; child lists are
// spans in the same arena and strings are views of arena bytes, so a tree
// lives exactly as long as its arena. A node is referenced from one place,
// except a CommentGroup, which is also in File::Comments.

#include <span>
#include <string>
#include <string_view>

#include "lang/token/position.h"
#include "lang/token/token.h"

namespace kelvane::ast {

using token::Token;

enum class NodeKind : uint8_t {
  kComment,
  kCommentGroup,
  // expressions
  kBadExpr,
  kIdent,
  kBasicLit,
  kFuncLit,
  kListLit,
  kMapLit,
  kQuantExpr,
  kUnaryExpr,
  kBinaryExpr,
  kParenExpr,
  kSelectorExpr,
  kIndexExpr,
  kSliceExpr,
  kRuleLit,
  kCallExpr,
  kKeyValueExpr,
  // statements
  kBadStmt,
  kEmptyStmt,
  kAssignStmt,
  kBlockStmt,
  kIfStmt,
  kForStmt,
  kBranchStmt,
  kReturnStmt,
  kExprStmt,
  // others
  kImportSpec,
  kFile,
  kSkip,       // the RewriteSkip marker
  kExtension,  // node types of later stages; they visit their own children
};

// Node is the base of every node. Pos is the position of its first
// character, End the position just after its last (see each type). There
// is no virtual table: dispatch is a switch on kind, which keeps nodes
// small; small fields come first in each type to fill the padding after
// kind.
struct Node {
  const NodeKind kind;
  token::Pos Pos() const;
  token::Pos End() const;

 protected:
  explicit Node(NodeKind k) : kind(k) {}
  ~Node() = default;
};

struct Expr : Node {
 protected:
  using Node::Node;
};
struct Stmt : Node {
 protected:
  using Node::Node;
};

template <class T>
bool Is(const Node* n) {
  return n != nullptr && n->kind == T::kKind;
}
// As downcasts after a checked kind test; the kind must match.
template <class T>
T* As(Node* n) {
  return Is<T>(n) ? static_cast<T*>(n) : nullptr;
}
template <class T>
const T* As(const Node* n) {
  return Is<T>(n) ? static_cast<const T*>(n) : nullptr;
}

#define KELVANE_NODE(Name, Base)                       \
  struct Name final : Base {                           \
    static constexpr NodeKind kKind = NodeKind::k##Name;       \
    Name() : Base(kKind) {}                            \
    token::Pos Pos() const;                            \
    token::Pos End() const;

// ---- comments

KELVANE_NODE(Comment, Node)
  token::Pos Slash = token::NoPos;  // the '#' or first '/'
  std::string_view Text;            // as written, markers included, no newline
};

KELVANE_NODE(CommentGroup, Node)
  std::span<Comment*> List;  // never empty
  // Text is the comments' text without markers (see comment_group.cc).
  std::string Text() const;
};
std::string TextOf(const CommentGroup* g);  // "" for an absent group

// ---- expressions

KELVANE_NODE(BadExpr, Expr)
  token::Pos From = token::NoPos, To = token::NoPos;
};

KELVANE_NODE(Ident, Expr)
  // Compile fills in Sym, Prog, Ref and Guess on its own copy of the tree,
  // which nothing writes afterwards. Sym is the interned name, so that
  // scopes are searched by number; Prog numbers the compiled program among
  // those alive and Ref the name's use within it, so that an evaluation
  // can keep what it learns about each use in a table of its own; Guess is
  // where the use is expected to find its binding, a scope's depth and a
  // slot in it as the evaluator writes them. Until then they are kNoSym,
  // kNoProg, kNoRef and kNoGuess (a slot no scope has).
  static constexpr uint32_t kNoSym = 0xFFFFFFFF;
  static constexpr uint32_t kNoProg = 0xFFFFFFFF;
  static constexpr uint32_t kNoRef = 0xFFFFFFFF;
  static constexpr uint32_t kNoGuess = 0x00FFFFFF;
  uint32_t Sym = kNoSym;
  uint32_t Prog = kNoProg;
  uint32_t Ref = kNoRef;
  uint32_t Guess = kNoGuess;
  token::Pos NamePos = token::NoPos;
  std::string_view Name;
};
// String is the name, "<nil>" for an absent identifier.
std::string String(const Ident* id);

KELVANE_NODE(BasicLit, Expr)
  Token Kind = Token::ILLEGAL;  // INT, FLOAT or STRING
  token::Pos ValuePos = token::NoPos;
  std::string_view Value;       // source text; a string keeps its quotes
};

struct BlockStmt;

KELVANE_NODE(FuncLit, Expr)
  token::Pos Func = token::NoPos, Opening = token::NoPos;
  std::span<Ident*> Params;
  token::Pos Closing = token::NoPos;
  BlockStmt* Body = nullptr;
};

KELVANE_NODE(ListLit, Expr)
  token::Pos Lbrack = token::NoPos;
  std::span<Expr*> Elts;
  token::Pos Rbrack = token::NoPos;
};

KELVANE_NODE(MapLit, Expr)
  token::Pos Lbrace = token::NoPos;
  std::span<Expr*> Elts;  // each a KeyValueExpr
  token::Pos Rbrace = token::NoPos;
};

KELVANE_NODE(QuantExpr, Expr)
  Token Op = Token::ANY;  // ANY or ALL
  token::Pos OpPos = token::NoPos;
  Expr* X = nullptr;  // the collection
  Ident* Name = nullptr;
  Ident* Name2 = nullptr;  // may be absent
  token::Pos Lbrace = token::NoPos;
  Expr* Body = nullptr;
  token::Pos Rbrace = token::NoPos;
};

KELVANE_NODE(UnaryExpr, Expr)
  Token Op = Token::ILLEGAL;  // ADD, SUB, BANG or NOT
  token::Pos OpPos = token::NoPos;
  Expr* X = nullptr;
};

KELVANE_NODE(BinaryExpr, Expr)
  Token Op = Token::ILLEGAL;
  bool OpNeg = false;  // "not" before contains, in or matches
  Expr* X = nullptr;
  token::Pos OpPos = token::NoPos;
  Expr* Y = nullptr;
};

KELVANE_NODE(ParenExpr, Expr)
  token::Pos Lparen = token::NoPos;
  Expr* X = nullptr;
  token::Pos Rparen = token::NoPos;
};

KELVANE_NODE(SelectorExpr, Expr)
  Expr* X = nullptr;
  Ident* Sel = nullptr;
};

KELVANE_NODE(IndexExpr, Expr)
  Expr* X = nullptr;
  token::Pos Lbrack = token::NoPos;
  Expr* Index = nullptr;
  token::Pos Rbrack = token::NoPos;
};

KELVANE_NODE(SliceExpr, Expr)
  Expr* X = nullptr;
  token::Pos Lbrack = token::NoPos;
  Expr* Low = nullptr;   // may be absent
  Expr* High = nullptr;  // may be absent
  token::Pos Rbrack = token::NoPos;
};

KELVANE_NODE(RuleLit, Expr)
  CommentGroup* Doc = nullptr;  // may be absent
  token::Pos Rule = token::NoPos;
  Expr* When = nullptr;  // may be absent
  token::Pos Lbrace = token::NoPos;
  Expr* X = nullptr;  // the body ("Expr")
  token::Pos Rbrace = token::NoPos;
};

KELVANE_NODE(CallExpr, Expr)
  Expr* Fun = nullptr;
  token::Pos Lparen = token::NoPos;
  std::span<Expr*> Args;
  token::Pos Rparen = token::NoPos;
};

KELVANE_NODE(KeyValueExpr, Expr)
  Expr* Key = nullptr;
  token::Pos Colon = token::NoPos;
  Expr* Value = nullptr;
};

// ---- statements

KELVANE_NODE(BadStmt, Stmt)
  token::Pos From = token::NoPos, To = token::NoPos;
};

KELVANE_NODE(EmptyStmt, Stmt)
  bool Implicit = false;  // an inserted newline, or no semicolon at all
  token::Pos Semicolon = token::NoPos;
};

KELVANE_NODE(AssignStmt, Stmt)
  Token Tok = Token::ASSIGN;  // ASSIGN or ADD_ASSIGN .. MOD_ASSIGN
  Expr* Lhs = nullptr;
  token::Pos TokPos = token::NoPos;
  Expr* Rhs = nullptr;
};

KELVANE_NODE(BlockStmt, Stmt)
  token::Pos Lbrace = token::NoPos;
  std::span<Stmt*> List;
  token::Pos Rbrace = token::NoPos;
};

KELVANE_NODE(IfStmt, Stmt)
  token::Pos If = token::NoPos;
  Expr* Cond = nullptr;
  BlockStmt* Body = nullptr;
  Stmt* Else = nullptr;  // may be absent: BlockStmt, IfStmt or BadStmt
};

KELVANE_NODE(ForStmt, Stmt)
  token::Pos For = token::NoPos;
  Expr* X = nullptr;  // the collection ("Expr")
  Ident* Name = nullptr;
  Ident* Name2 = nullptr;  // may be absent
  BlockStmt* Body = nullptr;
};

KELVANE_NODE(BranchStmt, Stmt)
  Token Tok = Token::BREAK;  // BREAK or CONTINUE
  token::Pos TokPos = token::NoPos;
};

KELVANE_NODE(ReturnStmt, Stmt)
  token::Pos Return = token::NoPos;
  Expr* Result = nullptr;
};

KELVANE_NODE(ExprStmt, Stmt)
  Expr* X = nullptr;
};

// ---- imports and the file

KELVANE_NODE(ImportSpec, Node)
  CommentGroup* Doc = nullptr;  // may be absent
  Ident* Name = nullptr;        // the "as" name; may be absent
  BasicLit* Path = nullptr;     // ValuePos is the "import" keyword
  CommentGroup* Comment = nullptr;  // may be absent
  token::Pos EndPos = token::NoPos;
};

KELVANE_NODE(File, Node)
  CommentGroup* Doc = nullptr;  // may be absent
  std::span<ImportSpec*> Imports;
  std::span<Stmt*> Stmts;
  std::span<CommentGroup*> Comments;  // every group, in source order
};

#undef KELVANE_NODE

}  // namespace kelvane::ast

#endif  // KELVANE_LANG_AST_AST_H_
