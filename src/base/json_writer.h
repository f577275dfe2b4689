#ifndef KELVANE_BASE_JSON_WRITER_H_
#define KELVANE_BASE_JSON_WRITER_H_

// The JSON writer: compact output, the members of every object in
// ascending byte order of their keys, and strings escaped so that the text
// is also safe inside HTML.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "base/sink.h"

namespace kelvane::json {

// AppendString appends s as a JSON string. Quotes, backslashes and control
// characters are escaped as JSON requires (\b \f \n \r \t by name, the rest
// as \u00XX); <, >, & and U+2028, U+2029 are written as \u003c, \u003e,
// \u0026, \u2028, \u2029; each byte of invalid UTF-8 becomes \ufffd.
void AppendString(std::string& out, std::string_view s);

// AppendNumber appends f with the fewest digits that read back as f: plain
// decimals for magnitudes from 1e-6 up to 1e21, exponent form outside
// (1e-7, 1e+21); a whole number has no point (2, not 2.0). NaN and the
// infinities fail with "json: unsupported value: %s" (NaN, +Inf, -Inf)
// and append nothing.
Error AppendNumber(std::string& out, double f);

// UnsupportedType is the writer's error for a value that JSON has no form
// for: "json: unsupported type: %s".
Error UnsupportedType(std::string_view type);

// Writer builds one JSON value from calls in document order. Members of an
// object may come in any order: EndObject sorts them by their keys' bytes.
// The first failure (Fail, or a number that cannot be written) sticks and
// is Finish's result; the calls after it are ignored.
//
//   Writer w;
//   w.BeginObject();
//   w.Key("b"); w.Int(1);
//   w.Key("a"); w.String("<x>");
//   w.EndObject();
//   w.Finish()  // {"a":"\u003cx\u003e","b":1}
//
// A writer made with a sink streams: it hands its text to the sink as it
// goes, holding only a little of it, and then the members of every object
// must come in ascending order of their keys (a key out of order is the
// writer's failure). Finish hands on the rest and returns an empty text.
class Writer {
 public:
  Writer() = default;
  explicit Writer(io::Sink* sink);

  void Null();
  void Bool(bool b);
  void Int(int64_t i);
  void Uint(uint64_t u);
  void Number(double f);
  void String(std::string_view s);
  // BeginString, StringPiece and EndString write one string in pieces,
  // each split from the whole between characters.
  void BeginString();
  void StringPiece(std::string_view s);
  void EndString();
  void BeginArray();
  void EndArray();
  void BeginObject();
  // Key starts a member; its value is the next value written.
  void Key(std::string_view key);
  void EndObject();
  void Fail(Error err);

  bool failed() const { return static_cast<bool>(err_); }
  // Stop tells a streaming writer's caller to wrap up: the writer failed or
  // its sink's budget is spent (see io::Sink::Stop).
  bool Stop() { return failed() || (sink_ != nullptr && sink_->Stop()); }
  // Finish returns the text (or the first failure); the writer must be
  // back at the top level.
  Result<std::string> Finish();

 private:
  struct Member {
    std::string key;
    size_t start;  // where "key": begins in out_
  };
  struct Frame {
    bool object;
    size_t count = 0;  // the elements of an array
    // members are the object's keys where they begin; streamed, only the
    // last key, to check the order.
    std::vector<Member> members;
    bool sorted = true;  // the keys came in ascending order
  };
  // kSpill is how much text a streaming writer gathers before it hands it
  // to the sink.
  static constexpr size_t kSpill = size_t{64} << 10;

  void sortMembers(const Frame& f);
  void spill();

  // value prepares out_ for the next value: a comma between elements.
  bool value();

  io::Sink* sink_ = nullptr;
  std::string out_;
  std::vector<Frame> frames_;
  Error err_;
};

}  // namespace kelvane::json

#endif  // KELVANE_BASE_JSON_WRITER_H_
