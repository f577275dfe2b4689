#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "base/json_document.h"
#include "base/json_writer.h"
#include "base/sink.h"
#include "runtime/explain/explain.h"

namespace kelvane::explain {
namespace {

// The example of the header: an all that one element made false.
Tree Example() {
  return Tree{{
      {.Kind = StepKind::kRule, .Depth = 0, .Expr = "main", .Position = "policy.kelvane:3:1", .Value = "false"},
      {.Kind = StepKind::kQuant,
       .Depth = 1,
       .Expr = "all tfplan.resources as r {…}",
       .Position = "policy.kelvane:4:3",
       .Value = "false",
       .Quantifier = "all",
       .Size = 10000,
       .Tried = 7322,
       .Element = Element{.Path = "tfplan.resources[7321]",
                          .Index = 7321,
                          .Bindings = {{"r", R"({"name": "big", "size": 128.0})"}}}},
      {.Kind = StepKind::kExpr,
       .Depth = 2,
       .Expr = "r.size <= 64",
       .Position = "policy.kelvane:5:5",
       .Value = "false",
       .Operands = {{"r.size", "128.0", ""}}},
  }};
}

Step Quant(std::string expr, std::string quantifier, uint64_t size, std::string value) {
  return {.Kind = StepKind::kQuant,
          .Expr = std::move(expr),
          .Position = "p.kelvane:1:8",
          .Value = std::move(value),
          .Quantifier = std::move(quantifier),
          .Size = size,
          .Tried = size};
}

std::string Buffered(const Tree& t) {
  json::Writer w;
  WriteJSON(t, w);
  Result<std::string> j = w.Finish();
  EXPECT_TRUE(j.ok()) << j.error().Message();
  return j.ok() ? *j : "";
}

// StopAfter collects a text and says to stop once it was asked limit times.
class StopAfter final : public io::Sink {
 public:
  explicit StopAfter(size_t limit) : limit_(limit) {}
  bool Stop() override { return ++asked_ > limit_; }
  std::string out;

