// The import protocol end to end in one process: the client adapter
// against the server adapter over an in-process channel.

#include <gtest/gtest.h>
#include <grpcpp/server.h>
#include <grpcpp/server_builder.h>

#include <chrono>
#include <mutex>
#include <thread>

#include "sdk/encoding/value.h"
#include "sdk/import.h"
#include "sdk/rpc/import_grpc_client.h"
#include "sdk/rpc/import_grpc_server.h"
#include "sdk/rpc/value.h"

namespace kelvane::sdk::rpc {
namespace {

// Recorder answers every key with a value chosen by the key's text and
// remembers the requests it saw.
class Recorder final : public Import, public Closer {
 public:
  // The key "fail", whatever its value, makes the plugin side refuse its configuration.
  Error Configure(const HostValue& config) override {
    for (const HostMapEntry& e : config.AsMap()) {
      if (e.key.AsString() == "fail") return Error::New("bad config");
    }
    return Error();
  }
  Result<std::vector<GetResult>> Get(std::span<const GetReq> reqs) override {
    std::vector<GetResult> out;
    // Outlasts the deadline in GetEndsAtTheDeadline. The sleep comes before the lock, so mu isn't
    // held meanwhile.
    if (!reqs.empty() && reqs[0].Keys == std::vector<std::string>{"slow"}) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    }
    std::lock_guard l(mu);
    for (const GetReq& r : reqs) {
      seen.push_back(r);
      out.push_back({r.KeyId, r.Keys, answer(r.Keys.empty() ? "" : r.Keys[0])});
    }
    return out;
  }
  Error Close() override {
    ++closed;
    return Error();
  }

  static HostValue answer(const std::string& key) {
    if (key == "list") {
      return HostValue::List(HostType::Any(), {HostValue::Int64(1), HostValue::Int64(2)});
    }
    if (key == "map") {
      return HostValue::Map(HostType::Of(HostKind::kString), HostType::Any(),
                            {{HostValue::String("a"), HostValue::Bool(true)},
                             {HostValue::String("b"), HostValue::String("x")}});
    }
    if (key == "ints") {  // about 1.4 MB on the wire, 10 MB decoded
      std::vector<HostValue> ints;
      for (int64_t i = 0; i < kInts; ++i) ints.push_back(HostValue::Int64(i));
      return HostValue::List(HostType::Of(HostKind::kInt64), std::move(ints));
    }
    if (key == "float") return HostValue::Float64(1.5);
    if (key == "null") return HostValue::Null();
    return HostValue::Undefined();
  }

  static constexpr int64_t kInts = 200000;
  // Guards seen while Get runs on gRPC's threads; the tests read seen without it, after their call
  // has returned.
  std::mutex mu;
  std::vector<GetReq> seen;
  int closed = 0;
};

class RPC : public testing::Test {
 protected:
  void SetUp() override {
    service_ = std::make_unique<ImportGRPCServer>([this] {
      auto r = std::make_shared<Recorder>();
      // Keeps a share of each Recorder, so a test can still inspect one that the server has
      // dropped.
      made_.push_back(r);
      return r;
    });
    grpc::ServerBuilder b;
    b.RegisterService(service_.get());
    server_ = b.BuildAndStart();
    // Connects inside the process, so the tests need no listening port.
    channel_ = server_->InProcessChannel(grpc::ChannelArguments());
  }
  void TearDown() override { server_->Shutdown(); }

  HostValue config(std::vector<HostMapEntry> entries = {}) {
    return HostValue::Map(HostType::Of(HostKind::kString), HostType::Any(), std::move(entries));
  }

