#include "engine/kelvane.h"

#include <gtest/gtest.h>

#include <thread>

#include "absl/time/clock.h"
#include "engine/internal/registry.h"
#include "lang/parser/parser.h"
#include "runtime/eval/error.h"

namespace kelvane::engine {
namespace {

// The source is compiled as id + ".kelvane", the file name that shows up in error positions. An
// empty level leaves SetLevel uncalled, so the default applies. The policy comes back still held;
// a test that needs it released calls Unlock itself.
std::shared_ptr<Policy> ready(Kelvane& k, const std::string& id, std::string_view src,
                              EnforcementLevel level = "") {
  auto c = CheckSource(id + ".kelvane", src);
  EXPECT_TRUE(c.ok()) << c.error().Message();
  auto p = k.GetPolicy(id);
  p->SetPolicy(c->File, c->FileSet);
  if (!level.empty()) p->SetLevel(level);
  EXPECT_FALSE(p->SetReady());
  return p;
}

struct CountingImport final : sdk::Import, sdk::Closer {
  std::string config;
  std::atomic<int>* closed = nullptr;  // counts the closes, when set
  Error Close() override {
    if (closed != nullptr) ++*closed;
    return Error();
  }
  Error Configure(const sdk::HostValue& c) override {
    config = c.DebugString();
    return Error();
  }
  Result<std::vector<sdk::GetResult>> Get(std::span<const sdk::GetReq> reqs) override {
    std::vector<sdk::GetResult> out;
    for (const auto& r : reqs) out.push_back({r.KeyId, r.Keys, sdk::HostValue::String(config)});
    return out;
  }
};

Config withImport(std::atomic<int>* made, sdk::HostValue config = {}, std::atomic<int>* closed = nullptr) {
  Config c;
  Import imp;
  imp.Func = [made, closed]() -> Result<std::shared_ptr<sdk::Import>> {
    ++*made;
    auto in = std::make_shared<CountingImport>();
    in->closed = closed;
    return std::shared_ptr<sdk::Import>(in);
  };
  imp.Config = config;
  c.Imports["cfg"] = imp;
  return c;
}

// A null Config selects the built-in defaults, while a default-constructed one is taken at its
// word: its evaluation timeout is zero, not one second.
TEST(Engine, Defaults) {
  auto k = Kelvane::New(nullptr);
  EXPECT_EQ((*k)->evalTimeout(), absl::Seconds(1));
  EXPECT_EQ((*k)->importReapTTL(), absl::Seconds(60));
  Config c;
  auto k2 = Kelvane::New(&c);
  EXPECT_EQ((*k2)->evalTimeout(), absl::ZeroDuration());
  EXPECT_TRUE((*k2)->Policies().empty());
}

TEST(Engine, ReadyStates) {
  auto k = *Kelvane::New(nullptr);
  auto p = k->GetPolicy("p");
  EXPECT_FALSE(p->Ready());
  // A policy without a file cannot become ready; the same object succeeds below once SetPolicy has
  // run.
  EXPECT_EQ(p->SetReady().Message(), "policy file must be set to set policy ready");
  auto c = CheckSource("p.kelvane", "main = rule { true }");
  p->SetPolicy(c->File, c->FileSet);
  EXPECT_FALSE(p->SetReady());
  EXPECT_TRUE(p->Ready());
  // No level was set, so this is the default.
  EXPECT_EQ(p->Level(), "hard-mandatory");
  EXPECT_EQ(p->MarshalJSON(), "\"p\"");

  // A second holder gets the ready policy shared.
  auto same = k->GetPolicy("p");
  EXPECT_EQ(same, p);
  // Gives up the second hold before p is reset, leaving p as the only holder.
  same->Unlock();

  // Reset, reconfigure, ready again.
  p->ResetReady();
  EXPECT_FALSE(p->Ready());
  p->SetLevel("advisory");
  EXPECT_FALSE(p->SetReady());
  EXPECT_EQ(p->Level(), "advisory");
  p->Unlock();

  // A module need not define main; the same file as a policy must.
  auto nomain = CheckSource("m.kelvane", "x = 1");
  EXPECT_FALSE(nomain.ok());
  auto m = *k->GetModule("m", false);
  auto fs = std::make_shared<token::FileSet>();
  // CheckSource refuses a file without main, so the module's source goes through the parser
  // directly.
  auto parsed = parser::ParseFile(*fs, "m.kelvane", "x = 1");
  m->SetModule(parsed.file, fs);
  EXPECT_FALSE(m->SetReady());
  m->Unlock();

  // Invalidating an unknown id must be harmless. After "p" goes too, the list is empty although
  // module "m" was created, so modules do not count as policies.
  k->InvalidatePolicy("nope");
  k->InvalidatePolicy("p");
  EXPECT_TRUE(k->Policies().empty());
}

// Both threads start as holders of the same ready policy and both reset it. If each waited for the
// other to let go, this test would hang instead of failing an assertion. Which thread goes first
// is left open.
TEST(Engine, ConcurrentResettersTakeTurns) {
  auto k = *Kelvane::New(nullptr);
  auto p = ready(*k, "p", "main = rule { true }");
  auto q = k->GetPolicy("p");  // a second shared holder
  std::thread other([&] {
    q->ResetReady();
    q->SetReady();
    q->Unlock();
  });
  p->ResetReady();
  EXPECT_FALSE(p->SetReady());
  p->Unlock();
  // Joining first ensures that both resets are over before the final state is read, and that q is
  // still alive while the thread uses it.
  other.join();
  EXPECT_TRUE(p->Ready());
}

TEST(Engine, ModuleConflictsWithImport) {
  std::atomic<int> made{0};
  Config c = withImport(&made);
  // The same import description is registered under a second name, which is the one the module
  // path will clash with.
  c.Imports["m"] = c.Imports["cfg"];
  auto k = *Kelvane::New(&c);
  auto m = k->GetModule("m", false);
  ASSERT_FALSE(m.ok());
  EXPECT_EQ(m.error().Message(), "module path \"m\" conflicts with existing import");
  // Passing true makes the module win: the import of that name is dropped, as the unforced call
  // afterwards confirms.
  auto forced = k->GetModule("m", true);
  ASSERT_TRUE(forced.ok());
  (*forced)->Unlock();
  // The import is gone: the module no longer conflicts with anything.
  auto again = k->GetModule("m", false);
  ASSERT_TRUE(again.ok()) << again.error().Message();
  (*again)->Unlock();
}

TEST(Engine, InstancesPerConfiguration) {
  std::atomic<int> made{0};
  Config c = withImport(&made);
  auto k = *Kelvane::New(&c);
  auto a = ready(*k, "a", "import \"cfg\"\nmain = rule { cfg.x is not \"\" }");
  auto b = ready(*k, "b", "import \"cfg\"\nmain = rule { true }");
  // Entries are kept in the order given, so the two maps built below really differ in entry order.
  auto mapOf = [](std::vector<std::pair<std::string, int64_t>> kv) {
    std::vector<sdk::HostMapEntry> e;
    for (auto& [key, v] : kv) e.push_back({sdk::HostValue::String(key), sdk::HostValue::Int64(v)});
    return sdk::HostValue::Map(sdk::HostType::Of(sdk::HostKind::kString), sdk::HostType::Any(), e);
  };
  // Does what ready does, but gives the policy its own configuration for the import between
  // SetPolicy and SetReady.
  auto own = [&](const std::string& id, sdk::HostValue cfg) {
    auto cc = CheckSource(id + ".kelvane", "import \"cfg\"\nmain = rule { cfg.x is not \"\" }");
    auto p = k->GetPolicy(id);
    p->SetPolicy(cc->File, cc->FileSet);
    p->SetImport("cfg", cfg);
    EXPECT_FALSE(p->SetReady());
    return p;
  };
  auto c1 = own("c1", mapOf({{"a", 1}, {"b", 2}}));
  auto c2 = own("c2", mapOf({{"b", 2}, {"a", 1}}));  // equal, in another order
  EvalResult r = k->Eval({a, b, c1, c2}, nullptr);
  EXPECT_TRUE(r.Result) << r.Err.Message();
  // Four policies use the import: a and b share the engine-wide configuration, and c1 and c2 have
  // equal maps, which makes 1 + 1 instances.
  EXPECT_EQ(made.load(), 2);  // one instance per distinct configuration

  // The import statement opens the file, hence position 1:1 in the message.
  EvalResult missing = k->Eval({ready(*k, "x", "import \"nope\"\nmain = rule { true }")}, nullptr);
  EXPECT_EQ(missing.Err.Message(), "x.kelvane:1:1: Import \"nope\" is not available");
}

// The engine's registry, driven directly: an engine only makes the policy.
TEST(Registry, ReaperTakesOnlyIdleInstances) {
  std::atomic<int> made{0};
  Registry reg;
  ASSERT_FALSE(reg.SetConfig(withImport(&made).Imports));
  auto k = *Kelvane::New(nullptr);
  auto p = ready(*k, "p", "main = rule { true }");
  {
    // The lease lasts as long as this importer, so the inner scope decides when the instance
    // becomes idle.
    PolicyImporter held(reg, *p);
    ASSERT_TRUE(held.Import("cfg").ok());
    reg.Reap(absl::Now() + absl::Hours(1));  // everything is old, but this one is leased
    EXPECT_EQ(reg.Instances("cfg"), 1u);
  }
  // The same call as inside the scope now removes the instance; the ended lease is the only
  // difference.
  reg.Reap(absl::Now() + absl::Hours(1));
  EXPECT_EQ(reg.Instances("cfg"), 0u);
  // SetConfig with the same description keeps the entry.
  PolicyImporter again(reg, *p);
  ASSERT_TRUE(again.Import("cfg").ok());
  // withImport builds a new factory, so this description does not match the old one. The entry is
  // replaced and its count is 0, even though `again` is still in scope.
  EXPECT_FALSE(reg.SetConfig(withImport(&made).Imports));
  EXPECT_EQ(reg.Instances("cfg"), 0u) << "a factory is never equal: the entry is new";
}

// The engine's reaper wakes every importReapTTL on its own and closes the
// instances unused for longer (in whole seconds); the next use makes and
// configures a new one.
TEST(Engine, ReaperClosesIdleInstances) {
  std::atomic<int> made{0}, closed{0};
  Config c = withImport(&made, {}, &closed);
  c.ImportReapTTL = absl::Seconds(1);
  auto k = *Kelvane::New(&c);
  auto p = ready(*k, "p", "import \"cfg\"\nmain = rule { cfg.x is not \"\" }");
  EXPECT_TRUE(k->Eval({p}, nullptr).Result);
  EXPECT_EQ(made.load(), 1);
  const absl::Time until = absl::Now() + absl::Seconds(10);
  while (closed.load() == 0 && absl::Now() < until) absl::SleepFor(absl::Milliseconds(20));
  EXPECT_EQ(closed.load(), 1);
  EXPECT_TRUE(k->Eval({p}, nullptr).Result);
  EXPECT_EQ(made.load(), 2);
  p->Unlock();
  k->Close();
  EXPECT_EQ(closed.load(), 2);  // Close closes the new one
}

TEST(Engine, EnforcementLevels) {
  auto k = *Kelvane::New(nullptr);
  auto hard = ready(*k, "hard", "main = rule { false }", "hard-mandatory");
  auto soft = ready(*k, "soft", "main = rule { false }", "soft-mandatory");
  // Dividing by zero makes this policy fail with an error, where the others fail by returning
  // false.
  auto adv = ready(*k, "adv", "main = rule { 1 / 0 == 1 }", "advisory");
  auto odd = ready(*k, "odd", "main = rule { false }", "custom");
  auto pass = ready(*k, "pass", "main = rule { true }");

  EvalOpts all;
  all.EvalAll = true;
  // EvalAll keeps the run going past the first failure, so both results are present. The pair is
  // then tried in the other order, because one hard failure must rule out an override wherever it
  // stands.
  EvalResult r1 = k->Eval({hard, soft}, &all);
  EXPECT_FALSE(r1.Result);
  EXPECT_FALSE(r1.CanOverride);
  EXPECT_EQ(r1.Policies.size(), 2u);
  EvalResult r2 = k->Eval({soft, hard}, &all);
  EXPECT_FALSE(r2.CanOverride);
  EvalResult r3 = k->Eval({soft}, &all);
  EXPECT_TRUE(r3.CanOverride);
  // An unknown level such as "custom" does not prevent an override the way hard-mandatory does.
  EvalResult r3b = k->Eval({soft, odd}, &all);
  EXPECT_TRUE(r3b.CanOverride);
  EvalOpts over;
  over.Override = true;
  // The override turns the soft failure into an overall pass, and AllowedFailure records that the
  // policy itself did not pass.
  EvalResult r4 = k->Eval({soft}, &over);
  EXPECT_TRUE(r4.Result);
  EXPECT_TRUE(r4.Policies[0].AllowedFailure);
  // An advisory policy's error stays in its own result and reaches neither the overall result nor
  // the overall error.
  EvalResult r5 = k->Eval({adv, pass}, nullptr);
  EXPECT_TRUE(r5.Result);
  EXPECT_FALSE(r5.Err);
  EXPECT_TRUE(r5.Policies[0].Err);
  EvalResult r6 = k->Eval({hard, hard}, nullptr);
  EXPECT_EQ(r6.Policies.size(), 1u);

  // With no policies nothing can fail, so the result is true.
  EvalResult empty = k->Eval({}, nullptr);
  EXPECT_EQ(empty.String(),
            "Kelvane Result: true\n\nThis result means that Kelvane policies returned true and "
            "the protected\nbehavior is allowed by Kelvane policies.\n\n");
  EvalResult mixed = k->Eval({pass, hard}, &all);
  // The text prints hard as Policy 1 although pass was given first; the JSON below keeps the order
  // of the call.
  EXPECT_EQ(mixed.String(),
            "Kelvane Result: false\n\nKelvane evaluated to false because one or more Kelvane "
            "policies evaluated\nto false. This false was not due to an undefined value or "
            "runtime error.\n\n2 policies evaluated.\n\n"
            "## Policy 1: hard (hard-mandatory)\n\nResult: false\n\n"
            "## Policy 2: pass (hard-mandatory)\n\nResult: true\n\n");

  EXPECT_EQ(*mixed.MarshalJSON(),
            "{\"can_override\":false,\"error\":null,\"policies\":[{\"allowed_failure\":false,"
            "\"error\":null,\"policy\":\"pass\",\"result\":true,\"trace\":null},"
            "{\"allowed_failure\":false,\"error\":null,\"policy\":\"hard\",\"result\":false,"
            "\"trace\":null}],\"result\":false}");
  // The trace is null in the JSON above because it was not requested; with Trace set it becomes an
  // object.
  EvalOpts traced;
  traced.Trace = true;
  std::string withTrace = *k->Eval({pass}, &traced).Policies[0].MarshalJSON();
  EXPECT_NE(withTrace.find("\"trace\":{\"description\":\"\",\"error\":null"), std::string::npos)
      << withTrace;

  EvalOpts data;
  // The policy never defines x, so its value comes solely from the data passed with this call.
  data.Data["x"] = sdk::HostValue::Int64(3);
  auto uses = ready(*k, "uses", "main = rule { x == 3 }");
  EXPECT_TRUE(k->Eval({uses}, &data).Result);
}

}  // namespace
}  // namespace kelvane::engine
