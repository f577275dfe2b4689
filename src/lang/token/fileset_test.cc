/*
 * Checks how a set divides positions among files, how offsets become lines and columns, and how
 * line tables and directives change the result. The expected numbers depend on the order of the
 * calls, since each step builds on the ranges or tables left by the ones before.
 */
#include <gtest/gtest.h>

#include "lang/token/fileset.h"

namespace kelvane::token {
namespace {

TEST(FileSet, Bases) {
  FileSet fs;
  File* a = fs.AddFile("a", -1, 10);
  EXPECT_EQ(a->Base(), 1);
  File* b = fs.AddFile("b", -1, 5);
  EXPECT_EQ(b->Base(), 12);
  EXPECT_EQ(fs.Base(), 18);
  EXPECT_EQ(fs.FileOf(1), a);
  EXPECT_EQ(fs.FileOf(11), a);  // the end of a
  EXPECT_EQ(fs.FileOf(12), b);
  EXPECT_EQ(fs.FileOf(17), b);
  EXPECT_EQ(fs.FileOf(18), nullptr);
  EXPECT_EQ(fs.FileOf(0), nullptr);
  EXPECT_EQ(fs.FileOf(3), a);  // after the cache held b
  int n = 0;
  // Returns false on the first call, so the second file must not be visited.
  fs.Iterate([&](File*) { return ++n < 1; });
  EXPECT_EQ(n, 1);
}

TEST(FileSet, Positions) {
  FileSet fs;
  EXPECT_EQ(fs.PositionOf(0).String(), "-");
  File* f = fs.AddFile("p.kelvane", -1, 3);
  f->SetLinesForContent("a\nb");
  EXPECT_EQ(f->LineCount(), 2);
  Position p2 = fs.PositionOf(f->PosOf(2));
  EXPECT_EQ(p2.Line, 2);
  EXPECT_EQ(p2.Column, 1);
  EXPECT_EQ(p2.String(), "p.kelvane:2:1");
  Position p1 = fs.PositionOf(f->PosOf(1));  // the newline
  EXPECT_EQ(p1.Line, 1);
  EXPECT_EQ(p1.Column, 2);
  // The end of the file is a valid position on the last line: that line starts at 2, so the column
  // is 3 - 2 + 1 = 2.
  Position end = fs.PositionOf(f->PosOf(3));
  EXPECT_EQ(end.Line, 2);
  EXPECT_EQ(end.Column, 2);

  EXPECT_EQ((Position{"", 0, 4, 2}).String(), "4:2");
  EXPECT_EQ((Position{"p.kelvane", 0, 0, 0}).String(), "p.kelvane");
}

TEST(File, AddLineAndDirectives) {
  FileSet fs;
  File* f = fs.AddFile("x", -1, 20);
  f->AddLine(5);
  f->AddLine(5);   // not greater: ignored
  f->AddLine(3);   // not greater: ignored
  f->AddLine(20);  // the size: ignored
  f->AddLine(10);
  EXPECT_EQ(f->LineCount(), 3);
  EXPECT_FALSE(f->SetLines({0, 4, 4}));
  EXPECT_FALSE(f->SetLines({0, 25}));
  EXPECT_TRUE(f->SetLines({0, 5, 10, 15}));
  f->MergeLine(2);
  EXPECT_EQ(f->LineCount(), 3);
  EXPECT_EQ(f->PositionOf(f->PosOf(12)).Line, 2);

  // A directive at the start of line 3 (offset 15) renames the file and
  // makes that line 10.
  f->AddLineInfo(15, "other.kelvane", 10);
  Position p = f->PositionOf(f->PosOf(16));
  EXPECT_EQ(p.String(), "other.kelvane:10:2");
  EXPECT_EQ(f->PositionFor(f->PosOf(16), false).String(), "x:3:2");
  // Offset 14 lies before the directive and keeps the file's own name; its column is 14 - 5 + 1 =
  // 10.
  EXPECT_EQ(f->PositionOf(f->PosOf(14)).String(), "x:2:10");
}

}  // namespace
}  // namespace kelvane::token
