// Whole-program tests of import plugins: kelvane starts the test plugin
// (tests/plugins/test_plugin.cc) or the inventory example as a child
// process and talks to it. Configurations name the test plugin by its
// absolute path, so they are written into a fresh directory per test.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

#include "run.h"

namespace kelvane::clitest {
namespace {

namespace fs = std::filesystem;
using std::chrono::seconds;

const std::string kPlugin = KELVANE_TEST_PLUGIN;
// The cookie of the plugin protocol: plugins built before stay usable only
// while it never changes.
const std::string kCookie = "f7b746fe8ed2ba7b9d234e7afe41f3147c825cdeb9d4c46b0f40dfdf108603d5";

std::string runtimeError(const std::string& msg) {
  return red("Runtime error while running the policy:\n\n" + msg +
             "\n\nA runtime error is a non-recoverable error and always represents a bug\nin the "
             "policy. When a runtime error is experienced, the result of the\npolicy is \"false\". "
             "Please fix the error above and try again.");
}

// passed is what apply -trace prints for a policy whose line 2 is a main
// rule of true and whose other statements print lines.
std::string passed(const std::string& lines) {
  return "Pass\n" + kTraceHeader + "Print messages:\n\n" + lines + "\nTRUE - policy.kelvane:2:1 - Rule \"main\"\n\n";
}

// tpImport is the "imports" object with the test plugin as "tp"; entry
// holds further members of its entry, such as "args" or "config".
std::string tpImport(const std::string& entry) {
  return R"({"tp": {"path": ")" + kPlugin + "\"" + (entry.empty() ? "" : ", " + entry) + "}}";
}

std::string tpConfig(const std::string& entry) { return R"({"imports": )" + tpImport(entry) + "}"; }

// applyIn writes the policy and the configuration into dir and applies
// the policy there.
Outcome applyIn(const Dir& dir, const std::string& config, const std::string& policy,
                std::vector<std::string> env = {}, std::vector<std::string> flags = {"-color=false", "-trace"}) {
  dir.Write("kelvane.json", config);
  dir.Write("policy.kelvane", policy);
  std::vector<std::string> args = {"apply"};
  args.insert(args.end(), flags.begin(), flags.end());
  args.push_back("policy.kelvane");
  return Run(args, {.cwd = dir.path(), .env = std::move(env)});
}

// pids are the plugin processes that kelvane's log says it started.
std::vector<pid_t> pids(const std::string& err) {
  static const std::regex started(R"(plugin started: path=\S+ pid=(\d+))");
  std::vector<pid_t> out;
  for (std::sregex_iterator it(err.begin(), err.end(), started), end; it != end; ++it) {
    out.push_back(static_cast<pid_t>(std::stoi((*it)[1])));
  }
  return out;
}

// gone waits up to timeout for the process to end; a zombie has ended.
bool gone(pid_t pid, seconds timeout = seconds(10)) {
  const auto until = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text;
    if (!std::getline(stat, text)) return true;
    const size_t paren = text.rfind(')');
    if (paren != std::string::npos && text.substr(paren + 2, 1) == "Z") return true;
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

// expectNoPluginLeft checks that every plugin kelvane started has ended,
// and ends those that have not.
void expectNoPluginLeft(const std::string& err) {
  for (pid_t pid : pids(err)) {
    if (gone(pid)) continue;
    ADD_FAILURE() << "plugin process " << pid << " is still running";
    kill(pid, SIGKILL);
  }
}

// like compares got with want, in which "…" stands for any text within a
// line.
bool like(const std::string& got, const std::string& want) {
  std::string re;
  for (size_t i = 0; i < want.size();) {
    if (want.compare(i, 3, "…") == 0) {
      re += "[^\n]*";
      i += 3;
      continue;
    }
    if (std::string_view("\\^$.|?*+()[]{}").find(want[i]) != std::string_view::npos) re += '\\';
    re += want[i++];
  }
  return std::regex_match(got, std::regex(re));
}

std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string l; std::getline(in, l);) out.push_back(l);
  return out;
}

// A log line's time: local time with milliseconds and the zone.
const std::string kTime = R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}(Z|[+-]\d{4}))";

const std::string kValuesPolicy = R"(import "tp"
import "types"

v = tp.values
print(v)
print(types.type_of(v.int), types.type_of(v.float), types.type_of(v.null))
print(tp.undefined else "undefined, as answered")
print(tp.echo({"list": [1, 2.5, "s", true, null]}))

main = rule { v.bool and v.int is -7 and v.string is "text" and v.list[1] is "two" }
)";

