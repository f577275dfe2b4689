#include "sdk/rpc/import_grpc_client.h"

#include <grpcpp/channel.h>
#include <grpcpp/client_context.h>
#include <grpcpp/impl/codegen/client_unary_call.h>
#include <grpcpp/impl/codegen/proto_utils.h>
#include <grpcpp/support/byte_buffer.h>

#include "sdk/encoding/host_to_value.h"
#include "sdk/encoding/value_to_host.h"
#include "sdk/import.h"
#include "sdk/proto/import.grpc.pb.h"
#include "sdk/rpc/status.h"
#include "sdk/rpc/value.h"

namespace kelvane::sdk::rpc {

namespace proto = ::norvale::kelvane::proto;

struct ImportGRPCClient::Stub {
  std::shared_ptr<grpc::Channel> channel;
  std::unique_ptr<proto::Import::Stub> s;
  // Get is called for the message's bytes, which are checked against the
  // evaluation's memory limit before they are parsed.
  grpc::internal::RpcMethod get{"/norvale.kelvane.proto.Import/Get", grpc::internal::RpcMethod::NORMAL_RPC,
                                channel};
};

namespace {

void setDeadline(grpc::ClientContext& ctx, absl::Time deadline) {
  if (deadline != absl::InfiniteFuture() && deadline != ZeroTime()) {
    ctx.set_deadline(absl::ToChronoTime(deadline));
  }
}

constexpr absl::Duration kCloseTimeout = absl::Seconds(2);

}  // namespace

ImportGRPCClient::ImportGRPCClient(std::shared_ptr<grpc::Channel> channel,
                                   absl::Time configureDeadline, std::shared_ptr<Liveness> liveness)
    : stub_(std::make_unique<Stub>(Stub{channel, proto::Import::NewStub(channel)})),
      configureDeadline_(configureDeadline),
      liveness_(std::move(liveness)) {}

// checked is the error of a call's status, and tells liveness when the
// call ran out of time.
Error ImportGRPCClient::checked(const grpc::Status& status) {
  if (status.error_code() == grpc::StatusCode::DEADLINE_EXCEEDED) liveness_->Stall();
  return StatusError(status);
}

ImportGRPCClient::~ImportGRPCClient() = default;

Error ImportGRPCClient::Configure(const HostValue& config) {
  Result<encoding::Value> v = encoding::HostToValue(config);
  if (!v.ok()) return Error::New("config couldn't be encoded to plugin: " + v.error().Message());
  proto::Configure::Request req;
  if (Error err = ToMessage(*v, req.mutable_config())) {
    return Error::New("config couldn't be encoded to plugin: " + err.Message());
  }
  proto::Configure::Response resp;
  grpc::ClientContext ctx;
  setDeadline(ctx, configureDeadline_);
  liveness_->Limit(configureDeadline_);
  if (Error err = checked(stub_->s->Configure(&ctx, req, &resp))) return err;
  instanceId_ = resp.instance_id();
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
  grpc::ClientContext ctx;
  setDeadline(ctx, deadline);
  liveness_->Limit(deadline);
  grpc::ByteBuffer bytes;
  const grpc::Status st =
      grpc::internal::BlockingUnaryCall<proto::Get::MultiRequest, grpc::ByteBuffer, grpc::protobuf::MessageLite,
                                        grpc::ByteBuffer>(stub_->channel.get(), stub_->get, &ctx, multi, &bytes);
  if (Error err = checked(st)) return err;
  // An answer takes more memory decoded than on the wire: one whose bytes
  // alone pass the limit fails before it is parsed.
  if (memoryLimit != 0 && bytes.Length() > memoryLimit) return MemoryLimitReached(memoryLimit);
  std::vector<GetResult> out;
  std::vector<encoding::Value> values;
  {
    proto::Get::MultiResponse resp;
    if (Error err = StatusError(grpc::GenericDeserialize<grpc::ProtoBufferReader, proto::Get::MultiResponse>(
            &bytes, &resp))) {
      return err;
    }
    bytes.Clear();
    out.reserve(resp.responses_size());
    values.reserve(resp.responses_size());
    for (const proto::Get::Response& r : resp.responses()) {
      Result<encoding::Value> ev = FromMessage(r.value(), memoryLimit);
      if (!ev.ok()) return ev.error();
      values.push_back(std::move(*ev));
      out.push_back(GetResult{r.key_id(), {r.keys().begin(), r.keys().end()}, HostValue()});
    }
  }
  // The messages are gone: one decoded form at a time.
  for (size_t i = 0; i < out.size(); ++i) {
    Result<HostValue> v = encoding::ValueToHost(values[i]);
    if (!v.ok()) return v.error();
    values[i] = encoding::Value();
    out[i].Value = std::move(*v);
  }
  return out;
}

Error ImportGRPCClient::Close() {
  if (instanceId_ == 0 || liveness_->Stalled()) return Error();
  proto::Close::Request req;
  req.set_instance_id(instanceId_);
  proto::Empty resp;
  grpc::ClientContext ctx;
  // Closing happens when kelvane is done with a plugin; one that no longer
  // answers must not keep it from ending.
  setDeadline(ctx, liveness_->WaitUntil(kCloseTimeout));
  return checked(stub_->s->Close(&ctx, req, &resp));
}

}  // namespace kelvane::sdk::rpc
