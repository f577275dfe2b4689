/*
 * Runs tables of argument lists through a FlagSet with one boolean, one string and one custom
 * flag. Each case gets a fresh Parsed, which parse fills with the flag values, the captured
 * output, the error and the leftover arguments. One table covers input that must parse silently,
 * the other the exact text of each diagnostic.
 */
#include "cmd/flag/flag.h"

#include <gtest/gtest.h>

namespace kelvane::flag {
namespace {

// ListValue collects each value it is given; "bad" is refused.
struct ListValue final : Value {
  std::vector<std::string> got;
  std::string String() const override { return ""; }
  // The refusal text "no good" lets the diagnostics table check that a custom value's own message
  // reaches the output.
  Error Set(std::string_view s) override {
    if (s == "bad") return Error::New("no good");
    got.emplace_back(s);
    return Error();
  }
};

// The flags write directly into these members, so this object has to outlive the FlagSet that
// parse creates.
struct Parsed {
  bool b = false;
  std::string s;
  ListValue kv;
  std::string out;  // diagnostics and usage
  Error err;
  std::vector<std::string> rest;
};

void parse(Parsed& p, std::vector<std::string> args) {
  FlagSet fs("t");
  fs.BoolVar(&p.b, "b", false, "");
  fs.StringVar(&p.s, "s", "dflt", "");
  fs.Var(&p.kv, "kv", "");
  // Diagnostics and the usage marker go into one string, so comparing it also checks that the
  // message comes before the usage call.
  fs.SetOutput([&](std::string_view t) { p.out += t; });
  fs.SetUsage([&] { p.out += "<usage>"; });
  p.err = fs.Parse(args);
  // Args() refers to a member of the local FlagSet, so it is copied before fs goes away.
  p.rest = fs.Args();
}

TEST(FlagSet, Forms) {
  struct Case {
    std::vector<std::string> args;
    bool b;
    std::string s;
    std::vector<std::string> kv, rest;
  } cases[] = {
      {{}, false, "dflt", {}, {}},
      {{"-b"}, true, "dflt", {}, {}},
      {{"--b"}, true, "dflt", {}, {}},
      {{"-b=false", "x"}, false, "dflt", {}, {"x"}},
      {{"-b", "false"}, true, "dflt", {}, {"false"}},  // a bool takes no separate value
      {{"-s", "v"}, false, "v", {}, {}},
      {{"-s=v=w"}, false, "v=w", {}, {}},
      {{"--s", "-b"}, false, "-b", {}, {}},  // the next argument is the value
      {{"-s="}, false, "", {}, {}},
      {{"-kv", "a=1", "--kv=b=2"}, false, "dflt", {"a=1", "b=2"}, {}},
      {{"p.kelvane", "-b"}, false, "dflt", {}, {"p.kelvane", "-b"}},
      {{"-", "-b"}, false, "dflt", {}, {"-", "-b"}},
      {{"--", "-b"}, false, "dflt", {}, {"-b"}},
      {{"-b", "", "-s", "x"}, true, "dflt", {}, {"", "-s", "x"}},
  };
  for (const auto& c : cases) {
    // Adds the argument list to a failure report, since all cases share the same assertion lines.
    SCOPED_TRACE(testing::PrintToString(c.args));
    Parsed p;
    parse(p, c.args);
    ASSERT_FALSE(p.err) << p.err.Message();
    EXPECT_EQ(p.b, c.b);
    EXPECT_EQ(p.s, c.s);
    EXPECT_EQ(p.kv.got, c.kv);
    EXPECT_EQ(p.rest, c.rest);
    // Successful parsing must print nothing, not even for a bare "--".
    EXPECT_EQ(p.out, "");
  }
}

TEST(FlagSet, Diagnostics) {
  struct Case {
    std::vector<std::string> args;
    std::string out;
  } cases[] = {
      {{"-nope"}, "flag provided but not defined: -nope\n<usage>"},
      {{"--nope=1"}, "flag provided but not defined: -nope\n<usage>"},
      {{"-s"}, "flag needs an argument: -s\n<usage>"},
      {{"-kv"}, "flag needs an argument: -kv\n<usage>"},
      {{"-kv", "bad"}, "invalid value \"bad\" for flag -kv: no good\n<usage>"},
      {{"-b=maybe"}, "invalid boolean value \"maybe\" for -b: parse error\n<usage>"},
      {{"-b="}, "invalid boolean value \"\" for -b: parse error\n<usage>"},
      {{"-b=\n"}, "invalid boolean value \"\\n\" for -b: parse error\n<usage>"},
      {{"---b"}, "bad flag syntax: ---b\n<usage>"},
      {{"-=x"}, "bad flag syntax: -=x\n<usage>"},
      {{"--=x"}, "bad flag syntax: --=x\n<usage>"},
      {{"--h"}, "<usage>"},  // help: usage only
      {{"-help=1"}, "<usage>"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    Parsed p;
    parse(p, c.args);
    EXPECT_TRUE(p.err);
    // The diagnostic names the flag without its dashes or value: "--nope=1" is reported as
    // "-nope".
    EXPECT_EQ(p.out, c.out);
  }
  Parsed p;
  parse(p, {"--help"});
  // Output alone cannot tell callers that help was asked for; the error's type does.
  EXPECT_NE(p.err.As<HelpError>(), nullptr);
}

}  // namespace
}  // namespace kelvane::flag
