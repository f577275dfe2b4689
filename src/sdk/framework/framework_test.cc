/*
 * Exercises Import, CallFunction and MakeFunc against small in-memory namespaces. A fixture builds
 * one root that mixes objects, host maps, a list, a scalar and functions, and a helper sends a
 * single request through Import and returns the outcome as text, so tables of key paths can cover
 * reads, calls and errors. Roots that create namespaces are tested apart, with a clock the test
 * moves by hand, because the lifetime of those namespaces depends on evaluation deadlines. The
 * last test calls a made function both directly and through CallFunction to show where conversion
 * happens.
 */
#include <gtest/gtest.h>

#include <map>

#include "sdk/framework/func.h"
#include "sdk/framework/import.h"
#include "sdk/framework/map.h"

namespace kelvane::sdk::framework {
namespace {

const HostType kAny = HostType::Any();
const HostType kString = HostType::Of(HostKind::kString);

HostValue str(std::string s) { return HostValue::String(std::move(s)); }

// Table is a namespace over fixed values; "err" fails, and every key asked
// is counted. With functions it is a Call too.
class Table : public Map, public Call {
 public:
  // Even without functions a Table is a Call, so calling into it fails with "function call
  // unsupported"; a namespace that is no Call, or a scalar, gives "doesn't support function calls"
  // instead.
  explicit Table(std::map<std::string, HostValue> values, std::map<std::string, HostValue> funcs = {})
      : values_(std::move(values)), funcs_(std::move(funcs)) {}
  Result<HostValue> Get(std::string_view key) override {
    // Recorded before the lookup, so keys that fail or are missing are seen too.
    asked.emplace_back(key);
    if (key == "err") return Error::New("boom");
    auto it = values_.find(std::string(key));
    return it == values_.end() ? HostValue() : it->second;
  }
  HostValue Func(std::string_view key) override {
    auto it = funcs_.find(std::string(key));
    return it == funcs_.end() ? HostValue() : it->second;
  }
  // Reads the stored keys back through Get, so a table that stores "err" cannot be turned into a
  // map. The fixture's "bad" entry relies on this, and the root, which holds "bad", fails as a map
  // for the same reason.
  Result<HostValue> AsMap() override {
    std::vector<std::string> keys;
    for (const auto& [k, v] : values_) keys.push_back(k);
    return MapFromKeys(*this, keys);
  }
  std::vector<std::string> asked;

 private:
  std::map<std::string, HostValue> values_, funcs_;
};

// Plain is a namespace that offers neither Map nor Call.
class Plain final : public Namespace {
 public:
  Result<HostValue> Get(std::string_view key) override {
    if (key == "err") return Error::New("bad key");
    return str("plain:" + std::string(key));
  }
};

// Being a Namespace itself, this root serves requests directly, without a namespace per
// evaluation.
class TestRoot final : public Root, public Table {
 public:
  using Table::Table;
  Error Configure(const HostValue& config) override {
    configured = config;
    return Error();
  }
  HostValue configured;
};

HostValue obj(std::shared_ptr<HostObject> o) { return HostValue::Object(std::move(o)); }

class FrameworkTest : public ::testing::Test {
 protected:
  FrameworkTest() {
    auto inner = std::make_shared<Table>(
        std::map<std::string, HostValue>{{"n", HostValue::Int64(7)}, {"null", HostValue()}});
    // The same object is reachable under "t", so a test can look at which keys the import asked it
    // for.
    nested = inner;
    // A map within a map lets the path m, x, y take two map steps in a row and end at 1.
    HostValue hostMap = HostValue::Map(
        kString, kAny, {{str("x"), HostValue::Map(kString, kAny, {{str("y"), HostValue::Int64(1)}})}});
    HostValue intMap =
        HostValue::Map(HostType::Of(HostKind::kInt64), kAny, {{HostValue::Int64(1), str("one")}});
    r = std::make_shared<TestRoot>(
        std::map<std::string, HostValue>{
            {"t", obj(inner)},
            {"p", obj(std::make_shared<Plain>())},
            {"m", hostMap},
            {"im", intMap},
            {"list", HostValue::List(kAny, {obj(inner), HostValue()})},
            {"s", str("v")},
            {"bad", obj(std::make_shared<Table>(std::map<std::string, HostValue>{{"err", str("")}}))},
        },
        std::map<std::string, HostValue>{
            {"join", MakeFunc([](const std::string& a, const std::string& b) { return a + "|" + b; })},
            {"kind", MakeFunc([](const HostValue& v) {
               return std::string(v.IsNothing() ? "nothing" : KindName(v.kind()));
             })},
            {"fail", MakeFunc([](const HostValue&) -> Result<HostValue> { return Error::New("it failed"); })},
            {"notfunc", str("x")},
        });
    imp = std::make_shared<Import>(r);
  }

