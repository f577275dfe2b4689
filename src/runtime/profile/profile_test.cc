#include "runtime/profile/profile.h"

#include <gtest/gtest.h>

namespace kelvane::profile {
namespace {

Profile sample() {
  Profile p;
  p.rows = {
      {Row::Kind::kExpression, 30, "p.kelvane:2:3", "x > 1", 3, 1500, 1500},
      {Row::Kind::kRule, 10, "p.kelvane:1:8", "rule main", 1, 12345678, 2000},
      {Row::Kind::kExpression, 20, "mod.kelvane:10:12", "all xs as x {\n\tx > 1\n}", 1, 9000, 7500},
      {Row::Kind::kExpression, 5, "p.kelvane:3:1", "f(1)", 2, 1500, 1500},
  };
  Order(p.rows);
  return p;
}

TEST(ProfileTest, OrderIsByTotalThenPosition) {
  const Profile p = sample();
  std::vector<std::string> order;
  for (const Row& r : p.rows) order.push_back(r.location);
  EXPECT_EQ(order, (std::vector<std::string>{"p.kelvane:1:8", "mod.kelvane:10:12", "p.kelvane:3:1", "p.kelvane:2:3"}));
}

TEST(ProfileTest, Table) {
  EXPECT_EQ(Text(sample(), 0),
            "Profile: 4 expressions, by total time.\n"
            "\n"
            "LOCATION           COUNT  TOTAL ms  OWN ms  EXPRESSION\n"
            "p.kelvane:1:8          1    12.346   0.002  rule main\n"
            "mod.kelvane:10:12      1     0.009   0.007  all xs as x { x > 1 }\n"
            "p.kelvane:3:1          2     0.002   0.002  f(1)\n"
            "p.kelvane:2:3          3     0.002   0.002  x > 1\n");
  EXPECT_EQ(Text(sample(), 1, "t/a.json"),
            "Profile of t/a.json: 1 of 4 expressions, by total time.\n"
            "\n"
            "LOCATION       COUNT  TOTAL ms  OWN ms  EXPRESSION\n"
            "p.kelvane:1:8      1    12.346   0.002  rule main\n");
  EXPECT_EQ(Text(sample(), 9), Text(sample(), 0));
  EXPECT_EQ(Text(Profile{}, 20), "Profile: no expressions were evaluated.\n");
}

TEST(ProfileTest, OneLine) {
  const struct {
    std::string_view in;
    size_t width;
    std::string_view want;
  } cases[] = {
      {"a  and\n\tb", 20, "a and b"},
      {"\n x \n", 20, "x"},
      {"\x1b[31mred", 20, "[31mred"},
      {"abcdefghij", 10, "abcdefghij"},
      {"abcdefghijk", 10, "abcdefg..."},
      {"abcd efghijk", 8, "abcd..."},
      {"ab\xc3\xa9\xc3\xa9zzzz", 8, "ab\xc3\xa9..."},
  };
  for (const auto& c : cases) EXPECT_EQ(OneLine(c.in, c.width), c.want) << c.in;
}

TEST(ProfileTest, JSON) {
  json::Writer w;
  WriteJSON(sample(), 2, w);
  Result<std::string> out = w.Finish();
  ASSERT_TRUE(out.ok());
  EXPECT_EQ(*out,
            R"({"expressions":4,"rows":[)"
            R"({"count":1,"expression":"rule main","kind":"rule","location":"p.kelvane:1:8","own_ns":2000,"total_ns":12345678},)"
            R"({"count":1,"expression":"all xs as x {\n\tx \u003e 1\n}","kind":"expression","location":"mod.kelvane:10:12","own_ns":7500,"total_ns":9000}]})");
}

}  // namespace
}  // namespace kelvane::profile
