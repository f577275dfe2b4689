// Whole policies that use the standard imports, mock data read in place
// and global values, evaluated as the engine evaluates them.

#include <gtest/gtest.h>

#include "imports/static/import.h"
#include "imports/stdlib/stdlib.h"
#include "runtime/eval/testing/harness.h"
#include "sdk/json_view.h"

namespace kelvane::imports {
namespace {

// PolicyImporter serves the standard imports and the mocks of a JSON object.
class PolicyImporter final : public kelvane::importer::Importer {
 public:
  // A null document is allowed: Import then skips the mocks and goes straight to the standard
  // table.
  explicit PolicyImporter(std::shared_ptr<const json::Document> mocks) : mocks_(std::move(mocks)) {}
  Result<std::shared_ptr<sdk::Import>> Import(std::string_view name) override {
    if (mocks_ != nullptr) {
      // Mocks are looked up first, so a mock with the name of a standard import hides it. A mock
      // is returned at once, without a Configure call.
      if (std::optional<json::Node> data = mocks_->Root().Find(name)) return static_::FromJson(mocks_, *data);
    }
    // The table's std::less<> comparator lets find take the string_view as it is, without building
    // a std::string.
    auto it = stdlib::Imports().find(name);
    if (it == stdlib::Imports().end()) return Error::New("import " + std::string(name) + " not found");
    std::shared_ptr<sdk::Import> imp = it->second();
    // An empty host value stands for no configuration. The time import, for one, then keeps its
    // reference and zone unset and takes now from the clock in UTC.
    if (Error err = imp->Configure(sdk::HostValue())) return err;
    return imp;
  }

 private:
  std::shared_ptr<const json::Document> mocks_;
};

// run evaluates src with the mocks and globals (JSON objects) and gives
// what it printed, then its result or error.
std::string run(std::string_view src, std::string_view mocks = "{}", std::string_view globals = "{}") {
  auto p = eval::testing::CompilePolicy(src);
  if (!p->ok()) return std::string(p->Stage) + ": " + p->Err.Message();
  auto g = json::Document::Parse(globals);
  EXPECT_TRUE(g.ok());
  std::string failed;  // the global that could not be made, and why
  auto bind = [&](object::Heap& heap, object::Scope* scope) {
    for (json::Node::Member m : (*g)->Root().Members()) {
      Result<object::Value> v = static_::NewObject(heap, sdk::NewJsonView(*g, m.value));
      if (!v.ok()) {
        failed = "global " + std::string(m.key) + ": " + v.error().Message();
        return v.error();
      }
      scope->Set(object::Intern(m.key), *v);
    }
    return Error();
  };
  auto doc = json::Document::Parse(mocks);
  EXPECT_TRUE(doc.ok());
  PolicyImporter imp(*doc);
  trace::Trace trace;
  Result<bool> res = eval::testing::Evaluate(*p, {.Importer = &imp, .Trace = &trace}, {.Bind = bind});
  if (!failed.empty()) return failed;
  return trace.Print + (res.ok() ? (*res ? "true" : "false") : "error: " + res.error().Message());
}

TEST(Policies, StandardImports) {
  struct Case {
    std::string_view src, want;
  } cases[] = {
      {R"(import "strings"
main = strings.has_prefix("abc", "a") and strings.to_upper("x") == "X")", "true"},
      {R"(import "strings"
main = print(strings.split("a,b", ",")) and print(strings.join([1, "a", 1.5], "-")))",
       "[\"a\" \"b\"]\n1-a-1.5\ntrue"},
      {R"(import "strings"
main = strings.to_upper(1.5) == "")",
       "error: p.kelvane:2:8: error calling function \"to_upper\": error converting argument to string: cannot convert to string: FLOAT"},
      {R"(import "strings"
main = (strings.split(5, ",") else "undefined") == "undefined")", "true"},
      {R"(import "units"
import "runtime"
main = units.kilobyte == 1024 and runtime.version == "0.10.2" and (units.exabyte else 0) == 0)", "true"},
      {R"(import "types"
main = print([types.type_of(1), types.type_of(1.0), types.type_of([]), types.type_of(null), types.type_of({})]))",
       "[\"int\" \"float\" \"list\" \"null\" \"map\"]\ntrue"},
      {R"(import "json"
main = print(json.marshal({"b": 1, "a": "<x>"})) and print(json.marshal({})) and
       print(json.unmarshal("[1, null]")) and (json.unmarshal("null") else 0) == 0)",
       "{\"a\":\"\\u003cx\\u003e\",\"b\":1}\n{}\n[1.000000 null]\ntrue"},
      {R"(import "json"
main = json.marshal({1: 1, "a": 2}) == "")",
       "error: p.kelvane:2:8: error calling function \"marshal\": json: unsupported type: map<any,int64>"},
      {R"(import "time"
t = time.load("2000-01-01T00:00:00+01:00")
main = print(t.rfc3339) and time.now.after(t) and time.hour == 3600000000000)",
       "2000-01-01T00:00:00+01:00\ntrue"},
      {R"(import "time"
main = time.now.foo == 1)", "error: p.kelvane:2:8: error retrieving key \"now.foo\": unsupported field: foo"},
      {R"(import "time"
main = time.load({"rfc3339": "2019-01-02T03:04:05Z"}).year == 2019)",
       "error: p.kelvane:2:8: error calling function \"load\": unknown time format"},
  };
  for (const Case& c : cases) {
    // All cases run in one test, so the policy text is what tells a failing case from the others.
    SCOPED_TRACE(c.src);
    EXPECT_EQ(run(c.src), c.want);
  }
}

