#include "launcher/handshake.h"

#include <string>
#include <vector>

#include "gtest/gtest.h"

namespace kelvane::launcher {
namespace {

const std::vector<int> kVersions = {1};
const std::vector<std::string> kGRPC = {"grpc"};

// The DER bytes 0, 1, 2 ... n-1 and their base64 forms.
std::string bytesUpTo(int n) {
  // Appending byte by byte keeps the leading zero byte, which a conversion from a C string would
  // take as the end. bytesUpTo(48) ends with byte 47.
  std::string s;
  for (int i = 0; i < n; ++i) s += static_cast<char>(i);
  return s;
}
// 48 bytes are 16 full groups of three, which gives 64 characters and no padding. The offsets run
// from 0 to 63, so whatever a case adds starts at 64.
const std::string kCert48 = "AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8gISIjJCUmJygpKissLS4v";
// 47 bytes leave a last group of three characters, "LS4", for 63 in all; one '=' completes it.
// Both forms are longer than 50 characters, so the parser decodes them.
const std::string kCert47Raw = "AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8gISIjJCUmJygpKissLS4";

const std::string kUnrecognizedTail =
    "\n\nThis usually means that the plugin is either invalid or simply\n"
    "needs to be recompiled to support the latest protocol.";
const std::string kCoreTail =
    "\n\nTo fix this, the plugin usually only needs to be recompiled.\n"
    "Please report this to the plugin author.";

TEST(Handshake, Accepts) {
  struct Case {
    std::string line;
    std::string network, address, protocol, cert;
  };
  // Outer white space is trimmed, and signs and leading zeros are accepted in the versions, since
  // "+1" and "01" both parse to 1. A tcp address may have an empty host or port 0; the form of a
  // unix address is not checked, so even an empty one passes. The short certificate text is never
  // decoded and leaves cert empty.
  const Case cases[] = {
      {"1|1|tcp|127.0.0.1:1234|grpc", "tcp", "127.0.0.1:1234", "grpc", ""},
      {" \t1|1|unix|/tmp/plugin.sock|grpc\r\n", "unix", "/tmp/plugin.sock", "grpc", ""},
      {"+1|01|tcp|[::1]:0|grpc", "tcp", "[::1]:0", "grpc", ""},
      {"1|1|tcp|localhost:65535|grpc", "tcp", "localhost:65535", "grpc", ""},
      {"1|1|tcp|:80|grpc", "tcp", ":80", "grpc", ""},
      {"1|1|tcp|[fe80::1%eth0]:80|grpc", "tcp", "[fe80::1%eth0]:80", "grpc", ""},
      {"1|1|unix||grpc", "unix", "", "grpc", ""},
      // Certificates: considered only past 50 characters; padding optional.
      {"1|1|unix|/s|grpc|not base64 but short", "unix", "/s", "grpc", ""},
      {"1|1|unix|/s|grpc|" + kCert48, "unix", "/s", "grpc", bytesUpTo(48)},
      {"1|1|unix|/s|grpc|" + kCert47Raw, "unix", "/s", "grpc", bytesUpTo(47)},
      {"1|1|unix|/s|grpc|" + kCert47Raw + "=", "unix", "/s", "grpc", bytesUpTo(47)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    Result<Handshake> h = ParseHandshake(c.line, kVersions, kGRPC);
    ASSERT_TRUE(h.ok()) << h.error().Message();
    EXPECT_EQ(h->version, 1);
    EXPECT_EQ(h->network, c.network);
    EXPECT_EQ(h->address, c.address);
    EXPECT_EQ(h->protocol, c.protocol);
    EXPECT_EQ(h->cert, c.cert);
  }
}

TEST(Handshake, Rejects) {
  struct Case {
    std::string line;
    std::string err;
  };
  // Each certificate case below fails at offset 64 for its own reason. After kCert48 come a '|'
  // that stays in the sixth and last field, a '!', a '=' with no open group to pad, or an "A" that
  // starts a group it cannot finish. After kCert47Raw the first '=', at offset 63, completes the
  // group, so a second '=' or an "A" at 64 is one character too many.
  const std::string badCertAt64 = "error parsing server cert: illegal base64 data at input byte 64";
  // The long numbers sit on the edges of parseInt. 9223372036854775808 is 2^63, one more than a
  // signed 64-bit integer holds, while its negative still fits and so fails only as an unsupported
  // version. In 99999999999999999999x the twentieth digit already overflows, before the x is
  // reached; 9223372036854775807x has no overflow, so the x is what gets reported.
  const Case cases[] = {
      {"hello", "Unrecognized remote plugin message: hello" + kUnrecognizedTail},
      {"  1|1|tcp  \n", "Unrecognized remote plugin message: 1|1|tcp" + kUnrecognizedTail},
      {"", "Unrecognized remote plugin message: " + kUnrecognizedTail},
      // Step 2: the core protocol version.
      {"2|1|tcp|127.0.0.1:1234|grpc",
       "Incompatible core API version with plugin. Plugin version: 2, Core version: 1" + kCoreTail},
      {"-1|1|tcp|127.0.0.1:1234|grpc",
       "Incompatible core API version with plugin. Plugin version: -1, Core version: 1" + kCoreTail},
      {"x|1|tcp|a:1|grpc", R"(Error parsing core protocol version: strconv.Atoi: parsing "x": invalid syntax)"},
      {"|1|tcp|a:1|grpc", R"(Error parsing core protocol version: strconv.Atoi: parsing "": invalid syntax)"},
      {"+|1|tcp|a:1|grpc", R"(Error parsing core protocol version: strconv.Atoi: parsing "+": invalid syntax)"},
      {"1 |1|tcp|a:1|grpc", R"(Error parsing core protocol version: strconv.Atoi: parsing "1 ": invalid syntax)"},
      {"99999999999999999999|1|tcp|a:1|grpc",
       R"(Error parsing core protocol version: strconv.Atoi: parsing "99999999999999999999": value out of range)"},
      {"9223372036854775808|1|tcp|a:1|grpc",
       R"(Error parsing core protocol version: strconv.Atoi: parsing "9223372036854775808": value out of range)"},
      // Past 64 bits the range error comes before a later bad character.
      {"99999999999999999999x|1|tcp|a:1|grpc",
       R"(Error parsing core protocol version: strconv.Atoi: parsing "99999999999999999999x": value out of range)"},
      {"9223372036854775807x|1|tcp|a:1|grpc",
       R"(Error parsing core protocol version: strconv.Atoi: parsing "9223372036854775807x": invalid syntax)"},
      // Step 3: the application protocol version.
      {"1|3|tcp|127.0.0.1:1234|grpc", "Incompatible API version with plugin. Plugin version: 3, Client versions: [1]"},
      {"1|-9223372036854775808|tcp|a:1|grpc",
       "Incompatible API version with plugin. Plugin version: -9223372036854775808, Client versions: [1]"},
      {"1|y\t|tcp|a:1|grpc",
       R"(Error parsing protocol version "y\t": strconv.Atoi: parsing "y\t": invalid syntax)"},
      {"1|-9223372036854775809|tcp|a:1|grpc",
       R"(Error parsing protocol version "-9223372036854775809": strconv.Atoi: parsing "-9223372036854775809": value out of range)"},
      // Steps 4, 5 and 7: the address error waits for the protocol check.
      {"1|1|udp|x|grpc", "Unknown address type: udp"},
      {"1|1|tcp|127.0.0.1:1234", R"(Unsupported plugin protocol "netrpc". Supported: [grpc])"},
      {"1|1|tcp|127.0.0.1:1234|", R"(Unsupported plugin protocol "". Supported: [grpc])"},
      {"1|1|udp|x", R"(Unsupported plugin protocol "netrpc". Supported: [grpc])"},
      {"1|1|tcp|nocolon|http", R"(Unsupported plugin protocol "http". Supported: [grpc])"},
      {"1|1|tcp|nocolon|grpc", "address nocolon: missing port in address"},
      {"1|1|tcp||grpc", "missing port in address"},
      {"1|1|tcp|::1:80|grpc", "address ::1:80: too many colons in address"},
      {"1|1|tcp|[::1]|grpc", "address [::1]: missing port in address"},
      {"1|1|tcp|[::1]x:80|grpc", "address [::1]x:80: missing port in address"},
      {"1|1|tcp|[::1]:x:80|grpc", "address [::1]:x:80: too many colons in address"},
      {"1|1|tcp|[::1:80|grpc", "address [::1:80: missing ']' in address"},
      {"1|1|tcp|a[b:80|grpc", "address a[b:80: unexpected '[' in address"},
      {"1|1|tcp|ab]:80|grpc", "address ab]:80: unexpected ']' in address"},
      {"1|1|tcp|127.0.0.1:65536|grpc", "address 127.0.0.1:65536: invalid port"},
      {"1|1|tcp|127.0.0.1:|grpc", "address 127.0.0.1:: invalid port"},
      {"1|1|tcp|127.0.0.1:http|grpc", "address 127.0.0.1:http: invalid port"},
      {"1|1|tcp|127.0.0.1:-1|grpc", "address 127.0.0.1:-1: invalid port"},
      // Step 6: the certificate, after the protocol and before the address.
      {"1|1|unix|/s|grpc|" + kCert48 + "|x", badCertAt64},
      {"1|1|tcp|nocolon|grpc|" + kCert48 + "!", badCertAt64},
      {"1|1|tcp|nocolon|http|" + kCert48 + "!", R"(Unsupported plugin protocol "http". Supported: [grpc])"},
      {"1|1|unix|/s|grpc|" + kCert48 + "=", badCertAt64},
      {"1|1|unix|/s|grpc|" + kCert47Raw + "==", badCertAt64},
      {"1|1|unix|/s|grpc|" + kCert47Raw + "=A", badCertAt64},
      {"1|1|unix|/s|grpc|" + kCert48 + "A", "error parsing server cert: illegal base64 data at input byte 64"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    Result<Handshake> h = ParseHandshake(c.line, kVersions, kGRPC);
    ASSERT_FALSE(h.ok());
    EXPECT_EQ(h.error().Message(), c.err);
  }
}

// The errors are printed to the user: what they echo of the line shows its
// control characters escaped, and an address never loses its tail to a NUL.
TEST(Handshake, RejectsShowPluginTextEscaped) {
  using namespace std::string_literals;
  struct Case {
    std::string line;
    std::string err;
  };
  const Case cases[] = {
      {"\x1b]0;PWNED\a\x1b[2J", R"(Unrecognized remote plugin message: \x1b]0;PWNED\a\x1b[2J)" + kUnrecognizedTail},
      {"a\rb\xc2\x85" "c\x9b" "31m", R"(Unrecognized remote plugin message: a\rb\u0085c\x9b31m)" + kUnrecognizedTail},
      {"x\x01|1|tcp|a:1|grpc", R"(Error parsing core protocol version: strconv.Atoi: parsing "x\x01": invalid syntax)"},
      {"1|\x1b|tcp|a:1|grpc",
       R"(Error parsing protocol version "\x1b": strconv.Atoi: parsing "\x1b": invalid syntax)"},
      {"1|1|u\x1b[2J|x|grpc", R"(Unknown address type: u\x1b[2J)"},
      {"1|1|tcp|x|\x1b[2J", R"(Unsupported plugin protocol "\x1b[2J". Supported: [grpc])"},
      {"1|1|tcp|a\x1b:1x|grpc", R"(address a\x1b:1x: invalid port)"},
      {"1|1|unix|/tmp/a\0b|grpc"s, R"(plugin socket path "/tmp/a\x00b" holds a NUL byte)"},
      {"1|1|unix|\0|grpc"s, R"(plugin socket path "\x00" holds a NUL byte)"},
      {"1|1|tcp|127.0.0.1\0:80|grpc"s, R"(plugin address "127.0.0.1\x00:80" holds a NUL byte)"},
      {"1|1|tcp|127.0.0.1:80\0|grpc"s, R"(plugin address "127.0.0.1:80\x00" holds a NUL byte)"},
      {"1|1|unix|/s\0|http"s, R"(Unsupported plugin protocol "http". Supported: [grpc])"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    Result<Handshake> h = ParseHandshake(c.line, kVersions, kGRPC);
    ASSERT_FALSE(h.ok());
    EXPECT_EQ(h.error().Message(), c.err);
  }
}

TEST(Handshake, ListsPrintEveryVersionAndProtocol) {
  const std::vector<int> versions = {1, 2};
  const std::vector<std::string> both = {"grpc", "netrpc"};
  // The protocol "x" is not allowed either, but the version is checked first, so the error is
  // about version 3.
  EXPECT_EQ(ParseHandshake("1|3|unix|/s|x", versions, both).error().Message(),
            "Incompatible API version with plugin. Plugin version: 3, Client versions: [1 2]");
  EXPECT_EQ(ParseHandshake("1|1|unix|/s|x", versions, both).error().Message(),
            R"(Unsupported plugin protocol "x". Supported: [grpc netrpc])");
  // Four fields are enough: the protocol then defaults to "netrpc", which is in both. With kGRPC
  // the same default is refused.
  Result<Handshake> h = ParseHandshake("1|2|unix|/s", versions, both);
  ASSERT_TRUE(h.ok()) << h.error().Message();
  EXPECT_EQ(h->version, 2);
  EXPECT_EQ(h->protocol, "netrpc");
}

}  // namespace
}  // namespace kelvane::launcher
