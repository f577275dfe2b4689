// The answer reader against the message library's own reader: every
// answer that library reads is read to the same values, and every answer
// it refuses fails with an error that names the value and the fault.

#include "sdk/rpc/answer.h"

#include <gtest/gtest.h>

#include <string>

#include "sdk/proto/import.pb.h"
#include "sdk/rpc/message_log.h"
#include "sdk/rpc/value.h"

namespace kelvane::sdk::rpc {
namespace {

using encoding::Value;

// Wire bytes by hand: a field is its tag and its payload.
std::string varint(uint64_t v) {
  std::string out;
  do {
    out += static_cast<char>((v & 0x7F) | (v > 0x7F ? 0x80 : 0));
    v >>= 7;
  } while (v != 0);
  return out;
}
std::string tag(uint32_t field, int wireType) { return varint(uint64_t{field} << 3 | wireType); }
std::string num(uint32_t field, uint64_t v) { return tag(field, 0) + varint(v); }
std::string len(uint32_t field, const std::string& payload) {
  return tag(field, 2) + varint(payload.size()) + payload;
}

// A Value message of type t with one field more; a list and a map of them.
std::string val(int t, const std::string& payload = "") { return num(1, t) + payload; }
std::string str(const std::string& s) { return val(6, len(5, s)); }
std::string list(const std::vector<std::string>& elems) {
  std::string l;
  for (const std::string& e : elems) l += len(1, e);
  return val(7, len(6, l));
}
std::string map(const std::vector<std::pair<std::string, std::string>>& kvs) {
  std::string m;
  for (const auto& [k, v] : kvs) m += len(1, len(1, k) + len(2, v));
  return val(8, len(7, m));
}
// An answer with one response per value.
std::string answer(const std::vector<std::string>& values) {
  std::string out;
  for (size_t i = 0; i < values.size(); ++i) out += len(1, num(2, i + 1) + len(3, "k") + len(4, values[i]));
  return out;
}

std::string nested(int depth) {
  std::string v = val(4, num(3, 1));
  for (int i = 0; i < depth; ++i) v = list({v});
  return v;
}

const std::string kRefused = "refused";

// libraryText is an answer as text, as the message library and FromMessage
// read it, or kRefused.
std::string libraryText(const std::string& bytes) {
  proto::Get::MultiResponse m;
  if (!m.ParseFromString(bytes)) return kRefused;
  std::string out;
  for (const proto::Get::Response& r : m.responses()) {
    out += std::to_string(r.key_id()) + " [";
    for (const std::string& k : r.keys()) out += k + ",";
    Result<Value> v = FromMessage(r.value());
    out += "] " + (v.ok() ? v->CompactText() : v.error().Message()) + "\n";
  }
  return out;
}

std::string readerText(const std::string& bytes) {
  Result<std::vector<GetAnswer>> got = ReadGetAnswer(bytes);
  if (!got.ok()) return got.error().Message();
  std::string out;
  for (const GetAnswer& a : *got) {
    out += std::to_string(a.KeyId) + " [";
    for (const std::string& k : a.Keys) out += k + ",";
    out += "] " + a.Value.CompactText() + "\n";
  }
  return out;
}

class Answer : public testing::Test {
 protected:
  void SetUp() override { SilenceMessageLog(); }
};

// Answers the library reads, odd ones included: fields it does not know
// (of every wire type, a group among them), a field given twice (a
// scalar's last value wins, a message is read on into the same one), a
// payload that does not match the type, a field of the wrong wire type.
TEST_F(Answer, ReadsWhatTheLibraryReads) {
  proto::Get::MultiResponse built;
  for (int i = 0; i < 2; ++i) {
    proto::Get::Response* r = built.add_responses();
    r->set_instance_id(9);
    r->set_key_id(40 + i);
    r->add_keys("a");
    r->add_keys("é ü");
    ASSERT_FALSE(ToMessage(Value::MakeMap({{Value::String("k"), Value::MakeList({Value::Int(-1), Value::Float(0.5),
                                                                                Value::Null(), Value::Undefined(),
                                                                                Value::Bool(true), Value::String("")})},
                                          {Value::Int(3), Value::MakeMap({})}}),
                           r->mutable_value()));
  }
  const std::string unknown = num(15, 1) + tag(16, 1) + std::string(8, 'x') + tag(17, 5) + "abcd" +
                              len(18, "\xff") + tag(19, 3) + num(1, 2) + tag(20, 3) + tag(20, 4) + tag(19, 4);
  const std::string cases[] = {
      built.SerializeAsString(),
      "",
      answer({""}),
      answer({nested(40)}),
      answer({unknown + list({unknown + str("x" + std::string(200, 'y')), unknown}) + unknown}),
      unknown + answer({str("a")}) + unknown,
      len(1, unknown + num(2, 7) + len(4, unknown) + unknown),
      answer({str("a") + num(3, 5)}),                      // string, then int: the int
      answer({list({str("a")}) + len(6, len(1, str("b")))}),  // one list, read on
      answer({map({{str("a"), str("b")}}) + len(7, len(1, len(2, str("c"))))}),
      answer({val(4, len(5, "not an int"))}),  // a mismatched payload
      answer({val(4) + tag(3, 2) + varint(1) + "x" + len(1, "type")}),
      answer({str("a") + val(2)}),  // the last type wins
      answer({val(99, num(3, 1))}),  // a type without a name
      answer({val(3, num(2, 300))}),  // any non-zero is true
      answer({val(4, num(3, uint64_t{1} << 63))}),
      answer({val(4, tag(3, 0) + std::string(9, '\xff') + "\x7f")}),  // bits past 64 dropped
      len(1, len(4, str("a")) + len(4, num(1, 5))),                   // the value, read on
      len(1, num(2, 1) + num(2, 2) + len(3, "x") + len(3, "y")),
      answer({map({{"", ""}})}),  // an entry without key or value
  };
  for (const std::string& bytes : cases) {
    SCOPED_TRACE(testing::PrintToString(bytes));
    const std::string want = libraryText(bytes);
    ASSERT_NE(want, kRefused);
    EXPECT_EQ(readerText(bytes), want);
    // Each shorter piece of an answer either fails or reads as the library
    // reads it.
    for (size_t n = 0; n < bytes.size(); ++n) {
      const std::string prefix = bytes.substr(0, n);
      const std::string lib = libraryText(prefix), got = readerText(prefix);
      if (lib != kRefused) {
        EXPECT_EQ(got, lib) << n;
      } else {
        EXPECT_TRUE(got.starts_with("the plugin's answer cannot be decoded: ")) << n << ": " << got;
      }
    }
  }
}

TEST_F(Answer, FaultsAreNamed) {
  const std::string bad = "a\xff";
  const struct {
    std::string bytes, want;
  } cases[] = {
      {answer({str("ok"), list({str("a"), str("b"), str("c"), str(bad)})}),
       "responses[1].value.list[3]: string is not valid UTF-8"},
      {answer({map({{str("a"), str("b")}, {str(bad), str("c")}})}),
       "responses[0].value.map[1].key: string is not valid UTF-8"},
      {answer({map({{str("a"), list({str("\xed\xa0\x80")})}})}),  // a surrogate
       "responses[0].value.map[0].value.list[0]: string is not valid UTF-8"},
      {len(1, len(3, "k") + len(3, "\xc0\xaf")), "responses[0].keys[1]: string is not valid UTF-8"},
      {answer({nested(91)}), "responses[0].value: lists and maps nest more than 90 levels deep"},
      {answer({nested(200)}), "responses[0].value: lists and maps nest more than 90 levels deep"},
      {answer({[] {  // the entries of a map at depth 90 are one level deeper
         std::string v = map({{"", ""}});
         for (int i = 0; i < 90; ++i) v = list({v});
         return v;
       }()}),
       "responses[0].value: lists and maps nest more than 90 levels deep"},
      {answer({str("a").substr(0, 4)}), "responses[0].value: truncated message"},
      {answer({list({str("a"), str("a").substr(0, 3)})}), "responses[0].value.list[1]: truncated message"},
      {answer({str("a")}).substr(0, 9), "truncated message"},
      {answer({str("a")}) + tag(1, 2), "truncated message"},
      {answer({list({val(4) + tag(3, 0) + std::string(10, '\x80') + "\x01"})}),
       "responses[0].value.list[0]: malformed varint"},
      {answer({val(4, tag(21, 4))}), "responses[0].value: end-group tag without a group"},
      {answer({val(4, tag(21, 3) + tag(22, 4))}), "responses[0].value: end-group tag without a group"},
      {answer({val(4, tag(21, 3))}), "responses[0].value: truncated message"},
      {answer({val(4, tag(21, 7))}), "responses[0].value: invalid wire type"},
      {answer({val(4, std::string(1, '\0'))}), "responses[0].value: invalid tag"},
      {std::string(1, '\0'), "invalid tag"},
      {len(1, "\xff\xff\xff\xff\xff\x01"), "responses[0]: malformed varint"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.want);
    EXPECT_EQ(libraryText(c.bytes), kRefused);
    EXPECT_EQ(readerText(c.bytes), "the plugin's answer cannot be decoded: " + c.want);
  }
  // Ninety levels is as deep as the other side writes.
  EXPECT_EQ(readerText(answer({nested(90)})).find("cannot"), std::string::npos);
}

TEST_F(Answer, ConfigureAndEmptyAnswers) {
  EXPECT_EQ(*ReadConfigureAnswer(num(1, 7) + len(2, "x") + num(1, 8)), 8u);
  EXPECT_EQ(*ReadConfigureAnswer(""), 0u);
  EXPECT_EQ(ReadConfigureAnswer(tag(1, 0)).error().Message(),
            "the plugin's answer cannot be decoded: truncated message");
  EXPECT_FALSE(ReadEmptyAnswer(num(3, 1)));
  EXPECT_EQ(ReadEmptyAnswer(len(3, "x").substr(0, 2)).Message(),
            "the plugin's answer cannot be decoded: truncated message");
}

// Each response's value is read within the limit and fails as soon as it
// passes it.
TEST_F(Answer, MemoryLimit) {
  const std::string big = str(std::string(5000, 's'));
  EXPECT_TRUE(ReadGetAnswer(answer({big, big}), 8192).ok());
  EXPECT_EQ(ReadGetAnswer(answer({big}), 4096).error().Message(),
            "out of memory: the evaluation reached its memory limit of 4096 bytes");
  std::vector<std::string> many(300, val(2));
  EXPECT_EQ(ReadGetAnswer(answer({list(many)}), 4096).error().Message(),
            "out of memory: the evaluation reached its memory limit of 4096 bytes");
  // A fault past the limit is not reached.
  EXPECT_EQ(ReadGetAnswer(answer({list({big, str("\xff")})}), 4096).error().Message(),
            "out of memory: the evaluation reached its memory limit of 4096 bytes");
}

}  // namespace
}  // namespace kelvane::sdk::rpc
