#include "sdk/rpc/internal/wire.h"

#include <vector>

namespace kelvane::sdk::rpc::wire {
namespace {

// Groups may nest inside each other as deeply as message readers allow
// messages to.
constexpr size_t kMaxGroupDepth = 100;

}  // namespace

bool Fields::fail(const char* why) {
  error_ = why;
  rest_ = {};
  return false;
}

// varint reads a base-128 number of at most maxBytes bytes; bits past the
// 64th are dropped, as message readers drop them.
bool Fields::varint(uint64_t& v, int maxBytes) {
  v = 0;
  for (int i = 0; i < maxBytes; ++i) {
    if (static_cast<size_t>(i) >= rest_.size()) return fail("truncated message");
    const auto b = static_cast<uint8_t>(rest_[i]);
    if (i < 10) v |= static_cast<uint64_t>(b & 0x7F) << (7 * i);
    if ((b & 0x80) == 0) {
      rest_.remove_prefix(i + 1);
      return true;
    }
  }
  return fail("malformed varint");
}

bool Fields::fixed(uint64_t& v, size_t n) {
  if (rest_.size() < n) return fail("truncated message");
  v = 0;
  for (size_t i = 0; i < n; ++i) v |= static_cast<uint64_t>(static_cast<uint8_t>(rest_[i])) << (8 * i);
  rest_.remove_prefix(n);
  return true;
}

bool Fields::Next(Field& f) {
  if (rest_.empty()) return false;
  uint64_t tag = 0;
  if (!varint(tag, 5)) return false;
  tag &= 0xFFFFFFFF;
  f.number = static_cast<uint32_t>(tag >> 3);
  if (f.number == 0) return fail("invalid tag");
  f.bytes = {};
  f.scalar = 0;
  switch (tag & 7) {
    case 0:
      f.type = WireType::kVarint;
      return varint(f.scalar, 10);
    case 1:
      f.type = WireType::kFixed64;
      return fixed(f.scalar, 8);
    case 5:
      f.type = WireType::kFixed32;
      return fixed(f.scalar, 4);
    case 2: {
      f.type = WireType::kBytes;
      uint64_t n = 0;
      if (!varint(n, 10)) return false;
      // Lengths are signed 32-bit numbers on the wire.
      if (n > 0x7FFFFFFF || n > rest_.size()) return fail("truncated message");
      f.bytes = rest_.substr(0, n);
      rest_.remove_prefix(n);
      return true;
    }
    case 3:
      f.type = WireType::kGroup;
      return skipGroup(f.number);
    case 4:
      return fail("end-group tag without a group");
    default:
      return fail("invalid wire type");
  }
}

bool Fields::skipGroup(uint32_t number) {
  std::vector<uint32_t> open = {number};
  while (!open.empty()) {
    if (rest_.empty()) return fail("truncated message");
    uint64_t tag = 0;
    if (!varint(tag, 5)) return false;
    tag &= 0xFFFFFFFF;
    const auto n = static_cast<uint32_t>(tag >> 3);
    if (n == 0) return fail("invalid tag");
    uint64_t ignored = 0;
    switch (tag & 7) {
      case 0:
        if (!varint(ignored, 10)) return false;
        break;
      case 1:
        if (!fixed(ignored, 8)) return false;
        break;
      case 5:
        if (!fixed(ignored, 4)) return false;
        break;
      case 2:
        if (!varint(ignored, 10)) return false;
        if (ignored > 0x7FFFFFFF || ignored > rest_.size()) return fail("truncated message");
        rest_.remove_prefix(ignored);
        break;
      case 3:
        if (open.size() >= kMaxGroupDepth) return fail("groups nest too deeply");
        open.push_back(n);
        break;
      case 4:
        if (open.back() != n) return fail("end-group tag without a group");
        open.pop_back();
        break;
      default:
        return fail("invalid wire type");
    }
  }
  return true;
}

size_t CountBytesFields(std::string_view message, uint32_t number) {
  Fields fields(message);
  Field f;
  size_t n = 0;
  while (fields.Next(f)) {
    if (f.number == number && f.type == WireType::kBytes) ++n;
  }
  return n;
}

}  // namespace kelvane::sdk::rpc::wire
