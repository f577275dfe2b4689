#include "cmd/config/config.h"

#include <gtest/gtest.h>

#include "cmd/config/global_flag.h"
#include "lang/parser/parser.h"

namespace kelvane::config {
namespace {

TEST(Config, Parse) {
  // The keys PATH and Args check that names match in any case; the unknown key and the text after
  // the object must both be ignored.
  auto c = ParseJSON(R"({"mock": {"time": {"now": 1}, "m": "mod.kelvane"},
      "imports": {"p": {"PATH": "/bin/p", "Args": ["a"], "env": ["X=1"], "config": {"k": 1}}},
      "global": {"x": 1, "s": "t"}, "test": {"main": true}, "other": 5} trailing garbage)");
  ASSERT_TRUE(c.ok()) << c.error().Message();
  EXPECT_TRUE(c->Mock.contains("time"));
  EXPECT_EQ(c->Modules.at("m").Path, "mod.kelvane");
  EXPECT_TRUE(c->Modules.at("m").force);
  EXPECT_EQ(c->Imports.at("p").Path, "/bin/p");
  EXPECT_EQ(c->Imports.at("p").Args, std::vector<std::string>{"a"});
  EXPECT_EQ(c->Global.at("x").DebugString(), "float64(1)");
  EXPECT_TRUE(c->Test.at("main"));

  EXPECT_EQ(ParseJSON(R"({"mock": {"x": 5}})").error().Message(),
            "expected mock \"x\" to be path to module or JSON object");
  // A null import is an error, while a null section such as "global" counts as absent.
  EXPECT_EQ(ParseJSON(R"({"imports": {"p": null}})").error().Message(),
            "import \"p\": expected an object with \"path\", \"args\", \"env\" and \"config\", got null");
  EXPECT_FALSE(ParseJSON("").ok());
  EXPECT_FALSE(ParseJSON("{").ok());
}

TEST(Config, Merge) {
  Config a = *ParseJSON(R"({"global": {"x": 1, "y": 1}})");
  Config b = *ParseJSON(R"({"global": {"x": 2}})");
  Config m = Config::Merge(&a, &b);
  EXPECT_EQ(m.Global.at("x").DebugString(), "float64(2)");
  EXPECT_EQ(m.Global.at("y").DebugString(), "float64(1)");
  EXPECT_TRUE(Config::Merge(nullptr, nullptr).Global.empty());
}

TEST(Config, ModuleErrors) {
  // The counts cover the three layouts: a single error, a full list, and a list cut after ten,
  // where 12 errors leave 2 not shown.
  for (int n : {1, 3, 12}) {
    Config c;
    for (int i = 0; i < n; ++i) {
      // The names run from ma to ml, so the expected order is the same by name as by index. The
      // paths are absolute, so the empty wd plays no part.
      c.Modules["m" + std::string(1, static_cast<char>('a' + i))] = {"/nonexistent/" + std::to_string(i), true};
    }
    auto fs = std::make_shared<token::FileSet>();
    Error err;
    c.ParseModules(fs, nullptr, "", err);
    std::string want;
    if (n == 1) {
      want = "1 error occurred:\n\t* ma: open /nonexistent/0: no such file or directory\n\n";
    } else {
      want = std::to_string(n) + " errors occurred:\n\t";
      for (int i = 0; i < n && i < 10; ++i) {
        if (i > 0) want += "\n\t";
        want += "* m" + std::string(1, static_cast<char>('a' + i)) + ": open /nonexistent/" +
                std::to_string(i) + ": no such file or directory";
      }
      want += n > 10 ? "\n2 more error(s) not shown\n\n" : "\n\n";
    }
    EXPECT_EQ(err.Message(), want);
  }
}

TEST(Config, GlobalFlag) {
  struct Case {
    std::string arg, want;
  } cases[] = {
      {"a=1", "float64(1)"},        {"a=-1", "float64(-1)"},   {"a=x", "\"x\""},
      {"a=true", "\"true\""},       {"a=", "\"\""},            {"a=\"x\"", "\"x\""},
      {"a=[1,2]", "list<any>[float64(1) float64(2)]"},        {"a=-x", "\"-x\""},
      {"a=b=c", "\"b=c\""},       {"a=1 ", "float64(1)"},    {"a={\"k\": null}", "map<string,any>{\"k\": nothing}"},
  };
  for (const auto& c : cases) {
    GlobalFlag f;
    ASSERT_FALSE(f.Set(c.arg)) << c.arg;
    EXPECT_EQ(f.values.at("a").DebugString(), c.want) << c.arg;
  }
  // The value is read alone: its errors name what it holds, and nothing
  // may follow it.
  struct Bad {
    std::string arg, err;
  } bad[] = {
      {"a", "No '=' value in arg: a"},
      {"a=1b", "invalid character 'b' after top-level value at offset 1"},
      {"a=1, \"value\": 2", "invalid character ',' after top-level value at offset 1"},
      {"a=[1,2", "unexpected end of JSON input"},
      {"a={\"k\": 1} }", "invalid character '}' after top-level value at offset 9"},
      {"a=\"x\" \"y\"", "invalid character '\"' after top-level value at offset 4"},
  };
  for (const auto& c : bad) {
    GlobalFlag f;
    EXPECT_EQ(f.Set(c.arg).Message(), c.err) << c.arg;
    EXPECT_TRUE(f.values.empty()) << c.arg;
  }
}

TEST(Config, Eval) {
  Config c = *ParseJSON(R"({"global": {"x": 1}})");
  auto fs = std::make_shared<token::FileSet>();
  auto r = parser::ParseFile(*fs, "p.kelvane", "main = rule { x == 1 }");
  auto tr = c.Eval(r.file, {}, fs);
  EXPECT_FALSE(tr->Err) << tr->Err.Message();
  EXPECT_TRUE(tr->Result);

  // This source parses but has no main rule, so the failure comes from readying the policy and
  // arrives in the trace's Err.
  auto nomain = parser::ParseFile(*fs, "q.kelvane", "x = 1");
  auto t2 = c.Eval(nomain.file, {}, fs);
  EXPECT_EQ(t2->Err.Message(),
            "Error configuring policy: 1 error occurred:\n\t* \"main\" rule was not found, every "
            "policy must have a \"main\" rule\n\n");
}

}  // namespace
}  // namespace kelvane::config
