#include "sdk/rpc/import_grpc_client.h"

#include <grpcpp/channel.h>
#include <grpcpp/client_context.h>
#include <grpcpp/impl/codegen/client_unary_call.h>
#include <grpcpp/impl/codegen/proto_utils.h>
#include <grpcpp/support/byte_buffer.h>
#include <grpcpp/support/slice.h>

#include "sdk/encoding/host_to_value.h"
#include "sdk/encoding/value_to_host.h"
#include "sdk/import.h"
#include "sdk/proto/import.pb.h"
#include "sdk/rpc/answer.h"
#include "sdk/rpc/message_log.h"
#include "sdk/rpc/status.h"
#include "sdk/rpc/value.h"

namespace kelvane::sdk::rpc {

namespace proto = ::norvale::kelvane::proto;

// The plugin's answers arrive as bytes, read by the answer reader (a Get
// answer after its size is checked against the evaluation's memory limit).
struct ImportGRPCClient::Stub {
  explicit Stub(std::shared_ptr<grpc::Channel> c) : channel(std::move(c)) {}
  grpc::internal::RpcMethod method(const char* name) const {
    return grpc::internal::RpcMethod(name, grpc::internal::RpcMethod::NORMAL_RPC, channel);
  }

  std::shared_ptr<grpc::Channel> channel;
  grpc::internal::RpcMethod configure = method("/norvale.kelvane.proto.Import/Configure");
  grpc::internal::RpcMethod get = method("/norvale.kelvane.proto.Import/Get");
  grpc::internal::RpcMethod close = method("/norvale.kelvane.proto.Import/Close");
};

namespace {

void setDeadline(grpc::ClientContext& ctx, absl::Time deadline) {
  // Both values mean no time limit. Year 1 must not reach gRPC, where a deadline in the past would
  // end the call at once.
  if (deadline != absl::InfiniteFuture() && deadline != ZeroTime()) {
    ctx.set_deadline(absl::ToChronoTime(deadline));
  }
}

constexpr absl::Duration kCloseTimeout = absl::Seconds(2);

// call sends req by method and receives the answer's bytes; it tells
// liveness when the call ran out of time.
Error call(grpc::Channel& channel, const grpc::internal::RpcMethod& method, absl::Time deadline,
           const grpc::protobuf::MessageLite& req, grpc::ByteBuffer& answer, Liveness& liveness) {
  grpc::ClientContext ctx;
  setDeadline(ctx, deadline);
  const grpc::Status st =
      grpc::internal::BlockingUnaryCall<grpc::protobuf::MessageLite, grpc::ByteBuffer, grpc::protobuf::MessageLite,
                                        grpc::ByteBuffer>(&channel, method, &ctx, req, &answer);
  if (st.error_code() == grpc::StatusCode::DEADLINE_EXCEEDED) liveness.Stall();
  return StatusError(st);
}

// Flat holds an answer's bytes in one piece: the one slice they came in,
// or their copy when they came in several.
class Flat {
 public:
  // Flat takes the bytes out of b.
  explicit Flat(grpc::ByteBuffer& b) {
    std::vector<grpc::Slice> slices;
    (void)b.Dump(&slices);
    b.Clear();
    if (slices.size() == 1) {
      one_ = std::move(slices[0]);
      return;
    }
    size_t n = 0;
    for (const grpc::Slice& s : slices) n += s.size();
    joined_.reserve(n);
    for (const grpc::Slice& s : slices) joined_.append(reinterpret_cast<const char*>(s.begin()), s.size());
  }
  std::string_view bytes() const {
    if (one_.size() != 0) return {reinterpret_cast<const char*>(one_.begin()), one_.size()};
    return joined_;
  }

