/*
 * Drives the sockaddr import through the framework's Get helper, which renders a value, an
 * undefined key or an error as text, so that one table can hold all three outcomes. Each row gives
 * a function name, its arguments and the expected text. All rows run against one import, made and
 * configured at the top, and reads of keys without a call follow the table.
 */
#include <gtest/gtest.h>

#include "imports/sockaddr/import.h"
#include "sdk/framework/testing.h"

namespace kelvane::imports::sockaddr {
namespace {

using sdk::HostValue;
using sdk::framework::testing::Get;

HostValue s(std::string v) { return HostValue::String(std::move(v)); }

// The whole rendered error is compared, and it includes the name of the called function, so each
// of the two functions needs its own text.
const std::string kBadEqual = R"(error: error calling function "is_equal": could not parse sockaddr)";
const std::string kBadContained = R"(error: error calling function "is_contained": could not parse sockaddr)";

TEST(Sockaddr, Functions) {
  auto imp = New();
  // An Error tests true when it holds a failure, so this asserts that a plain string is accepted
  // as configuration.
  ASSERT_FALSE(imp->Configure(s("ignored")));
  struct Case {
    std::string fn;
    // Needs at least one element in each row, because the trace in the loop reads args[0].
    std::vector<HostValue> args;
    std::string want;
  } cases[] = {
      {"is_ipv4", {s("10.0.0.1")}, "true"},
      {"is_ipv4", {s("10.0.0.0/8")}, "true"},
      {"is_ipv4", {s("10.0.0.1:80")}, "true"},
      {"is_ipv4", {s("::ffff:10.0.0.1")}, "true"},
      {"is_ipv4", {s("192.168.3.51/00ffffff")}, "true"},
      {"is_ipv4", {s("256.0.0.1")}, "false"},
      {"is_ipv4", {s("::1")}, "false"},
      {"is_ipv4", {s("10.0.0.0/33")}, "false"},
      {"is_ipv4", {HostValue::Int64(1)}, "false"},  // the text "1"
      {"is_ipv6", {s("::1")}, "true"},
      {"is_ipv6", {s("[::1]")}, "true"},
      {"is_ipv6", {s("[::1]:443")}, "true"},
      {"is_ipv6", {s("2001:db8::/32")}, "true"},
      {"is_ipv6", {s("::ffff:10.0.0.1")}, "true"},
      {"is_ipv6", {s("10.0.0.1")}, "false"},
      {"is_ipv6", {s("fe80::1%eth0")}, "false"},
      {"is_contained", {s("10.0.0.0/8"), s("10.1.2.3")}, "true"},
      {"is_contained", {s("10.1.2.3"), s("10.0.0.0/8")}, "false"},
      {"is_contained", {s("10.0.0.0/8"), s("10.0.0.0/8")}, "true"},
      {"is_contained", {s("10.0.0.0/8"), s("::1")}, "false"},
      {"is_contained", {s("10.0.0.0/8"), s("10.1.2.3:8080")}, "true"},
      {"is_contained", {s("/tmp/a.sock"), s("/tmp/a.sock")}, "false"},
      {"is_equal", {s("10.0.0.1"), s("10.0.0.1/32")}, "true"},
      {"is_equal", {s("10.0.0.1/8"), s("10.0.0.0/8")}, "false"},
      {"is_equal", {s("10.0.0.1:80"), s("10.0.0.1")}, "false"},
      {"is_equal", {s("/tmp/a.sock"), s("/tmp/a.sock")}, "true"},
      {"is_equal", {s("/tmp/a.sock"), s("10.0.0.1")}, "false"},
      // Texts that are no socket address, in either place.
      {"is_equal", {s("foo"), s("10.0.0.1")}, kBadEqual},
      {"is_equal", {s("10.0.0.1"), s("foo")}, kBadEqual},
      {"is_equal", {HostValue::Int64(1), HostValue::Int64(1)}, kBadEqual},
      {"is_contained", {s(""), s("10.0.0.1")}, kBadContained},
      {"is_contained", {s("10.0.0.0/8"), s("1")}, kBadContained},
      // Arguments must be strings or integers, and as many as declared.
      {"is_ipv4", {HostValue::Bool(true)},
       R"(error: error calling function "is_ipv4": error converting argument to string: cannot convert to string: BOOL)"},
      {"is_equal", {s("10.0.0.1"), HostValue::Float64(1.5)},
       R"(error: error calling function "is_equal": error converting argument to string: cannot convert to string: FLOAT)"},
      {"is_contained", {s("10.0.0.1")}, R"(error: error calling function "is_contained": expected 2 arguments, got 1)"},
      {"is_ipv5", {s("10.0.0.1")}, R"(error: error calling function "is_ipv5": function call unsupported)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fn + " " + c.args[0].DebugString());
    EXPECT_EQ(Get(*imp, {c.fn}, c.args), c.want);
  }
  // Every key read without a call is undefined.
  EXPECT_EQ(Get(*imp, {"is_ipv4"}), "Undefined");
  // A name outside the table is undefined when read without a call, whereas calling one, as the
  // is_ipv5 row does, is an error.
  EXPECT_EQ(Get(*imp, {"version"}), "Undefined");
}

}  // namespace
}  // namespace kelvane::imports::sockaddr
