#include "runtime/trace/report.h"

#include <pthread.h>

#include <algorithm>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "base/json_document.h"
#include "base/json_writer.h"
#include "base/stack.h"
#include "runtime/trace/testing/evaluate.h"

namespace kelvane::trace {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using trace::testing::Evaluate;

#define R "\x1b[0m"
#define BOLD "\x1b[1m"
#define RED "\x1b[31m"
#define GREEN "\x1b[32m"
#define YELLOW "\x1b[33m"

// kPolicy exercises every kind of line: print messages, true, false and
// undefined values, nodes three levels deep, and an undefined leaf.
constexpr std::string_view kPolicy =
    "x = print(\"hello\")\n"
    "s = rule { 1 < 2 }\n"
    "b = rule { true }\n"
    "f = rule { false }\n"
    "main = rule { s == true and (undefined or b) and not f }";

std::string report(const trace::testing::Evaluated& e, std::optional<markup::Colorize> color) {
  return RuleReport{&e.FileSet(), e.Trace.Print, &*e.Trace.Rules, color}.String();
}

TEST(RuleReport, Colored) {
  auto e = Evaluate(kPolicy);
  ASSERT_FALSE(e->Trace.Err) << e->Trace.Err.Message();
  // Each line is rendered on its own: the reset comes after its newline.
  EXPECT_EQ(report(*e, markup::Colorize{}),
            R BOLD "Print messages:" R "\n\nhello\n\n" R
            R BOLD GREEN "TRUE - p.kelvane:5:1 - Rule \"main\"\n" R
            R "  " GREEN "TRUE - p.kelvane:5:15 - s == true and (undefined or b)\n" R
            R "    " GREEN "TRUE - p.kelvane:5:15 - s == true\n" R
            R "      " GREEN "TRUE - p.kelvane:2:12 - 1 < 2\n" R
            R "    " GREEN "TRUE - p.kelvane:5:29 - (undefined or b)\n" R
            R "      " YELLOW "UNDEF - p.kelvane:5:30 - undefined\n" R
            R "        " YELLOW "Undefined originated at: p.kelvane:5:30\n" R
            R "      " GREEN "TRUE - p.kelvane:5:43 - b\n" R
            R "        " GREEN "TRUE - p.kelvane:3:12 - true\n" R
            R "  " GREEN "TRUE - p.kelvane:5:50 - not f\n" R
            R "    " RED "FALSE - p.kelvane:4:12 - false\n" R
            "\n"
            R BOLD GREEN "TRUE - p.kelvane:3:1 - Rule \"b\"\n" R
            "\n"
            R BOLD RED "FALSE - p.kelvane:4:1 - Rule \"f\"\n" R
            "\n"
            R BOLD GREEN "TRUE - p.kelvane:2:1 - Rule \"s\"\n" R);
}

TEST(RuleReport, ColorsOff) {
  auto e = Evaluate(kPolicy);
  const std::string want =
      "Print messages:\n\nhello\n\n"
      "TRUE - p.kelvane:5:1 - Rule \"main\"\n"
      "  TRUE - p.kelvane:5:15 - s == true and (undefined or b)\n"
      "    TRUE - p.kelvane:5:15 - s == true\n"
      "      TRUE - p.kelvane:2:12 - 1 < 2\n"
      "    TRUE - p.kelvane:5:29 - (undefined or b)\n"
      "      UNDEF - p.kelvane:5:30 - undefined\n"
      "        Undefined originated at: p.kelvane:5:30\n"
      "      TRUE - p.kelvane:5:43 - b\n"
      "        TRUE - p.kelvane:3:12 - true\n"
      "  TRUE - p.kelvane:5:50 - not f\n"
      "    FALSE - p.kelvane:4:12 - false\n"
      "\n"
      "TRUE - p.kelvane:3:1 - Rule \"b\"\n"
      "\n"
      "FALSE - p.kelvane:4:1 - Rule \"f\"\n"
      "\n"
      "TRUE - p.kelvane:2:1 - Rule \"s\"\n";
  // Absent settings and settings with colours disabled give the same text.
  EXPECT_EQ(report(*e, std::nullopt), want);
  EXPECT_EQ(report(*e, markup::Colorize{.disable = true}), want);
}

TEST(RuleReport, FailedEvaluation) {
  // The failing operand and the open root have no value; rule names
  // after main follow in byte order, so B comes before a.
  auto e = Evaluate("a = rule { true }\nB = rule { true }\nmain = rule { a and B and 1 / 0 == 1 }");
  ASSERT_TRUE(e->Trace.Err);
  EXPECT_EQ(report(*e, std::nullopt),
            "ERROR - p.kelvane:3:1 - Rule \"main\"\n"
            "  TRUE - p.kelvane:3:15 - a and B\n"
            "    TRUE - p.kelvane:3:15 - a\n"
            "      TRUE - p.kelvane:1:12 - true\n"
            "    TRUE - p.kelvane:3:21 - B\n"
            "      TRUE - p.kelvane:2:12 - true\n"
            "\n"
            "TRUE - p.kelvane:2:1 - Rule \"B\"\n"
            "\n"
            "TRUE - p.kelvane:1:1 - Rule \"a\"\n");
  EXPECT_THAT(report(*e, markup::Colorize{}),
              HasSubstr(R BOLD YELLOW "ERROR - p.kelvane:3:1 - Rule \"main\"\n" R));
}

TEST(RuleReport, ValueTextAndColor) {
  // A rule that gives no boolean fails the evaluation but keeps its value.
  struct Case {
    std::string_view src;
    std::string_view first;  // the report's first line
  };
  const Case cases[] = {
      {"main = rule { true }", R BOLD GREEN "TRUE - p.kelvane:1:1 - Rule \"main\"\n" R},
      {"main = rule { false }", R BOLD RED "FALSE - p.kelvane:1:1 - Rule \"main\"\n" R},
      {"main = rule { undefined }", R BOLD YELLOW "UNDEF - p.kelvane:1:1 - Rule \"main\"\n" R},
      {"main = rule { \"x\" }", R BOLD YELLOW "OTHER: STRING - p.kelvane:1:1 - Rule \"main\"\n" R},
      {"main = rule { [1] }", R BOLD YELLOW "OTHER: LIST - p.kelvane:1:1 - Rule \"main\"\n" R},
      {"main = rule { 1 / 0 == 1 }", R BOLD YELLOW "ERROR - p.kelvane:1:1 - Rule \"main\"\n" R},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.src);
    auto e = Evaluate(c.src);
    EXPECT_EQ(report(*e, markup::Colorize{}), c.first);
  }
}

