/*
 * Checks token texts, the class predicates, precedences and keyword lookup, including values at
 * the edges of the enum's ranges. The last test also ties the text table to Lookup by sending
 * keywords through both.
 */
#include "lang/token/token.h"

#include <gtest/gtest.h>

namespace kelvane::token {
namespace {

TEST(Token, Strings) {
  // A range marker, a value below the table and the first value past it must all give the numbered
  // form.
  EXPECT_EQ(String(static_cast<Token>(3)), "token(3)");
  EXPECT_EQ(String(static_cast<Token>(-1)), "token(-1)");
  EXPECT_EQ(String(static_cast<Token>(62)), "token(62)");
  EXPECT_EQ(String(Token::FOR), "for");
  EXPECT_EQ(String(Token::IS_NOT), "is not");
  EXPECT_EQ(String(Token::EOF_), "EOF");
  EXPECT_EQ(String(Token::NOT_EQUAL), "!=");
  EXPECT_EQ(String(Token::COLON), ":");
}

TEST(Token, Classes) {
  EXPECT_TRUE(IsLiteral(Token::IDENT));
  EXPECT_TRUE(IsLiteral(Token::STRING));
  EXPECT_FALSE(IsLiteral(Token::COMMENT));
  EXPECT_TRUE(IsOperator(Token::ADD));
  // The operator and keyword ranges overlap from AND to ELSE, so word operators belong to both
  // classes.
  EXPECT_TRUE(IsOperator(Token::ELSE));
  EXPECT_FALSE(IsOperator(Token::IMPORT));
  EXPECT_TRUE(IsKeyword(Token::AND));
  EXPECT_TRUE(IsKeyword(Token::FOR));
  EXPECT_FALSE(IsKeyword(Token::operatorEnd));
  EXPECT_FALSE(IsKeyword(Token::COLON));
}

TEST(Token, Precedence) {
  struct Case {
    Token t;
    int prec;
  } cases[] = {
      {Token::MUL, 6}, {Token::MOD, 6},        {Token::SUB, 5},      {Token::ELSE, 4},
      {Token::IN, 3},  {Token::IS_NOT, 3},     {Token::MATCHES, 3},  {Token::AND, 2},
      {Token::XOR, 1}, {Token::OR, 1},         {Token::NOT, 0},      {Token::BANG, 0},
      {Token::ASSIGN, 0}, {Token::ADD_ASSIGN, 0},
  };
  // The token's text is added to a failure, as the loop alone would not show which case broke.
  for (const auto& c : cases) EXPECT_EQ(Precedence(c.t), c.prec) << String(c.t);
}

TEST(Token, Lookup) {
  EXPECT_EQ(Lookup("rule"), Token::RULE);
  EXPECT_EQ(Lookup("Rule"), Token::IDENT);
  EXPECT_EQ(Lookup("true"), Token::IDENT);
  EXPECT_EQ(Lookup("contains"), Token::CONTAINS);
  EXPECT_EQ(Lookup("continue"), Token::CONTINUE);
  EXPECT_EQ(Lookup("is not"), Token::IS_NOT);
  EXPECT_EQ(Lookup("x"), Token::IDENT);
  int keywords = 0;
  for (int v = 0; v < 62; ++v) {
    auto t = static_cast<Token>(v);
    if (IsKeyword(t) && Lookup(String(t)) == t) ++keywords;
  }
  // Values 39 to 48 are 10 keywords and 50 to 61 are 12 more, 22 in all; a keyword whose table
  // text and Lookup case disagree lowers the count.
  EXPECT_EQ(keywords, 22);
}

}  // namespace
}  // namespace kelvane::token
