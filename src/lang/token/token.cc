/*
 * Gives tokens their texts and binary precedences, and finds the keyword for a word. Text and
 * String read one table indexed by the token's value, while Precedence and Lookup are separate
 * switches that do not consult it. A new keyword therefore needs its enum value, its table entry
 * and its Lookup case changed together.
 */
#include "lang/token/token.h"

#include <array>

namespace kelvane::token {
namespace {

// Equal to the value of keywordEnd, which has no entry itself; the last index is 61, FOR.
constexpr int kCount = 62;

// The order must follow the enum, as the position is the only link between them: EQUAL is 20 and
// "==" stands at index 20.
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
  // The enum's base type is signed, so a cast value can be negative as well as too large; both are
  // stopped before indexing.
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
      // The unary NOT and BANG end up here too, as do the assignment tokens.
      return 0;
  }
}

Token Lookup(std::string_view s) {
  // By length, then by text: identifiers are the common case and most of
  // them fail the first compare.
  switch (s.size()) {
    case 2:
      if (s == "or") return Token::OR;
      if (s == "in") return Token::IN;
      if (s == "is") return Token::IS;
      if (s == "as") return Token::AS;
      if (s == "if") return Token::IF;
      break;
    case 3:
      if (s == "and") return Token::AND;
      if (s == "xor") return Token::XOR;
      if (s == "not") return Token::NOT;
      if (s == "any") return Token::ANY;
      if (s == "all") return Token::ALL;
      if (s == "for") return Token::FOR;
      break;
    case 4:
      if (s == "else") return Token::ELSE;
      if (s == "when") return Token::WHEN;
      if (s == "func") return Token::FUNC;
      if (s == "rule") return Token::RULE;
      break;
    case 5:
      if (s == "break") return Token::BREAK;
      break;
    case 6:
      if (s == "import") return Token::IMPORT;
      if (s == "return") return Token::RETURN;
      // Matches only if the caller passes both words joined by exactly one space.
      if (s == "is not") return Token::IS_NOT;
      break;
    case 7:
      if (s == "matches") return Token::MATCHES;
      break;
    case 8:
      if (s == "contains") return Token::CONTAINS;
      if (s == "continue") return Token::CONTINUE;
      break;
  }
  return Token::IDENT;
}

}  // namespace kelvane::token