  // Declared before server_ and so destroyed after it: RegisterService takes a plain pointer, and
  // the service must outlive the server.
  std::unique_ptr<ImportGRPCServer> service_;
  std::unique_ptr<grpc::Server> server_;
  std::shared_ptr<grpc::Channel> channel_;
  std::vector<std::shared_ptr<Recorder>> made_;
};

TEST_F(RPC, InstancesHaveTheirOwnIds) {
  ImportGRPCClient a(channel_), b(channel_), c(channel_);
  // An Error converts to true when it holds a failure, so ASSERT_FALSE here means success.
  ASSERT_FALSE(a.Configure(config()));
  ASSERT_FALSE(b.Configure(config()));
  EXPECT_EQ(a.instanceId(), 1u);
  EXPECT_EQ(b.instanceId(), 2u);

  // A failed Configure leaves no instance and the client at id 0, whose
  // Close sends nothing.
  Error err = c.Configure(config({{HostValue::String("fail"), HostValue::Bool(true)}}));
  EXPECT_EQ(err.Message(), "rpc error: code = Unknown desc = bad config");
  EXPECT_EQ(c.instanceId(), 0u);
  EXPECT_FALSE(c.Close());
  // The factory runs before the configuration is tried, so the refused client also left a Recorder
  // here, though the server kept no instance for it.
  EXPECT_EQ(made_.size(), 3u);

  ASSERT_FALSE(b.Close());
  EXPECT_EQ(made_[1]->closed, 1);
  GetReq r;
  r.Keys = {"x"};
  // After Close the client still holds id 2, so this request does go out, and it is the server
  // that no longer knows the id.
  Result<std::vector<GetResult>> got = b.Get(std::span(&r, 1));
  EXPECT_EQ(got.error().Message(), "rpc error: code = Unknown desc = unknown instance ID given: 2");
}

TEST_F(RPC, RequestsCrossFieldByField) {
  ImportGRPCClient imp(channel_);
  ASSERT_FALSE(imp.Configure(config()));
  std::vector<GetReq> reqs(3);
  reqs[0].ExecId = 7;
  reqs[0].Keys = {"list"};
  reqs[0].KeyId = 42;
  reqs[1].Keys = {"map", "deeper"};
  reqs[1].Args.emplace();  // a call without arguments
  const int64_t later = absl::ToUnixSeconds(absl::Now()) + 3600;
  // An hour ahead, because this becomes the deadline of the whole batch and must not cut it short.
  // The extra 900 ms must be gone when the server reads it.
  reqs[1].ExecDeadline = absl::FromUnixSeconds(later) + absl::Milliseconds(900);
  reqs[2].Keys = {"undefined"};
  reqs[2].Args = std::vector<HostValue>{HostValue::String("s"), HostValue::Int64(3)};
  Result<std::vector<GetResult>> got = imp.Get(reqs);
  ASSERT_TRUE(got.ok()) << got.error().Message();
  ASSERT_EQ(got->size(), 3u);
  EXPECT_EQ((*got)[0].KeyId, 42u);
  // The Recorder built this as a list of any. The declared type doesn't survive the trip: two
  // int64 elements come back as list<int64>, while the map below, holding a boolean and a string,
  // comes back with any.
  EXPECT_EQ((*got)[0].Value.DebugString(), "list<int64>[int64(1) int64(2)]");
  // The full path returns, although the answer was chosen by its first key alone.
  EXPECT_EQ((*got)[1].Keys, (std::vector<std::string>{"map", "deeper"}));
  EXPECT_EQ((*got)[1].Value.DebugString(), "map<string,any>{\"a\": true, \"b\": \"x\"}");
  EXPECT_EQ((*got)[2].Value.kind(), HostKind::kUndefined);

  const std::vector<GetReq>& seen = made_[0]->seen;
  ASSERT_EQ(seen.size(), 3u);
  // All three requests name one instance, so the server keeps them in one group and seen has the
  // order of reqs.
  EXPECT_EQ(seen[0].ExecId, 7u);
  EXPECT_FALSE(seen[0].Call());
  // Without a time limit the deadline is year 1; deadlines travel in whole
  // seconds, rounded down.
  EXPECT_EQ(seen[0].ExecDeadline, ZeroTime());
  EXPECT_EQ(seen[1].ExecDeadline, absl::FromUnixSeconds(later));
  ASSERT_TRUE(seen[1].Call());
  EXPECT_TRUE(seen[1].Args->empty());
  ASSERT_TRUE(seen[2].Call());
  ASSERT_EQ(seen[2].Args->size(), 2u);
  EXPECT_EQ((*seen[2].Args)[1].AsInt(), 3);
}

// A call that the plugin does not answer in time ends at the
// evaluation's deadline.
TEST_F(RPC, GetEndsAtTheDeadline) {
  ImportGRPCClient imp(channel_);
  ASSERT_FALSE(imp.Configure(config()));
  GetReq r;
  r.Keys = {"slow"};
  // The gRPC deadline keeps its fraction of a second, unlike the one in the message, so the call
  // ends after about 100 ms and not after the 1500 ms sleep.
  r.ExecDeadline = absl::Now() + absl::Milliseconds(100);
  Result<std::vector<GetResult>> got = imp.Get(std::span(&r, 1));
  EXPECT_EQ(got.error().Message(), "rpc error: code = DeadlineExceeded desc = Deadline Exceeded");
}

// An answer is decoded within the evaluation's memory limit: one whose
// bytes pass it fails before it is parsed, one whose decoded form would
// pass it fails as the decoding gets there.
TEST_F(RPC, AnswersAreDecodedWithinTheMemoryLimit) {
  ImportGRPCClient imp(channel_);
  ASSERT_FALSE(imp.Configure(config()));
  const struct {
    size_t limit;
    std::string want;  // the error, or empty
  } cases[] = {
      {size_t{1} << 20, "out of memory: the evaluation reached its memory limit of 1 MiB"},
      {size_t{4} << 20, "out of memory: the evaluation reached its memory limit of 4 MiB"},
      {size_t{64} << 20, ""},
      {0, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.limit);
    GetReq r;
    r.Keys = {"ints"};
    r.MemoryLimit = c.limit;
    Result<std::vector<GetResult>> got = imp.Get(std::span(&r, 1));
    if (!c.want.empty()) {
      EXPECT_EQ(got.ok() ? "no error" : got.error().Message(), c.want);
      continue;
    }
    ASSERT_TRUE(got.ok()) << got.error().Message();
    EXPECT_EQ((*got)[0].Value.AsList().size(), static_cast<size_t>(Recorder::kInts));
  }
}

TEST(Value, MessagesKeepTypeAndPayload) {
  using encoding::Value;
  const Value v = Value::MakeMap({{Value::String("k"), Value::MakeList({Value::Int(-1), Value::Float(0.5),
                                                                      Value::Null(), Value::Undefined(),
                                                                      Value::Bool(true)})}});
  proto::Value m;
  ASSERT_FALSE(ToMessage(v, &m));
  Result<Value> back = FromMessage(m);
  ASSERT_TRUE(back.ok());
  EXPECT_EQ(back->CompactText(), v.CompactText());
  // What the value takes counts against a limit, its text included.
  EXPECT_TRUE(FromMessage(m, 4096).ok());
  EXPECT_EQ(FromMessage(m, 64).error().Message(),
            "out of memory: the evaluation reached its memory limit of 64 bytes");
  proto::Value text;
  ASSERT_FALSE(ToMessage(Value::String(std::string(5000, 's')), &text));
  EXPECT_EQ(FromMessage(text, 4096).error().Message(),
            "out of memory: the evaluation reached its memory limit of 4096 bytes");

  // Nesting past the limit is refused rather than sent to a reader that
  // would reject it.
  Value deep = Value::Int(1);
  for (int i = 0; i <= kMaxDepth; ++i) deep = Value::MakeList({deep});
  EXPECT_EQ(ToMessage(deep, &m).Message(), "value nests more than 90 levels deep");
}

}  // namespace
}  // namespace kelvane::sdk::rpc
