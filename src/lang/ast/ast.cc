/*
 * Finds where syntax-tree nodes begin and end in the source, without virtual calls. A call through
 * a Node switches on the kind tag and casts to the concrete type, whose own method answers from
 * stored token positions or asks its first or last child, which may lead further down the tree.
 * Nothing is cached or changed here. The children that a method follows must therefore be set
 * before it is called, as most of them are not tested for null.
 */
#include "lang/ast/ast.h"

#include "lang/ast/rewrite.h"

namespace kelvane::ast {

using token::Pos;

// Each concrete type declares its own Pos, which hides this one, so the cast picks the right
// method at compile time. A type without its own Pos would come back here and recurse without end.
// The switch has no default, so a compiler that warns about unhandled enum values can point out a
// new kind; it needs a case here and in End.
Pos Node::Pos() const {
  switch (kind) {
    case NodeKind::kComment:
      return static_cast<const Comment*>(this)->Pos();
    case NodeKind::kCommentGroup:
      return static_cast<const CommentGroup*>(this)->Pos();
    case NodeKind::kBadExpr:
      return static_cast<const BadExpr*>(this)->Pos();
    case NodeKind::kIdent:
      return static_cast<const Ident*>(this)->Pos();
    case NodeKind::kBasicLit:
      return static_cast<const BasicLit*>(this)->Pos();
    case NodeKind::kFuncLit:
      return static_cast<const FuncLit*>(this)->Pos();
    case NodeKind::kListLit:
      return static_cast<const ListLit*>(this)->Pos();
    case NodeKind::kMapLit:
      return static_cast<const MapLit*>(this)->Pos();
    case NodeKind::kQuantExpr:
      return static_cast<const QuantExpr*>(this)->Pos();
    case NodeKind::kUnaryExpr:
      return static_cast<const UnaryExpr*>(this)->Pos();
    case NodeKind::kBinaryExpr:
      return static_cast<const BinaryExpr*>(this)->Pos();
    case NodeKind::kParenExpr:
      return static_cast<const ParenExpr*>(this)->Pos();
    case NodeKind::kSelectorExpr:
      return static_cast<const SelectorExpr*>(this)->Pos();
    case NodeKind::kIndexExpr:
      return static_cast<const IndexExpr*>(this)->Pos();
    case NodeKind::kSliceExpr:
      return static_cast<const SliceExpr*>(this)->Pos();
    case NodeKind::kRuleLit:
      return static_cast<const RuleLit*>(this)->Pos();
    case NodeKind::kCallExpr:
      return static_cast<const CallExpr*>(this)->Pos();
    case NodeKind::kKeyValueExpr:
      return static_cast<const KeyValueExpr*>(this)->Pos();
    case NodeKind::kBadStmt:
      return static_cast<const BadStmt*>(this)->Pos();
    case NodeKind::kEmptyStmt:
      return static_cast<const EmptyStmt*>(this)->Pos();
    case NodeKind::kAssignStmt:
      return static_cast<const AssignStmt*>(this)->Pos();
    case NodeKind::kBlockStmt:
      return static_cast<const BlockStmt*>(this)->Pos();
    case NodeKind::kIfStmt:
      return static_cast<const IfStmt*>(this)->Pos();
    case NodeKind::kForStmt:
      return static_cast<const ForStmt*>(this)->Pos();
    case NodeKind::kBranchStmt:
      return static_cast<const BranchStmt*>(this)->Pos();
    case NodeKind::kReturnStmt:
      return static_cast<const ReturnStmt*>(this)->Pos();
    case NodeKind::kExprStmt:
      return static_cast<const ExprStmt*>(this)->Pos();
    case NodeKind::kImportSpec:
      return static_cast<const ImportSpec*>(this)->Pos();
    case NodeKind::kFile:
      return static_cast<const File*>(this)->Pos();
    // One kind stands for several node types, so the cast can go only as far as Extension, which
    // answers through ExtPos.
    case NodeKind::kExtension:
      return static_cast<const Extension*>(this)->ExtPos();
    // The marker has no place in the source and falls through to NoPos.
    case NodeKind::kSkip:
      break;
  }
  return token::NoPos;
}

// Works as Pos does and must cover the same kinds.
Pos Node::End() const {
  switch (kind) {
    case NodeKind::kComment:
      return static_cast<const Comment*>(this)->End();
    case NodeKind::kCommentGroup:
      return static_cast<const CommentGroup*>(this)->End();
    case NodeKind::kBadExpr:
      return static_cast<const BadExpr*>(this)->End();
    case NodeKind::kIdent:
      return static_cast<const Ident*>(this)->End();
    case NodeKind::kBasicLit:
      return static_cast<const BasicLit*>(this)->End();
    case NodeKind::kFuncLit:
      return static_cast<const FuncLit*>(this)->End();
    case NodeKind::kListLit:
      return static_cast<const ListLit*>(this)->End();
    case NodeKind::kMapLit:
      return static_cast<const MapLit*>(this)->End();
    case NodeKind::kQuantExpr:
      return static_cast<const QuantExpr*>(this)->End();
    case NodeKind::kUnaryExpr:
      return static_cast<const UnaryExpr*>(this)->End();
    case NodeKind::kBinaryExpr:
      return static_cast<const BinaryExpr*>(this)->End();
    case NodeKind::kParenExpr:
      return static_cast<const ParenExpr*>(this)->End();
    case NodeKind::kSelectorExpr:
      return static_cast<const SelectorExpr*>(this)->End();
    case NodeKind::kIndexExpr:
      return static_cast<const IndexExpr*>(this)->End();
    case NodeKind::kSliceExpr:
      return static_cast<const SliceExpr*>(this)->End();
    case NodeKind::kRuleLit:
      return static_cast<const RuleLit*>(this)->End();
    case NodeKind::kCallExpr:
      return static_cast<const CallExpr*>(this)->End();
    case NodeKind::kKeyValueExpr:
      return static_cast<const KeyValueExpr*>(this)->End();
    case NodeKind::kBadStmt:
      return static_cast<const BadStmt*>(this)->End();
    case NodeKind::kEmptyStmt:
      return static_cast<const EmptyStmt*>(this)->End();
    case NodeKind::kAssignStmt:
      return static_cast<const AssignStmt*>(this)->End();
    case NodeKind::kBlockStmt:
      return static_cast<const BlockStmt*>(this)->End();
    case NodeKind::kIfStmt:
      return static_cast<const IfStmt*>(this)->End();
    case NodeKind::kForStmt:
      return static_cast<const ForStmt*>(this)->End();
    case NodeKind::kBranchStmt:
      return static_cast<const BranchStmt*>(this)->End();
    case NodeKind::kReturnStmt:
      return static_cast<const ReturnStmt*>(this)->End();
    case NodeKind::kExprStmt:
      return static_cast<const ExprStmt*>(this)->End();
    case NodeKind::kImportSpec:
      return static_cast<const ImportSpec*>(this)->End();
    case NodeKind::kFile:
      return static_cast<const File*>(this)->End();
    // As in Pos, an extension reports its own end.
    case NodeKind::kExtension:
      return static_cast<const Extension*>(this)->ExtEnd();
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
