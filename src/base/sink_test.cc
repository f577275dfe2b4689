#include "base/sink.h"

#include <cstdio>
#include <thread>

#include <gtest/gtest.h>

namespace kelvane::io {
namespace {

TEST(Sink, BudgetOfSize) {
  std::string out;
  StringSink s(out);
  s.SetMaxSize(10);
  s.Write("12345");
  EXPECT_FALSE(s.Stop());
  s.Write("67890");
  EXPECT_TRUE(s.Stop());
  EXPECT_EQ(s.spent(), Sink::Spent::kSize);
  // Writes after the budget still go through, to close what was opened.
  s.Write("!");
  EXPECT_EQ(out, "1234567890!");
  // A new budget counts from now.
  s.SetMaxSize(5);
  EXPECT_FALSE(s.Stop());
  EXPECT_EQ(s.spent(), Sink::Spent::kNothing);
}

TEST(Sink, BudgetOfTime) {
  std::string out;
  StringSink s(out);
  s.SetDeadline(std::chrono::steady_clock::now() - std::chrono::seconds(1));
  // The clock is read every few calls, never every call.
  int calls = 1;
  while (!s.Stop()) ++calls;
  EXPECT_LE(calls, 64);
  EXPECT_EQ(s.spent(), Sink::Spent::kTime);
  s.SetDeadline(std::chrono::steady_clock::now() + std::chrono::hours(1));
  for (int i = 0; i < 1000; ++i) EXPECT_FALSE(s.Stop());
}

TEST(FileSink, PassesBytesOnAndReportsAFailedWrite) {
  std::FILE* f = std::tmpfile();
  ASSERT_NE(f, nullptr);
  {
    FileSink s(f);
    std::string big(200000, 'b');
    s.Write("a");
    s.Write(big);
    s.Write('c');
    EXPECT_FALSE(s.Flush());
    EXPECT_EQ(s.Written(), 200002u);
  }
  std::rewind(f);
  std::string back(200010, '\0');
  back.resize(std::fread(back.data(), 1, back.size(), f));
  EXPECT_EQ(back, "a" + std::string(200000, 'b') + "c");
  std::fclose(f);

  std::FILE* full = std::fopen("/dev/full", "w");
  if (full == nullptr) GTEST_SKIP() << "no /dev/full";
  FileSink s(full);
  s.Write(std::string(100, 'x'));
  EXPECT_EQ(s.Flush().Message(), "No space left on device");
  EXPECT_TRUE(s.Stop());
  std::fclose(full);
}

}  // namespace
}  // namespace kelvane::io
