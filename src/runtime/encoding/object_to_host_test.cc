#include "runtime/encoding/object_to_host.h"

#include <gtest/gtest.h>

#include "lang/object/heap.h"

namespace kelvane::encoding {
namespace {

using object::MapEntry;
using object::Value;

class ObjectToHostTest : public ::testing::Test {
 protected:
  Value list(std::initializer_list<Value> elts) {
    object::ListObj* l = heap.NewList();
    l->elts().assign(elts.begin(), elts.end());
    return Value::Ref(l);
  }
  Value map(std::initializer_list<MapEntry> entries) {
    object::MapObj* m = heap.NewMap();
    for (const MapEntry& e : entries) m->Set(e.key, e.value);
    return Value::Ref(m);
  }
  Value str(std::string_view s) { return heap.String(s); }
  static std::string convert(Value v) {
    Result<sdk::HostValue> r = ObjectToHost(v);
    return r.ok() ? r->DebugString() : "error: " + r.error().Message();
  }

  // Owns the lists, maps and strings of a test, so the Values in the case tables stay valid until
  // the fixture is destroyed.
  object::Heap heap;
};

TEST_F(ObjectToHostTest, Converts) {
  struct Case {
    Value in;
    std::string want;
  } cases[] = {
      {Value::Null(), "nothing"},
      {Value::True(), "true"},
      {Value::Int(-1), "int64(-1)"},
      {Value::Float(0.5), "float64(0.5)"},
      {str("s"), R"("s")"},
      {list({Value::Int(1), Value::Int(2)}), "list<int64>[int64(1) int64(2)]"},
      {list({Value::Int(1), str("a")}), R"(list<any>[int64(1) "a"])"},
      {list({}), "list<any>[]"},
      {list({Value::Int(1), Value::Null()}), "list<any>[int64(1) nothing]"},
      {list({Value::Float(1), Value::Float(2)}), "list<float64>[float64(1) float64(2)]"},
      {list({Value::True(), Value::False()}), "list<bool>[true false]"},
      {list({list({})}), "list<any>[list<any>[]]"},
      {map({{str("a"), Value::Int(1)}}), R"(map<string,int64>{"a": int64(1)})"},
      {map({{str("a"), Value::Int(1)}, {str("b"), str("x")}}), R"(map<string,any>{"a": int64(1), "b": "x"})"},
      {map({{Value::Int(1), Value::Null()}, {str("1"), Value::Null()}}),
       R"(map<any,any>{int64(1): nothing, "1": nothing})"},
      // 0.0 and -0.0 are two keys here but one host key: the later value stays.
      {map({{Value::Float(0.0), str("zero")}, {Value::Float(-0.0), str("minus")}}),
       R"(map<float64,string>{float64(0): "minus"})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in.String());
    EXPECT_EQ(convert(c.in), c.want);
  }
}

TEST_F(ObjectToHostTest, Errors) {
  Value func = Value::Ref(heap.New<object::FuncObj>(nullptr, nullptr));
  struct Case {
    Value in;
    std::string want;
  } cases[] = {
      {heap.Undefined(), "error: cannot convert to interface{}: undefined"},
      {Value::Ref(heap.New<object::ModuleObj>(nullptr)), "error: cannot convert to interface{}: module"},
      {Value::Ref(heap.New<object::RuntimeObj>(sdk::HostValue())),
       "error: cannot convert to interface{}: runtime"},
      {list({func}), "error: element 0: cannot convert to interface{}: func"},
      {list({Value::Int(1), list({Value::Int(2), heap.Undefined()})}),
       "error: element 1: element 1: cannot convert to interface{}: undefined"},
      {map({{str("a"), heap.Undefined()}}),
       R"(error: element for key "a": cannot convert to interface{}: undefined)"},
      {map({{heap.Undefined(), Value::Int(1)}}), "error: key undefined: cannot convert to interface{}: undefined"},
      // Keys that a host map cannot hold.
      {map({{Value::Null(), Value::Int(1)}}), "error: key null: null cannot be a map key"},
      {map({{str("a"), Value::Int(1)}, {list({Value::Int(1)}), Value::Int(2)}}),
       "error: key [1]: list cannot be a map key"},
      {map({{map({}), Value::Int(1)}}), "error: key {}: map cannot be a map key"},
      // Messages quote keys abbreviated.
      {map({{list({str(std::string(100, 'x'))}), Value::Int(1)}}),
       "error: key [\"" + std::string(62, 'x') + "...: list cannot be a map key"},
      {map({{str(std::string(100, 'y')), heap.Undefined()}}),
       "error: element for key \"" + std::string(63, 'y') + "...: cannot convert to interface{}: undefined"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.want);
    EXPECT_EQ(convert(c.in), c.want);
  }
}

TEST_F(ObjectToHostTest, SelfContainingValuesFailInsteadOfRecursing) {
  Value l = list({Value::Int(1)});
  l.As<object::ListObj>().elts().push_back(l);
  EXPECT_EQ(convert(l), "error: element 1: cannot convert to interface{}: [...]");

  Value m = map({});
  m.As<object::MapObj>().Set(str("self"), list({m}));
  EXPECT_EQ(convert(m), R"(error: element for key "self": element 0: cannot convert to interface{}: {...})");

  // The same list twice is not a cycle.
  Value shared = list({Value::Int(1)});
  EXPECT_EQ(convert(list({shared, shared})), "list<any>[list<int64>[int64(1)] list<int64>[int64(1)]]");

  // Nesting beyond the limit fails before the stack runs out.
  Value deep = list({});
  for (int i = 0; i < 5000; ++i) deep = list({deep});
  const std::string err = convert(deep);
  EXPECT_EQ(err.substr(0, 18), "error: element 0: ");
  EXPECT_TRUE(err.ends_with(": cannot convert to interface{}: value nested too deeply")) << err;
}

}  // namespace
}  // namespace kelvane::encoding
