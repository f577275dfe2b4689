// Equality and containment over random IPv4 and IPv6 addresses and CIDR
// blocks, against the answers of an independent implementation kept in
// testdata/contains.txt (written by testdata/gen_contains.py).

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "address/address.h"

namespace kelvane::address {
namespace {

TEST(Address, AgreesWithIndependentImplementation) {
  std::ifstream in("testdata/contains.txt");
  ASSERT_TRUE(in) << "testdata/contains.txt: run the test from its folder";
  int cases = 0;
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    std::string a, b, equal, contains;
    ASSERT_TRUE(fields >> a >> b >> equal >> contains) << line;
    SCOPED_TRACE(line);
    Result<SockAddr> x = ParseSockAddr(a), y = ParseSockAddr(b);
    ASSERT_TRUE(x.ok() && y.ok());
    ASSERT_FALSE(std::holds_alternative<UnixSock>(*x) || std::holds_alternative<UnixSock>(*y));
    EXPECT_EQ(Equal(*x, *y) ? "true" : "false", equal);
    EXPECT_EQ(Contains(*x, *y) ? "true" : "false", contains);
    ++cases;
  }
  EXPECT_GE(cases, 300);
}

}  // namespace
}  // namespace kelvane::address
