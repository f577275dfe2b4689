#include "lang/ast/ast.h"

namespace kelvane::ast {

using token::Pos;

Pos Comment::Pos() const { return Slash; }
Pos Comment::End() const { return Slash + static_cast<token::Pos>(Text.size()); }
Pos CommentGroup::Pos() const { return List.front()->Pos(); }
Pos CommentGroup::End() const { return List.back()->End(); }

Pos BadExpr::Pos() const { return From; }
Pos BadExpr::End() const { return To; }
Pos Ident::Pos() const { return NamePos; }
Pos Ident::End() const { return NamePos + static_cast<token::Pos>(Name.size()); }
Pos BasicLit::Pos() const { return ValuePos; }
Pos BasicLit::End() const { return ValuePos + static_cast<token::Pos>(Value.size()); }
Pos FuncLit::Pos() const { return Func; }
Pos FuncLit::End() const { return Body->End(); }
Pos ListLit::Pos() const { return Lbrack; }
Pos ListLit::End() const { return Rbrack + 1; }
Pos MapLit::Pos() const { return Lbrace; }
Pos MapLit::End() const { return Rbrace + 1; }
Pos QuantExpr::Pos() const { return OpPos; }
Pos QuantExpr::End() const { return Rbrace + 1; }
Pos UnaryExpr::Pos() const { return OpPos; }
Pos UnaryExpr::End() const { return X->End(); }
Pos BinaryExpr::Pos() const { return X->Pos(); }
Pos BinaryExpr::End() const { return Y->End(); }
Pos ParenExpr::Pos() const { return Lparen; }
Pos ParenExpr::End() const { return Rparen + 1; }
Pos SelectorExpr::Pos() const { return X->Pos(); }
Pos SelectorExpr::End() const { return Sel->End(); }
Pos IndexExpr::Pos() const { return X->Pos(); }
Pos IndexExpr::End() const { return Rbrack + 1; }
Pos SliceExpr::Pos() const { return X->Pos(); }
Pos SliceExpr::End() const { return Rbrack + 1; }
Pos RuleLit::Pos() const { return Rule; }
Pos RuleLit::End() const { return Rbrace; }  // the brace itself
Pos CallExpr::Pos() const { return Fun->Pos(); }
Pos CallExpr::End() const { return Rparen + 1; }
Pos KeyValueExpr::Pos() const { return Key->Pos(); }
Pos KeyValueExpr::End() const { return Value->End(); }

Pos BadStmt::Pos() const { return From; }
Pos BadStmt::End() const { return To; }
Pos EmptyStmt::Pos() const { return Semicolon; }
Pos EmptyStmt::End() const { return Implicit ? Semicolon : Semicolon + 1; }
Pos AssignStmt::Pos() const { return Lhs->Pos(); }
Pos AssignStmt::End() const { return Rhs->End(); }
Pos BlockStmt::Pos() const { return Lbrace; }
Pos BlockStmt::End() const { return Rbrace + 1; }
Pos IfStmt::Pos() const { return If; }
Pos IfStmt::End() const { return Else != nullptr ? Else->End() : Body->End(); }
Pos ForStmt::Pos() const { return For; }
Pos ForStmt::End() const { return Body->End(); }
Pos BranchStmt::Pos() const { return TokPos; }
Pos BranchStmt::End() const {
  return TokPos + static_cast<token::Pos>(token::Text(Tok).size());
}
Pos ReturnStmt::Pos() const { return Return; }
Pos ReturnStmt::End() const { return Result->End(); }
Pos ExprStmt::Pos() const { return X->Pos(); }
Pos ExprStmt::End() const { return X->End(); }

Pos ImportSpec::Pos() const { return Name != nullptr ? Name->Pos() : Path->Pos(); }
Pos ImportSpec::End() const {
  if (EndPos != token::NoPos) return EndPos;
  return Path->ValuePos + static_cast<token::Pos>(Path->Value.size());
}

Pos File::Pos() const {
  if (!Imports.empty()) return Imports.front()->Pos();
  if (!Stmts.empty()) return Stmts.front()->Pos();
  return token::NoPos;
}
Pos File::End() const { return Stmts.empty() ? token::NoPos : Stmts.back()->End(); }

std::string String(const Ident* id) { return id == nullptr ? "<nil>" : std::string(id->Name); }

}  // namespace kelvane::ast
