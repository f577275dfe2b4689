// A plugin that speaks the plugin protocol by itself, without the kit,
// and answers Get with messages made by hand that kelvane cannot decode.
// It checks nothing of its environment. The first key of a request
// chooses the answer:
//
//   string  a list whose fourth element is a string that is not UTF-8
//   deep    lists nested 200 deep
//   key     a map whose second key is a string that is not UTF-8
//   fine    the list [1, "two"], made by hand like the others
//
// It ends on Shutdown, on SIGTERM, SIGINT or SIGHUP, or when its parent
// is gone, and removes its socket's directory.

#include <grpcpp/server.h>
#include <grpcpp/server_builder.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>

#include "sdk/proto/grpc_controller.grpc.pb.h"
#include "sdk/proto/health.grpc.pb.h"
#include "sdk/proto/import.grpc.pb.h"

namespace {

namespace proto = ::norvale::kelvane::proto;

std::atomic<bool> stop{false};

// Wire bytes by hand: a field is its tag and its payload.
std::string varint(uint64_t v) {
  std::string out;
  do {
    out += static_cast<char>((v & 0x7F) | (v > 0x7F ? 0x80 : 0));
    v >>= 7;
  } while (v != 0);
  return out;
}
std::string num(uint32_t field, uint64_t v) { return varint(uint64_t{field} << 3) + varint(v); }
std::string len(uint32_t field, const std::string& payload) {
  return varint(uint64_t{field} << 3 | 2) + varint(payload.size()) + payload;
}

// Value messages: a type and its payload.
std::string integer(int64_t i) { return num(1, 4) + num(3, static_cast<uint64_t>(i)); }
std::string str(const std::string& s) { return num(1, 6) + len(5, s); }
std::string list(const std::vector<std::string>& elems) {
  std::string l;
  for (const std::string& e : elems) l += len(1, e);
  return num(1, 7) + len(6, l);
}
std::string map(const std::vector<std::pair<std::string, std::string>>& kvs) {
  std::string m;
  for (const auto& [k, v] : kvs) m += len(1, len(1, k) + len(2, v));
  return num(1, 8) + len(7, m);
}

std::string valueFor(const std::string& key) {
  if (key == "string") return list({str("a"), str("b"), str("c"), str("d\xff")});
  if (key == "deep") {
    std::string v = integer(1);
    for (int i = 0; i < 200; ++i) v = list({v});
    return v;
  }
  if (key == "key") return map({{str("ok"), integer(1)}, {str("\xc3("), integer(2)}});
  if (key == "fine") return list({integer(1), str("two")});
  return num(1, 1);  // undefined
}

class Import final : public proto::Import::WithRawCallbackMethod_Get<proto::Import::Service> {
 public:
  grpc::Status Configure(grpc::ServerContext*, const proto::Configure::Request*,
                         proto::Configure::Response* resp) override {
    resp->set_instance_id(1);
    return grpc::Status::OK;
  }
  grpc::ServerUnaryReactor* Get(grpc::CallbackServerContext* ctx, const grpc::ByteBuffer* req,
                                grpc::ByteBuffer* resp) override {
    std::vector<grpc::Slice> slices;
    (void)req->Dump(&slices);
    std::string in;
    for (const grpc::Slice& s : slices) in.append(reinterpret_cast<const char*>(s.begin()), s.size());
    proto::Get::MultiRequest multi;
    (void)multi.ParseFromString(in);
    std::string out;
    for (const proto::Get::Request& r : multi.requests()) {
      const std::string key = r.keys_size() > 0 ? r.keys(0) : "";
      std::string keys;
      for (const std::string& k : r.keys()) keys += len(3, k);
      out += len(1, num(1, r.instance_id()) + num(2, r.key_id()) + keys + len(4, valueFor(key)));
    }
    grpc::Slice slice(out);
    *resp = grpc::ByteBuffer(&slice, 1);
    grpc::ServerUnaryReactor* reactor = ctx->DefaultReactor();
    reactor->Finish(grpc::Status::OK);
    return reactor;
  }
  grpc::Status Close(grpc::ServerContext*, const proto::Close::Request*, proto::Empty*) override {
    return grpc::Status::OK;
  }
};

class Controller final : public ::plugin::GRPCController::Service {
  grpc::Status Shutdown(grpc::ServerContext*, const ::plugin::Empty*, ::plugin::Empty*) override {
    stop = true;
    return grpc::Status::OK;
  }
};

class Health final : public grpc::health::v1::Health::Service {
  grpc::Status Check(grpc::ServerContext*, const grpc::health::v1::HealthCheckRequest*,
                     grpc::health::v1::HealthCheckResponse* resp) override {
    resp->set_status(grpc::health::v1::HealthCheckResponse::SERVING);
    return grpc::Status::OK;
  }
};

}  // namespace

int main() {
  for (int sig : {SIGTERM, SIGINT, SIGHUP}) ::signal(sig, [](int) { stop = true; });
  const char* tmp = std::getenv("TMPDIR");
  std::string dir = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/answer-plugin-XXXXXX";
  if (::mkdtemp(dir.data()) == nullptr) {
    std::perror("mkdtemp");
    return 1;
  }
  const std::string socket = dir + "/plugin.sock";
  Import import;
  Controller controller;
  Health health;
  grpc::ServerBuilder b;
  b.AddListeningPort("unix:" + socket, grpc::InsecureServerCredentials());
  b.RegisterService(&import);
  b.RegisterService(&controller);
  b.RegisterService(&health);
  std::unique_ptr<grpc::Server> server = b.BuildAndStart();
  if (server != nullptr) {
    std::printf("1|1|unix|%s|grpc\n", socket.c_str());
    std::fflush(stdout);
    const pid_t parent = ::getppid();
    while (!stop && ::getppid() == parent) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    server->Shutdown(std::chrono::system_clock::now() + std::chrono::seconds(1));
  }
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
  return server == nullptr ? 1 : 0;
}
