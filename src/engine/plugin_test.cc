// The registry's plugin imports, against a fake plugin host: one process
// per entry, one Dispense per instance, the liveness and recovery checks,
// and what a failed start leaves behind.

#include <gtest/gtest.h>

#include "engine/internal/registry.h"

namespace kelvane::engine {
namespace {

// FakeHost's processes serve imports that remember their configuration.
// The test sets how the next start goes and whether a process answers.
struct FakeHost final : PluginHost {
  struct Counts {
    // clients and starts are counted apart because making a client must not start its process.
    int clients = 0, starts = 0, dispensed = 0, kills = 0, closes = 0;
  };
  Counts n;
  bool failStart = false;  // the next start fails
  // Each start sets this back to true, so a test that clears it simulates the death of the current
  // process and not of its successor.
  bool alive = true;       // the running process answers
  bool failClose = false;  // closing an instance fails

  // Implements Closer as well, so the registry's dynamic_cast finds Close and the closes can be
  // counted.
  struct TestImport final : sdk::Import, sdk::Closer {
    FakeHost& host;
    sdk::HostValue config;
    explicit TestImport(FakeHost& h) : host(h) {}
    Error Configure(const sdk::HostValue& c) override {
      config = c;
      return Error();
    }
    Result<std::vector<sdk::GetResult>> Get(std::span<const sdk::GetReq>) override { return std::vector<sdk::GetResult>{}; }
    Error Close() override {
      // Counted before the outcome is chosen, so a failing Close shows up in closes too.
      ++host.n.closes;
      return host.failClose ? Error::New("close failed") : Error();
    }
  };

  struct Connection final : PluginConnection {
    FakeHost& host;
    explicit Connection(FakeHost& h) : host(h) {}
    Result<std::shared_ptr<sdk::Import>> Dispense(const std::string& name, absl::Time) override {
      EXPECT_EQ(name, "import");
      ++host.n.dispensed;
      return std::shared_ptr<sdk::Import>(std::make_shared<TestImport>(host));
    }
    Error Ping(absl::Time) override { return host.alive ? Error() : Error::New("unavailable"); }
  };

  // Keeps the contract of PluginClient: the first Client call decides the outcome, and later calls
  // repeat the same connection or the same error. A registry that held on to a failed client would
  // therefore see that error again.
  struct FakeClient final : PluginClient {
    FakeHost& host;
    Connection conn{host};
    bool started = false;
    Error startErr;
    explicit FakeClient(FakeHost& h) : host(h) {}
    Result<PluginConnection*> Client(absl::Time) override {
      if (!started) {
        started = true;
        ++host.n.starts;
        host.alive = true;
        if (host.failStart) startErr = Error::New("plugin exited before we could connect");
      }
      if (startErr) return startErr;
      return static_cast<PluginConnection*>(&conn);
    }
    // Just counts; it changes neither alive nor the connection, so tests read kills to learn that
    // the registry ended a process.
    void Kill() override { ++host.n.kills; }
  };

  std::unique_ptr<PluginClient> NewClient(const PluginCommand& c) override {
    ++n.clients;
    lastArgs = c.Args;
    return std::make_unique<FakeClient>(*this);
  }
  std::vector<std::string> lastArgs;
};

// Func stays empty, which sends the registry to the plugin host and lets descriptions be compared
// by their arguments. The path is not executed, since FakeHost ignores it.
Import plugin(std::vector<std::string> args = {}) {
  Import imp;
  imp.Path = "/opt/plugin";
  imp.Args = std::move(args);
  return imp;
}

sdk::HostValue mapWith(const std::string& key) {
  return sdk::HostValue::Map(sdk::HostType::Of(sdk::HostKind::kString), sdk::HostType::Any(),
                             {{sdk::HostValue::String(key), sdk::HostValue::Bool(true)}});
}

class PluginImports : public testing::Test {
 protected:
  // Declared before reg and so destroyed after it: the registry's destructor closes instances that
  // still write to this host's counters.
  std::shared_ptr<FakeHost> host = std::make_shared<FakeHost>();
  Registry reg{host};

