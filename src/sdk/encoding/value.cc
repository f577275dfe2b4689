/*
 * Implements the encoded value: its constructors for collections, its payload readers and its
 * compact text. The text is built by helpers that append to one shared string and call each other
 * for nested values. Both the readers and the printer go by the payload actually held in the
 * variant, not by the type field, so a value whose two halves disagree can still be read and
 * printed.
 */
#include "sdk/encoding/value.h"

#include <charconv>

#include "absl/strings/str_cat.h"
#include "base/text.h"

namespace kelvane::sdk::encoding {
namespace {

// Declared ahead because appendMessage and appendCompact call each other.
void appendCompact(std::string& out, const Value& v);

// Puts a space between fields but none at the start of the text or right after an opening brace,
// which gives "type:INT value_int:7" and "{type:NULL}".
void appendField(std::string& out, std::string_view name) {
  if (!out.empty() && out.back() != '{') out += ' ';
  out += name;
  out += ':';
}

void appendMessage(std::string& out, std::string_view name, const Value& v) {
  appendField(out, name);
  out += '{';
  appendCompact(out, v);
  out += '}';
}

// Without a precision, to_chars gives the shortest text that reads back as the same double, at
// most 24 characters, so the buffer cannot run out.
void appendFloat(std::string& out, double f) {
  char buf[64];
  auto res = std::to_chars(buf, buf + sizeof buf, f);
  out.append(buf, res.ptr);
}

void appendCompact(std::string& out, const Value& v) {
  // An INVALID type is left out, so a default-built value prints as nothing, or as "elems:{}"
  // inside a list.
  if (v.type != ValueType::kInvalid) {
    appendField(out, "type");
    out += TypeName(v.type);
  }
  // The variant picks the overload, so the printed payload is the one held, whatever the type
  // says. An unset payload prints nothing, as for NULL.
  struct Payload {
    std::string& out;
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
      text::AppendQuoted(out, s);
    }
    void operator()(const List& l) {
      appendField(out, "value_list");
      out += '{';
      for (const Value& e : l.elems) appendMessage(out, "elems", e);
      out += '}';
    }
    void operator()(const Map& m) {
      appendField(out, "value_map");
      out += '{';
      // Each entry is a message of its own with two nested ones, as in elems:{key:{type:INT
      // value_int:1} value:{type:NULL}}.
      for (const KV& kv : m.elems) {
        appendField(out, "elems");
        out += '{';
        appendMessage(out, "key", kv.key);
        appendMessage(out, "value", kv.value);
        out += '}';
      }
      out += '}';
    }
  };
  std::visit(Payload{out}, v.value);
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
  appendCompact(out, *this);
  return out;
}

}  // namespace kelvane::sdk::encoding
