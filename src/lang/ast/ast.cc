#include "lang/ast/ast.h"

#include "lang/ast/rewrite.h"

namespace kelvane::ast {

using token::Pos;

namespace {

// Many nodes start where their first child starts (a + b, x[i], f(x)) and
// end where their last child ends. Pos and End follow those children in a
// loop rather than by recursion: a chain of operators, indexes or calls
// may be tens of thousands of nodes deep.

// startChild is the child n starts with, or nullptr if n's start is its own.
const Node* startChild(const Node* n) {
  switch (n->kind) {
    case NodeKind::kBinaryExpr: return static_cast<const BinaryExpr*>(n)->X;
    case NodeKind::kSelectorExpr: return static_cast<const SelectorExpr*>(n)->X;
    case NodeKind::kIndexExpr: return static_cast<const IndexExpr*>(n)->X;
    case NodeKind::kSliceExpr: return static_cast<const SliceExpr*>(n)->X;
    case NodeKind::kCallExpr: return static_cast<const CallExpr*>(n)->Fun;
    case NodeKind::kKeyValueExpr: return static_cast<const KeyValueExpr*>(n)->Key;
    case NodeKind::kAssignStmt: return static_cast<const AssignStmt*>(n)->Lhs;
    case NodeKind::kExprStmt: return static_cast<const ExprStmt*>(n)->X;
    default: return nullptr;
  }
}

// endChild is the child n ends with, or nullptr if n's end is its own.
const Node* endChild(const Node* n) {
  switch (n->kind) {
    case NodeKind::kUnaryExpr: return static_cast<const UnaryExpr*>(n)->X;
    case NodeKind::kBinaryExpr: return static_cast<const BinaryExpr*>(n)->Y;
    case NodeKind::kKeyValueExpr: return static_cast<const KeyValueExpr*>(n)->Value;
    case NodeKind::kFuncLit: return static_cast<const FuncLit*>(n)->Body;
    case NodeKind::kAssignStmt: return static_cast<const AssignStmt*>(n)->Rhs;
    case NodeKind::kIfStmt: {
      const auto* s = static_cast<const IfStmt*>(n);
      return s->Else != nullptr ? static_cast<const Node*>(s->Else) : s->Body;
    }
    case NodeKind::kForStmt: return static_cast<const ForStmt*>(n)->Body;
    case NodeKind::kReturnStmt: return static_cast<const ReturnStmt*>(n)->Result;
    case NodeKind::kExprStmt: return static_cast<const ExprStmt*>(n)->X;
    default: return nullptr;
  }
}

}  // namespace

Pos Node::Pos() const {
  const Node* n = this;
  while (const Node* c = startChild(n)) n = c;
  switch (n->kind) {
    case NodeKind::kComment:
      return static_cast<const Comment*>(n)->Pos();
    case NodeKind::kCommentGroup:
      return static_cast<const CommentGroup*>(n)->Pos();
    case NodeKind::kBadExpr:
      return static_cast<const BadExpr*>(n)->Pos();
    case NodeKind::kIdent:
      return static_cast<const Ident*>(n)->Pos();
    case NodeKind::kBasicLit:
      return static_cast<const BasicLit*>(n)->Pos();
    case NodeKind::kFuncLit:
      return static_cast<const FuncLit*>(n)->Pos();
    case NodeKind::kListLit:
      return static_cast<const ListLit*>(n)->Pos();
    case NodeKind::kMapLit:
      return static_cast<const MapLit*>(n)->Pos();
    case NodeKind::kQuantExpr:
      return static_cast<const QuantExpr*>(n)->Pos();
    case NodeKind::kUnaryExpr:
      return static_cast<const UnaryExpr*>(n)->Pos();
    case NodeKind::kBinaryExpr:
      return static_cast<const BinaryExpr*>(n)->Pos();
    case NodeKind::kParenExpr:
      return static_cast<const ParenExpr*>(n)->Pos();
    case NodeKind::kSelectorExpr:
      return static_cast<const SelectorExpr*>(n)->Pos();
    case NodeKind::kIndexExpr:
      return static_cast<const IndexExpr*>(n)->Pos();
    case NodeKind::kSliceExpr:
      return static_cast<const SliceExpr*>(n)->Pos();
    case NodeKind::kRuleLit:
      return static_cast<const RuleLit*>(n)->Pos();
    case NodeKind::kCallExpr:
      return static_cast<const CallExpr*>(n)->Pos();
    case NodeKind::kKeyValueExpr:
      return static_cast<const KeyValueExpr*>(n)->Pos();
    case NodeKind::kBadStmt:
      return static_cast<const BadStmt*>(n)->Pos();
    case NodeKind::kEmptyStmt:
      return static_cast<const EmptyStmt*>(n)->Pos();
    case NodeKind::kAssignStmt:
      return static_cast<const AssignStmt*>(n)->Pos();
    case NodeKind::kBlockStmt:
      return static_cast<const BlockStmt*>(n)->Pos();
    case NodeKind::kIfStmt:
      return static_cast<const IfStmt*>(n)->Pos();
    case NodeKind::kForStmt:
      return static_cast<const ForStmt*>(n)->Pos();
    case NodeKind::kBranchStmt:
      return static_cast<const BranchStmt*>(n)->Pos();
    case NodeKind::kReturnStmt:
      return static_cast<const ReturnStmt*>(n)->Pos();
    case NodeKind::kExprStmt:
      return static_cast<const ExprStmt*>(n)->Pos();
    case NodeKind::kImportSpec:
      return static_cast<const ImportSpec*>(n)->Pos();
    case NodeKind::kFile:
      return static_cast<const File*>(n)->Pos();
    case NodeKind::kExtension:
      return static_cast<const Extension*>(n)->ExtPos();
    case NodeKind::kSkip:
      break;
  }
  return token::NoPos;
}

Pos Node::End() const {
  const Node* n = this;
  while (const Node* c = endChild(n)) n = c;
  switch (n->kind) {
    case NodeKind::kComment:
      return static_cast<const Comment*>(n)->End();
    case NodeKind::kCommentGroup:
      return static_cast<const CommentGroup*>(n)->End();
    case NodeKind::kBadExpr:
      return static_cast<const BadExpr*>(n)->End();
    case NodeKind::kIdent:
      return static_cast<const Ident*>(n)->End();
    case NodeKind::kBasicLit:
      return static_cast<const BasicLit*>(n)->End();
    case NodeKind::kFuncLit:
      return static_cast<const FuncLit*>(n)->End();
    case NodeKind::kListLit:
      return static_cast<const ListLit*>(n)->End();
    case NodeKind::kMapLit:
      return static_cast<const MapLit*>(n)->End();
    case NodeKind::kQuantExpr:
      return static_cast<const QuantExpr*>(n)->End();
    case NodeKind::kUnaryExpr:
      return static_cast<const UnaryExpr*>(n)->End();
    case NodeKind::kBinaryExpr:
      return static_cast<const BinaryExpr*>(n)->End();
    case NodeKind::kParenExpr:
      return static_cast<const ParenExpr*>(n)->End();
    case NodeKind::kSelectorExpr:
      return static_cast<const SelectorExpr*>(n)->End();
    case NodeKind::kIndexExpr:
      return static_cast<const IndexExpr*>(n)->End();
    case NodeKind::kSliceExpr:
      return static_cast<const SliceExpr*>(n)->End();
    case NodeKind::kRuleLit:
      return static_cast<const RuleLit*>(n)->End();
    case NodeKind::kCallExpr:
      return static_cast<const CallExpr*>(n)->End();
    case NodeKind::kKeyValueExpr:
      return static_cast<const KeyValueExpr*>(n)->End();
    case NodeKind::kBadStmt:
      return static_cast<const BadStmt*>(n)->End();
    case NodeKind::kEmptyStmt:
      return static_cast<const EmptyStmt*>(n)->End();
    case NodeKind::kAssignStmt:
      return static_cast<const AssignStmt*>(n)->End();
    case NodeKind::kBlockStmt:
      return static_cast<const BlockStmt*>(n)->End();
    case NodeKind::kIfStmt:
      return static_cast<const IfStmt*>(n)->End();
    case NodeKind::kForStmt:
      return static_cast<const ForStmt*>(n)->End();
    case NodeKind::kBranchStmt:
      return static_cast<const BranchStmt*>(n)->End();
    case NodeKind::kReturnStmt:
      return static_cast<const ReturnStmt*>(n)->End();
    case NodeKind::kExprStmt:
      return static_cast<const ExprStmt*>(n)->End();
    case NodeKind::kImportSpec:
      return static_cast<const ImportSpec*>(n)->End();
    case NodeKind::kFile:
      return static_cast<const File*>(n)->End();
    case NodeKind::kExtension:
      return static_cast<const Extension*>(n)->ExtEnd();
    case NodeKind::kSkip:
      break;
  }
  return token::NoPos;
}

Pos Comment::Pos() const { return Slash; }
// Text keeps its markers, so its size is the full width in the source: "# ab" at 10 ends at 14.
Pos Comment::End() const { return Slash + static_cast<token::Pos>(Text.size()); }
// Relies on the list never being empty; front and back of an empty span are undefined.
Pos CommentGroup::Pos() const { return List.front()->Pos(); }
Pos CommentGroup::End() const { return List.back()->End(); }

Pos BadExpr::Pos() const { return From; }
Pos BadExpr::End() const { return To; }
Pos Ident::Pos() const { return NamePos; }
// Sizes are in bytes, so a position is a byte count too, not a count of characters.
Pos Ident::End() const { return NamePos + static_cast<token::Pos>(Name.size()); }
Pos BasicLit::Pos() const { return ValuePos; }
// Value is the source text with its quotes, so a string "ab" is four bytes wide.
Pos BasicLit::End() const { return ValuePos + static_cast<token::Pos>(Value.size()); }
Pos FuncLit::Pos() const { return Func; }
// The body closes the function, so Body must be set.
Pos FuncLit::End() const { return Body->End(); }
Pos ListLit::Pos() const { return Lbrack; }
// Rbrack is the position of the bracket itself; with the bracket at 20 the list ends at 21. The
// other closing brackets and braces that add 1 work the same way.
Pos ListLit::End() const { return Rbrack + 1; }
Pos MapLit::Pos() const { return Lbrace; }
Pos MapLit::End() const { return Rbrace + 1; }
Pos QuantExpr::Pos() const { return OpPos; }
Pos QuantExpr::End() const { return Rbrace + 1; }
Pos UnaryExpr::Pos() const { return OpPos; }
Pos UnaryExpr::End() const { return X->End(); }
// Asks the left operand, so for a + b + c parsed from the left this goes down to a. The cost grows
// with the depth of the tree.
Pos BinaryExpr::Pos() const { return X->Pos(); }
Pos BinaryExpr::End() const { return Y->End(); }
Pos ParenExpr::Pos() const { return Lparen; }
Pos ParenExpr::End() const { return Rparen + 1; }
Pos SelectorExpr::Pos() const { return X->Pos(); }
// The selected name comes last, so its end is the end of the whole expression.
Pos SelectorExpr::End() const { return Sel->End(); }
Pos IndexExpr::Pos() const { return X->Pos(); }
Pos IndexExpr::End() const { return Rbrack + 1; }
Pos SliceExpr::Pos() const { return X->Pos(); }
Pos SliceExpr::End() const { return Rbrack + 1; }
Pos RuleLit::Pos() const { return Rule; }
Pos RuleLit::End() const { return Rbrace; }  // the brace itself
// The call starts where the called expression starts, not at its parenthesis: for a.b(c) that is
// a.
Pos CallExpr::Pos() const { return Fun->Pos(); }
Pos CallExpr::End() const { return Rparen + 1; }
Pos KeyValueExpr::Pos() const { return Key->Pos(); }
Pos KeyValueExpr::End() const { return Value->End(); }

Pos BadStmt::Pos() const { return From; }
Pos BadStmt::End() const { return To; }
Pos EmptyStmt::Pos() const { return Semicolon; }
// An implicit semicolon has no character of its own, so the statement has no width: at 8 it ends
// at 8, where a written one ends at 9.
Pos EmptyStmt::End() const { return Implicit ? Semicolon : Semicolon + 1; }
Pos AssignStmt::Pos() const { return Lhs->Pos(); }
Pos AssignStmt::End() const { return Rhs->End(); }
Pos BlockStmt::Pos() const { return Lbrace; }
Pos BlockStmt::End() const { return Rbrace + 1; }
Pos IfStmt::Pos() const { return If; }
// With an else the end comes from that branch, so a chain of else-ifs is followed to its last
// block.
Pos IfStmt::End() const { return Else != nullptr ? Else->End() : Body->End(); }
Pos ForStmt::Pos() const { return For; }
Pos ForStmt::End() const { return Body->End(); }
Pos BranchStmt::Pos() const { return TokPos; }
Pos BranchStmt::End() const {
  // Only the start is stored; the width comes from the spelling of the token.
  return TokPos + static_cast<token::Pos>(token::Text(Tok).size());
}
Pos ReturnStmt::Pos() const { return Return; }
// A return statement must have a result, as it is followed without a test.
Pos ReturnStmt::End() const { return Result->End(); }
Pos ExprStmt::Pos() const { return X->Pos(); }
Pos ExprStmt::End() const { return X->End(); }

Pos ImportSpec::Pos() const { return Name != nullptr ? Name->Pos() : Path->Pos(); }
Pos ImportSpec::End() const {
  // A recorded end takes precedence; the sum below serves only when none was set.
  if (EndPos != token::NoPos) return EndPos;
  return Path->ValuePos + static_cast<token::Pos>(Path->Value.size());
}

// Imports are tried before statements without comparing positions. Comments are not counted, so a
// file with neither imports nor statements has no position, even if it holds comments.
Pos File::Pos() const {
  if (!Imports.empty()) return Imports.front()->Pos();
  if (!Stmts.empty()) return Stmts.front()->Pos();
  return token::NoPos;
}
// Looks at statements only, so a file of imports alone gives NoPos.
Pos File::End() const { return Stmts.empty() ? token::NoPos : Stmts.back()->End(); }

// The name is copied, so the result may outlive the arena.
std::string String(const Ident* id) { return id == nullptr ? "<nil>" : std::string(id->Name); }

}  // namespace kelvane::ast
