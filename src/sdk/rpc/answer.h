#ifndef KELVANE_SDK_RPC_ANSWER_H_
#define KELVANE_SDK_RPC_ANSWER_H_

// The plugin's answers read from their bytes. An answer that cannot be
// decoded fails with "the plugin's answer cannot be decoded: %s: %s",
// naming the value where it fails and why:
//   the plugin's answer cannot be decoded: responses[0].value.list[3]: string is not valid UTF-8
// Fields these messages do not have are skipped, as message readers skip
// them, and a field that appears more than once is read as they read it.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "sdk/encoding/value.h"

namespace kelvane::sdk::rpc {

struct GetAnswer {
  uint64_t KeyId = 0;
  std::vector<std::string> Keys;
  encoding::Value Value;
};

// ReadGetAnswer reads the answer of a Get call, its responses in order. The
// payload of a value is copied as it is set, as FromMessage does (value.h),
// and with a memory limit (bytes, 0: none) a response whose value takes
// more fails with sdk::MemoryLimitReached as soon as it is past the limit.
// Lists and maps may nest kMaxDepth levels deep.
Result<std::vector<GetAnswer>> ReadGetAnswer(std::string_view bytes, size_t memoryLimit = 0);

// ReadConfigureAnswer reads the answer of a Configure call: the instance id.
Result<uint64_t> ReadConfigureAnswer(std::string_view bytes);

// ReadEmptyAnswer reads an answer that carries nothing, such as Close's.
Error ReadEmptyAnswer(std::string_view bytes);

}  // namespace kelvane::sdk::rpc

#endif  // KELVANE_SDK_RPC_ANSWER_H_
