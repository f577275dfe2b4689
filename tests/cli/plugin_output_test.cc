// Whole-program tests of what a plugin's own bytes can make kelvane print:
// its standard error, its handshake line and its log lines' time zone. A
// plugin is either the test plugin (tests/plugins/test_plugin.cc) or a small
// script in front of it.

#include <sys/stat.h>

#include <chrono>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "run.h"

namespace kelvane::clitest {
namespace {

using std::chrono::seconds;

const std::string kPlugin = KELVANE_TEST_PLUGIN;

std::string runtimeError(const std::string& msg) {
  return red("Runtime error while running the policy:\n\n" + msg +
             "\n\nA runtime error is a non-recoverable error and always represents a bug\nin the "
             "policy. When a runtime error is experienced, the result of the\npolicy is \"false\". "
             "Please fix the error above and try again.");
}

const std::string kPolicy = "import \"tp\"\nmain = rule { tp.pid > 0 }\n";

// config names the plugin at path, with further members of its entry.
std::string config(const std::string& path, const std::string& entry = "") {
  return R"({"imports": {"tp": {"path": ")" + path + "\"" + (entry.empty() ? "" : ", " + entry) + "}}}";
}

// script writes an executable shell script into dir and returns its path.
std::string script(const Dir& dir, const std::string& name, const std::string& body) {
  dir.Write(name, "#!/bin/sh\n" + body);
  const std::string path = dir.path() + "/" + name;
  chmod(path.c_str(), 0755);
  return path;
}

// runApply runs apply on kPolicy with the configuration in dir; a kelvane
// that has not ended after a minute is killed (its code is then -9).
Outcome runApply(const Dir& dir, const std::string& cfg, std::vector<std::string> env = {}) {
  dir.Write("kelvane.json", cfg);
  dir.Write("policy.kelvane", kPolicy);
  Process p({"apply", "-color=false", "policy.kelvane"}, {.cwd = dir.path(), .env = std::move(env)});
  return p.Wait(std::chrono::minutes(1));
}

std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string l; std::getline(in, l);) out.push_back(l);
  return out;
}

// expectOnlyLogLines checks that every line of err is a log entry of
// kelvane's own making and that no byte in it can act on a terminal.
void expectOnlyLogLines(const std::string& err) {
  static const std::regex entry(
      R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}(Z|[+-]\d{4}) (\[TRACE\]|\[DEBUG\]|\[INFO\] |\[WARN\] |\[ERROR\]) plugin(\.\S+)?: .*)");
  for (const std::string& l : lines(err)) {
    EXPECT_TRUE(std::regex_match(l, entry)) << Esc(l);
    for (unsigned char c : l) {
      EXPECT_FALSE((c < 0x20 && c != '\t') || c == 0x7f) << "control byte " << int(c) << " in " << Esc(l);
    }
  }
}

// A plugin writes terminal escapes and would-be log entries to its standard
// error, raw and inside JSON strings, before it serves: each stays inside
// the entry it came in, escaped, and the policy runs as usual.
TEST(PluginOutput, StandardErrorCannotForgeEntriesOrReachTheTerminal) {
  Dir dir;
  const std::string forged = "2024-05-01T12:00:00.000Z [ERROR] kelvane: FORGED ENTRY";
  dir.Write("stderr.txt",
            "title\x1b]0;PWNED\a\r\x1b[2K" + forged + "\x9b" "2J\n" +
                R"({"@level":"info","@message":"m\n)" + forged + R"(\u001b[2J","k\r\n)" + forged +
                R"(":"v\n)" + forged + R"(\u0085"})" + "\n");
  const std::string plugin =
      script(dir, "forger", "cat \"$(dirname \"$0\")/stderr.txt\" >&2\nexec '" + kPlugin + "' serve\n");
  Outcome o = runApply(dir, config(plugin));
  EXPECT_EQ(o.out, "Pass\n");
  EXPECT_EQ(o.code, 0) << o.err;
  expectOnlyLogLines(o.err);
  EXPECT_NE(o.err.find(R"( [DEBUG] plugin.forger: title\x1b]0;PWNED\a\r\x1b[2K)" + forged + R"(\x9b2J)" "\n"),
            std::string::npos)
      << Esc(o.err);
  EXPECT_NE(o.err.find(R"( [INFO]  plugin.forger: m\n)" + forged + R"(\x1b[2J: k\r\n)" + forged + R"(="v\n)" +
                       forged + R"(\u0085" timestamp=0001-01-01T00:00:00.000Z)" "\n"),
            std::string::npos)
      << Esc(o.err);
}

// A handshake that fails is echoed in the error on standard output with
// its control characters escaped; a NUL byte in an address is an error.
TEST(PluginOutput, BadHandshakesAreShownEscaped) {
  struct Case {
    std::string handshake;  // printf format of the line
    std::string err;
  };
  const Case cases[] = {
      {R"(\033]0;PWNED\007\033[2J hello\n)",
       "Unrecognized remote plugin message: \\x1b]0;PWNED\\a\\x1b[2J hello\n\n"
       "This usually means that the plugin is either invalid or simply\n"
       "needs to be recompiled to support the latest protocol."},
      {R"(1|1|u\233\015|x|grpc\n)", R"(Unknown address type: u\x9b\r)"},
      {R"(1|1|unix|/tmp/a\000b|grpc\n)", R"(plugin socket path "/tmp/a\x00b" holds a NUL byte)"},
      {R"(1|1|tcp|127.0.0.1\000:1|grpc\n)", R"(plugin address "127.0.0.1\x00:1" holds a NUL byte)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.handshake);
    Dir dir;
    const std::string plugin = script(dir, "greeter", "printf '" + c.handshake + "'\nexec sleep 60\n");
    Outcome o = runApply(dir, config(plugin));
    EXPECT_EQ(o.out, runtimeError("policy.kelvane:1:1: " + c.err) + kTraceHeader + "\n") << Esc(o.out);
    EXPECT_EQ(o.code, 3);
    expectOnlyLogLines(o.err);
  }
}

// TZ (and the zone folder it may point into) comes from the environment:
// a FIFO there is no zone, and log lines are then written in UTC rather
// than not at all.
TEST(PluginOutput, TimeZoneNamingAFifoDoesNotBlock) {
  Dir dir;
  const std::string fifo = dir.path() + "/zone";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const std::vector<std::string> envs[] = {
      {"TZ=" + fifo},
      {"TZ=:" + fifo},
      {"TZ=zone", "TZDIR=" + dir.path()},
      {"TZ=:localtime", "LOCALTIME=" + fifo},
  };
  for (const auto& env : envs) {
    SCOPED_TRACE(env[0]);
    Outcome o = runApply(dir, config(kPlugin, R"("args": ["serve"])"), env);
    EXPECT_EQ(o.out, "Pass\n");
    EXPECT_EQ(o.code, 0) << o.err;
    EXPECT_NE(o.err.find("Z [DEBUG] plugin: starting plugin: "), std::string::npos) << o.err;
  }
}

}  // namespace
}  // namespace kelvane::clitest
