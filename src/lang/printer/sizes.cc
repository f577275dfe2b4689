// Measurements that decide between one-line and multi-line layouts.

#include <vector>

#include "lang/printer/internal/printer.h"

namespace kelvane::printer::internal {

// nodeSize is the length of n printed alone on one line, or maxSize + 1
// when it does not fit or needs more than one line. Results are cached; the
// cache holds maxSize + 1 while n is being measured, which keeps nested
// measurements from repeating work.
int Printer::nodeSize(const ast::Node* n, int maxSize) {
  const int tooBig = maxSize + 1;
  // Names and literals print as their text: no need to print them.
  std::string_view leaf;
  if (const auto* id = ast::As<ast::Ident>(n)) leaf = id->Name;
  if (const auto* lit = ast::As<ast::BasicLit>(n)) leaf = lit->Value;
  if (!leaf.empty()) {
    if (leaf.size() > static_cast<size_t>(maxSize)) return tooBig;
    for (char c : leaf) {
      if (static_cast<unsigned char>(c) < ' ') return tooBig;
    }
    return static_cast<int>(leaf.size());
  }
  auto [it, fresh] = ctx_.sizes.try_emplace(n, tooBig);
  if (!fresh) return it->second;

  Printer p(ctx_);
  p.measureLine();
  try {
    if (!p.printNode(n)) return tooBig;
  } catch (const Failure&) {
    return tooBig;
  } catch (const LineBreak&) {
    return tooBig;  // the size stays recorded as too big
  }
  std::string& raw = p.output();
  // Line ends survive both output stages; cell ends may turn into blanks.
  bool cells = false;
  for (char c : raw) {
    if (c == '\n' || c == '\f') return tooBig;
    if (c == '\t' || c == '\v') cells = true;
  }
  std::string text;
  if (cells) {
    Render(raw, text);
  } else {
    TrimInPlace(raw, 0);
    text = std::move(raw);
  }
  if (text.size() > static_cast<size_t>(maxSize)) return tooBig;
  for (char c : text) {
    if (static_cast<unsigned char>(c) < ' ') return tooBig;
  }
  const int size = static_cast<int>(text.size());
  ctx_.sizes[n] = size;
  return size;
}

// bodySize estimates a braced body on one line: the statements with "; "
// between them and the comments before the closing brace. A body whose
// braces are on different lines, or with more than five statements, never
// fits.
int Printer::bodySize(token::Pos lbrace, token::Pos rbrace,
                      std::span<const ast::Node* const> list, int maxSize) {
  if (token::IsValid(lbrace) && token::IsValid(rbrace) && lineFor(lbrace) != lineFor(rbrace)) {
    return maxSize + 1;
  }
  if (list.size() > 5) return maxSize + 1;
  int size = commentSizeBefore(posFor(rbrace));
  for (size_t i = 0; i < list.size(); ++i) {
    if (size > maxSize) break;
    if (i > 0) size += 2;
    size += nodeSize(list[i], maxSize);
  }
  return size;
}

int Printer::blockSize(const ast::BlockStmt* b, int maxSize) {
  if (b->List.size() > 5) return maxSize + 1;
  std::vector<const ast::Node*> list(b->List.begin(), b->List.end());
  return bodySize(b->Lbrace, b->Rbrace, list, maxSize);
}

// exprBodySize measures the body of a rule or quantifier as a block that
// holds one expression statement; printing that statement prints exactly
// the expression, so the expression itself is measured.
int Printer::exprBodySize(token::Pos lbrace, token::Pos rbrace, const ast::Expr* x,
                          int maxSize) {
  const ast::Node* list[] = {x};
  return bodySize(lbrace, rbrace, list, maxSize);
}

OutputPosition Printer::headerStart(token::Token keyword) const {
  return {0, out_.line, out_.column - static_cast<int>(token::Text(keyword).size())};
}

int Printer::distanceFrom(token::Pos from, OutputPosition start) const {
  if (token::IsValid(from) && pos_.valid()) {
    const OutputPosition f = posFor(from);
    if (f.line == pos_.line && start.line == out_.line) return out_.column - start.column;
  }
  return kInfinity;
}

}  // namespace kelvane::printer::internal