// The top-level key is the name the policies import. Both vms have an owner tag, but just the
// first has cost_center, so the check for owner holds for all resources and the same check for
// cost_center fails on the third. The disk has neither tag and passes by its type.
constexpr std::string_view kPlan = R"({"plan": {"resources": [
  {"type": "vm", "tags": {"owner": "a", "cost_center": "x"}, "size": 8, "region": "eu-west-1"},
  {"type": "disk", "tags": {}, "size": 500, "region": "global"},
  {"type": "vm", "tags": {"owner": "b"}, "size": 64, "region": "us-east-1", "note": null}
], "meta": {"k": null, "n": 1}}})";

// A null in the mock reads differently by syntax: plan.meta.k falls through to its "else", while
// plan.meta["k"] is null. Selecting a field on a list, as in plan.resources.type, is undefined
// too. A change made through rs is seen again through rs and through t, which is the same map, but
// a new read of plan.resources does not show it.
TEST(Policies, MockData) {
  // The expected texts depend on key order. Printing a map sorts its keys, while keys() follows
  // the order of insertion. A delete moves the last key into the gap: type, tags, size, region
  // without type becomes region, tags, size.
  struct Case {
    std::string_view src, want;
  } cases[] = {
      {R"(import "plan"
main = all plan.resources as r { r.type is not "vm" or r.tags contains "owner" })", "true"},
      {R"(import "plan"
main = all plan.resources as r { r.type is not "vm" or r.tags contains "cost_center" })", "false"},
      {R"(import "plan"
main = print(length(plan.resources)) and print(plan.resources[2]) and print(plan.meta))",
       "3\n{\"note\": null, \"region\": \"us-east-1\", \"size\": 64.000000, \"tags\": {\"owner\": \"b\"}, \"type\": \"vm\"}\n"
       "{\"k\": null, \"n\": 1.000000}\ntrue"},
      {R"(import "plan"
main = (plan.meta.k else "u") == "u" and plan.meta["k"] is null and (plan.resources.type else "u") == "u")", "true"},
      // Maps from the mock are the policy's own: changes stick, reads are shared.
      {R"(import "plan"
rs = plan.resources
rs[0].tags["extra"] = 1
t = rs[0].tags
t["more"] = 2
main = print(keys(rs[0].tags)) and print(rs[0]["tags"]["more"]) and (plan.resources[0].tags.extra else 0) == 0)",
       "[\"owner\" \"cost_center\" \"extra\" \"more\"]\n2\ntrue"},
      {R"(import "plan"
r = plan.resources[1]
delete(r, "type")
main = print(keys(r)) and print(values(plan.meta)))", "[\"region\" \"tags\" \"size\"]\n[null 1.000000]\ntrue"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.src);
    EXPECT_EQ(run(c.src, kPlan), c.want);
  }
}

// Globals are reached by name without an import. Nested objects can be selected through, and a
// missing field is undefined, so "else" gives 0 for g.missing.
TEST(Policies, Globals) {
  EXPECT_EQ(run(R"(main = print(g.a.b) and print(n) and print(l) and (g.missing else 0) == 0)", "{}",
                R"({"g": {"a": {"b": "x"}}, "n": 1, "l": [1, {"k": 2}]})"),
            "x\n1.000000\n[1.000000 {\"k\": 2.000000}]\ntrue");
}

}  // namespace
}  // namespace kelvane::imports
