/*
 * Pins the lexical rules of the path helpers as inputs and expected outputs: a table for Clean,
 * single calls for the others. Nothing is read from disk, so the names need not exist.
 */
#include "base/path.h"

#include <gtest/gtest.h>

namespace kelvane::path {
namespace {

TEST(Path, Clean) {
  struct Case {
    std::string_view in, want;
  } cases[] = {
      {"", "."},          {"a/b", "a/b"},       {"a//b/", "a/b"},   {"./a/./b", "a/b"},
      {"a/../b", "b"},    {"../a", "../a"},     {"a/../..", ".."},  {"/../a", "/a"},
      {"/", "/"},         {"a/b/../../c", "c"}, {"..", ".."},       {"/a/b/..", "/a"},
  };
  for (const auto& c : cases) EXPECT_EQ(Clean(c.in), c.want) << c.in;
}

TEST(Path, Parts) {
  EXPECT_EQ(Join("dir/", "x.kelvane"), "dir/x.kelvane");
  EXPECT_EQ(Join("", "x"), "x");
  EXPECT_EQ(Join("a", "../b"), "b");
  EXPECT_EQ(Dir("a/b/c.json"), "a/b");
  EXPECT_EQ(Dir("c.json"), ".");
  EXPECT_EQ(Dir("/c"), "/");
  EXPECT_EQ(Base("a/b/c.kelvane"), "c.kelvane");
  EXPECT_EQ(Base("a/b/"), "b");
  EXPECT_EQ(Base(""), ".");
  EXPECT_EQ(Ext("a/b.c/d.kelvane"), ".kelvane");
  // The dot in a.b belongs to an earlier element: the backward scan stops at the slash before
  // reaching it.
  EXPECT_EQ(Ext("a.b/c"), "");
  EXPECT_TRUE(IsAbs("/x"));
  EXPECT_FALSE(IsAbs("x"));
}

}  // namespace
}  // namespace kelvane::path
