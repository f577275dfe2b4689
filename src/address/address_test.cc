/*
 * Checks how text becomes a socket address and how two addresses compare, mostly through tables of
 * cases. A parse result is first flattened by describe into one line holding the kind, address,
 * mask or prefix length, and port, so a single string comparison covers them together. The
 * comparison table sends both of its texts through ParseSockAddr before it calls Equal and
 * Contains. The last tests cover names, which depend on the machine's resolver, and the time limit
 * placed on a lookup.
 */
#include "address/address.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "address/internal/timed.h"
#include "address/resolve.h"

namespace kelvane::address {
namespace {

std::string dotted(uint32_t v) {
  // The top byte needs no 0xFF, because shifting an unsigned 32-bit value right by 24 leaves just
  // eight bits.
  return std::to_string(v >> 24) + "." + std::to_string((v >> 16) & 0xFF) + "." + std::to_string((v >> 8) & 0xFF) +
         "." + std::to_string(v & 0xFF);
}

// groups writes all eight groups, uncompressed.
std::string groups(Uint128 v) {
  std::string out;
  // Shifts of 112, 96 and so on down to 0 visit the groups from the highest to the lowest. The
  // counter must be signed: it reaches -16 to end the loop.
  for (int shift = 112; shift >= 0; shift -= 16) {
    char buf[8];
    // The inner cast cuts away the groups above the wanted one, and the outer one gives %x the
    // unsigned int it expects. A group has at most four digits, so it fits the buffer with its
    // terminator. Leading zeros are not written: 0x0db8 becomes db8.
    std::snprintf(buf, sizeof buf, "%x", static_cast<unsigned>(static_cast<uint16_t>(v >> shift)));
    out += buf;
    if (shift > 0) out += ':';
  }
  return out;
}

// prefix is the number of leading one bits, or -1 for a mask that is not
// a prefix.
int prefix(Uint128 mask) {
  // Counts ones from bit 127 downwards and stops at the first zero, so an empty mask gives 0.
  int n = 0;
  while (n < 128 && ((mask >> (127 - n)) & 1) != 0) ++n;
  // Shifting out the n leading ones must leave nothing, otherwise a one follows a zero and the
  // mask is no prefix. The test for 128 has to come first, since shifting a 128-bit value by 128
  // is undefined. For a /32 mask, n is 32 and the remaining 96 bits are zero, so the answer is 32.
  return n == 128 || (mask << n) == 0 ? n : -1;
}

// Failures become text as well, so the tables can expect an error in the same column as an
// address.
std::string describe(const Result<SockAddr>& r) {
  if (!r.ok()) return "error: " + r.error().Message();
  if (const auto* v4 = std::get_if<IPv4Addr>(&*r)) {
    return "v4 " + dotted(v4->address) + " mask " + dotted(v4->mask) + " port " + std::to_string(v4->port);
  }
  if (const auto* v6 = std::get_if<IPv6Addr>(&*r)) {
    // The mask is shown as a prefix length, so a mask with a gap in it would appear as /-1 and
    // fail the comparison.
    return "v6 " + groups(v6->address) + "/" + std::to_string(prefix(v6->mask)) + " port " +
           std::to_string(v6->port);
  }
  // std::get throws on the wrong alternative, but the two IP kinds have returned by now and a path
  // is what remains.
  return "unix " + std::get<UnixSock>(*r).path;
}

// The tail describe writes for a single IPv4 host without a port. It is a plain C string, so the
// table wraps the address before it in std::string to make + work.
constexpr const char* kHost4 = " mask 255.255.255.255 port 0";
// This is the prefix from describe followed by the message of ParseSockAddr, so changing either
// wording means changing this too.
const std::string kBad = "error: could not parse sockaddr";

TEST(Address, ParseForms) {
  struct Case {
    std::string text;
    bool v4, v6;
    std::string want;  // what ParseSockAddr makes of it
  } cases[] = {
      // IPv4: hosts, leading zeros (decimal, never octal), endpoints.
      {"10.0.0.1", true, false, std::string("v4 10.0.0.1") + kHost4},
      {"010.000.000.001", true, false, std::string("v4 10.0.0.1") + kHost4},
      {"10.0.0.08", true, false, std::string("v4 10.0.0.8") + kHost4},
      {"10.0.0.0255", true, false, std::string("v4 10.0.0.255") + kHost4},
      {"10.0.0.0256", false, false, kBad},
      {"256.0.0.1", false, false, kBad},
      {"10.0.0", false, false, kBad},
      {"10.0.0.1.", false, false, kBad},
      {" 10.0.0.1", false, false, kBad},
      {"1", false, false, kBad},
      {"", false, false, kBad},
      {"10.0.0.1:80", true, false, "v4 10.0.0.1 mask 255.255.255.255 port 80"},
      {"10.0.0.1:0", true, false, std::string("v4 10.0.0.1") + kHost4},
      {"10.0.0.1:", true, false, std::string("v4 10.0.0.1") + kHost4},
      {"10.0.0.1:65535", true, false, "v4 10.0.0.1 mask 255.255.255.255 port 65535"},
      {"10.0.0.1:065535", true, false, "v4 10.0.0.1 mask 255.255.255.255 port 65535"},
      {"10.0.0.1:65536", false, false, kBad},
      {"10.0.0.1:-1", false, false, kBad},
      {"10.0.0.1:+80", false, false, kBad},
      {"10.0.0.1:80:80", false, false, kBad},
      {":80", false, false, kBad},
      {"[10.0.0.1]:80", true, false, "v4 10.0.0.1 mask 255.255.255.255 port 80"},
      {"[::ffff:10.0.0.1]:80", true, false, "v4 10.0.0.1 mask 255.255.255.255 port 80"},
      {"127.1:80", false, false, kBad},  // not a name, and not dotted decimal
      // IPv4 blocks: the address stays as given; prefix 0 to 32.
      {"10.0.0.0/8", true, false, "v4 10.0.0.0 mask 255.0.0.0 port 0"},
      {"10.1.2.3/8", true, false, "v4 10.1.2.3 mask 255.0.0.0 port 0"},
      {"10.0.0.0/08", true, false, "v4 10.0.0.0 mask 255.0.0.0 port 0"},
      {"0.0.0.0/0", true, false, "v4 0.0.0.0 mask 0.0.0.0 port 0"},
      {"10.0.0.1/32", true, false, std::string("v4 10.0.0.1") + kHost4},
      {"10.0.0.0/33", false, false, "unix 10.0.0.0/33"},
      {"10.0.0.0/", false, false, "unix 10.0.0.0/"},
      {"10.0.0.0/+8", false, false, "unix 10.0.0.0/+8"},
      // A netmask in hexadecimal is dropped: the host is what is left.
      {"192.168.3.51/00ffffff", true, false, std::string("v4 192.168.3.51") + kHost4},
      {"192.168.3.51/ffffff00", true, false, std::string("v4 192.168.3.51") + kHost4},
      {"10.0.0.1:80/ffffffff", true, false, "v4 10.0.0.1 mask 255.255.255.255 port 80"},
      {"192.168.3.51/FFFFFF00", false, false, "unix 192.168.3.51/FFFFFF00"},
      {"192.168.3.51/0ffffff", false, false, "unix 192.168.3.51/0ffffff"},
      // IPv4-mapped addresses and blocks are IPv4 (and IPv6 too); prefixes
      // from 96 on count from bit 96, shorter ones give the first 32 bits
      // of the 128-bit mask.
      {"::ffff:10.0.0.1", true, true, std::string("v4 10.0.0.1") + kHost4},
      {"::ffff:a00:1", true, true, std::string("v4 10.0.0.1") + kHost4},
      {"[::ffff:10.0.0.1]", false, true, "v6 0:0:0:0:0:ffff:a00:1/128 port 0"},
      {"::ffff:10.0.0.0/104", true, true, "v4 10.0.0.0 mask 255.0.0.0 port 0"},
      {"::ffff:10.0.0.0/96", true, true, "v4 10.0.0.0 mask 0.0.0.0 port 0"},
      {"::ffff:10.0.0.1/128", true, true, std::string("v4 10.0.0.1") + kHost4},
      {"::ffff:10.0.0.0/64", true, true, "v4 10.0.0.0 mask 255.255.255.255 port 0"},
      {"::ffff:10.0.0.0/16", true, true, "v4 10.0.0.0 mask 255.255.0.0 port 0"},
      {"::ffff:10.0.0.0/0", true, true, "v4 10.0.0.0 mask 0.0.0.0 port 0"},
      {"::ffff:10.0.0.0/129", false, false, "unix ::ffff:10.0.0.0/129"},
      {"::10.0.0.1", false, true, "v6 0:0:0:0:0:0:a00:1/128 port 0"},  // compatible, not mapped
      // IPv6: bare, bracketed, endpoints, blocks.
      {"::1", false, true, "v6 0:0:0:0:0:0:0:1/128 port 0"},
      {"::", false, true, "v6 0:0:0:0:0:0:0:0/128 port 0"},
      {"[::1]", false, true, "v6 0:0:0:0:0:0:0:1/128 port 0"},
      {"[::1]:443", false, true, "v6 0:0:0:0:0:0:0:1/128 port 443"},
      {"[::1]:0", false, true, "v6 0:0:0:0:0:0:0:1/128 port 0"},
      {"[::1]:", false, true, "v6 0:0:0:0:0:0:0:1/128 port 0"},
      {"[::1]:65535", false, true, "v6 0:0:0:0:0:0:0:1/128 port 65535"},
      {"[::1]:65536", false, false, kBad},
      {"[::1]443", false, false, kBad},
      {"[[::1]]:443", false, false, kBad},
      {"[::1", false, false, kBad},
      {"[]", false, false, kBad},
      {"[fe80::1%eth0]:80", false, true, "v6 fe80:0:0:0:0:0:0:1/128 port 80"},
      {"fe80::1%eth0", false, false, kBad},
      {"[fe80::1%eth0]", false, false, kBad},
      {"2001:DB8::1", false, true, "v6 2001:db8:0:0:0:0:0:1/128 port 0"},
      {"1:2:3:4:5:6:7:8", false, true, "v6 1:2:3:4:5:6:7:8/128 port 0"},
      {"1:2:3:4:5:6:7::", false, true, "v6 1:2:3:4:5:6:7:0/128 port 0"},
      {"::2:3:4:5:6:7:8", false, true, "v6 0:2:3:4:5:6:7:8/128 port 0"},
      {"1:2:3:4:5:6:1.2.3.4", false, true, "v6 1:2:3:4:5:6:102:304/128 port 0"},
      {"0001:0002::", false, true, "v6 1:2:0:0:0:0:0:0/128 port 0"},
      {"1:2:3:4:5:6:7:8:9", false, false, kBad},
      {"::1:2:3:4:5:6:7:8", false, false, kBad},
      {"1::2::3", false, false, kBad},
      {"12345::", false, false, kBad},
      {"1:2:3:4:5:1.2.3.4", false, false, kBad},
      {"::1.2.3", false, false, kBad},
      {":1::", false, false, kBad},
      {"1:", false, false, kBad},
      {"2001:db8::/32", false, true, "v6 2001:db8:0:0:0:0:0:0/32 port 0"},
      {"2001:db8::1/64", false, true, "v6 2001:db8:0:0:0:0:0:1/64 port 0"},
      {"::/0", false, true, "v6 0:0:0:0:0:0:0:0/0 port 0"},
      {"::1/128", false, true, "v6 0:0:0:0:0:0:0:1/128 port 0"},
      {"[2001:db8::/32]", false, true, "v6 2001:db8:0:0:0:0:0:0/32 port 0"},
      {"2001:db8::/129", false, false, "unix 2001:db8::/129"},
      {"::1/ffffffff", false, false, "unix ::1/ffffffff"},
      // Unix socket paths: more than one character, and "." or "/" first
      // or a "/" anywhere.
      {"/tmp/a.sock", false, false, "unix /tmp/a.sock"},
      {"./a.sock", false, false, "unix ./a.sock"},
      {".a", false, false, "unix .a"},
      {"a/b", false, false, "unix a/b"},
      {"/", false, false, kBad},
      {".", false, false, kBad},
      {"foo", false, false, kBad},
      {"a.sock", false, false, kBad},
  };
  for (const Case& c : cases) {
    // Adds the input to a failure's output until the end of this round, as the expectations below
    // share their line numbers across the whole table.
    SCOPED_TRACE(c.text);
    EXPECT_EQ(ParseIPv4(c.text).has_value(), c.v4);
    EXPECT_EQ(ParseIPv6(c.text).has_value(), c.v6);
    EXPECT_EQ(describe(ParseSockAddr(c.text)), c.want);
  }
}

TEST(Address, EqualAndContains) {
  struct Case {
    std::string a, b;
    bool equal, contains;
  } cases[] = {
      {"10.0.0.0/8", "10.1.2.3", false, true},
      {"10.1.2.3", "10.0.0.0/8", false, false},
      {"10.0.0.0/8", "10.0.0.0/8", true, true},
      {"10.0.0.0/8", "10.1.2.3:8080", false, true},  // ports are ignored
      {"10.0.0.1", "10.0.0.1/32", true, true},
      {"10.0.0.1/8", "10.0.0.0/8", false, true},  // same network, other address
      {"10.0.0.1:80", "10.0.0.1", false, true},
      {"10.0.0.1:80", "10.0.0.1:80", true, true},
      {"::ffff:10.0.0.1", "10.0.0.1", true, true},
      {"::ffff:0.0.0.0/96", "1.2.3.4", false, true},
      {"10.0.0.0/8", "10.0.0.0/7", false, false},
      {"10.0.0.0/7", "11.255.255.255", false, true},
      // Unsigned comparison at the top of the range.
      {"0.0.0.0/0", "255.255.255.255", false, true},
      {"128.0.0.0/1", "255.0.0.1", false, true},
      {"128.0.0.0/1", "127.255.255.255", false, false},
      {"255.255.255.255/32", "255.255.255.255", true, true},
      {"::/0", "ffff:ffff:ffff:ffff:ffff:ffff:ffff:ffff", false, true},
      {"8000::/1", "ffff::1", false, true},
      {"8000::/1", "7fff::1", false, false},
      {"ffff:ffff:ffff:ffff::/64", "ffff:ffff:ffff:ffff:ffff:ffff:ffff:ffff", false, true},
      {"2001:db8::/32", "2001:db8:1::/48", false, true},
      {"2001:db8:1::/48", "2001:db8::/32", false, false},
      {"2001:db8::1", "[2001:db8::1]", true, true},
      {"[2001:db8::1]:443", "2001:db8::1", false, true},
      {"2001:db8::1/64", "2001:db8::/64", false, true},
      {"2001:db8::/64", "2001:db8::/63", false, false},
      {"/tmp/a.sock", "/tmp/a.sock", true, false},  // a path contains nothing
      {"/tmp/a.sock", "/tmp/a.sock/", false, false},
      // Every kind against every other kind, both ways.
      {"0.0.0.0/0", "::/0", false, false},
      {"::/0", "0.0.0.0/0", false, false},
      {"10.0.0.0/8", "::1", false, false},
      {"::1", "10.0.0.1", false, false},
      {"0.0.0.0/0", "/tmp/a", false, false},
      {"/tmp/a", "0.0.0.0/0", false, false},
      {"::/0", "/tmp/a", false, false},
      {"/tmp/a", "::/0", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.a + " " + c.b);
    Result<SockAddr> a = ParseSockAddr(c.a), b = ParseSockAddr(c.b);
    // Both results are dereferenced next, so a failed parse must stop here. ASSERT_TRUE leaves the
    // whole test, and later cases then do not run.
    ASSERT_TRUE(a.ok() && b.ok());
    EXPECT_EQ(Equal(*a, *b), c.equal);
    EXPECT_EQ(Contains(*a, *b), c.contains);
  }
}

// Names go to the system's resolver; localhost and http are known on
// nearly every machine.
TEST(Address, ResolveNames) {
  // Port names come from the system, so a machine that lacks this one skips the test instead of
  // failing it. Only the service is probed; localhost is taken for granted.
  if (!LookupService("http")) GTEST_SKIP() << "this system knows no service http";
  EXPECT_EQ(describe(ParseSockAddr("10.0.0.1:http")), "v4 10.0.0.1 mask 255.255.255.255 port 80");
  EXPECT_EQ(describe(ParseSockAddr("[::1]:http")), "v6 0:0:0:0:0:0:0:1/128 port 80");
  EXPECT_EQ(describe(ParseSockAddr("localhost:http")), "v4 127.0.0.1 mask 255.255.255.255 port 80");
  // The host is valid, but the port is read first and its failure rejects the endpoint. The text
  // has no slash and starts with a digit, so it is no path either.
  EXPECT_EQ(describe(ParseSockAddr("10.0.0.1:no-such-service")), kBad);
}

// A name that does not resolve is no address; a name server that does not
// answer costs at most the lookup's time limit (next test).
TEST(Address, UnknownNamesAreNoAddress) {
  // The top-level domain invalid is reserved and never resolves in the public DNS.
  EXPECT_FALSE(ParseIPv4("no-such-host.invalid:80").has_value());
  // The dot comes before the colon here, so ParseIPv6 turns the text away before it looks up a
  // name.
  EXPECT_FALSE(ParseIPv6("no-such-host.invalid:80").has_value());
  EXPECT_EQ(describe(ParseSockAddr("no-such-host.invalid:80")), kBad);
}

// A lookup that does not return in time is abandoned: its answer, had it
// been awaited, would be 1.
TEST(Address, LookupsEndAtTheirTimeLimit) {
  using std::chrono::milliseconds;
  // The function answers at once, and the generous limit keeps a slow machine from failing the
  // check.
  EXPECT_EQ(internal::Timed<int>([] { return std::optional<int>(7); }, milliseconds(5000)), 7);
  // The work takes thirty times its limit, so ordinary scheduling delays do not change the
  // outcome. The function captures nothing and therefore relies on no local of this test, should
  // it still be asleep when Timed has returned.
  EXPECT_EQ(internal::Timed<int>(
                [] {
                  std::this_thread::sleep_for(milliseconds(3000));
                  return std::optional<int>(1);
                },
                milliseconds(100)),
            std::nullopt);
}

}  // namespace
}  // namespace kelvane::address