  // get runs one request and gives the result's dump or "error: " and the
  // message.
  std::string get(std::vector<std::string> keys, std::optional<std::vector<HostValue>> args = std::nullopt) {
    GetReq req;
    req.ExecId = 1;
    req.Keys = std::move(keys);
    req.KeyId = 42;
    // No value here makes the request a read; a present but empty vector makes it a call without
    // arguments.
    req.Args = std::move(args);
    Result<std::vector<GetResult>> res = imp->Get(std::span<const GetReq>(&req, 1));
    if (!res.ok()) return "error: " + res.error().Message();
    EXPECT_EQ(res->size(), 1u);
    EXPECT_EQ((*res)[0].KeyId, 42u);
    EXPECT_EQ((*res)[0].Keys, req.Keys);
    return (*res)[0].Value.DebugString();
  }

  std::shared_ptr<Table> nested;
  std::shared_ptr<TestRoot> r;
  std::shared_ptr<Import> imp;
};

TEST_F(FrameworkTest, WalksKeys) {
  struct Case {
    std::vector<std::string> keys;
    std::string want;
  } cases[] = {
      {{"s"}, R"("v")"},
      {{"t", "n"}, "int64(7)"},
      {{"p", "a"}, R"("plain:a")"},
      {{"m", "x", "y"}, "int64(1)"},
      {{"m", "q"}, "Undefined"},
      {{"im", "1"}, "Undefined"},  // maps keyed by other than strings are not walked
      {{"list", "n"}, "Undefined"},
      {{"s", "x"}, "Undefined"},
      {{"missing"}, "Undefined"},
      {{"t", "null"}, "Undefined"},
      // Values that offer Map come out as their maps, also inside lists.
      {{"t"}, R"(map<string,any>{"n": int64(7), "null": nothing})"},
      {{"list"}, R"(list<any>[map<string,any>{"n": int64(7), "null": nothing} nothing])"},
      {{"err"}, R"(error: error retrieving key "err": boom)"},
      {{"p", "err"}, R"(error: error retrieving key "p.err": bad key)"},
      {{"bad"}, R"(error: error retrieving key "bad": boom)"},  // its map fails
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.keys));
    EXPECT_EQ(get(c.keys), c.want);
  }
  // No keys: the root itself, as a map (which fails here), by the empty path.
  EXPECT_EQ(get({}), R"(error: error retrieving key "": boom)");
}

TEST_F(FrameworkTest, StopsAtAMissingKey) {
  EXPECT_EQ(get({"t", "missing", "deeper", "deepest"}), "Undefined");
  // The first missing key ends the walk, and the later keys are not asked for. Each test gets a
  // fresh fixture, so the list of asked keys starts empty and holds just this one lookup.
  EXPECT_EQ(nested->asked, (std::vector<std::string>{"missing"}));
}

