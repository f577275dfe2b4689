#include "imports/sockaddr/import.h"

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "address/address.h"
#include "sdk/framework/func.h"
#include "sdk/framework/import.h"

namespace kelvane::imports::sockaddr {

using sdk::HostValue;

namespace {

// compare parses both texts, the first one first, and applies f.
Result<bool> compare(const std::string& a, const std::string& b,
                     bool (*f)(const address::SockAddr&, const address::SockAddr&)) {
  Result<address::SockAddr> x = address::ParseSockAddr(a);
  if (!x.ok()) return x.error();
  Result<address::SockAddr> y = address::ParseSockAddr(b);
  if (!y.ok()) return y.error();
  return f(*x, *y);
}

const std::vector<std::pair<std::string_view, HostValue>>& functions() {
  static const auto* table = new std::vector<std::pair<std::string_view, HostValue>>{
      {"is_ipv4", sdk::framework::MakeFunc(
                      [](const std::string& s) { return address::ParseIPv4(s).has_value(); })},
      {"is_ipv6", sdk::framework::MakeFunc(
                      [](const std::string& s) { return address::ParseIPv6(s).has_value(); })},
      {"is_equal", sdk::framework::MakeFunc([](const std::string& a, const std::string& b) {
         return compare(a, b, address::Equal);
       })},
      {"is_contained", sdk::framework::MakeFunc([](const std::string& outer, const std::string& inner) {
         return compare(outer, inner, address::Contains);
       })},
  };
  return *table;
}

class root final : public sdk::framework::Root, public sdk::framework::Call {
 public:
  Error Configure(const HostValue&) override { return Error(); }
  Result<HostValue> Get(std::string_view) override { return HostValue(); }
  HostValue Func(std::string_view key) override {
    for (const auto& [name, f] : functions()) {
      if (name == key) return f;
    }
    return HostValue();
  }
};

}  // namespace

std::shared_ptr<sdk::Import> New() { return sdk::framework::New(std::make_shared<root>()); }

}  // namespace kelvane::imports::sockaddr