 private:
  grpc::Slice one_;
  std::string joined_;
};

}  // namespace

ImportGRPCClient::ImportGRPCClient(std::shared_ptr<grpc::Channel> channel,
                                   absl::Time configureDeadline, std::shared_ptr<Liveness> liveness)
    : stub_(std::make_unique<Stub>(std::move(channel))),
      configureDeadline_(configureDeadline),
      liveness_(std::move(liveness)) {
  SilenceMessageLog();
}

// Defined here because unique_ptr needs the complete Stub to delete it.
ImportGRPCClient::~ImportGRPCClient() = default;

Error ImportGRPCClient::Configure(const HostValue& config) {
  Result<encoding::Value> v = encoding::HostToValue(config);
  if (!v.ok()) return Error::New("config couldn't be encoded to plugin: " + v.error().Message());
  proto::Configure::Request req;
  if (Error err = ToMessage(*v, req.mutable_config())) {
    return Error::New("config couldn't be encoded to plugin: " + err.Message());
  }
  grpc::ByteBuffer answer;
  liveness_->Limit(configureDeadline_);
  if (Error err = call(*stub_->channel, stub_->configure, configureDeadline_, req, answer, *liveness_)) return err;
  Result<uint64_t> id = ReadConfigureAnswer(Flat(answer).bytes());
  if (!id.ok()) return id.error();
  instanceId_ = *id;
  return Error();
}

Result<std::vector<GetResult>> ImportGRPCClient::Get(std::span<const GetReq> reqs) {
  proto::Get::MultiRequest multi;
  absl::Time deadline = absl::InfiniteFuture();
  size_t memoryLimit = 0;  // the least of the requests' limits
  for (const GetReq& r : reqs) {
    if (r.MemoryLimit != 0 && (memoryLimit == 0 || r.MemoryLimit < memoryLimit)) memoryLimit = r.MemoryLimit;
    proto::Get::Request* m = multi.add_requests();
    m->set_instance_id(instanceId_);
    m->set_exec_id(r.ExecId);
    // Whole seconds, rounded down, as the bit pattern of a signed number.
    m->set_exec_deadline(static_cast<uint64_t>(absl::ToUnixSeconds(r.ExecDeadline)));
    for (const std::string& k : r.Keys) m->add_keys(k);
    m->set_key_id(r.KeyId);
    m->set_call(r.Call());
    if (r.Args) {
      for (const HostValue& a : *r.Args) {
        Result<encoding::Value> v = encoding::HostToValue(a);
        if (!v.ok()) return v.error();
        if (Error err = ToMessage(*v, m->add_args())) return err;
      }
    }
    if (r.ExecDeadline != ZeroTime()) deadline = std::min(deadline, r.ExecDeadline);
  }
  grpc::ByteBuffer bytes;
  liveness_->Limit(deadline);
  if (Error err = call(*stub_->channel, stub_->get, deadline, multi, bytes, *liveness_)) return err;
  multi.Clear();
  // An answer takes more memory decoded than on the wire: one whose bytes
  // alone pass the limit fails before it is read.
  if (memoryLimit != 0 && bytes.Length() > memoryLimit) return MemoryLimitReached(memoryLimit);
  Result<std::vector<GetAnswer>> answers = ReadGetAnswer(Flat(bytes).bytes(), memoryLimit);
  if (!answers.ok()) return answers.error();
  std::vector<GetResult> out;
  out.reserve(answers->size());
  for (GetAnswer& a : *answers) out.push_back(GetResult{a.KeyId, std::move(a.Keys), HostValue()});
  // One decoded form of each value at a time.
  for (size_t i = 0; i < out.size(); ++i) {
    Result<HostValue> v = encoding::ValueToHost((*answers)[i].Value);
    if (!v.ok()) return v.error();
    (*answers)[i].Value = encoding::Value();
    out[i].Value = std::move(*v);
  }
  return out;
}

Error ImportGRPCClient::Close() {
  if (instanceId_ == 0 || liveness_->Stalled()) return Error();
  proto::Close::Request req;
  req.set_instance_id(instanceId_);
  grpc::ByteBuffer answer;
  // Closing happens when kelvane is done with a plugin; one that no longer
  // answers must not keep it from ending.
  const absl::Time until = liveness_->WaitUntil(kCloseTimeout);
  if (Error err = call(*stub_->channel, stub_->close, until, req, answer, *liveness_)) return err;
  return ReadEmptyAnswer(Flat(answer).bytes());
}

}  // namespace kelvane::sdk::rpc
