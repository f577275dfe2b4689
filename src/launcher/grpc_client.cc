#include "launcher/grpc_client.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <grpcpp/channel.h>
#include <grpcpp/client_context.h>
#include <grpcpp/create_channel_posix.h>
#include <grpcpp/security/credentials.h>

#include "sdk/proto/grpc_controller.grpc.pb.h"
#include "sdk/proto/health.grpc.pb.h"
#include "sdk/rpc/import_grpc_client.h"
#include "sdk/rpc/serve.h"
#include "sdk/rpc/status.h"

namespace kelvane::launcher {
namespace {

constexpr int kMaxMessageBytes = 256 << 20;

// gRPC calls have no deadline by default, so an infinite one is expressed by leaving ctx
// untouched.
void setDeadline(grpc::ClientContext& ctx, absl::Time deadline) {
  if (deadline != absl::InfiniteFuture()) ctx.set_deadline(absl::ToChronoTime(deadline));
}

}  // namespace

GRPCClient::GRPCClient(std::shared_ptr<grpc::Channel> channel, std::shared_ptr<sdk::rpc::Liveness> liveness)
    : channel_(std::move(channel)), liveness_(std::move(liveness)) {}
GRPCClient::~GRPCClient() {
  if (socket_ >= 0) ::close(socket_);
}

std::unique_ptr<GRPCClient> GRPCClient::OverConnection(int fd, std::shared_ptr<sdk::rpc::Liveness> liveness) {
  // A second descriptor of the socket ends the connection at Close at
  // once: the plugin need not wait for the channel's teardown.
  const int own = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
  grpc::ChannelArguments args;
  args.SetMaxReceiveMessageSize(kMaxMessageBytes);
  args.SetMaxSendMessageSize(kMaxMessageBytes);
  args.SetString(GRPC_ARG_DEFAULT_AUTHORITY, "localhost");
  auto c = std::unique_ptr<GRPCClient>(
      new GRPCClient(grpc::CreateCustomInsecureChannelFromFd("plugin", fd, args), std::move(liveness)));
  c->socket_ = own;
  return c;
}

Result<std::shared_ptr<sdk::Import>> GRPCClient::Dispense(const std::string& name, absl::Time deadline) {
  if (name != sdk::rpc::kImportPluginName) return Error::New("unknown plugin type: " + name);
  return std::shared_ptr<sdk::Import>(std::make_shared<sdk::rpc::ImportGRPCClient>(channel_, deadline, liveness_));
}

Error GRPCClient::Ping(absl::Time deadline) {
  auto stub = grpc::health::v1::Health::NewStub(channel_);
  grpc::health::v1::HealthCheckRequest req;
  req.set_service(std::string(sdk::rpc::kHealthServiceName));
  grpc::health::v1::HealthCheckResponse resp;
  grpc::ClientContext ctx;
  setDeadline(ctx, deadline);
  liveness_->Limit(deadline);
  const grpc::Status st = stub->Check(&ctx, req, &resp);
  if (st.error_code() == grpc::StatusCode::DEADLINE_EXCEEDED) liveness_->Stall();
  return sdk::rpc::StatusError(st);
}

Error GRPCClient::Close(absl::Time deadline) {
  if (!liveness_->Stalled()) ShutdownRequest()(deadline);
  if (socket_ >= 0) ::shutdown(socket_, SHUT_RDWR);
  channel_.reset();
  return Error();
}

std::function<void(absl::Time)> GRPCClient::ShutdownRequest() const {
  // The plugin waits for the connection to close before it exits: the
  // request must not keep it open.
  return [weak = std::weak_ptr<grpc::Channel>(channel_)](absl::Time deadline) {
    std::shared_ptr<grpc::Channel> channel = weak.lock();
    if (channel == nullptr) return;
    auto stub = ::plugin::GRPCController::NewStub(channel);
    ::plugin::Empty req, resp;
    grpc::ClientContext ctx;
    setDeadline(ctx, deadline);
    (void)stub->Shutdown(&ctx, req, &resp);
  };
}

}  // namespace kelvane::launcher
