/*
 * Holds one gRPC channel to a plugin and makes its calls over it. Dial builds the channel,
 * Dispense gives it to the import it returns, and Ping and Close each create a short-lived stub on
 * it for a single call. Close lets go of the channel afterwards, so it must come last: the other
 * methods need channel_ to be set.
 */
#include "launcher/grpc_client.h"

#include <grpcpp/channel.h>
#include <grpcpp/client_context.h>
#include <grpcpp/create_channel.h>
#include <grpcpp/security/credentials.h>

#include "sdk/proto/grpc_controller.grpc.pb.h"
#include "sdk/proto/health.grpc.pb.h"
#include "sdk/rpc/import_grpc_client.h"
#include "sdk/rpc/serve.h"
#include "sdk/rpc/status.h"

namespace kelvane::launcher {
namespace {

constexpr absl::Duration kShutdownCallTimeout = absl::Seconds(2);
constexpr int kMaxMessageBytes = 256 << 20;

// gRPC calls have no deadline by default, so an infinite one is expressed by leaving ctx
// untouched.
void setDeadline(grpc::ClientContext& ctx, absl::Time deadline) {
  if (deadline != absl::InfiniteFuture()) ctx.set_deadline(absl::ToChronoTime(deadline));
}

}  // namespace

GRPCClient::GRPCClient(std::shared_ptr<grpc::Channel> channel) : channel_(std::move(channel)) {}
GRPCClient::~GRPCClient() = default;

std::unique_ptr<GRPCClient> GRPCClient::Dial(const std::string& target) {
  grpc::ChannelArguments args;
  // gRPC refuses received messages above 4 MB unless told otherwise; 256 << 20 allows 268435456
  // bytes, or 256 MiB.
  args.SetMaxReceiveMessageSize(kMaxMessageBytes);
  args.SetMaxSendMessageSize(kMaxMessageBytes);
  // One connection per plugin: no sharing with other channels.
  args.SetInt(GRPC_ARG_USE_LOCAL_SUBCHANNEL_POOL, 1);
  return std::unique_ptr<GRPCClient>(
      new GRPCClient(grpc::CreateCustomChannel(target, grpc::InsecureChannelCredentials(), args)));
}

Result<std::shared_ptr<sdk::Import>> GRPCClient::Dispense(const std::string& name, absl::Time deadline) {
  if (name != sdk::rpc::kImportPluginName) return Error::New("unknown plugin type: " + name);
  return std::shared_ptr<sdk::Import>(std::make_shared<sdk::rpc::ImportGRPCClient>(channel_, deadline));
}

Error GRPCClient::Ping(absl::Time deadline) {
  auto stub = grpc::health::v1::Health::NewStub(channel_);
  grpc::health::v1::HealthCheckRequest req;
  req.set_service(std::string(sdk::rpc::kHealthServiceName));
  grpc::health::v1::HealthCheckResponse resp;
  grpc::ClientContext ctx;
  setDeadline(ctx, deadline);
  return sdk::rpc::StatusError(stub->Check(&ctx, req, &resp));
}

Error GRPCClient::Close() {
  auto stub = ::plugin::GRPCController::NewStub(channel_);
  ::plugin::Empty req, resp;
  grpc::ClientContext ctx;
  // Bounds the wait, so a plugin that hangs cannot block Close for more than two seconds.
  setDeadline(ctx, absl::Now() + kShutdownCallTimeout);
  (void)stub->Shutdown(&ctx, req, &resp);
  channel_.reset();
  return Error();
}

}  // namespace kelvane::launcher
