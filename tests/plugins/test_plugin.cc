// A plugin for kelvane's own tests. Its first argument chooses how it
// behaves:
//
//   serve [tcp]        serves the import below (over TCP with "tcp")
//   line TEXT          writes TEXT as its handshake, then waits forever
//   exit               exits with status 3 before any handshake
//   silent             writes nothing and waits forever
//   die-after-configure  serves, and exits right after its first Configure
//   chatty             serves while it writes log lines to its standard error
//                      all the time, and so does a process it starts, which
//                      holds that standard error open after the plugin ends
//                      (until a write to it fails, or 20 seconds at most)
//
// The import answers: "values" (a map of every kind of value), "undefined",
// "config" (its configuration), "env" (its environment as a map), "pid",
// "echo"(x) (x itself), "ints"(n) (the list 0, 1, ..., n-1), "fail"(x)
// (an error), "hang"(x) (never answers), "sleep"(ms) (true, after ms
// milliseconds),
// and every key of its configuration. fail and hang take an argument they
// ignore, because a call with empty parentheses reads the key instead of
// calling it. Configure fails when the configuration has "fail"; it writes
// one structured and one plain log line.

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "sdk/framework/func.h"
#include "sdk/framework/import.h"
#include "sdk/serve/log.h"
#include "sdk/serve/serve.h"

extern char** environ;

namespace {

using kelvane::Error;
using kelvane::Result;
using kelvane::sdk::HostKind;
using kelvane::sdk::HostMapEntry;
using kelvane::sdk::HostType;
using kelvane::sdk::HostValue;
namespace framework = kelvane::sdk::framework;

bool dieAfterConfigure = false;

HostValue stringMap(std::vector<HostMapEntry> entries) {
  return HostValue::Map(HostType::Of(HostKind::kString), HostType::Any(), std::move(entries));
}

class PluginRoot final : public framework::Root, public framework::Call {
 public:
  Error Configure(const HostValue& config) override {
    kelvane::sdk::serve::Log("info", "configuring", {{"keys", std::to_string(config.AsMap().size())}});
    std::fprintf(stderr, "a plain line\n");
    std::fflush(stderr);
    for (const HostMapEntry& e : config.AsMap()) {
      if (e.key.AsString() == "fail") return Error::New("the configuration asks to fail");
    }
    config_ = config;
    if (dieAfterConfigure) {
      std::thread([] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        std::_Exit(0);
      }).detach();
    }
    return Error();
  }

  Result<HostValue> Get(std::string_view key) override {
    if (key == "values") {
      return stringMap({
          {HostValue::String("bool"), HostValue::Bool(true)},
          {HostValue::String("int"), HostValue::Int64(-7)},
          {HostValue::String("float"), HostValue::Float64(2.5)},
          {HostValue::String("string"), HostValue::String("text")},
          {HostValue::String("null"), HostValue::Null()},
          {HostValue::String("list"),
           HostValue::List(HostType::Any(), {HostValue::Int64(1), HostValue::String("two")})},
          {HostValue::String("map"), stringMap({{HostValue::String("k"), HostValue::Int64(1)}})},
      });
    }
    if (key == "undefined") return HostValue::Undefined();
    if (key == "config") return config_;
    if (key == "pid") return HostValue::Int64(::getpid());
    if (key == "env") {
      std::vector<HostMapEntry> entries;
      for (char** e = environ; *e != nullptr; ++e) {
        std::string kv = *e;
        const size_t eq = kv.find('=');
        if (eq == std::string::npos) continue;
        entries.push_back({HostValue::String(kv.substr(0, eq)), HostValue::String(kv.substr(eq + 1))});
      }
      return stringMap(std::move(entries));
    }
    for (const HostMapEntry& e : config_.AsMap()) {
      if (e.key.AsString() == key) return e.value;
    }
    return HostValue();
  }

  HostValue Func(std::string_view key) override {
    if (key == "echo") return framework::MakeFunc([](const HostValue& v) { return v; });
    if (key == "ints") {
      return framework::MakeFunc([](const HostValue& n) {
        std::vector<HostValue> ints;
        for (int64_t i = 0; i < n.AsInt(); ++i) ints.push_back(HostValue::Int64(i));
        return HostValue::List(HostType::Of(HostKind::kInt64), std::move(ints));
      });
    }
    if (key == "fail") {
      return framework::MakeFunc([](const HostValue&) -> Result<HostValue> { return Error::New("the plugin failed"); });
    }
    if (key == "sleep") {
      return framework::MakeFunc([](const HostValue& ms) {
        std::this_thread::sleep_for(std::chrono::milliseconds(ms.AsInt()));
        return HostValue::Bool(true);
      });
    }
    if (key == "hang") {
      return framework::MakeFunc([](const HostValue&) -> HostValue {
        for (;;) std::this_thread::sleep_for(std::chrono::hours(1));
      });
    }
    return HostValue();
  }

 private:
  HostValue config_ = stringMap({});
};

// chatter writes a log line to standard error every millisecond until a
// write fails or the time is up.
void chatter(const char* who, std::chrono::seconds upTo) {
  const auto until = std::chrono::steady_clock::now() + upTo;
  for (int i = 0; std::chrono::steady_clock::now() < until; ++i) {
    const std::string line = i % 2 == 0 ? std::string("{\"@level\":\"info\",\"@message\":\"chatter\",\"from\":\"") +
                                              who + "\",\"n\":" + std::to_string(i) + "}\n"
                                        : std::string("plain chatter from ") + who + "\n";
    if (::write(STDERR_FILENO, line.data(), line.size()) < 0) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

[[noreturn]] void waitForever() {
  for (;;) ::pause();
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "serve";
  if (mode == "line") {
    std::printf("%s\n", argc > 2 ? argv[2] : "");
    std::fflush(stdout);
    waitForever();
  }
  if (mode == "exit") return 3;
  if (mode == "silent") waitForever();
  if (mode == "chatty") {
    if (::fork() == 0) {
      chatter("child", std::chrono::seconds(20));
      std::_Exit(0);
    }
    std::thread([] { chatter("plugin", std::chrono::hours(1)); }).detach();
  }
  dieAfterConfigure = mode == "die-after-configure";
  kelvane::sdk::serve::Options options;
  options.NewImport = [] { return framework::New(std::make_shared<PluginRoot>()); };
  if (argc > 2 && std::string(argv[2]) == "tcp") options.Network = "tcp";
  return kelvane::sdk::serve::Serve(options);
}