 private:
  Error write(std::string_view data) override {
    out += data;
    return Error();
  }
  const size_t limit_;
  size_t asked_ = 0;
};

// Streamed is the JSON of t through a streaming writer whose sink says to
// stop after stopAfter questions.
std::string Streamed(const Tree& t, size_t stopAfter = SIZE_MAX) {
  StopAfter sink(stopAfter);
  json::Writer w(&sink);
  WriteJSON(t, w);
  Result<std::string> rest = w.Finish();
  EXPECT_TRUE(rest.ok()) << rest.error().Message();
  EXPECT_EQ(*rest, "");
  return sink.out;
}

TEST(Explain, Forms) {
  struct Case {
    std::string_view name;
    Tree tree;
    std::string_view text, json;
  };
  const Case cases[] = {
      {"example", Example(),
       "FALSE - policy.kelvane:3:1 - Rule \"main\"\n"
       "  FALSE - policy.kelvane:4:3 - all tfplan.resources as r {…}\n"
       "    element tfplan.resources[7321] (7322 of 10000)\n"
       "      r = {\"name\": \"big\", \"size\": 128.0}\n"
       "    FALSE - policy.kelvane:5:5 - r.size <= 64\n"
       "      r.size = 128.0\n",
       R"({"children":[{"children":[{"children":[],"error":null,"expression":"r.size \u003c= 64",)"
       R"("kind":"expression","operands":[{"expression":"r.size","note":null,"value":"128.0"}],)"
       R"("position":"policy.kelvane:5:5","value":"false"}],"element":{"bindings":[{"name":"r",)"
       R"("value":"{\"name\": \"big\", \"size\": 128.0}"}],"index":7321,"path":"tfplan.resources[7321]"},)"
       R"("error":null,"expression":"all tfplan.resources as r {…}","kind":"quantifier","operands":[],)"
       R"("position":"policy.kelvane:4:3","quantifier":"all","size":10000,"tried":7322,"value":"false"}],)"
       R"("error":null,"expression":"main","kind":"rule","operands":[],"position":"policy.kelvane:3:1",)"
       R"("value":"false"})"},
      {"any matched nothing", Tree{{Quant("any xs as x { x > 1 }", "any", 3, "false")}},
       "FALSE - p.kelvane:1:8 - any xs as x { x > 1 }\n"
       "  no element made it true (3 tried)\n",
       R"({"children":[],"element":null,"error":null,"expression":"any xs as x { x \u003e 1 }",)"
       R"("kind":"quantifier","operands":[],"position":"p.kelvane:1:8","quantifier":"any","size":3,)"
       R"("tried":3,"value":"false"})"},
      {"all held for every element", Tree{{Quant("all xs as x { x > 1 }", "all", 5, "true")}},
       "TRUE - p.kelvane:1:8 - all xs as x { x > 1 }\n"
       "  every element made it true (5 tried)\n",
       R"({"children":[],"element":null,"error":null,"expression":"all xs as x { x \u003e 1 }",)"
       R"("kind":"quantifier","operands":[],"position":"p.kelvane:1:8","quantifier":"all","size":5,)"
       R"("tried":5,"value":"true"})"},
      {"empty collection", Tree{{Quant("any [] as x { x }", "any", 0, "false")}},
       "FALSE - p.kelvane:1:8 - any [] as x { x }\n"
       "  the collection is empty\n",
       R"({"children":[],"element":null,"error":null,"expression":"any [] as x { x }","kind":"quantifier",)"
       R"("operands":[],"position":"p.kelvane:1:8","quantifier":"any","size":0,"tried":0,"value":"false"})"},
      // Below a step: operands, element, error, then its children; a note
      // under its operand.
      {"order below a step",
       Tree{{{.Kind = StepKind::kQuant,
              .Expr = "all m as k, v { f(v) }",
              .Position = "p.kelvane:2:3",
              .Operands = {{"m", R"({"a": {"n": 1.5}})", ""}},
              .Quantifier = "all",
              .Size = 2,
              .Tried = 1,
              .Element = Element{.Path = R"(m["a"])", .Index = 0, .Bindings = {{"k", R"("a")"}, {"v", R"({"n": 1.5})"}}},
              .Error = "left operand for matches must be a string, got float"},
             {.Kind = StepKind::kCall,
              .Depth = 1,
              .Expr = "f(v)",
              .Position = "p.kelvane:2:20",
              .Value = "undefined",
              .Operands = {{"v.n", "undefined", R"(v has no key "n"; its keys: "m")"}}}}},
       "ERROR - p.kelvane:2:3 - all m as k, v { f(v) }\n"
       "  m = {\"a\": {\"n\": 1.5}}\n"
       "  element m[\"a\"] (1 of 2)\n"
       "    k = \"a\"\n"
       "    v = {\"n\": 1.5}\n"
       "  error: left operand for matches must be a string, got float\n"
       "  UNDEF - p.kelvane:2:20 - f(v)\n"
       "    v.n = undefined\n"
       "      v has no key \"n\"; its keys: \"m\"\n",
       R"j({"children":[{"children":[],"error":null,"expression":"f(v)","kind":"call","operands":[{"expression":)j"
       R"j("v.n","note":"v has no key \"n\"; its keys: \"m\"","value":"undefined"}],"position":"p.kelvane:2:20",)j"
       R"j("value":"undefined"}],"element":{"bindings":[{"name":"k","value":"\"a\""},{"name":"v","value":)j"
       R"j("{\"n\": 1.5}"}],"index":0,"path":"m[\"a\"]"},"error":"left operand for matches must be a string, )j"
       R"j(got float","expression":"all m as k, v { f(v) }","kind":"quantifier","operands":[{"expression":"m",)j"
       R"j("note":null,"value":"{\"a\": {\"n\": 1.5}}"}],"position":"p.kelvane:2:3","quantifier":"all",)j"
       R"j("size":2,"tried":1,"value":null})j"},
      // Back up two levels at once; a when step; a value that is not a
      // boolean; no position.
      {"kinds and levels",
       Tree{{{.Kind = StepKind::kRule, .Expr = "main", .Position = "p.kelvane:3:1", .Value = "undefined"},
             {.Kind = StepKind::kWhen, .Depth = 1, .Expr = R"(r.zone == "eu")", .Position = "p.kelvane:2:1",
              .Value = "undefined"},
             {.Depth = 2, .Expr = R"(r.zone == "eu")", .Position = "p.kelvane:2:6", .Value = "undefined"},
             {.Depth = 3, .Expr = "r.zone", .Position = "p.kelvane:2:6", .Value = "undefined"},
             {.Depth = 1, .Expr = "n + 1", .Value = "2"}}},
       "UNDEF - p.kelvane:3:1 - Rule \"main\"\n"
       "  UNDEF - p.kelvane:2:1 - when r.zone == \"eu\"\n"
       "    UNDEF - p.kelvane:2:6 - r.zone == \"eu\"\n"
       "      UNDEF - p.kelvane:2:6 - r.zone\n"
       "  2 - - - n + 1\n",
       R"({"children":[{"children":[{"children":[{"children":[],"error":null,"expression":"r.zone",)"
       R"("kind":"expression","operands":[],"position":"p.kelvane:2:6","value":"undefined"}],"error":null,)"
       R"("expression":"r.zone == \"eu\"","kind":"expression","operands":[],"position":"p.kelvane:2:6",)"
       R"("value":"undefined"}],"error":null,"expression":"r.zone == \"eu\"","kind":"when","operands":[],)"
       R"("position":"p.kelvane:2:1","value":"undefined"},{"children":[],"error":null,"expression":"n + 1",)"
       R"("kind":"expression","operands":[],"position":"-","value":"2"}],"error":null,"expression":"main",)"
       R"("kind":"rule","operands":[],"position":"p.kelvane:3:1","value":"undefined"})"},
      {"failed statement",
       Tree{{{.Kind = StepKind::kStatement, .Expr = "x = 1 / 0", .Position = "p.kelvane:1:5",
              .Error = "division by zero"}}},
       "ERROR - p.kelvane:1:5 - x = 1 / 0\n"
       "  error: division by zero\n",
       R"({"children":[],"error":"division by zero","expression":"x = 1 / 0","kind":"statement","operands":[],)"
       R"("position":"p.kelvane:1:5","value":null})"},
      {"empty tree", Tree{}, "", "null"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Text(c.tree), c.text);
    EXPECT_EQ(Buffered(c.tree), c.json);
    EXPECT_EQ(Streamed(c.tree), c.json);
  }
}

