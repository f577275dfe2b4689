// Trees as deep as the parser accepts, loaded and evaluated by a host
// thread with an ordinary 2 MiB stack: each ends with its result or a clear
// error, never with a signal.

#include <pthread.h>

#include <functional>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "engine/kelvane.h"
#include "engine/standard_imports.h"

namespace kelvane::engine {
namespace {

constexpr size_t kHostStack = size_t{2} << 20;

// onHostStack runs fn on a new thread with a stack of the given size, as a
// host program's worker thread would.
void onHostStack(const std::function<void()>& fn, size_t size = kHostStack) {
  pthread_attr_t attr;
  ASSERT_EQ(pthread_attr_init(&attr), 0);
  ASSERT_EQ(pthread_attr_setstacksize(&attr, size), 0);
  pthread_t thread;
  auto run = [](void* p) -> void* {
    (*static_cast<const std::function<void()>*>(p))();
    return nullptr;
  };
  ASSERT_EQ(pthread_create(&thread, &attr, run, const_cast<std::function<void()>*>(&fn)), 0);
  pthread_attr_destroy(&attr);
  pthread_join(thread, nullptr);
}

std::string repeat(std::string_view s, int n) {
  std::string out;
  out.reserve(s.size() * static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

// Outcome is how far a source got: the stage that failed and its error,
// or the result.
struct Outcome {
  std::string stage;  // "check", "compile", "eval", or "" when it ran
  std::string text;   // the error, or "true" / "false"
};

Outcome load(std::string_view src) {
  Config config;
  config.Imports = StandardImports();
  auto k = *Kelvane::New(&config);
  Result<CheckedSource> c = CheckSource("deep.kelvane", src);
  if (!c.ok()) return {"check", c.error().Message()};
  auto p = k->GetPolicy("deep");
  p->SetPolicy(c->File, c->FileSet);
  if (Error err = p->SetReady()) {
    p->Unlock();
    return {"compile", err.Message()};
  }
  EvalResult r = k->Eval({p}, nullptr);
  p->Unlock();
  k->Close();
  if (r.Policies.size() == 1 && r.Policies[0].Err) return {"eval", r.Policies[0].Err.Message()};
  return {"", r.Result ? "true" : "false"};
}

// tooDeep tells the errors that stop input nested deeper than the parser
// or the stack allows.
bool tooDeep(const std::string& err) {
  return err.find("nested too deeply") != std::string::npos ||
         err.find("maximum stack depth") != std::string::npos;
}

TEST(DeepTrees, LoadOnAHostThreadStack) {
  const int n = 20000;  // terms of a chain
  const int d = 900;    // levels of nesting, below the parser's limit
  // Chains make deep trees without nesting: the front end takes them on
  // any stack. Nesting deeper than the stack holds may stop the parse with
  // a clear error.
  struct Case {
    const char* name;
    bool chain;
    std::string src;
  } cases[] = {
      {"plus chain", true, "main = rule { 1" + repeat(" + 1", n - 1) + " == " + std::to_string(n) + " }"},
      {"and chain", true, "main = rule { true" + repeat(" and true", n - 1) + " }"},
      {"or chain", true, "main = rule { false" + repeat(" or false", n - 2) + " or true }"},
      {"else chain", true, "main = rule { undefined" + repeat(" else undefined", n - 2) + " else true }"},
      {"index chain", true, "m = {}\nmain = rule { m" + repeat("[\"a\"]", n) + " else true }"},
      {"selectors of a literal", true, "main = rule { {}" + repeat(".a", n) + " else true }"},
      {"selectors of a name", true, "m = {}\nmain = rule { m" + repeat(".a", n) + " else true }"},
      {"index and selector", true, "m = {}\nmain = rule { m" + repeat("[\"a\"].a", n / 2) + " else true }"},
      {"call chain", true, "f = func() { return f }\ng = f" + repeat("()", n) + "\nmain = rule { true }"},
      {"assigned index chain", true, "m = {}\nm" + repeat("[\"a\"]", n) + " = 1\nmain = rule { true }"},
      {"parentheses", false, "main = rule { " + repeat("(", d) + "true" + repeat(")", d) + " }"},
      {"lists", false, "main = rule { length(" + repeat("[", d) + repeat("]", d) + ") == 1 }"},
      {"maps", false, "main = rule { length(" + repeat("{\"a\": ", d) + "{}" + repeat("}", d) + ") == 1 }"},
      {"negations", false, "main = rule { " + repeat("not ", d) + "true }"},
      {"calls", false, "f = func(x) { return x }\nmain = rule { " + repeat("f(", d) + "true" +
                    repeat(")", d) + " }"},
      {"import calls", false, "import \"strings\"\nmain = rule { " + repeat("strings.to_lower(", d) +
                           "\"A\"" + repeat(")", d) + " == \"a\" }"},
      {"quantifiers", false, "main = rule { " + repeat("all [1] as x { ", d) + "true" + repeat(" }", d) + " }"},
      {"else if", false, "f = func() {\n\tif false {\n\t\treturn false\n\t}" +
                      repeat(" else if false {\n\t\treturn false\n\t}", d / 2) +
                      " else {\n\t\treturn true\n\t}\n}\nmain = rule { f() }"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Outcome got;
    onHostStack([&] { got = load(c.src); });
    EXPECT_NE(got.stage, "compile") << got.text;
    if (c.chain) {
      EXPECT_NE(got.stage, "check") << got.text;
    }
    EXPECT_TRUE(got.text == "true" || (!got.stage.empty() && tooDeep(got.text)))
        << got.stage << ": " << got.text.substr(0, 300);
  }
}

TEST(DeepTrees, DeeperThanTheParserOrTheStackTakesIsASyntaxError) {
  for (const std::string& src : {
           "main = rule { " + repeat("(", 100000) + "true" + repeat(")", 100000) + " }",
           "main = rule { 1" + repeat(" + 1", 60000) + " > 0 }",
       }) {
    Outcome got;
    onHostStack([&] { got = load(src); });
    EXPECT_EQ(got.stage, "check");
    EXPECT_TRUE(tooDeep(got.text)) << got.text;
  }
  // Nesting within the parser's limit on a thread whose stack does not
  // hold it.
  Outcome got;
  const int d = 999;
  onHostStack([&] { got = load("main = rule { " + repeat("(", d) + "true" + repeat(")", d) + " }"); },
              size_t{256} << 10);
  EXPECT_EQ(got.stage, "check");
  EXPECT_NE(got.text.find("expression or block nested too deeply for the stack"), std::string::npos)
      << got.text;
}

}  // namespace
}  // namespace kelvane::engine