// Every kind of value arrives as the plugin sent it, over a socket file
// and over TCP, and an argument goes and comes back whole.
TEST(Plugin, Values) {
  const std::string want =
      "Pass\n" + kTraceHeader +
      "Print messages:\n\n"
      "{\"bool\": true, \"float\": 2.500000, \"int\": -7, \"list\": [1 \"two\"], \"map\": {\"k\": 1}, "
      "\"null\": null, \"string\": \"text\"}\n"
      "int float null\n"
      "undefined, as answered\n"
      "{\"list\": [1 2.500000 \"s\" true null]}\n"
      "\n"
      "TRUE - policy.kelvane:10:1 - Rule \"main\"\n"
      "  TRUE - policy.kelvane:10:15 - v.bool and v.int is -7 and v.string is \"text\"\n"
      "    TRUE - policy.kelvane:10:15 - v.bool and v.int is -7\n"
      "      TRUE - policy.kelvane:10:15 - v.bool\n"
      "      TRUE - policy.kelvane:10:26 - v.int is -7\n"
      "    TRUE - policy.kelvane:10:42 - v.string is \"text\"\n"
      "  TRUE - policy.kelvane:10:65 - v.list[1] is \"two\"\n"
      "\n";
  for (const std::string args : {R"(["serve"])", R"(["serve", "tcp"])"}) {
    SCOPED_TRACE(args);
    Dir dir;
    // The plugin makes its socket's directory under TMPDIR.
    const std::string tmp = dir.path() + "/tmp";
    fs::create_directory(tmp);
    // A plugin that was killed left its socket's directory; the next
    // plugin to listen on a socket file removes it.
    const bool socketFile = args == R"(["serve"])";
    if (socketFile) dir.Write("tmp/kelvane-plugin-2147483646-abc123/plugin.sock", "");
    Outcome o = applyIn(dir, tpConfig(R"("args": )" + args), kValuesPolicy, {"TMPDIR=" + tmp});
    EXPECT_EQ(o.out, want);
    EXPECT_EQ(o.code, 0);
    expectNoPluginLeft(o.err);
    EXPECT_TRUE(fs::is_empty(tmp)) << "a plugin left its socket behind, or did not remove a dead one's";
  }
}

