#ifndef KELVANE_SDK_RPC_INTERNAL_WIRE_H_
#define KELVANE_SDK_RPC_INTERNAL_WIRE_H_

// The wire format of protocol-buffer messages, read one field at a time,
// so that a plugin's answer is decoded straight into the values it
// carries and a fault in it can be named.

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace kelvane::sdk::rpc::wire {

enum class WireType : uint8_t {
  kVarint = 0,
  kFixed64 = 1,
  kBytes = 2,  // length-delimited: strings, bytes and messages
  kGroup = 3,  // an old form these messages never use; skipped whole
  kFixed32 = 5,
};

struct Field {
  uint32_t number = 0;
  WireType type = WireType::kVarint;
  uint64_t scalar = 0;     // kVarint, kFixed64 and kFixed32
  std::string_view bytes;  // kBytes
};

// Fields reads the fields of one message in their order on the wire.
class Fields {
 public:
  explicit Fields(std::string_view message) : rest_(message) {}

  // Next reads the next field into f. It is false at the end of the
  // message, and when the bytes are malformed; then error() says why.
  bool Next(Field& f);
  // error is why the message is malformed ("truncated message", ...), or
  // nullptr.
  const char* error() const { return error_; }

 private:
  bool fail(const char* why);
  bool varint(uint64_t& v, int maxBytes);
  bool fixed(uint64_t& v, size_t n);
  bool skipGroup(uint32_t number);

  std::string_view rest_;
  const char* error_ = nullptr;
};

// CountBytesFields is how many length-delimited fields numbered number
// message holds: the elements of a repeated field, counted before they are
// read. It stops counting where the bytes are malformed.
size_t CountBytesFields(std::string_view message, uint32_t number);

}  // namespace kelvane::sdk::rpc::wire

#endif  // KELVANE_SDK_RPC_INTERNAL_WIRE_H_
