/*
 * Checks the texts of error lists, flattening on append, the null results of empty lists and the
 * order after sorting.
 */
#include "base/error_list.h"

#include <gtest/gtest.h>

namespace kelvane {
namespace {

TEST(ErrorList, Texts) {
  ErrorList one;
  one.Append(Error::New("boom"));
  EXPECT_EQ(one.Message(), "1 error occurred:\n\t* boom\n\n");

  ErrorList three;
  for (const char* m : {"a", "b", "c"}) three.Append(Error::New(m));
  EXPECT_EQ(three.Message(), "3 errors occurred:\n\t* a\n\t* b\n\t* c\n\n");

  three.SetFormat([](const std::vector<Error>& errs) {
    return std::to_string(errs.size()) + " custom";
  });
  EXPECT_EQ(three.Message(), "3 custom");
}

TEST(ErrorList, AppendFlattensAndSkipsNull) {
  ErrorList inner;
  inner.Append(Error::New("x"));
  inner.Append(Error::New("y"));

  ErrorList outer;
  outer.Append(Error());
  EXPECT_TRUE(outer.empty());
  EXPECT_FALSE(outer.ToError());
  outer.Append(Error::New("w"));
  outer.Append(inner.ToError());
  ASSERT_EQ(outer.size(), 3u);
  EXPECT_EQ(outer.errors()[2].Message(), "y");
  for (const Error& e : outer.errors()) EXPECT_EQ(e.As<ErrorList>(), nullptr);
}

TEST(ErrorList, AppendError) {
  EXPECT_FALSE(AppendError(Error(), Error()));
  Error one = AppendError(Error(), Error::New("a"));
  ASSERT_NE(one.As<ErrorList>(), nullptr);
  EXPECT_EQ(one.As<ErrorList>()->size(), 1u);
  // The first argument is not a list, so it becomes the first member, and the single member of the
  // second follows it.
  Error two = AppendError(Error::New("plain"), one);
  EXPECT_EQ(two.Message(), "2 errors occurred:\n\t* plain\n\t* a\n\n");
}

TEST(ErrorList, SortIsByTextAndStable) {
  ErrorList l;
  for (const char* m : {"b", "B", "a", "b", "ab"}) l.Append(Error::New(m));
  Error first_b = l.errors()[0];
  l.Sort();
  std::string order;
  for (const Error& e : l.errors()) order += e.Message() + ",";
  // Upper case sorts before lower case in byte order, and "ab" falls between "a" and "b".
  EXPECT_EQ(order, "B,a,ab,b,b,");
  // Equal texts cannot show stability, so the object addresses are compared: index 3 must hold the
  // "b" that was appended first.
  EXPECT_EQ(l.errors()[3].As<ErrorBase>(), first_b.As<ErrorBase>());
}

}  // namespace
}  // namespace kelvane