// What the plugin is configured with and the environment it runs in.
TEST(Plugin, ConfigurationAndEnvironment) {
  struct Case {
    std::string name, entry, policy;
    std::vector<std::string> env;
    std::string prints;
  };
  const Case cases[] = {
      {"without config, an empty map", "", "print(tp.config)", {}, "{}\n"},
      {"config, and its keys as the import's",
       R"("config": {"region": "eu", "n": 2, "nested": {"l": [1, null]}})",
       "print(tp.config)\nprint(tp.region, tp.n, tp.nested.l)",
       {},
       "{\"n\": 2.000000, \"nested\": {\"l\": [1.000000 null]}, \"region\": \"eu\"}\n"
       "eu 2.000000 [1.000000 null]\n"},
      // Configured entries come first, then kelvane's environment, then
      // the handshake's variables; the last of a name wins.
      {"environment",
       R"("env": ["KV_BOTH=config", "KV_CONFIG_ONLY=config", "PLUGIN_MAX_PORT=1"])",
       "e = tp.env\n"
       "print(e.KELVANE_PLUGIN_MAGIC_COOKIE)\n"
       "print(e.PLUGIN_MIN_PORT, e.PLUGIN_MAX_PORT, e.PLUGIN_PROTOCOL_VERSIONS)\n"
       "print(e.KV_BOTH, e.KV_CONFIG_ONLY)",
       {"KV_BOTH=program", "PLUGIN_MIN_PORT=5"},
       kCookie + "\n10000 25000 1\nprogram config\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Dir dir;
    Outcome o = applyIn(dir, tpConfig(c.entry), "import \"tp\"\nmain = rule { true }\n" + c.policy + "\n", c.env);
    EXPECT_EQ(o.out, passed(c.prints));
    EXPECT_EQ(o.code, 0);
  }
}

// A plugin that cannot be started or answers the handshake wrongly fails
// the import statement with the launcher's message, and its process is
// ended.
TEST(Plugin, StartErrors) {
  const std::pair<std::string, std::string> cases[] = {
      {R"("args": ["line", "1|1|tcp|127.0.0.1:1234"])",
       "Unsupported plugin protocol \"netrpc\". Supported: [grpc]"},
      {R"("args": ["line", "2|1|tcp|127.0.0.1:1234|grpc"])",
       "Incompatible core API version with plugin. Plugin version: 2, Core version: 1\n\n"
       "To fix this, the plugin usually only needs to be recompiled.\n"
       "Please report this to the plugin author."},
      {R"("args": ["line", "1|3|tcp|127.0.0.1:1234|grpc"])",
       "Incompatible API version with plugin. Plugin version: 3, Client versions: [1]"},
      {R"("args": ["line", "hello"])",
       "Unrecognized remote plugin message: hello\n\n"
       "This usually means that the plugin is either invalid or simply\n"
       "needs to be recompiled to support the latest protocol."},
      {R"("args": ["line", "1|1|udp|x|grpc"])", "Unknown address type: udp"},
      {R"("args": ["line", "x|1|tcp|127.0.0.1:1234|grpc"])",
       "Error parsing core protocol version: strconv.Atoi: parsing \"x\": invalid syntax"},
      {R"("args": ["exit"])", "plugin exited before we could connect"},
  };
  for (const auto& [entry, msg] : cases) {
    SCOPED_TRACE(entry);
    Dir dir;
    Outcome o = applyIn(dir, tpConfig(entry), "import \"tp\"\nmain = rule { tp.pid > 0 }\n");
    EXPECT_EQ(o.out, runtimeError("policy.kelvane:1:1: " + msg) + kTraceHeader + "\n");
    EXPECT_EQ(o.code, 3);
    EXPECT_EQ(pids(o.err).size(), 1u) << o.err;
    expectNoPluginLeft(o.err);
  }

  // A path without a slash is looked up in PATH, like a command.
  Dir dir;
  Outcome o = applyIn(dir, R"({"imports": {"tp": {"path": "kelvane-no-such-plugin"}}})",
                      "import \"tp\"\nmain = rule { tp.pid > 0 }\n");
  EXPECT_EQ(o.out, runtimeError("policy.kelvane:1:1: exec: \"kelvane-no-such-plugin\": executable file not "
                                "found in $PATH") +
                       kTraceHeader + "\n");
  EXPECT_EQ(o.code, 3);
  EXPECT_EQ(pids(o.err).size(), 0u) << o.err;
}

// Listener is a socket of the test's own, listening but never answering.
class Listener {
 public:
  // unix on path, or TCP on the loopback's next free port when path is
  // empty.
  explicit Listener(const std::string& path = "") {
    if (!path.empty()) {
      fd_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
      sockaddr_un a{};
      a.sun_family = AF_UNIX;
      std::snprintf(a.sun_path, sizeof a.sun_path, "%s", path.c_str());
      EXPECT_EQ(bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    } else {
      fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
      sockaddr_in a{};
      a.sin_family = AF_INET;
      a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      EXPECT_EQ(bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
      socklen_t n = sizeof a;
      getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &n);
      port_ = ntohs(a.sin_port);
    }
    EXPECT_EQ(listen(fd_, 16), 0);
  }
  ~Listener() { close(fd_); }
  int port() const { return port_; }

 private:
  int fd_ = -1;
  int port_ = 0;
};

// kelvane speaks only to the plugin it started: a handshake that names a
// socket another process serves, or an address off the loopback, fails
// the start, and the plugin is ended.
TEST(Plugin, OnlyThePluginKelvaneStartedIsReached) {
  Dir dir;
  const std::string other = dir.path() + "/other.sock";
  Listener l(other);
  const std::pair<std::string, std::string> cases[] = {
      {"1|1|unix|" + other + "|grpc", "the plugin's handshake names the socket " + other + ", which process " +
                                         std::to_string(getpid()) + " serves: kelvane did not start that process"},
      {"1|1|tcp|192.0.2.1:1234|grpc",
       "the plugin's handshake names the address 192.0.2.1:1234, which is not on the loopback: kelvane reaches "
       "plugins on this machine only"},
      {"1|1|unix|" + dir.path() + "/none.sock|grpc",
       "cannot connect to the plugin at unix " + dir.path() + "/none.sock: no such file or directory"},
  };
  for (const auto& [line, msg] : cases) {
    SCOPED_TRACE(line);
    Outcome o = applyIn(dir, tpConfig(R"("args": ["line", ")" + line + "\"]"), "import \"tp\"\nmain = rule { tp.pid > 0 }\n");
    EXPECT_EQ(o.out, runtimeError("policy.kelvane:1:1: " + msg) + kTraceHeader + "\n");
    EXPECT_EQ(o.code, 3);
    EXPECT_EQ(pids(o.err).size(), 1u) << o.err;
    expectNoPluginLeft(o.err);
  }
}

// Under -timeout, a plugin that does not answer ends the evaluation with
// the time-out, and kelvane does not wait for it any longer: it neither
// asks it to shut down nor waits for it to exit, but kills it.
TEST(Plugin, APluginThatDoesNotAnswerRunsOutOfTime) {
  const std::string timedOut =
      red("Unexpected error while running the policy:\n\nExecution of policy timed out after 1s.\n\n"
          "Policy execution is limited to 1s by the host system. Please modify the\n"
          "policy to execute within this time.\n");
  Dir dir;
  Listener silent;
  const struct {
    std::string entry, rule, trace;
  } cases[] = {
      {"", "tp.hang(1)", "ERROR - policy.kelvane:2:1 - Rule \"main\"\n\n"},
      // A listener that takes the connection but never speaks.
      {R"("args": ["line", "1|1|tcp|127.0.0.1:)" + std::to_string(silent.port()) + R"(|grpc"])", "tp.pid > 0",
       "\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.entry + c.rule);
    Outcome o = applyIn(dir, tpConfig(c.entry), "import \"tp\"\nmain = rule { " + c.rule + " }\n", {},
                        {"-color=false", "-trace", "-timeout", "1s"});
    EXPECT_EQ(o.out, timedOut + kTraceHeader + c.trace);
    EXPECT_EQ(o.code, 9);
    EXPECT_EQ(o.err.find("error closing client"), std::string::npos) << o.err;
    expectNoPluginLeft(o.err);
  }

  // A test case: its error is the time-out.
  dir.Write("test/policy/hangs.json", tpConfig(""));
  dir.Write("policy.kelvane", "import \"tp\"\nmain = rule { tp.hang(1) }\n");
  Outcome o = clitest::Run({"test", "-color=false", "-timeout", "1s"}, {.cwd = dir.path()});
  EXPECT_TRUE(o.out.starts_with("FAIL - policy.kelvane\n  ERROR - test/policy/hangs.json\n"
                                 "    Error: Execution of policy timed out after 1s.\n"))
      << o.out;
  EXPECT_EQ(o.code, 1);
  expectNoPluginLeft(o.err);
}

// The plugin support library is loaded only when a plugin starts, not
// because the configuration names one.
TEST(Plugin, SupportLibraryLoadsWhenAPluginStarts) {
  Dir dir;
  const std::vector<std::string> debug = {"LD_DEBUG=files"};
  Outcome unused = applyIn(dir, tpConfig(""), "main = rule { true }\n", debug);
  EXPECT_EQ(unused.code, 0) << unused.out;
  EXPECT_EQ(unused.err.find("libkelvane_plugins"), std::string::npos);
  Outcome used = applyIn(dir, tpConfig(""), "import \"tp\"\nmain = rule { tp.pid > 0 }\n", debug);
  EXPECT_EQ(used.code, 0) << used.out;
  EXPECT_NE(used.err.find("libkelvane_plugins"), std::string::npos);
  expectNoPluginLeft(used.err);
}

// The plugin kit listens on a socket under TMPDIR whatever its name holds.
TEST(Plugin, SocketsUnderAnyDirectory) {
  Dir dir;
  const std::string tmp = dir.path() + "/t%41#x?y,z";
  fs::create_directory(tmp);
  Outcome o = applyIn(dir, tpConfig(""), "import \"tp\"\nmain = rule { tp.echo(7) is 7 }\n", {"TMPDIR=" + tmp});
  EXPECT_EQ(o.code, 0) << o.out;
  expectNoPluginLeft(o.err);
  EXPECT_TRUE(fs::is_empty(tmp));
}

// Failures after the start: the plugin's own errors arrive as the RPC
// framework words them.
TEST(Plugin, CallErrors) {
  struct Case {
    std::string entry, rule, out;
    int code = 3;
  };
  const Case cases[] = {
      {R"("config": {"fail": true})", "tp.pid > 0",
       runtimeError("policy.kelvane:1:1: Error configuring import \"tp\": rpc error: code = Unknown desc = "
                    "the configuration asks to fail") +
           kTraceHeader + "\n"},
      {"", "tp.fail(1)",
       runtimeError("policy.kelvane:2:15: rpc error: code = Unknown desc = error calling function "
                    "\"fail\": the plugin failed") +
           kTraceHeader + "ERROR - policy.kelvane:2:1 - Rule \"main\"\n\n"},
      // A call with empty parentheses reads the key: the plugin's function
      // is not called, and has no value as a key.
      {"", "tp.fail()",
       red("Result value was 'undefined'.\n\nThis means that undefined behavior was experienced at one "
           "or more locations\nand the result of your policy ultimately resulted in \"undefined\". This "
           "usually\nrepresents a policy which doesn't handle all possible cases and should be\n"
           "corrected.\n\nThe locations where the undefined behavior happened are:\n\n"
           "policy.kelvane:2:15") +
           kTraceHeader + "UNDEF - policy.kelvane:2:1 - Rule \"main\"\n\n",
       2},
      // The plugin dies while kelvane waits for its answer.
      {R"("args": ["die-after-configure"])", "tp.hang(1)",
       runtimeError("policy.kelvane:2:15: rpc error: code = Unavailable desc = …") + kTraceHeader +
           "ERROR - policy.kelvane:2:1 - Rule \"main\"\n\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.entry + " " + c.rule);
    Dir dir;
    Outcome o = applyIn(dir, tpConfig(c.entry), "import \"tp\"\nmain = rule { " + c.rule + " }\n");
    EXPECT_TRUE(like(o.out, c.out)) << Esc(o.out);
    EXPECT_EQ(o.code, c.code);
    expectNoPluginLeft(o.err);
  }
}

// A plugin's answer is decoded within -memory-limit: an answer too large
// for it ends the evaluation with the limit's error, however large it is.
TEST(Plugin, AnswersWithinTheMemoryLimit) {
  const struct {
    int64_t n;
    std::string limit;
    int code;
    std::string out;  // the start of the output
  } cases[] = {
      {1000, "1MiB", 0, "Pass\n"},
      {30000, "1MiB", 3, "policy.kelvane:2:22: out of memory: the evaluation reached its memory limit of 1 MiB"},
      {1000000, "1MiB", 3, "policy.kelvane:2:22: out of memory: the evaluation reached its memory limit of 1 MiB"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.n);
    Dir dir;
    Outcome o = applyIn(dir, tpConfig(""),
                        "import \"tp\"\nmain = rule { length(tp.ints(" + std::to_string(c.n) + ")) > 0 }\n", {},
                        {"-color=false", "-memory-limit", c.limit});
    EXPECT_EQ(o.code, c.code) << Esc(o.out);
    EXPECT_NE(o.out.find(c.out), std::string::npos) << Esc(o.out);
    expectNoPluginLeft(o.err);
  }
}

// The plugin's standard error reaches kelvane's as log entries of
// plugin.test_plugin, beside the launcher's own entries of plugin; none
// reaches standard output.
TEST(Plugin, Logs) {
  Dir dir;
  Outcome o = applyIn(dir, tpConfig(R"("config": {"a": 1, "b": 2})"), "import \"tp\"\nmain = rule { true }\n", {},
                      {"-color=false"});
  EXPECT_EQ(o.out, "Pass\n");
  EXPECT_EQ(o.code, 0);
  std::vector<std::string> launcher, plugin;
  for (const std::string& l : lines(o.err)) {
    std::smatch m;
    if (!std::regex_match(l, m, std::regex(kTime + R"( (\[\w+\] ?) (plugin(\.test_plugin)?): (.*))"))) {
      ADD_FAILURE() << "not a log line: " << l;
      continue;
    }
    (m[4].matched ? plugin : launcher).push_back(m[2].str() + " " + m[5].str());
  }
  const std::string pid = std::to_string(pids(o.err).at(0));
  EXPECT_EQ(launcher, (std::vector<std::string>{
                          "[DEBUG] starting plugin: path=" + kPlugin + " args=[" + kPlugin + "]",
                          "[DEBUG] plugin started: path=" + kPlugin + " pid=" + pid,
                          "[DEBUG] waiting for RPC address: path=" + kPlugin,
                          "[DEBUG] using plugin: version=1",
                          "[DEBUG] plugin process exited: path=" + kPlugin + " pid=" + pid,
                          "[DEBUG] plugin exited",
                      }));
  ASSERT_EQ(plugin.size(), 2u) << o.err;
  // The JSON line's time stamp becomes a pair in the log's own time form.
  EXPECT_TRUE(std::regex_match(plugin[0], std::regex(R"(\[INFO\]  configuring: keys=2 timestamp=)" + kTime)))
      << plugin[0];
  EXPECT_EQ(plugin[1], "[DEBUG] a plain line");
}

// A plugin that writes log lines all the time, through a process of its
// own as well, which keeps the pipe open after the plugin has ended: kelvane
// forwards what it read and ends cleanly, its readers stopped before the
// process exits rather than left running into its teardown.
TEST(Plugin, ChattyPluginEndsCleanly) {
  Dir dir;
  for (int run = 0; run < 3; ++run) {
    SCOPED_TRACE(run);
    Outcome o = applyIn(dir, tpConfig(R"("args": ["chatty"])"), "import \"tp\"\nmain = rule { tp.echo(1) is 1 }\n",
                        {}, {"-color=false"});
    EXPECT_EQ(o.out, "Pass\n");
    EXPECT_EQ(o.code, 0);
    for (const char* crash : {"terminate", "pure virtual", "ERROR: AddressSanitizer", "runtime error:"}) {
      const size_t at = o.err.find(crash);
      EXPECT_EQ(at, std::string::npos) << o.err.substr(at < 300 ? 0 : at - 300, 600);
    }
    EXPECT_NE(o.err.find("plugin.test_plugin: chatter: from=plugin"), std::string::npos);
    EXPECT_NE(o.err.find("plugin.test_plugin: plain chatter from child"), std::string::npos);
    expectNoPluginLeft(o.err);
  }
}

// Each test case builds its own engine, so each starts its own plugin
// process; a plugin's error fails only its case, and as no rule ran, no
// trace follows the error.
TEST(Plugin, TestCommand) {
  Dir dir;
  dir.Write("good.kelvane", "import \"tp\"\nmain = rule { tp.n is 1 }\n");
  dir.Write("test/good/one.json", R"({"imports": )" + tpImport(R"("config": {"n": 1})") + "}");
  dir.Write("test/good/two.json",
            R"({"imports": )" + tpImport(R"("config": {"n": 2})") + R"(, "test": {"main": false}})");
  dir.Write("bad.kelvane", "import \"tp\"\nmain = rule { tp.n is 1 }\n");
  dir.Write("test/bad/fails.json", R"({"imports": )" + tpImport(R"("config": {"fail": "yes"})") + "}");

  Outcome good = clitest::Run({"test", "-color=false", "good.kelvane"}, {.cwd = dir.path()});
  EXPECT_EQ(good.out,
            "PASS - good.kelvane\n"
            "  PASS - test/good/one.json\n"
            "  PASS - test/good/two.json\n");
  EXPECT_EQ(good.code, 0);
  const std::vector<pid_t> started = pids(good.err);
  EXPECT_EQ(started.size(), 2u) << good.err;
  EXPECT_EQ(std::set<pid_t>(started.begin(), started.end()).size(), started.size());
  expectNoPluginLeft(good.err);

  Outcome all = clitest::Run({"test", "-color=false"}, {.cwd = dir.path()});
  EXPECT_EQ(all.out,
            "FAIL - bad.kelvane\n"
            "  ERROR - test/bad/fails.json\n"
            "    Error: bad.kelvane:1:1: Error configuring import \"tp\": rpc error: code = Unknown desc = "
            "the configuration asks to fail\n"
            "PASS - good.kelvane\n"
            "  PASS - test/good/one.json\n"
            "  PASS - test/good/two.json\n");
  EXPECT_EQ(all.code, 1);
  expectNoPluginLeft(all.err);
}

// script writes an executable shell script into dir, in which $PLUGIN is
// the test plugin, and returns its path.
std::string script(const Dir& dir, const std::string& name, const std::string& body) {
  dir.Write(name, "#!/bin/sh\nPLUGIN=" + kPlugin + "\n" + body);
  const std::string path = dir.path() + "/" + name;
  fs::permissions(path, fs::perms::owner_all);
  return path;
}

// pidsNamed are the pids that plugins wrote to their standard error as
// "word PID", forwarded to kelvane's.
std::vector<pid_t> pidsNamed(const std::string& err, const std::string& word) {
  const std::regex re(word + " (\\d+)");
  std::vector<pid_t> out;
  for (std::sregex_iterator it(err.begin(), err.end(), re), end; it != end; ++it) {
    out.push_back(static_cast<pid_t>(std::stoi((*it)[1])));
  }
  return out;
}

// expectGone checks that each of pids has ended, and ends those that have
// not.
void expectGone(const std::vector<pid_t>& pids, const std::string& what) {
  for (pid_t pid : pids) {
    if (gone(pid)) continue;
    ADD_FAILURE() << what << " " << pid << " is still running";
    kill(pid, SIGKILL);
  }
}

// wrapper is a script that runs the test plugin without exec, so that the
// plugin is its child, and tells the plugin's pid as "real PID".
std::string wrapper(const Dir& dir) {
  return script(dir, "wrapper.sh", "\"$PLUGIN\" serve &\necho \"real $!\" >&2\nwait\n");
}

// socketDirs are the socket directories left in tmp.
std::vector<std::string> socketDirs(const std::string& tmp) {
  std::vector<std::string> out;
  for (const auto& e : fs::directory_iterator(tmp)) out.push_back(e.path().filename().string());
  return out;
}

// hangingIn writes a policy that hangs in a call of the plugin at path
// into dir, and starts kelvane on it; it returns once the call is made.
std::unique_ptr<Process> hangingIn(const Dir& dir, const std::string& path, std::vector<std::string> env = {}) {
  dir.Write("kelvane.json", R"({"imports": {"tp": {"path": ")" + path + "\"}}}");
  dir.Write("policy.kelvane", "import \"tp\"\nmain = rule { tp.hang(1) }\n");
  auto p = std::make_unique<Process>(std::vector<std::string>{"apply", "policy.kelvane"},
                                     RunOpts{.cwd = dir.path(), .env = std::move(env)});
  // The plain line comes from Configure; the call follows it at once.
  EXPECT_TRUE(p->WaitForErr("a plain line\n", std::chrono::seconds(60)));
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  return p;
}

// What a plugin starts ends with it: a process that it leaves behind when
// it exits, and the real plugin behind a wrapper script that does not
// exec it, when kelvane is ended by a signal.
TEST(Plugin, WhatAPluginStartsEndsWithIt) {
  {
    Dir dir;
    const std::string plugin =
        script(dir, "grandchild.sh", "sleep 45 &\necho \"grandchild $!\" >&2\nexec \"$PLUGIN\" serve\n");
    Outcome o = applyIn(dir, R"({"imports": {"tp": {"path": ")" + plugin + "\"}}}",
                        "import \"tp\"\nmain = rule { tp.pid > 0 }\n");
    EXPECT_EQ(o.code, 0) << o.out;
    const std::vector<pid_t> grandchild = pidsNamed(o.err, "grandchild");
    EXPECT_EQ(grandchild.size(), 1u) << o.err;
    expectGone(grandchild, "the plugin's own child");
  }
  {
    Dir dir;
    std::unique_ptr<Process> p = hangingIn(dir, wrapper(dir));
    p->Signal(SIGTERM);
    Outcome o = p->Wait(std::chrono::seconds(30));
    EXPECT_EQ(o.code, -SIGTERM);
    const std::vector<pid_t> real = pidsNamed(o.err, "real");
    EXPECT_EQ(real.size(), 1u) << o.err;
    expectGone(real, "the plugin behind the wrapper");
    expectNoPluginLeft(o.err);
  }
}

// kelvane ended by a signal first asks its plugins to shut down, so that
// they clean up after themselves, and leaves none running however many
// there are.
TEST(Plugin, EndingSignalsEndEveryPluginGracefully) {
  for (int sig : {SIGINT, SIGTERM}) {
    SCOPED_TRACE(sig);
    Dir dir;
    const std::string tmp = dir.path() + "/tmp";
    fs::create_directory(tmp);
    std::unique_ptr<Process> p = hangingIn(dir, kPlugin, {"TMPDIR=" + tmp});
    EXPECT_EQ(socketDirs(tmp).size(), 1u);
    p->Signal(sig);
    Outcome o = p->Wait(std::chrono::seconds(30));
    EXPECT_EQ(o.code, -sig);
    expectNoPluginLeft(o.err);
    EXPECT_EQ(socketDirs(tmp), std::vector<std::string>{}) << "the plugin did not remove its socket's directory";
  }

  // Many plugins at once: one per test case.
  constexpr int kPlugins = 24;
  Dir dir;
  const std::string tmp = dir.path() + "/tmp";
  fs::create_directory(tmp);
  dir.Write("policy.kelvane", "import \"tp\"\nmain = rule { tp.hang(1) }\n");
  for (int i = 0; i < kPlugins; ++i) dir.Write("test/policy/c" + std::to_string(i) + ".json", tpConfig(""));
  Process p({"test", "-parallel", std::to_string(kPlugins)}, {.cwd = dir.path(), .env = {"TMPDIR=" + tmp}});
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  while (socketDirs(tmp).size() < kPlugins && std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  ASSERT_EQ(socketDirs(tmp).size(), size_t{kPlugins});
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  p.Signal(SIGTERM);
  Outcome o = p.Wait(std::chrono::seconds(60));
  EXPECT_EQ(o.code, -SIGTERM);
  EXPECT_EQ(pids(o.err).size(), size_t{kPlugins});
  expectNoPluginLeft(o.err);
  EXPECT_EQ(socketDirs(tmp), std::vector<std::string>{});
}

// A kelvane that is killed cannot end its plugin; the plugin notices that
// its parent is gone and ends itself, even while a call of its import
// never returns. Behind a wrapper that does not exec it, the plugin's
// parent is the wrapper, which the kernel ends when kelvane has gone.
TEST(Plugin, NoPluginOutlivesAKilledKelvane) {
  for (bool wrapped : {false, true}) {
    SCOPED_TRACE(wrapped);
    Dir dir;
    std::unique_ptr<Process> p = hangingIn(dir, wrapped ? wrapper(dir) : kPlugin);
    p->Signal(SIGKILL);
    Outcome o = p->Wait(std::chrono::seconds(30));
    EXPECT_EQ(o.code, -SIGKILL);
    ASSERT_EQ(pids(o.err).size(), 1u) << o.err;
    expectNoPluginLeft(o.err);
    if (!wrapped) continue;
    const std::vector<pid_t> real = pidsNamed(o.err, "real");
    EXPECT_EQ(real.size(), 1u) << o.err;
    expectGone(real, "the plugin behind the wrapper");
  }
}

// A reader that goes away (kelvane test | head -1) ends kelvane by
// SIGPIPE, as it ends any program, and the plugins that run at that moment
// with it; these plugins run behind a wrapper, so they do not notice that
// kelvane has gone by themselves.
TEST(Plugin, NoPluginOutlivesABrokenPipe) {
  Dir dir;
  dir.Write("a.kelvane", "import \"tp\"\nmain = rule { tp.sleep(1500) }\n");
  dir.Write("test/a/slow.json", tpConfig(""));
  dir.Write("b.kelvane", "import \"tp\"\nmain = rule { tp.hang(1) }\n");
  const std::string hanging = R"({"imports": {"tp": {"path": ")" + wrapper(dir) + "\"}}}";
  for (int i = 0; i < 3; ++i) dir.Write("test/b/c" + std::to_string(i) + ".json", hanging);
  // The pipe's reader has gone when a's result is written.
  Outcome o = clitest::Run({"-c", "\"$0\" test -parallel 4 | true; echo \"status ${PIPESTATUS[0]}\"", Binary()},
                  {.cwd = dir.path(), .program = "bash"});
  EXPECT_EQ(o.out, "status 141\n");
  EXPECT_EQ(pids(o.err).size(), 4u) << o.err;
  const std::vector<pid_t> real = pidsNamed(o.err, "real");
  EXPECT_EQ(real.size(), 3u) << o.err;
  expectGone(real, "the plugin behind the wrapper");
  expectNoPluginLeft(o.err);
}

// The inventory example: its configuration finds the plugin through PATH,
// as an installed plugin would be found.
class Inventory : public testing::Test {
 protected:
  Outcome run(std::vector<std::string> args) {
    const char* path = std::getenv("PATH");
    return clitest::Run(args, {.cwd = std::string(KELVANE_EXAMPLES_DIR) + "/plugins/inventory",
                      .env = {std::string("PATH=") + KELVANE_INVENTORY_PLUGIN_DIR + ":" + (path ? path : "")}});
  }
};

TEST_F(Inventory, Apply) {
  Outcome pass = run({"apply", "-color=false", "policy.kelvane"});
  EXPECT_EQ(pass.out, "Pass\n");
  EXPECT_EQ(pass.code, 0);
  EXPECT_TRUE(std::regex_search(
      pass.err, std::regex(R"(\[INFO\]  plugin\.kelvane-inventory: loaded inventory: file=inventory\.json )"
                           R"(hosts=6 owners=4 timestamp=)")))
      << pass.err;

  Outcome fail = run({"apply", "-color=false", "-global", "target=metrics-1", "policy.kelvane"});
  EXPECT_EQ(fail.out,
            "Fail\n" + kTraceHeader +
                "FALSE - policy.kelvane:19:1 - Rule \"main\"\n"
                "  TRUE - policy.kelvane:19:15 - known and supported\n"
                "    TRUE - policy.kelvane:19:15 - known\n"
                "      TRUE - policy.kelvane:11:16 - host is not null\n"
                "    TRUE - policy.kelvane:19:25 - supported\n"
                "      TRUE - policy.kelvane:13:31 - host.os in supported_os\n"
                "  FALSE - policy.kelvane:19:39 - on_call\n"
                "    FALSE - policy.kelvane:16:2 - host.environment is not \"production\" or "
                "inventory.owner(host.owner).oncall\n"
                "      FALSE - policy.kelvane:16:2 - host.environment is not \"production\"\n"
                "      FALSE - policy.kelvane:16:42 - inventory.owner(host.owner).oncall\n"
                "\n"
                "TRUE - policy.kelvane:11:1 - Rule \"known\"\n"
                "\n"
                "FALSE - policy.kelvane:15:1 - Rule \"on_call\"\n"
                "  FALSE - policy.kelvane:16:2 - host.environment is not \"production\"\n"
                "  FALSE - policy.kelvane:16:42 - inventory.owner(host.owner).oncall\n"
                "\n"
                "TRUE - policy.kelvane:13:1 - Rule \"supported\"\n"
                "\n");
  EXPECT_EQ(fail.code, 1);

  Outcome unknown = run({"apply", "-color=false", "-global", "target=mail-9", "policy.kelvane"});
  EXPECT_EQ(unknown.code, 1);
  EXPECT_TRUE(std::regex_search(
      unknown.err, std::regex(R"(\[DEBUG\] plugin\.kelvane-inventory: not in the inventory: kind=host name=mail-9 )")))
      << unknown.err;
}

TEST_F(Inventory, Test) {
  Outcome o = run({"test", "-color=false"});
  EXPECT_EQ(o.out,
            "PASS - policy.kelvane\n"
            "  PASS - test/policy/production-off-call.json\n"
            "  PASS - test/policy/production-on-call.json\n"
            "  PASS - test/policy/staging-off-call.json\n"
            "  PASS - test/policy/unknown-host.json\n"
            "  PASS - test/policy/unsupported-release.json\n");
  EXPECT_EQ(o.code, 0);
}

}  // namespace
}  // namespace kelvane::clitest
