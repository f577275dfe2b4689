// Reads arbitrary bytes as a plugin's answers. Beyond not crashing: what
// the message library reads, the answer reader reads to the same values,
// and whatever it refuses fails with an error that says so.

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "sdk/proto/import.pb.h"
#include "sdk/rpc/answer.h"
#include "sdk/rpc/message_log.h"
#include "sdk/rpc/value.h"

using namespace kelvane::sdk::rpc;

namespace {

void checkError(const kelvane::Error& err) {
  const std::string msg = err.Message();
  if (!msg.starts_with("the plugin's answer cannot be decoded: ") && !msg.starts_with("out of memory: ")) {
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool silenced = (SilenceMessageLog(), true);
  (void)silenced;
  const std::string_view in(reinterpret_cast<const char*>(data), size);

  kelvane::Result<std::vector<GetAnswer>> got = ReadGetAnswer(in);
  if (!got.ok()) checkError(got.error());
  // Under a small limit the reader stops early, and never succeeds where
  // it fails without one.
  kelvane::Result<std::vector<GetAnswer>> limited = ReadGetAnswer(in, 512);
  if (!limited.ok()) {
    checkError(limited.error());
  } else if (!got.ok()) {
    std::abort();
  }

  proto::Get::MultiResponse m;
  if (m.ParseFromArray(data, static_cast<int>(size))) {
    if (!got.ok() || got->size() != static_cast<size_t>(m.responses_size())) std::abort();
    for (int i = 0; i < m.responses_size(); ++i) {
      const proto::Get::Response& r = m.responses(i);
      const GetAnswer& a = (*got)[i];
      if (a.KeyId != r.key_id() || a.Keys.size() != static_cast<size_t>(r.keys_size())) std::abort();
      for (int k = 0; k < r.keys_size(); ++k) {
        if (a.Keys[k] != r.keys(k)) std::abort();
      }
      kelvane::Result<kelvane::sdk::encoding::Value> v = FromMessage(r.value());
      if (!v.ok() || v->CompactText() != a.Value.CompactText()) std::abort();
    }
  }

  kelvane::Result<uint64_t> id = ReadConfigureAnswer(in);
  if (!id.ok()) checkError(id.error());
  proto::Configure::Response c;
  if (c.ParseFromArray(data, static_cast<int>(size)) && (!id.ok() || *id != c.instance_id())) std::abort();

  kelvane::Error empty = ReadEmptyAnswer(in);
  if (empty) checkError(empty);
  proto::Empty e;
  if (e.ParseFromArray(data, static_cast<int>(size)) && empty) std::abort();
  return 0;
}
