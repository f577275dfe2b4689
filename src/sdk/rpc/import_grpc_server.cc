#include "sdk/rpc/import_grpc_server.h"

#include <mutex>

#include "sdk/encoding/host_to_value.h"
#include "sdk/encoding/value_to_host.h"
#include "sdk/rpc/message_log.h"
#include "sdk/rpc/value.h"

namespace kelvane::sdk::rpc {
namespace {

grpc::Status fail(const std::string& msg) { return grpc::Status(grpc::StatusCode::UNKNOWN, msg); }
grpc::Status fail(const Error& err) { return fail(err.Message()); }

Result<HostValue> decode(const proto::Value& m, const HostType& target = HostType::Any()) {
  Result<encoding::Value> v = FromMessage(m);
  if (!v.ok()) return v.error();
  return encoding::ValueToHost(*v, target);
}

}  // namespace

ImportGRPCServer::ImportGRPCServer(ImportFactory f) : f_(std::move(f)) {
  // What the message library finds wrong in a request or an answer
  // reaches kelvane as a failed call or an answer it cannot decode; the
  // library's own lines on the plugin's standard error would only be
  // forwarded to kelvane's as noise.
  SilenceMessageLog();
}

grpc::Status ImportGRPCServer::Configure(grpc::ServerContext*, const proto::Configure::Request* req,
                                         proto::Configure::Response* resp) {
  Result<HostValue> config =
      decode(req->config(), HostType::MapOf(HostType::Of(HostKind::kString), HostType::Any()));
  if (!config.ok()) return fail("error converting config: " + config.error().Message());
  std::shared_ptr<Import> imp = f_();
  if (imp == nullptr) return fail("the plugin made no import");
  if (Error err = imp->Configure(*config)) return fail(err);
  // Taken only after the import accepts its configuration, so a failed Configure uses up no id.
  // The first id is 1, which leaves 0 to mean no instance on the client. The counter is atomic
  // because it is raised outside the lock.
  const uint64_t id = ++instanceId_;
  {
    std::unique_lock l(instancesLock_);
    instances_[id] = std::move(imp);
  }
  resp->set_instance_id(id);
  return grpc::Status::OK;
}

grpc::Status ImportGRPCServer::Get(grpc::ServerContext*, const proto::Get::MultiRequest* req,
                                   proto::Get::MultiResponse* resp) {
  // The requests of each instance, in their order.
  std::map<uint64_t, std::vector<GetReq>> groups;
  for (const proto::Get::Request& r : req->requests()) {
    GetReq g;
    g.ExecId = r.exec_id();
    // The cast restores the sign: year 1 travels as 2^64 - 62135596800 and becomes -62135596800
    // again, equal to ZeroTime().
    g.ExecDeadline = absl::FromUnixSeconds(static_cast<int64_t>(r.exec_deadline()));
    g.Keys.assign(r.keys().begin(), r.keys().end());
    g.KeyId = r.key_id();
    // The flag decides, not the number of arguments, so a call without arguments stays a call.
    if (r.call()) {
      g.Args.emplace();
      for (int i = 0; i < r.args_size(); ++i) {
        Result<HostValue> a = decode(r.args(i));
        if (!a.ok()) {
          return fail("error converting arg " + std::to_string(i) + ": " + a.error().Message());
        }
        g.Args->push_back(std::move(*a));
      }
    }
    groups[r.instance_id()].push_back(std::move(g));
  }
  // Groups are visited by ascending id, so requests for instances 2, 1, 2 are answered in the
  // order 1, 2, 2. The ids set on each response say what it belongs to.
  for (const auto& [id, reqs] : groups) {
    std::shared_ptr<Import> imp;
    {
      std::shared_lock l(instancesLock_);
      // Copying the shared_ptr keeps the import alive if Close erases it while its Get is still
      // running.
      if (auto it = instances_.find(id); it != instances_.end()) imp = it->second;
    }
    if (imp == nullptr) return fail("unknown instance ID given: " + std::to_string(id));
    Result<std::vector<GetResult>> results = imp->Get(reqs);
    // Fails the whole call even if earlier groups have added responses, since gRPC sends no
    // message with a failed status.
    if (!results.ok()) return fail(results.error());
    for (const GetResult& r : *results) {
      Result<encoding::Value> v = encoding::HostToValue(r.Value);
      if (!v.ok()) return fail(v.error());
      proto::Get::Response* out = resp->add_responses();
      out->set_instance_id(id);
      out->set_key_id(r.KeyId);
      for (const std::string& k : r.Keys) out->add_keys(k);
      if (Error err = ToMessage(*v, out->mutable_value())) return fail(err);
    }
  }
  return grpc::Status::OK;
}

grpc::Status ImportGRPCServer::Close(grpc::ServerContext*, const proto::Close::Request* req,
                                     proto::Empty*) {
  std::shared_ptr<Import> imp;
  {
    std::unique_lock l(instancesLock_);
    if (auto it = instances_.find(req->instance_id()); it != instances_.end()) {
      imp = std::move(it->second);
      instances_.erase(it);
    }
  }
  // Runs outside the lock. For an unknown id imp is null, the cast gives null, and the call still
  // returns OK; an import that is no Closer is simply released.
  if (auto* c = dynamic_cast<Closer*>(imp.get())) (void)c->Close();
  return grpc::Status::OK;
}

}  // namespace kelvane::sdk::rpc
