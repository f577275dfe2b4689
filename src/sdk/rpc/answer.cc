#include "sdk/rpc/answer.h"

#include <bit>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "base/utf8.h"
#include "sdk/import.h"
#include "sdk/rpc/internal/wire.h"
#include "sdk/rpc/value.h"

namespace kelvane::sdk::rpc {
namespace {

using wire::Field;
using wire::Fields;
using wire::WireType;

// validUTF8 is utf8::Valid, with a quick pass over the ASCII text that
// most strings are.
bool validUTF8(std::string_view s) {
  size_t i = 0;
  for (; i + 8 <= s.size(); i += 8) {
    uint64_t w;
    std::memcpy(&w, s.data() + i, sizeof w);
    if ((w & 0x8080808080808080ULL) != 0) break;
  }
  return utf8::Valid(s.substr(i));
}

// Decoder reads the messages of one answer. When it fails, reason_ says
// why, and each message it leaves on the way out adds its step to where_
// (the innermost first), so that the error names the value.
class Decoder {
 public:
  explicit Decoder(size_t limit) : limit_(limit) {}

  bool MultiResponse(std::string_view bytes, std::vector<GetAnswer>& out);
  bool ConfigureResponse(std::string_view bytes, uint64_t& id);
  bool Empty(std::string_view bytes);
  Error Failure() const;

 private:
  bool response(std::string_view bytes, GetAnswer& out);
  bool value(std::string_view bytes, encoding::Value& v, int depth);
  bool list(std::string_view bytes, encoding::List& l, int depth);
  bool map(std::string_view bytes, encoding::Map& m, int depth);
  bool kv(std::string_view bytes, encoding::KV& e, int depth);

  // take counts n more bytes of the value being read; false past the limit.
  bool take(size_t n) {
    used_ += n;
    if (limit_ == 0 || used_ <= limit_) return true;
    memory_ = true;
    return false;
  }
  bool fail(const char* why) {
    reason_ = why;
    return false;
  }
  // ended is true when the fields were read to their end, and false, with
  // the reason, when their bytes are malformed.
  bool ended(const Fields& f) { return f.error() == nullptr || fail(f.error()); }
  bool tooDeep() {
    static const std::string why = "lists and maps nest more than " + std::to_string(kMaxDepth) + " levels deep";
    deep_ = true;
    return fail(why.c_str());
  }
  bool at(std::string step) {
    where_.push_back(std::move(step));
    return false;
  }