TEST(Explain, Colors) {
  const Tree tree{{
      {.Kind = StepKind::kRule, .Expr = "main", .Position = "p:1:1", .Value = "false"},
      {.Depth = 1,
       .Expr = "x[red] == y",
       .Position = "p:2:3",
       .Operands = {{"x[red]", R"("[green]")", ""}},
       .Error = "bad [bold] thing"},
      {.Depth = 1, .Expr = "y", .Position = "p:3:3", .Value = "true"},
  }};
  // Only the explanation's own markup is rendered, and the reset sequence
  // follows each line's newline.
  const std::string lines[] = {
      "\x1b[0m\x1b[31mFALSE - p:1:1 - Rule \"main\"\n",
      "\x1b[0m  \x1b[33mERROR - p:2:3 - x[red] == y\n",
      "\x1b[0m    x[red] = \"[green]\"\n",
      "\x1b[0m    error: bad [bold] thing\n",
      "\x1b[0m  \x1b[32mTRUE - p:3:3 - y\n",
  };
  for (bool reset : {true, false}) {
    SCOPED_TRACE(reset);
    std::string want;
    for (const std::string& l : lines) want += l + (reset ? "\x1b[0m" : "");
    std::string got;
    io::StringSink sink(got);
    const markup::Colorize color{.reset = reset};
    WriteText(tree, sink, &color);
    EXPECT_EQ(got, want);
  }
  std::string plain;
  io::StringSink sink(plain);
  const markup::Colorize off{.disable = true};
  WriteText(tree, sink, &off);
  EXPECT_EQ(plain, Text(tree));
  EXPECT_EQ(plain.find('\x1b'), std::string::npos);
}

TEST(Explain, Indent) {
  const std::string text = Text(Example());
  std::string want;
  for (size_t start = 0, end; start < text.size(); start = end + 1) {
    end = text.find('\n', start);
    want += "   " + text.substr(start, end + 1 - start);
  }
  EXPECT_EQ(Text(Example(), 3), want);
  EXPECT_EQ(Text(Example(), -1), text);
}