  Result<std::shared_ptr<Instance>> acquire(const std::map<std::string, PolicyImport>& own = {}) {
    return reg.Acquire("p", own);
  }
};

TEST_F(PluginImports, OneProcessServesEveryConfiguration) {
  ASSERT_FALSE(reg.SetConfig({{"p", plugin()}}));
  // The hashes 11 and 12 are picked by hand; the registry takes PolicyImport's Hash as the key and
  // does not compute it from the map.
  const std::map<std::string, PolicyImport> ownA = {{"p", {mapWith("a"), 11}}};
  const std::map<std::string, PolicyImport> ownB = {{"p", {mapWith("b"), 12}}};
  auto a = acquire(ownA);
  auto b = acquire(ownB);
  auto again = acquire(ownA);
  ASSERT_TRUE(a.ok() && b.ok() && again.ok());
  // The third acquire finds key 11 again and gets the same object, which is why three calls lead
  // to two dispensed objects.
  EXPECT_EQ((*a)->import, (*again)->import);
  EXPECT_EQ(host->n.clients, 1);
  EXPECT_EQ(host->n.starts, 1);
  EXPECT_EQ(host->n.dispensed, 2);
  EXPECT_EQ(reg.Instances("p"), 2u);
}

TEST_F(PluginImports, WithoutConfigurationAnEmptyMap) {
  ASSERT_FALSE(reg.SetConfig({{"p", plugin()}}));
  auto in = acquire();
  ASSERT_TRUE(in.ok());
  auto* imp = dynamic_cast<FakeHost::TestImport*>((*in)->import.get());
  // Neither the engine nor the policy supplies a configuration here, yet Configure must still
  // receive a typed map and not a nothing value.
  EXPECT_EQ(imp->config.DebugString(), "map<string,any>{}");
}

TEST_F(PluginImports, SetConfigKeepsOrRestartsTheProcess) {
  ASSERT_FALSE(reg.SetConfig({{"p", plugin({"-x"})}}));
  ASSERT_TRUE(acquire().ok());
  // An equal description, built anew, must leave both the process and its instance alone.
  ASSERT_FALSE(reg.SetConfig({{"p", plugin({"-x"})}}));
  EXPECT_EQ(host->n.kills, 0);
  EXPECT_EQ(reg.Instances("p"), 1u);

  ASSERT_FALSE(reg.SetConfig({{"p", plugin({"-y"})}}));
  // The old process ends within SetConfig itself, before anything acquires the import again; the
  // new one waits for the next acquire.
  EXPECT_EQ(host->n.kills, 1);
  EXPECT_EQ(host->n.closes, 1);
  ASSERT_TRUE(acquire().ok());
  EXPECT_EQ(host->n.clients, 2);
  EXPECT_EQ(host->lastArgs, std::vector<std::string>{"-y"});

  // Removing the import ends its process; a close failure is SetConfig's.
  host->failClose = true;
  // The failed Close is reported, but the kill after it still happens, which brings kills to 2.
  EXPECT_EQ(reg.SetConfig({}).Message(), "1 error occurred:\n\t* close failed\n\n");
  EXPECT_EQ(host->n.kills, 2);
}

TEST_F(PluginImports, ADeadProcessIsReplaced) {
  ASSERT_FALSE(reg.SetConfig({{"p", plugin()}}));
  auto first = acquire();
  ASSERT_TRUE(first.ok());
  host->alive = false;
  host->failClose = true;  // the dead instance cannot be closed: no matter
  // The ping fails under the shared lock and again under the exclusive one, so the entry is closed
  // with its close error dropped. A second client then starts, which sets alive again and
  // dispenses the second object.
  auto second = acquire();
  ASSERT_TRUE(second.ok()) << second.error().Message();
  // The first lease still owns the old object, so its address cannot have been reused and the
  // comparison is meaningful.
  EXPECT_NE((*first)->import, (*second)->import);
  EXPECT_EQ(host->n.kills, 1);
  EXPECT_EQ(host->n.starts, 2);
  EXPECT_EQ(host->n.dispensed, 2);
}

TEST_F(PluginImports, AFailedStartIsNotKept) {
  ASSERT_FALSE(reg.SetConfig({{"p", plugin()}}));
  host->failStart = true;
  EXPECT_EQ(acquire().error().Message(), "plugin exited before we could connect");
  // The registry kills and drops the client whose start failed, without waiting for the next
  // acquire.
  EXPECT_EQ(host->n.kills, 1);
  host->failStart = false;
  ASSERT_TRUE(acquire().ok());
  // Two clients with one start each show that the retry went through a new client, not the one
  // holding the saved error.
  EXPECT_EQ(host->n.clients, 2);
  EXPECT_EQ(host->n.starts, 2);
}

TEST(PluginImportsWithoutHost, FailWhenUsed) {
  Registry reg;
  // Configuring succeeds without a host; the error appears when the import is acquired.
  ASSERT_FALSE(reg.SetConfig({{"p", plugin()}}));
  EXPECT_EQ(reg.Acquire("p", {}).error().Message(),
            "Import \"p\" is provided by a plugin executable, and this engine has no plugin host");
}

}  // namespace
}  // namespace kelvane::engine
