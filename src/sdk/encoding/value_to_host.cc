#include "sdk/encoding/value_to_host.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string>
#include <string_view>

#include "base/text.h"
#include "sdk/encoding/messages.h"
#include "sdk/host_map.h"

namespace kelvane::sdk::encoding {
namespace {

namespace msg = messages;

Error parseError(text::ParseFailure f, std::string_view what, std::string_view s) {
  if (f == text::ParseFailure::kRange) return msg::NumberOutOfRange(what, text::Quote(s));
  return msg::InvalidNumber(what, text::Quote(s));
}

Result<int64_t> parseInt(std::string_view s) {
  int64_t v = 0;
  if (text::ParseFailure f = text::ParseInteger(s, v); f != text::ParseFailure::kNone) {
    return parseError(f, "integer", s);
  }
  return v;
}

Result<uint64_t> parseUint(std::string_view s) {
  uint64_t v = 0;
  if (text::ParseFailure f = text::ParseUnsigned(s, v); f != text::ParseFailure::kNone) {
    return parseError(f, "unsigned integer", s);
  }
  return v;
}

// parseFloat reads a decimal float (or inf, nan) of 32 or 64 bits. A value
// too small for the width becomes zero or a subnormal; one too large fails.
Result<double> parseFloat(std::string_view s, bool f32) {
  std::string_view t = s;
  if (t.size() > 1 && t[0] == '+' && t[1] != '-' && t[1] != '+') t.remove_prefix(1);
  const char* end = t.data() + t.size();
  double d = 0;
  std::from_chars_result res;
  if (f32) {
    float f = 0;
    res = std::from_chars(t.data(), end, f);
    d = f;
  } else {
    res = std::from_chars(t.data(), end, d);
  }
  if (res.ptr != end || t.empty() || (res.ec != std::errc() && res.ec != std::errc::result_out_of_range)) {
    return parseError(text::ParseFailure::kSyntax, "float", s);
  }
  if (res.ec == std::errc::result_out_of_range) {
    // Tell an overflow from an underflow, which yields a tiny value.
    const std::string z(t);
    d = f32 ? std::strtof(z.c_str(), nullptr) : std::strtod(z.c_str(), nullptr);
    if (std::isinf(d)) return parseError(text::ParseFailure::kRange, "float", s);
  }
  return d;
}

// Builds the host integer of the requested width, keeping the low bits: 300 as an 8-bit integer
// gives 44. The parsers and callers check ranges against 64 bits only.
HostValue narrowSigned(HostKind k, int64_t v) {
  switch (k) {
    case HostKind::kInt8: return HostValue::Int8(static_cast<int8_t>(v));
    case HostKind::kInt16: return HostValue::Int16(static_cast<int16_t>(v));
    case HostKind::kInt32: return HostValue::Int32(static_cast<int32_t>(v));
    default: return HostValue::Int64(v);
  }
}

HostValue narrowUnsigned(HostKind k, uint64_t v) {
  switch (k) {
    case HostKind::kUint8: return HostValue::Uint8(static_cast<uint8_t>(v));
    case HostKind::kUint16: return HostValue::Uint16(static_cast<uint16_t>(v));
    case HostKind::kUint32: return HostValue::Uint32(static_cast<uint32_t>(v));
    default: return HostValue::Uint64(v);
  }
}

// elemType picks the host type of decoded elements: the type of the first
// element that is not INVALID, if every later element has it too and it is
// a scalar; any otherwise.
template <class Get>
HostType elemType(size_t n, Get get) {
  ValueType t = ValueType::kInvalid;
  for (size_t i = 0; i < n; ++i) {
    const ValueType e = get(i).type;
    // Leading INVALID elements are skipped, but one after a typed element counts as a mismatch. An
    // empty collection leaves the type INVALID and so yields any.
    if (t == ValueType::kInvalid) {
      t = e;
    } else if (e != t) {
      return HostType::Any();
    }
  }
  switch (t) {
    case ValueType::kBool: return HostType::Of(HostKind::kBool);
    case ValueType::kInt: return HostType::Of(HostKind::kInt64);
    case ValueType::kFloat: return HostType::Of(HostKind::kFloat64);
    case ValueType::kString: return HostType::Of(HostKind::kString);
    default: return HostType::Any();
  }
}

// Declared ahead because decoding a list or map calls back into decode for its parts.
Result<HostValue> decode(const Value& v, const HostType& t);

Result<HostValue> decodeList(const Value& v, const HostType& elem) {
  std::vector<HostValue> elems;
  elems.reserve(v.ListElems().size());
  for (size_t i = 0; i < v.ListElems().size(); ++i) {
    Result<HostValue> e = decode(v.ListElems()[i], elem);
    // The index counts from 0, and the elements decoded so far are dropped.
    if (!e.ok()) return msg::ElementError(i, e.error());
    elems.push_back(std::move(e).value());
  }
  return HostValue::List(elem, std::move(elems));
}

Result<HostValue> decodeMap(const Value& v, const HostType& key, const HostType& value) {
  HostMapBuilder b(v.MapElems().size());
  for (const KV& kv : v.MapElems()) {
    Result<HostValue> k = decode(kv.key, key);
    if (!k.ok()) return msg::KeyError(kv.key.AbbreviatedText(), k.error());
    Result<HostValue> e = decode(kv.value, value);
    if (!e.ok()) return msg::ValueError(kv.key.AbbreviatedText(), e.error());
    if (!b.Set(std::move(k).value(), std::move(e).value())) {
      return msg::KeyError(kv.key.AbbreviatedText(), msg::NotAMapKey(TypeName(kv.key.type)));
    }
  }
  return b.Build(key, value);
}

Result<HostValue> decodeAny(const Value& v) {
  switch (v.type) {
    case ValueType::kUndefined: return HostValue::Undefined();
    case ValueType::kNull: return HostValue::Null();
    case ValueType::kBool: return HostValue::Bool(v.BoolValue());
    case ValueType::kInt: return HostValue::Int64(v.IntValue());
    case ValueType::kFloat: return HostValue::Float64(v.FloatValue());
    case ValueType::kString: return HostValue::String(v.StringValue());
    case ValueType::kList: {
      const auto& elems = v.ListElems();
      return decodeList(v, elemType(elems.size(), [&](size_t i) -> const Value& { return elems[i]; }));
    }
    case ValueType::kMap: {
      const auto& elems = v.MapElems();
      return decodeMap(v, elemType(elems.size(), [&](size_t i) -> const Value& { return elems[i].key; }),
                       elemType(elems.size(), [&](size_t i) -> const Value& { return elems[i].value; }));
    }
    default: return msg::CannotConvertToAny(TypeName(v.type));
  }
}

// The target's kind decides which encoded types are acceptable. The numeric kinds are handled
// before the switch, as each group shares one rule across its widths.
Result<HostValue> decode(const Value& v, const HostType& t) {
  const HostKind k = t.kind();
  auto fail = [&](std::string_view target) { return msg::CannotConvertTo(target, TypeName(v.type)); };
  if (IsSignedInt(k)) {
    // Integers are taken directly and strings are parsed; a FLOAT is refused, even one with a
    // whole value such as 2.0.
    if (v.type == ValueType::kInt) return narrowSigned(k, v.IntValue());
    if (v.type != ValueType::kString) return fail("int");
    Result<int64_t> i = parseInt(v.StringValue());
    if (!i.ok()) return i.error();
    return narrowSigned(k, *i);
  }
  if (IsUnsignedInt(k)) {
    if (v.type == ValueType::kInt) {
      // Must come before the cast, which would turn -1 into 2^64 - 1.
      if (v.IntValue() < 0) return msg::NegativeUnsigned();
      return narrowUnsigned(k, static_cast<uint64_t>(v.IntValue()));
    }
    if (v.type != ValueType::kString) return fail("uint");
    Result<uint64_t> u = parseUint(v.StringValue());
    if (!u.ok()) return u.error();
    return narrowUnsigned(k, *u);
  }
  if (IsFloat(k)) {
    const bool f32 = k == HostKind::kFloat32;
    double d = 0;
    if (v.type == ValueType::kInt) {
      // Integers beyond 2^53 may be rounded here, as a double cannot hold them all exactly.
      d = static_cast<double>(v.IntValue());
    } else if (v.type == ValueType::kFloat) {
      d = v.FloatValue();
    } else if (v.type == ValueType::kString) {
      Result<double> r = parseFloat(v.StringValue(), f32);
      if (!r.ok()) return r.error();
      d = *r;
    } else {
      return fail("float");
    }
    return f32 ? HostValue::Float32(static_cast<float>(d)) : HostValue::Float64(d);
  }
  switch (k) {
    case HostKind::kAny:
      return decodeAny(v);
    case HostKind::kBool:
      if (v.type != ValueType::kBool) return fail("bool");
      return HostValue::Bool(v.BoolValue());
    case HostKind::kString:
      // An integer is accepted for a string target and becomes its decimal digits, so 7 gives "7".
      // Bools and floats are refused.
      if (v.type == ValueType::kInt) return HostValue::String(std::to_string(v.IntValue()));
      if (v.type != ValueType::kString) return fail("string");
      return HostValue::String(v.StringValue());
    case HostKind::kList:
      if (v.type != ValueType::kList) return fail("list");
      return decodeList(v, t.elem());
    case HostKind::kMap:
      if (v.type != ValueType::kMap) return fail("map");
      return decodeMap(v, t.key(), t.elem());
    case HostKind::kRef: {
      // A reference to a marker takes either marker.
      const HostKind to = t.elem().kind();
      // Only these two targets can succeed; a reference to another kind fails whatever the value
      // is.
      if (to == HostKind::kNull || to == HostKind::kUndefined) {
        if (v.type == ValueType::kUndefined) return HostValue::Undefined();
        if (v.type == ValueType::kNull) return HostValue::Null();
      }
      return fail(KindName(k));
    }
    default:
      return fail(KindName(k));
  }
}

}  // namespace

// The one entry point; a target of any lets the value choose its own host type.
Result<HostValue> ValueToHost(const Value& v, const HostType& target) { return decode(v, target); }

}  // namespace kelvane::sdk::encoding
