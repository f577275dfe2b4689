/*
 * Renders a tree as compact text by recursion: Dump starts at the root, and Dumper::node picks a
 * form by node kind, writes the punctuation and calls itself for the children, going through list
 * where they come as a span. Everything is appended to the one string out, so the order of calls
 * is the order of the text. Positions are left out, and so are the comments attached to files,
 * imports and rules.
 */
#include "lang/ast/dump.h"

namespace kelvane::ast {
namespace {

class Dumper {
 public:
  std::string out;

  void node(const Node* n) {
    // An absent child shows as a dash, so its place stays visible: a slice of x with no Low and
    // High b gives x[-:b], and a return without a result gives "return -".
    if (n == nullptr) {
      out += "-";
      return;
    }
    // The switch has no default, so a kind without a case would add nothing to the text.
    switch (n->kind) {
      case NodeKind::kComment:
        out += static_cast<const Comment*>(n)->Text;
        break;
      case NodeKind::kCommentGroup:
        out += "comments(";
        list(static_cast<const CommentGroup*>(n)->List, ", ");
        out += ")";
        break;
      case NodeKind::kBadExpr:
        out += "BadExpr";
        break;
      case NodeKind::kIdent:
        out += static_cast<const Ident*>(n)->Name;
        break;
      case NodeKind::kBasicLit:
        out += static_cast<const BasicLit*>(n)->Value;
        break;
      case NodeKind::kFuncLit: {
        auto* x = static_cast<const FuncLit*>(n);
        out += "func(";
        list(x->Params, ", ");
        out += ")";
        node(x->Body);
        break;
      }
      case NodeKind::kListLit:
        out += "[";
        list(static_cast<const ListLit*>(n)->Elts, ", ");
        out += "]";
        break;
      case NodeKind::kMapLit:
        out += "{";
        list(static_cast<const MapLit*>(n)->Elts, ", ");
        out += "}";
        break;
      // The braces around the body are written here, while those of a for loop come from its
      // BlockStmt body.
      case NodeKind::kQuantExpr: {
        auto* x = static_cast<const QuantExpr*>(n);
        out += token::String(x->Op) + "(";
        node(x->X);
        out += " as ";
        node(x->Name);
        if (x->Name2) {
          out += ", ";
          node(x->Name2);
        }
        out += "){";
        node(x->Body);
        out += "}";
        break;
      }
      case NodeKind::kUnaryExpr: {
        auto* x = static_cast<const UnaryExpr*>(n);
        out += "(" + token::String(x->Op);
        // NOT is set apart from its operand by a space; other operators stand directly against it.
        if (x->Op == Token::NOT) out += " ";
        node(x->X);
        out += ")";
        break;
      }
      // The parentheses come from the tree and not from the source, so they show how operators
      // were grouped: a sum whose right operand is a product gives (a + (b * c)).
      case NodeKind::kBinaryExpr: {
        auto* x = static_cast<const BinaryExpr*>(n);
        out += "(";
        node(x->X);
        // OpNeg puts the word before the operator, as in (a not in b).
        out += x->OpNeg ? " not " : " ";
        out += token::String(x->Op) + " ";
        node(x->Y);
        out += ")";
        break;
      }
      // Parentheses kept in the tree get a form of their own, so that they differ from those added
      // for a BinaryExpr: paren((a + b)).
      case NodeKind::kParenExpr:
        out += "paren(";
        node(static_cast<const ParenExpr*>(n)->X);
        out += ")";
        break;
      case NodeKind::kSelectorExpr: {
        auto* x = static_cast<const SelectorExpr*>(n);
        node(x->X);
        out += ".";
        node(x->Sel);
        break;
      }
      case NodeKind::kIndexExpr: {
        auto* x = static_cast<const IndexExpr*>(n);
        node(x->X);
        out += "[";
        node(x->Index);
        out += "]";
        break;
      }
      case NodeKind::kSliceExpr: {
        auto* x = static_cast<const SliceExpr*>(n);
        node(x->X);
        out += "[";
        node(x->Low);
        out += ":";
        node(x->High);
        out += "]";
        break;
      }
      // With a condition the form is rule(when c, x), without one rule(x).
      case NodeKind::kRuleLit: {
        auto* x = static_cast<const RuleLit*>(n);
        out += "rule(";
        if (x->When) {
          out += "when ";
          node(x->When);
          out += ", ";
        }
        node(x->X);
        out += ")";
        break;
      }
      case NodeKind::kCallExpr: {
        auto* x = static_cast<const CallExpr*>(n);
        out += "call(";
        node(x->Fun);
        // The callee is the first item inside the parentheses, so each argument brings its own
        // leading comma: f(a) gives call(f, a) and f() gives call(f).
        for (const Expr* a : x->Args) {
          out += ", ";
          node(a);
        }
        out += ")";
        break;
      }
      case NodeKind::kKeyValueExpr: {
        auto* x = static_cast<const KeyValueExpr*>(n);
        node(x->Key);
        out += ": ";
        node(x->Value);
        break;
      }
      case NodeKind::kBadStmt:
        out += "BadStmt";
        break;
      case NodeKind::kEmptyStmt:
        // The semicolon marks an empty statement that is not flagged Implicit.
        out += static_cast<const EmptyStmt*>(n)->Implicit ? "empty" : "empty;";
        break;
      case NodeKind::kAssignStmt: {
        auto* x = static_cast<const AssignStmt*>(n);
        node(x->Lhs);
        out += " " + token::String(x->Tok) + " ";
        node(x->Rhs);
        break;
      }
      case NodeKind::kBlockStmt:
        out += "{";
        list(static_cast<const BlockStmt*>(n)->List, "; ");
        out += "}";
        break;
      case NodeKind::kIfStmt: {
        auto* x = static_cast<const IfStmt*>(n);
        out += "if ";
        node(x->Cond);
        node(x->Body);
        // Else may be another IfStmt, so a chain recurses: if a{} else if b{} else {}.
        if (x->Else) {
          out += " else ";
          node(x->Else);
        }
        break;
      }
      case NodeKind::kForStmt: {
        auto* x = static_cast<const ForStmt*>(n);
        out += "for ";
        node(x->X);
        out += " as ";
        node(x->Name);
        if (x->Name2) {
          out += ", ";
          node(x->Name2);
        }
        node(x->Body);
        break;
      }
      case NodeKind::kBranchStmt:
        out += token::String(static_cast<const BranchStmt*>(n)->Tok);
        break;
      case NodeKind::kReturnStmt:
        out += "return ";
        node(static_cast<const ReturnStmt*>(n)->Result);
        break;
      case NodeKind::kExprStmt:
        node(static_cast<const ExprStmt*>(n)->X);
        break;
      case NodeKind::kImportSpec: {
        auto* x = static_cast<const ImportSpec*>(n);
        out += "import ";
        // The path is written before the name, although ForEachChild visits the name first.
        node(x->Path);
        if (x->Name) {
          out += " as ";
          node(x->Name);
        }
        break;
      }
      case NodeKind::kFile: {
        auto* x = static_cast<const File*>(n);
        list(x->Imports, "; ");
        // The separator is needed only between the two lists; with either one empty it would
        // dangle at the start or end.
        if (!x->Imports.empty() && !x->Stmts.empty()) out += "; ";
        list(x->Stmts, "; ");
        break;
      }
      // A fixed placeholder: the children of an Extension are not reachable through its fields.
      case NodeKind::kSkip:
      case NodeKind::kExtension:
        out += "<node>";
        break;
    }
  }

  template <class T>
  void list(std::span<T* const> items, const char* sep) {
    for (size_t i = 0; i < items.size(); ++i) {
      if (i > 0) out += sep;
      node(items[i]);
    }
  }
  // Template deduction does not convert span<T*> to span<T* const>, so this overload takes the
  // nodes' own lists and forwards them to the one above.
  template <class T>
  void list(std::span<T*> items, const char* sep) {
    list(std::span<T* const>(items.data(), items.size()), sep);
  }
};

}  // namespace

std::string Dump(const Node* n) {
  Dumper d;
  d.node(n);
  return d.out;
}

}  // namespace kelvane::ast
