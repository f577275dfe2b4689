#include "sdk/encoding/value_to_host.h"

#include <gtest/gtest.h>

#include "base/text.h"

namespace kelvane::sdk::encoding {
namespace {

HostType of(HostKind k) { return HostType::Of(k); }

Value list(std::vector<Value> elems) { return Value::MakeList(std::move(elems)); }
Value map(std::vector<KV> elems) { return Value::MakeMap(std::move(elems)); }

struct Case {
  Value in;
  HostType target;
  std::string want;  // DebugString of the result, or "error: " and the message
};

// Folds both outcomes into one string, so a row that fails unexpectedly shows its message in the
// comparison. The two cannot be confused, since a decoded string is dumped in quotes while an
// error starts with a bare prefix.
std::string decode(const Case& c) {
  Result<HostValue> got = ValueToHost(c.in, c.target);
  return got.ok() ? got->DebugString() : "error: " + got.error().Message();
}

TEST(ValueToHost, ToAny) {
  // A default-constructed HostType serves as the any target; errors name it interface{}.
  const HostType any;
  // Only scalar types can agree on an element type: {1, 2} gives list<int64>, but a list holding a
  // list of bool stays list<any> while the inner one is still list<bool>. A repeated map key keeps
  // its last value, so a:1 followed by a:2 leaves one entry holding 2.
  const Case cases[] = {
      {Value::Undefined(), any, "Undefined"},
      {Value::Null(), any, "Null"},
      {Value::Bool(true), any, "true"},
      {Value::Int(-3), any, "int64(-3)"},
      {Value::Float(0.25), any, "float64(0.25)"},
      {Value::String("s"), any, R"("s")"},
      {Value(), any, "error: cannot convert to interface{}: INVALID"},
      {list({Value::Int(1), Value::Int(2)}), any, "list<int64>[int64(1) int64(2)]"},
      {list({Value::Int(1), Value::String("a")}), any, R"(list<any>[int64(1) "a"])"},
      {list({}), any, "list<any>[]"},
      {list({Value::Null(), Value::Null()}), any, "list<any>[Null Null]"},
      {list({list({Value::Bool(true)})}), any, "list<any>[list<bool>[true]]"},
      // A leading INVALID element does not decide the element type (INT
      // does here), and fails to decode; a later one makes the type any.
      {list({Value(), Value::Int(1)}), any, "error: element 0: cannot convert to int: INVALID"},
      {list({Value::Int(1), Value()}), any, "error: element 1: cannot convert to interface{}: INVALID"},
      {map({{Value::String("a"), Value::Int(1)}, {Value::String("b"), Value::String("x")}}), any,
       R"(map<string,any>{"a": int64(1), "b": "x"})"},
      {map({{Value::String("a"), Value::Int(1)}, {Value::String("a"), Value::Int(2)}}), any,
       R"(map<string,int64>{"a": int64(2)})"},
      {map({{Value::Null(), Value::Int(1)}}), any, "map<any,int64>{Null: int64(1)}"},
      {map({{list({}), Value::Int(1)}}), any, "error: key type:LIST value_list:{}: LIST cannot be a map key"},
      // A missing payload reads as the zero value.
      {Value{ValueType::kInt, {}}, any, "int64(0)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in.CompactText());
    // EXPECT rather than ASSERT lets the remaining rows run after a mismatch; the trace names the
    // input, since rows have no names.
    EXPECT_EQ(decode(c), c.want);
  }
}

TEST(ValueToHost, ToTypedTargets) {
  const HostType listOfInt = HostType::ListOf(of(HostKind::kInt64));
  // Key and element types differ on purpose of the rows below: keys must come out as text, while
  // an element "0x7" follows the string-to-integer rules and becomes int32(7).
  const HostType strToInt = HostType::MapOf(of(HostKind::kString), of(HostKind::kInt32));
  // Worked numbers for the less obvious rows: 300 is 0x12C, and its low 8 bits 0x2C are 44; 256 is
  // 0x100, whose low 8 bits are 0. The leading 0 of "010" selects base 8 and gives 8, so "08" is
  // invalid because 8 is no octal digit. 1e39 exceeds the largest float32, about 3.4e38, yet fits
  // float64, while 1e-400 is too small for float64 and becomes 0 without an error.
  const Case cases[] = {
      {Value::Bool(true), of(HostKind::kBool), "true"},
      {Value::String("true"), of(HostKind::kBool), "error: cannot convert to bool: STRING"},
      {Value::Int(1), of(HostKind::kBool), "error: cannot convert to bool: INT"},
      // Signed integers: strings with base prefixes, narrowing by bits.
      {Value::Int(300), of(HostKind::kInt8), "int8(44)"},
      {Value::Int(-1), of(HostKind::kInt16), "int16(-1)"},
      {Value::String("0x10"), of(HostKind::kInt64), "int64(16)"},
      {Value::String("0X1f"), of(HostKind::kInt32), "int32(31)"},
      {Value::String("010"), of(HostKind::kInt64), "int64(8)"},
      {Value::String("-0x10"), of(HostKind::kInt64), "int64(-16)"},
      {Value::String("+7"), of(HostKind::kInt64), "int64(7)"},
      {Value::String("0"), of(HostKind::kInt64), "int64(0)"},
      {Value::String("-9223372036854775808"), of(HostKind::kInt64), "int64(-9223372036854775808)"},
      {Value::String("9223372036854775808"), of(HostKind::kInt64),
       R"(error: integer "9223372036854775808" out of range)"},
      {Value::String("08"), of(HostKind::kInt64), R"(error: invalid integer "08")"},
      {Value::String("0x"), of(HostKind::kInt64), R"(error: invalid integer "0x")"},
      {Value::String(" 1"), of(HostKind::kInt64), R"(error: invalid integer " 1")"},
      {Value::String(""), of(HostKind::kInt64), R"(error: invalid integer "")"},
      {Value::Float(1), of(HostKind::kInt64), "error: cannot convert to int: FLOAT"},
      // Unsigned integers.
      {Value::Int(256), of(HostKind::kUint8), "uint8(0)"},
      {Value::Int(-1), of(HostKind::kUint64), "error: expected unsigned value, got negative integer"},
      {Value::String("0xffffffffffffffff"), of(HostKind::kUint64), "uint64(18446744073709551615)"},
      {Value::String("-1"), of(HostKind::kUint32), R"(error: invalid unsigned integer "-1")"},
      {Value::String("18446744073709551616"), of(HostKind::kUint64),
       R"(error: unsigned integer "18446744073709551616" out of range)"},
      {Value::Bool(true), of(HostKind::kUint16), "error: cannot convert to uint: BOOL"},
      // Floats.
      {Value::Int(3), of(HostKind::kFloat64), "float64(3)"},
      {Value::Float(0.1), of(HostKind::kFloat32), "float32(0.1)"},
      {Value::String("1.5"), of(HostKind::kFloat64), "float64(1.5)"},
      {Value::String("+2.5e3"), of(HostKind::kFloat64), "float64(2500)"},
      {Value::String("1e-400"), of(HostKind::kFloat64), "float64(0)"},
      {Value::String("1e39"), of(HostKind::kFloat32), R"(error: float "1e39" out of range)"},
      {Value::String("1e39"), of(HostKind::kFloat64), "float64(1e+39)"},
      {Value::String("x1"), of(HostKind::kFloat64), R"(error: invalid float "x1")"},
      {Value::Bool(false), of(HostKind::kFloat64), "error: cannot convert to float: BOOL"},
      // Strings take integers in decimal, never booleans or floats.
      {Value::Int(-42), of(HostKind::kString), R"("-42")"},
      {Value::String("s"), of(HostKind::kString), R"("s")"},
      {Value::Float(1.5), of(HostKind::kString), "error: cannot convert to string: FLOAT"},
      {Value::Bool(true), of(HostKind::kString), "error: cannot convert to string: BOOL"},
      {Value::Null(), of(HostKind::kString), "error: cannot convert to string: NULL"},
      // Lists and maps of a type.
      {list({Value::Int(1), Value::String("2")}), listOfInt, "list<int64>[int64(1) int64(2)]"},
      {list({Value::Int(1), Value::Bool(true)}), listOfInt, "error: element 1: cannot convert to int: BOOL"},
      {Value::String("x"), listOfInt, "error: cannot convert to list: STRING"},
      {map({{Value::String("a"), Value::String("0x7")}}), strToInt, R"(map<string,int32>{"a": int32(7)})"},
      {map({{Value::Bool(true), Value::Int(1)}}), strToInt,
       "error: key type:BOOL value_bool:true: cannot convert to string: BOOL"},
      {map({{Value::String("a"), Value::Float(1)}}), strToInt,
       R"(error: element for key type:STRING value_string:"a": cannot convert to int: FLOAT)"},
      {list({}), strToInt, "error: cannot convert to map: LIST"},
      // References to a marker take either marker; other kinds take nothing.
      {Value::Null(), HostType::RefTo(of(HostKind::kUndefined)), "Null"},
      {Value::Undefined(), HostType::RefTo(of(HostKind::kNull)), "Undefined"},
      {Value::Int(1), HostType::RefTo(of(HostKind::kNull)), "error: cannot convert to ref: INT"},
      {Value::MakeMap({}), of(HostKind::kRecord), "error: cannot convert to record: MAP"},
      {Value::Null(), of(HostKind::kFunc), "error: cannot convert to func: NULL"},
  };
  for (const Case& c : cases) {
    // The target belongs in the label because one input may recur with different targets, as
    // "1e39" does for float32 and float64.
    SCOPED_TRACE(c.in.CompactText() + " to " + c.target.String());
    EXPECT_EQ(decode(c), c.want);
  }
}

// A key that cannot key a map, inside keys inside keys: each level quotes
// its key abbreviated, so the message grows with the depth only.
TEST(ValueToHost, BadKeyErrorsStaySmall) {
  const std::string big(1 << 20, 'x');
  Value key = map({{list({Value::String(big)}), Value::Int(1)}});
  const int depth = 80;
  for (int i = 0; i < depth; ++i) key = map({{key, Value::Int(i)}});
  Result<HostValue> got = ValueToHost(map({{key, Value::Int(0)}}), HostType());
  ASSERT_FALSE(got.ok());
  const std::string m = got.error().Message();
  EXPECT_LT(m.size(), depth * 100u);
  EXPECT_EQ(m.substr(0, 78), "key type:MAP value_map:{elems:{key:{type:MAP value_map:{elems:{key:{...: key t");
  EXPECT_NE(m.find("key type:LIST value_list:{elems:{type:STRING value_string:\"xxxxxxxxx...: LIST cannot be a map key"),
            std::string::npos)
      << m.substr(m.size() - 200);
}

// AbbreviatedText is CompactText abbreviated, however long the text.
TEST(Value, AbbreviatedText) {
  const Value values[] = {
      Value(), Value::Int(0), Value::String(std::string(200, 'a')), Value::String("\xe2\x82\xac\n" + std::string(70, 'b')),
      list({Value::String(std::string(10, 's')), Value::Int(1), Value::Int(2), Value::Int(3)}),
      map({{Value::String("k"), list({Value::Float(1.5), Value::String(std::string(100, 'c'))})}}),
  };
  for (const Value& v : values) {
    SCOPED_TRACE(v.CompactText());
    EXPECT_EQ(v.AbbreviatedText(), text::Abbreviate(v.CompactText()));
  }
}

TEST(Value, CompactText) {
  // An invalid value has no text of its own; as a map key it shows as empty braces, as the nested
  // case below expects.
  EXPECT_EQ(Value().CompactText(), "");
  EXPECT_EQ(Value::Float(1e21).CompactText(), "type:FLOAT value_float:1e+21");
  // A zero payload is still printed, so the text shows that a number is present even when it is 0.
  EXPECT_EQ(Value::Int(0).CompactText(), "type:INT value_int:0");
  EXPECT_EQ(map({{Value(), Value::Null()}}).CompactText(),
            "type:MAP value_map:{elems:{key:{} value:{type:NULL}}}");
  // A type number without a name prints as the plain number.
  EXPECT_EQ(TypeName(ValueType{9}), "9");
}

}  // namespace
}  // namespace kelvane::sdk::encoding
