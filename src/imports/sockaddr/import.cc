/*
 * Builds an import whose keys are functions over strings. Two of them ask whether a text parses as
 * one address family, so a parse failure is simply false. The other two parse a pair of texts and
 * relate them through compare, where a parse failure becomes the call's error.
 */
#include "imports/sockaddr/import.h"

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "address/address.h"
#include "sdk/framework/func.h"
#include "sdk/framework/functions.h"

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

const sdk::framework::FunctionTable& functions() {
  // Built once, on the first call, and never deleted, so the returned reference stays valid until
  // the program ends.
  static const auto* table = new sdk::framework::FunctionTable{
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

}  // namespace

std::shared_ptr<sdk::Import> New() { return sdk::framework::NewFunctionImport(functions()); }

}  // namespace kelvane::imports::sockaddr
