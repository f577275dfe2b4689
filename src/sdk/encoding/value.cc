#include "sdk/encoding/value.h"

#include <algorithm>
#include <charconv>
#include <cstdint>

#include "absl/strings/str_cat.h"
#include "base/text.h"

namespace kelvane::sdk::encoding {
namespace {

// appendCompact writes the text of v, stopping once out is longer than
// max: the caller cuts the rest.
void appendCompact(std::string& out, const Value& v, size_t max);

// Puts a space between fields but none at the start of the text or right after an opening brace,
// which gives "type:INT value_int:7" and "{type:NULL}".
void appendField(std::string& out, std::string_view name) {
  if (!out.empty() && out.back() != '{') out += ' ';
  out += name;
  out += ':';
}

void appendMessage(std::string& out, std::string_view name, const Value& v, size_t max) {
  appendField(out, name);
  out += '{';
  appendCompact(out, v, max);
  out += '}';
}

// Without a precision, to_chars gives the shortest text that reads back as the same double, at
// most 24 characters, so the buffer cannot run out.
void appendFloat(std::string& out, double f) {
  char buf[64];
  auto res = std::to_chars(buf, buf + sizeof buf, f);
  out.append(buf, res.ptr);
}

void appendCompact(std::string& out, const Value& v, size_t max) {
  if (out.size() > max) return;
  if (v.type != ValueType::kInvalid) {
    appendField(out, "type");
    out += TypeName(v.type);
  }
  struct Payload {
    std::string& out;
    size_t max;
    void operator()(std::monostate) {}
    void operator()(bool b) {
      appendField(out, "value_bool");
      out += b ? "true" : "false";
    }
    void operator()(int64_t i) {
      appendField(out, "value_int");
      absl::StrAppend(&out, i);
    }
    void operator()(double f) {
      appendField(out, "value_float");
      appendFloat(out, f);
    }
    void operator()(const std::string& s) {
      appendField(out, "value_string");
      // Past max only a few bytes are needed, whole enough that what is
      // cut off does not show.
      const size_t room = max - std::min(out.size(), max);
      text::AppendQuoted(out, room < s.size() ? std::string_view(s).substr(0, room + 4) : s);
    }
    void operator()(const List& l) {
      appendField(out, "value_list");
      out += '{';
      for (const Value& e : l.elems) {
        if (out.size() > max) return;
        appendMessage(out, "elems", e, max);
      }
      out += '}';
    }
    void operator()(const Map& m) {
      appendField(out, "value_map");
      out += '{';
      for (const KV& kv : m.elems) {
        if (out.size() > max) return;
        appendField(out, "elems");
        out += '{';
        appendMessage(out, "key", kv.key, max);
        appendMessage(out, "value", kv.value, max);
        out += '}';
      }
      out += '}';
    }
  };
  std::visit(Payload{out, max}, v.value);
}

}  // namespace

std::string TypeName(ValueType t) {
  switch (t) {
    case ValueType::kInvalid: return "INVALID";
    case ValueType::kUndefined: return "UNDEFINED";
    case ValueType::kNull: return "NULL";
    case ValueType::kBool: return "BOOL";
    case ValueType::kInt: return "INT";
    case ValueType::kFloat: return "FLOAT";
    case ValueType::kString: return "STRING";
    case ValueType::kList: return "LIST";
    case ValueType::kMap: return "MAP";
  }
  // Reached by numbers outside the enum: 12 gives "12".
  return std::to_string(static_cast<int>(t));
}

Value Value::MakeList(std::vector<Value> elems) {
  return {ValueType::kList, List{std::move(elems)}};
}

Map::Map() = default;
Map::Map(std::vector<KV> e) : elems(std::move(e)) {}
Map::Map(const Map&) = default;
Map::Map(Map&&) noexcept = default;
Map& Map::operator=(const Map&) = default;
Map& Map::operator=(Map&&) noexcept = default;
Map::~Map() = default;

Value Value::MakeMap(std::vector<KV> elems) { return {ValueType::kMap, Map{std::move(elems)}}; }

// False means either a stored false or no bool payload; callers that must tell them apart check
// the type first.
bool Value::BoolValue() const {
  const bool* b = std::get_if<bool>(&value);
  return b != nullptr && *b;
}

int64_t Value::IntValue() const {
  const int64_t* i = std::get_if<int64_t>(&value);
  return i != nullptr ? *i : 0;
}

double Value::FloatValue() const {
  const double* f = std::get_if<double>(&value);
  return f != nullptr ? *f : 0;
}

// Returns a reference, so the fallback is a static that outlives the call. A reference to the
// payload itself lasts only as long as the value does and keeps that payload.
const std::string& Value::StringValue() const {
  static const std::string kEmpty;
  const std::string* s = std::get_if<std::string>(&value);
  return s != nullptr ? *s : kEmpty;
}

const std::vector<Value>& Value::ListElems() const {
  static const std::vector<Value> kEmpty;
  const List* l = std::get_if<List>(&value);
  return l != nullptr ? l->elems : kEmpty;
}

const std::vector<KV>& Value::MapElems() const {
  static const std::vector<KV> kEmpty;
  const Map* m = std::get_if<Map>(&value);
  return m != nullptr ? m->elems : kEmpty;
}

std::string Value::CompactText() const {
  std::string out;
  appendCompact(out, *this, SIZE_MAX);
  return out;
}

std::string Value::AbbreviatedText() const {
  std::string out;
  appendCompact(out, *this, text::kAbbreviatedBytes);
  return text::Abbreviate(out);
}

}  // namespace kelvane::sdk::encoding
