#ifndef KELVANE_LANG_TOKEN_TOKEN_H_
#define KELVANE_LANG_TOKEN_TOKEN_H_

// Token enumerates the lexical kinds of the policy language: literal
// classes, operators, delimiters and keywords. Values are fixed; the range
// markers never come out of the scanner.

#include <cstdint>
#include <string>
#include <string_view>

namespace kelvane::token {

enum class Token : int8_t {
  ILLEGAL = 0,
  EOF_ = 1,  // end of input ("EOF"; the name EOF is a C macro)
  COMMENT = 2,

  literalBegin = 3,
  IDENT = 4,
  INT = 5,
  FLOAT = 6,
  STRING = 7,
  literalEnd = 8,

  operatorBegin = 9,
  ADD = 10,
  SUB = 11,
  MUL = 12,
  DIV = 13,
  MOD = 14,
  ADD_ASSIGN = 15,
  SUB_ASSIGN = 16,
  MUL_ASSIGN = 17,
  DIV_ASSIGN = 18,
  MOD_ASSIGN = 19,
  EQUAL = 20,
  LESS = 21,
  GREATER = 22,
  NOT_EQUAL = 23,
  LESS_EQUAL = 24,
  GREATER_EQUAL = 25,
  ASSIGN = 26,
  BANG = 27,
  LPAREN = 28,
  LBRACKET = 29,
  LBRACE = 30,
  RPAREN = 31,
  RBRACKET = 32,
  RBRACE = 33,
  COMMA = 34,
  DOT = 35,
  SEMICOLON = 36,
  COLON = 37,

  keywordBegin = 38,
  AND = 39,
  OR = 40,
  XOR = 41,
  NOT = 42,
  CONTAINS = 43,
  IN = 44,
  MATCHES = 45,
  IS = 46,
  IS_NOT = 47,
  ELSE = 48,
  operatorEnd = 49,

  IMPORT = 50,
  AS = 51,
  WHEN = 52,
  FUNC = 53,
  RULE = 54,
  RETURN = 55,
  BREAK = 56,
  CONTINUE = 57,
  IF = 58,
  ANY = 59,
  ALL = 60,
  FOR = 61,
  keywordEnd = 62,
};

// String is the token's text, or "token(%d)" for markers and values
// outside the table.
std::string String(Token t);
// Text is the table text; empty for markers and out-of-range values.
std::string_view Text(Token t);

// Precedence is the binary-operator precedence (1 to 6), 0 for every token
// that is not a binary operator.
int Precedence(Token t);

constexpr bool IsLiteral(Token t) {
  return t > Token::literalBegin && t < Token::literalEnd;
}
constexpr bool IsOperator(Token t) {
  return t > Token::operatorBegin && t < Token::operatorEnd && t != Token::keywordBegin;
}
constexpr bool IsKeyword(Token t) {
  return t > Token::keywordBegin && t < Token::keywordEnd && t != Token::operatorEnd;
}

// Lookup returns the keyword whose text is ident (case-sensitive), else IDENT.
Token Lookup(std::string_view ident);

}  // namespace kelvane::token

#endif  // KELVANE_LANG_TOKEN_TOKEN_H_