  size_t limit_;
  size_t used_ = 0;
  const char* reason_ = nullptr;
  bool memory_ = false;
  // A value nested too deeply is named by the outermost value of its
  // response, not by the long path down to where the limit was passed.
  bool deep_ = false;
  std::vector<std::string> where_;
};

bool Decoder::MultiResponse(std::string_view bytes, std::vector<GetAnswer>& out) {
  out.reserve(wire::CountBytesFields(bytes, 1));
  Fields fields(bytes);
  for (Field f; fields.Next(f);) {
    if (f.number != 1 || f.type != WireType::kBytes) continue;
    const size_t i = out.size();
    if (!response(f.bytes, out.emplace_back())) return at("responses[" + std::to_string(i) + "]");
  }
  return ended(fields);
}

bool Decoder::response(std::string_view bytes, GetAnswer& out) {
  // Each response's value has the whole limit, the value itself included.
  used_ = 0;
  if (!take(sizeof(encoding::Value))) return false;
  Fields fields(bytes);
  for (Field f; fields.Next(f);) {
    if (f.number == 2 && f.type == WireType::kVarint) {
      out.KeyId = f.scalar;
    } else if (f.number == 3 && f.type == WireType::kBytes) {
      if (!validUTF8(f.bytes)) {
        fail("string is not valid UTF-8");
        return at("keys[" + std::to_string(out.Keys.size()) + "]");
      }
      out.Keys.emplace_back(f.bytes);
    } else if (f.number == 4 && f.type == WireType::kBytes) {
      if (!value(f.bytes, out.Value, 0)) return at("value");
    }
  }
  return ended(fields);
}

bool Decoder::value(std::string_view bytes, encoding::Value& v, int depth) {
  if (depth > kMaxDepth) return tooDeep();
  Fields fields(bytes);
  for (Field f; fields.Next(f);) {
    const bool varint = f.type == WireType::kVarint, len = f.type == WireType::kBytes;
    switch (f.number) {
      case 1:
        if (varint) v.type = static_cast<encoding::ValueType>(static_cast<int32_t>(f.scalar));
        break;
      case 2:
        if (varint) v.value = f.scalar != 0;
        break;
      case 3:
        if (varint) v.value = static_cast<int64_t>(f.scalar);
        break;
      case 4:
        if (f.type == WireType::kFixed64) v.value = std::bit_cast<double>(f.scalar);
        break;
      case 5:
        if (!len) break;
        if (!take(f.bytes.size())) return false;
        if (!validUTF8(f.bytes)) return fail("string is not valid UTF-8");
        v.value.emplace<std::string>(f.bytes);
        break;
      case 6:
        // A list that appears again is read on into the same list.
        if (!len) break;
        if (!std::holds_alternative<encoding::List>(v.value)) v.value.emplace<encoding::List>();
        if (!list(f.bytes, std::get<encoding::List>(v.value), depth)) return false;
        break;
      case 7:
        if (!len) break;
        if (!std::holds_alternative<encoding::Map>(v.value)) v.value.emplace<encoding::Map>();
        if (!map(f.bytes, std::get<encoding::Map>(v.value), depth)) return false;
        break;
      default:
        break;
    }
  }
  return ended(fields);
}

bool Decoder::list(std::string_view bytes, encoding::List& l, int depth) {
  const size_t n = wire::CountBytesFields(bytes, 1);
  if (!take(n * sizeof(encoding::Value))) return false;
  l.elems.reserve(l.elems.size() + n);
  Fields fields(bytes);
  for (Field f; fields.Next(f);) {
    if (f.number != 1 || f.type != WireType::kBytes) continue;
    const size_t i = l.elems.size();
    if (!value(f.bytes, l.elems.emplace_back(), depth + 1)) {
      return deep_ ? false : at("list[" + std::to_string(i) + "]");
    }
  }
  return ended(fields);
}

bool Decoder::map(std::string_view bytes, encoding::Map& m, int depth) {
  const size_t n = wire::CountBytesFields(bytes, 1);
  if (!take(n * sizeof(encoding::KV))) return false;
  m.elems.reserve(m.elems.size() + n);
  Fields fields(bytes);
  for (Field f; fields.Next(f);) {
    if (f.number != 1 || f.type != WireType::kBytes) continue;
    const size_t i = m.elems.size();
    if (!kv(f.bytes, m.elems.emplace_back(), depth + 1)) {
      return deep_ ? false : at("map[" + std::to_string(i) + "]");
    }
  }
  return ended(fields);
}

// kv reads one entry of a map; its key and value lie at depth.
bool Decoder::kv(std::string_view bytes, encoding::KV& e, int depth) {
  // Even an entry without key or value is too deep here.
  if (depth > kMaxDepth) return tooDeep();
  Fields fields(bytes);
  for (Field f; fields.Next(f);) {
    if (f.type != WireType::kBytes) continue;
    if (f.number == 1 && !value(f.bytes, e.key, depth)) return deep_ ? false : at("key");
    if (f.number == 2 && !value(f.bytes, e.value, depth)) return deep_ ? false : at("value");
  }
  return ended(fields);
}

bool Decoder::ConfigureResponse(std::string_view bytes, uint64_t& id) {
  Fields fields(bytes);
  for (Field f; fields.Next(f);) {
    if (f.number == 1 && f.type == WireType::kVarint) id = f.scalar;
  }
  return ended(fields);
}

bool Decoder::Empty(std::string_view bytes) {
  Fields fields(bytes);
  for (Field f; fields.Next(f);) {
  }
  return ended(fields);
}

Error Decoder::Failure() const {
  if (memory_) return MemoryLimitReached(limit_);
  std::string msg = "the plugin's answer cannot be decoded: ";
  for (auto it = where_.rbegin(); it != where_.rend(); ++it) {
    msg += *it;
    msg += std::next(it) == where_.rend() ? ": " : ".";
  }
  return Error::New(msg + reason_);
}

}  // namespace

Result<std::vector<GetAnswer>> ReadGetAnswer(std::string_view bytes, size_t memoryLimit) {
  Decoder d(memoryLimit);
  std::vector<GetAnswer> out;
  if (!d.MultiResponse(bytes, out)) return d.Failure();
  return out;
}

Result<uint64_t> ReadConfigureAnswer(std::string_view bytes) {
  Decoder d(0);
  uint64_t id = 0;
  if (!d.ConfigureResponse(bytes, id)) return d.Failure();
  return id;
}

Error ReadEmptyAnswer(std::string_view bytes) {
  Decoder d(0);
  if (!d.Empty(bytes)) return d.Failure();
  return Error();
}

}  // namespace kelvane::sdk::rpc