// A tree whose depths jump still nests, and its JSON holds only the root's
// descendants: the document stays one well-formed value.
TEST(Explain, DepthsThatJump) {
  Tree t{{{.Depth = 4, .Expr = "a"}, {.Depth = 6, .Expr = "b"}, {.Depth = 5, .Expr = "c"}, {.Depth = 0, .Expr = "d"}}};
  EXPECT_EQ(Text(t),
            "ERROR - - - a\n"
            "  ERROR - - - b\n"
            "  ERROR - - - c\n"
            "ERROR - - - d\n");
  const std::string j = Buffered(t);
  auto doc = json::Document::Parse(j);
  ASSERT_TRUE(doc.ok()) << j;
  EXPECT_EQ((*doc)->Root().Find("children")->size(), 2u) << j;
}

// CountingSink keeps the start and the end of a text too long to hold.
class CountingSink final : public io::Sink {
 public:
  static constexpr size_t kKeep = 256;
  std::string head, tail;

 private:
  Error write(std::string_view data) override {
    head += data.substr(0, kKeep - std::min(kKeep, head.size()));
    tail += data.substr(data.size() - std::min(kKeep, data.size()));
    if (tail.size() > kKeep) tail.erase(0, tail.size() - kKeep);
    return Error();
  }
};

// A chain 100,000 steps deep, as a long and makes: neither form recurses.
Tree Chain() {
  Tree t;
  constexpr uint32_t kDepth = 100'000;
  for (uint32_t d = 0; d < kDepth; ++d) t.Steps.push_back({.Depth = d, .Expr = "a", .Position = "p:1:1", .Value = "false"});
  return t;
}

TEST(Explain, DeepText) {
  const Tree t = Chain();
  const uint64_t n = t.Steps.size();
  const std::string line = "FALSE - p:1:1 - a\n";
  CountingSink all;
  WriteText(t, all, nullptr);
  EXPECT_EQ(all.Written(), n * line.size() + n * (n - 1));  // 2 blanks a level
  EXPECT_EQ(all.head.substr(0, 2 * line.size() + 2), line + "  " + line);
  EXPECT_EQ(all.tail, std::string(CountingSink::kKeep - line.size(), ' ') + line);

  // Cut short between two lines once the sink's budget is spent: the first
  // five lines make 110 bytes, the first past 100.
  std::string cut;
  io::StringSink budget(cut);
  budget.SetMaxSize(100);
  WriteText(t, budget, nullptr);
  EXPECT_EQ(cut, line + "  " + line + "    " + line + "      " + line + "        " + line);
}

TEST(Explain, DeepJSON) {
  const Tree t = Chain();
  const std::string open = R"({"children":[)";
  const std::string own =
      R"(],"error":null,"expression":"a","kind":"expression","operands":[],"position":"p:1:1","value":"false"})";
  const std::string j = Buffered(t);
  EXPECT_EQ(j.size(), t.Steps.size() * (open.size() + own.size()));
  EXPECT_EQ(j.substr(0, 2 * open.size()), open + open);
  EXPECT_EQ(j.substr(j.size() - 2 * own.size()), own + own);
  EXPECT_EQ(Streamed(t), j);

  // Cut short, every step begun is still closed: the root, and one more
  // for each time the sink said to go on.
  const std::string cut = Streamed(t, 999);
  EXPECT_EQ(cut.size(), 1000 * (open.size() + own.size()));
  EXPECT_EQ(cut.substr(0, open.size()), open);
  EXPECT_EQ(cut.substr(cut.size() - 2 * own.size()), own + own);
}

// A wide tree cut short is still a JSON value that parses, with the
// children begun before the sink said to stop.
TEST(Explain, WideJSONCutShort) {
  Tree t{{{.Kind = StepKind::kRule, .Expr = "main", .Position = "p:1:1", .Value = "false"}}};
  constexpr size_t kWide = 20'000;
  for (size_t i = 0; i < kWide; ++i) t.Steps.push_back({.Depth = 1, .Expr = "x", .Position = "p:2:2", .Value = "false"});
  const std::string cut = Streamed(t, 100);
  auto doc = json::Document::Parse(cut);
  ASSERT_TRUE(doc.ok()) << doc.error().Message();
  EXPECT_EQ((*doc)->Root().Find("children")->size(), 100u);
  EXPECT_EQ((*doc)->Root().Find("expression")->AsString(), "main");
  // A sink that says to stop at once still gets the root.
  EXPECT_EQ(Streamed(t, 0), Buffered(Tree{{t.Steps[0]}}));
}

}  // namespace
}  // namespace kelvane::explain
