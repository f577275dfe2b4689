#ifndef KELVANE_SDK_RPC_IMPORT_GRPC_SERVER_H_
#define KELVANE_SDK_RPC_IMPORT_GRPC_SERVER_H_

// ImportGRPCServer serves any import over the plugin protocol: each
// Configure makes a new instance with the factory and gives it an id, Get
// answers requests through the instances they name, Close drops one.

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <shared_mutex>

#include "sdk/import.h"
#include "sdk/proto/import.grpc.pb.h"

namespace kelvane::sdk::rpc {

namespace proto = ::norvale::kelvane::proto;

using ImportFactory = std::function<std::shared_ptr<Import>()>;

class ImportGRPCServer final : public proto::Import::Service {
 public:
  explicit ImportGRPCServer(ImportFactory f);

  grpc::Status Configure(grpc::ServerContext*, const proto::Configure::Request* req,
                         proto::Configure::Response* resp) override;
  grpc::Status Get(grpc::ServerContext*, const proto::Get::MultiRequest* req,
                   proto::Get::MultiResponse* resp) override;
  grpc::Status Close(grpc::ServerContext*, const proto::Close::Request* req,
                     proto::Empty* resp) override;

 private:
  ImportFactory f_;
  std::atomic<uint64_t> instanceId_{0};  // the last id issued
  std::shared_mutex instancesLock_;
  std::map<uint64_t, std::shared_ptr<Import>> instances_;
};

}  // namespace kelvane::sdk::rpc

#endif  // KELVANE_SDK_RPC_IMPORT_GRPC_SERVER_H_
