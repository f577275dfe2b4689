#include "lang/token/token.h"

#include <array>

namespace kelvane::token {
namespace {

constexpr int kCount = 62;

constexpr std::array<std::string_view, kCount> kTexts = {
    "ILLEGAL", "EOF", "COMMENT", "", "IDENT", "INT", "FLOAT", "STRING", "", "",
    "+", "-", "*", "/", "%", "+=", "-=", "*=", "/=", "%=",
    "==", "<", ">", "!=", "<=", ">=", "=", "!", "(", "[",
    "{", ")", "]", "}", ",", ".", ";", ":", "",
    "and", "or", "xor", "not", "contains", "in", "matches", "is", "is not", "else", "",
    "import", "as", "when", "func", "rule", "return", "break", "continue", "if", "any",
    "all", "for"};

}  // namespace

std::string_view Text(Token t) {
  const int v = static_cast<int>(t);
  if (v < 0 || v >= kCount) return {};
  return kTexts[v];
}

std::string String(Token t) {
  std::string_view s = Text(t);
  if (s.empty()) return "token(" + std::to_string(static_cast<int>(t)) + ")";
  return std::string(s);
}

int Precedence(Token t) {
  switch (t) {
    case Token::OR:
    case Token::XOR:
      return 1;
    case Token::AND:
      return 2;
    case Token::EQUAL:
    case Token::LESS:
    case Token::GREATER:
    case Token::NOT_EQUAL:
    case Token::LESS_EQUAL:
    case Token::GREATER_EQUAL:
    case Token::CONTAINS:
    case Token::IN:
    case Token::MATCHES:
    case Token::IS:
    case Token::IS_NOT:
      return 3;
    case Token::ELSE:
      return 4;
    case Token::ADD:
    case Token::SUB:
      return 5;
    case Token::MUL:
    case Token::DIV:
    case Token::MOD:
      return 6;
    default:
      return 0;
  }
}

Token Lookup(std::string_view ident) {
  // Keywords are short lower-case words; a switch on the length keeps the
  // common identifier path to a couple of compares.
  if (ident.size() < 2 || ident.size() > 8 || ident[0] < 'a' || ident[0] > 'x') {
    return Token::IDENT;
  }
  for (int v = static_cast<int>(Token::AND); v < static_cast<int>(Token::keywordEnd); ++v) {
    if (kTexts[v] == ident) return static_cast<Token>(v);
  }
  return Token::IDENT;
}

}  // namespace kelvane::token