TEST_F(FrameworkTest, CallsFunctions) {
  using Args = std::vector<HostValue>;
  // The rows tell the refusals apart: "nope" finds a Call that returns nothing, "notfunc" one that
  // returns a string, and "p.f" and "s.f" reach something that is no Call. "t.join" fails although
  // the root has "join", because only the object holding the last key is asked for the function.
  struct Case {
    std::vector<std::string> keys;
    Args args;
    std::string want;
  } cases[] = {
      {{"join"}, {str("a"), str("b")}, R"("a|b")"},
      {{"join"}, {HostValue::Int64(12), str("b")}, R"("12|b")"},  // integers convert to text
      {{"join"}, {str("a")}, R"(error: error calling function "join": expected 2 arguments, got 1)"},
      {{"join"},
       {HostValue::Float64(1.5), str("b")},
       R"(error: error calling function "join": error converting argument to string: cannot convert to string: FLOAT)"},
      {{"join"},
       {HostValue(), str("b")},
       R"(error: error calling function "join": error converting argument to string: cannot convert to string: NULL)"},
      {{"join"},
       {HostValue::Bool(true), str("b")},
       R"(error: error calling function "join": error converting argument to string: cannot convert to string: BOOL)"},
      {{"kind"}, {HostValue()}, R"("nothing")"},  // any takes nothing as it is
      {{"kind"}, {HostValue::List(kAny, {})}, R"("list")"},
      {{"fail"}, {HostValue()}, R"(error: error calling function "fail": it failed)"},
      {{"nope"}, {}, R"(error: error calling function "nope": function call unsupported)"},
      {{"notfunc"},
       {},
       R"(error: error calling function "notfunc": internal error: import didn't return function for key)"},
      {{"p", "f"}, {}, R"(error: key "p.f" doesn't support function calls)"},
      {{"t", "join"}, {}, R"(error: error calling function "t.join": function call unsupported)"},
      {{"s", "f"}, {}, R"(error: key "s.f" doesn't support function calls)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.keys));
    EXPECT_EQ(get(c.keys, c.args), c.want);
  }
}

TEST_F(FrameworkTest, FailingRequestFailsTheBatch) {
  // Good requests stand on both sides of the failing one, to show that no partial results come
  // back.
  std::vector<GetReq> reqs(3);
  reqs[0].Keys = {"s"};
  reqs[1].Keys = {"err"};
  reqs[2].Keys = {"s"};
  Result<std::vector<GetResult>> res = imp->Get(reqs);
  ASSERT_FALSE(res.ok());
  EXPECT_EQ(res.error().Message(), R"(error retrieving key "err": boom)");
}

TEST_F(FrameworkTest, ConfiguresTheRoot) {
  // An Error converts to true when it holds a failure, so false here means success.
  EXPECT_FALSE(imp->Configure(str("cfg")));
  EXPECT_EQ(r->configured.DebugString(), R"("cfg")");

  // Its own Configure succeeds, so the refusal below must come from the check in Import, before
  // the root is reached.
  struct Neither final : Root {
    Error Configure(const HostValue&) override { return Error(); }
  };
  Import bad(std::make_shared<Neither>());
  EXPECT_EQ(bad.Configure(HostValue()).Message(),
            "invalid import implementation, please report a bug to the developer of this import");
  // A request has its own check of the root, with a different message.
  GetReq req;
  EXPECT_EQ(bad.Get(std::span<const GetReq>(&req, 1)).error().Message(),
            "Root must be NamespaceCreator if not Namespace");
}

// Creator makes a namespace per evaluation that answers "id" with its
// serial number.
class Creator final : public Root, public NamespaceCreator {
 public:
  Error Configure(const HostValue&) override { return Error(); }
  std::shared_ptr<Namespace> NewNamespace() override {
    // The serial is fixed when the namespace is made, so equal ids mean the same namespace and a
    // new number means a new one.
    return std::make_shared<Table>(std::map<std::string, HostValue>{{"id", HostValue::Int64(++made)}});
  }
  int made = 0;
};

TEST(FrameworkNamespaces, OnePerEvaluationUntilItsDeadline) {
  absl::Time now = absl::FromUnixSeconds(1000);
  auto c = std::make_shared<Creator>();
  // The clock reads the local variable by reference, so changing now moves the import's time.
  Import imp(c, [&] { return now; });
  auto id = [&](uint64_t exec, absl::Time deadline) {
    GetReq req;
    req.ExecId = exec;
    req.ExecDeadline = deadline;
    req.Keys = {"id"};
    return imp.Get(std::span<const GetReq>(&req, 1))->at(0).Value.AsInt();
  };
  const absl::Time later = now + absl::Seconds(10);
  EXPECT_EQ(id(1, later), 1);
  EXPECT_EQ(id(1, later), 1);
  EXPECT_EQ(id(2, later), 2);
  EXPECT_EQ(id(1, later), 1);
  now += absl::Seconds(11);  // past evaluation 1's deadline
  // The clock is at 1011 and the deadline still at 1010, so the kept namespace is replaced by
  // number 3, which is not kept either.
  EXPECT_EQ(id(1, later), 3);
  // Without a limit (the zero time) a namespace serves one request.
  EXPECT_EQ(id(3, ZeroTime()), 4);
  EXPECT_EQ(id(3, ZeroTime()), 5);
}

TEST(MakeFunc, RejectsArgumentsOfTheWrongKindWhenCalledDirectly) {
  HostValue f = MakeFunc([](int64_t i, bool b, double d) { return b ? i : static_cast<int64_t>(d); });
  const HostFunc& hf = f.AsFunc();
  EXPECT_EQ(hf.params.size(), 3u);
  EXPECT_FALSE(hf.returnsError);
  std::vector<HostValue> good = {HostValue::Int64(3), HostValue::Bool(false), HostValue::Float64(2.5)};
  // b is false, so the double is used: 2.5 truncates to 2.
  EXPECT_EQ(hf.call(good)->AsInt(), 2);
  std::vector<HostValue> bad = {HostValue::Int64(3), str("x"), HostValue::Float64(2.5)};
  // Arguments are counted from 0, and a direct call converts nothing, so the text in place 1 is
  // refused.
  EXPECT_EQ(hf.call(bad).error().Message(), "internal error: argument 1 is not bool");
  // Through CallFunction the text converts.
  std::vector<HostValue> text = {str("0x10"), HostValue::Bool(true), HostValue::Int64(1)};
  // "0x10" parses as 16, and the integer 1 becomes the double 1.0 to fit the third parameter.
  EXPECT_EQ(CallFunction(f, text)->AsInt(), 16);
}

}  // namespace
}  // namespace kelvane::sdk::framework