TEST(RuleReport, UserTextIsNotMarkup) {
  // An index by a variable named like a colour, and print output holding
  // a colour token, are shown as written, with colours on and off.
  auto e = Evaluate(
      "red = \"k\"\nm = {\"k\": true}\nx = print(\"[bold]hi\")\nmain = rule { m[red] and true }");
  ASSERT_FALSE(e->Trace.Err) << e->Trace.Err.Message();
  for (const auto& color : {std::optional<markup::Colorize>(), std::optional(markup::Colorize{})}) {
    const std::string got = report(*e, color);
    EXPECT_THAT(got, HasSubstr("\n\n[bold]hi\n\n"));
    EXPECT_THAT(got, HasSubstr(" - p.kelvane:4:15 - m[red]\n"));
  }
  EXPECT_THAT(report(*e, std::nullopt), Not(HasSubstr("\x1b")));
}

TEST(RuleReport, Empty) {
  EXPECT_EQ((RuleReport{}).String(), "");
  std::map<std::string, trace::Rule> none;
  EXPECT_EQ((RuleReport{nullptr, "", &none, markup::Colorize{}}).String(), "");
}

}  // namespace
}  // namespace kelvane::trace

namespace kelvane::trace {
namespace {

// A budget cuts the report between two lines; the JSON form stays well
// formed and leaves out what it did not write.
TEST(RuleReport, StopsWhereTheBudgetIsSpent) {
  auto e = Evaluate(kPolicy);
  const RuleReport r{&e->FileSet(), e->Trace.Print, &*e->Trace.Rules, std::nullopt};
  const std::string whole = r.String();
  std::string cut;
  io::StringSink out(cut);
  out.SetMaxSize(60);
  r.Write(out);
  EXPECT_EQ(out.spent(), io::Sink::Spent::kSize);
  EXPECT_LT(cut.size(), whole.size());
  EXPECT_EQ(whole.substr(0, cut.size()), cut);
  EXPECT_EQ(cut.back(), '\n');

  // A writer hands its text on in blocks, so the JSON form needs a trace
  // of a few blocks to be cut.
  std::string many = "xs = [0";
  for (int i = 1; i < 3000; ++i) many += ", " + std::to_string(i);
  auto wide = Evaluate(many + "]\nmain = rule { all xs as x { x >= 0 and x < 5000 } }");
  std::string js;
  io::StringSink jsOut(js);
  jsOut.SetMaxSize(100000);
  json::Writer w(&jsOut);
  wide->Trace.WriteJSON(w);
  ASSERT_TRUE(w.Finish().ok());
  auto doc = json::Document::Parse(js);
  ASSERT_TRUE(doc.ok()) << doc.error().Message();
  EXPECT_LT(js.size(), wide->Trace.MarshalJSON()->size() / 2);
}

// A chain of 20,000 operands records a tree as deep: writing it takes no
// recursion, also on a thread with a small stack.
TEST(RuleReport, DeepTreeOnASmallStack) {
  std::string src = "main = rule { true";
  for (int i = 1; i < 20000; ++i) src += " and true";
  src += " }";
  struct Job {
    std::string src;
    std::unique_ptr<testing::Evaluated> e;
  } job{src, nullptr};
  stack::RunWithBigStack(
      [](void* j) {
        auto* job = static_cast<Job*>(j);
        job->e = Evaluate(job->src);
        return 0;
      },
      &job);
  ASSERT_FALSE(job.e->Trace.Err) << job.e->Trace.Err.Message();

  struct Out {
    const testing::Evaluated* e;
    size_t lines = 0, jsonSize = 0;
  } out{job.e.get()};
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, size_t{2} << 20);
  pthread_t t;
  ASSERT_EQ(pthread_create(
                &t, &attr,
                [](void* p) -> void* {
                  auto* o = static_cast<Out*>(p);
                  // Only the short expressions: the whole report is
                  // gigabytes.
                  std::string text;
                  io::StringSink sink(text);
                  sink.SetMaxSize(size_t{1} << 20);
                  RuleReport{&o->e->FileSet(), "", &*o->e->Trace.Rules, std::nullopt}.Write(sink);
                  o->lines = static_cast<size_t>(std::count(text.begin(), text.end(), '\n'));
                  std::string js;
                  io::StringSink jsSink(js);
                  jsSink.SetMaxSize(size_t{1} << 20);
                  json::Writer w(&jsSink);
                  o->e->Trace.WriteJSON(w);
                  (void)w.Finish();
                  o->jsonSize = js.size();
                  return nullptr;
                },
                &out),
            0);
  pthread_join(t, nullptr);
  pthread_attr_destroy(&attr);
  EXPECT_GT(out.lines, 1u);
  EXPECT_GT(out.jsonSize, size_t{1} << 20);
}

}  // namespace
}  // namespace kelvane::trace
