#include "sdk/serve/serve.h"

#include <arpa/inet.h>
#include <grpcpp/server.h>
#include <grpcpp/server_builder.h>
#include <netinet/in.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <random>
#include <string>
#include <thread>

#include "absl/strings/numbers.h"
#include "absl/strings/str_split.h"
#include "absl/time/clock.h"
#include "sdk/proto/grpc_broker.grpc.pb.h"
#include "sdk/proto/grpc_controller.grpc.pb.h"
#include "sdk/proto/health.grpc.pb.h"
#include "sdk/rpc/clock_warmup.h"
#include "sdk/rpc/import_grpc_server.h"
#include "sdk/rpc/serve.h"

namespace kelvane::sdk::serve {
namespace {

constexpr absl::Duration kShutdownGrace = absl::Seconds(2);
constexpr absl::Duration kWatchPeriod = absl::Milliseconds(200);
constexpr int kMaxMessageBytes = 256 << 20;

// Stop is set once, by whichever reason to end comes first.
class Stop {
 public:
  void Set() {
    std::lock_guard l(mu_);
    set_ = true;
    cv_.notify_all();
  }
  // Wait waits up to d and tells whether stop was set.
  bool Wait(absl::Duration d) {
    std::unique_lock l(mu_);
    return cv_.wait_for(l, absl::ToChronoNanoseconds(d), [this] { return set_; });
  }

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  bool set_ = false;
};

class HealthService final : public grpc::health::v1::Health::Service {
 public:
  grpc::Status Check(grpc::ServerContext*, const grpc::health::v1::HealthCheckRequest* req,
                     grpc::health::v1::HealthCheckResponse* resp) override {
    if (!req->service().empty() && req->service() != rpc::kHealthServiceName) {
      return grpc::Status(grpc::StatusCode::NOT_FOUND, "unknown service");
    }
    resp->set_status(grpc::health::v1::HealthCheckResponse::SERVING);
    return grpc::Status::OK;
  }
};

class Controller final : public ::plugin::GRPCController::Service {
 public:
  explicit Controller(Stop& s) : stop_(s) {}
  grpc::Status Shutdown(grpc::ServerContext*, const ::plugin::Empty*, ::plugin::Empty*) override {
    stop_.Set();
    return grpc::Status::OK;
  }

 private:
  Stop& stop_;
};

// The broker stream carries nothing for imports: it is read until kelvane
// closes it.
class Broker final : public ::plugin::GRPCBroker::Service {
 public:
  grpc::Status StartStream(grpc::ServerContext*,
                           grpc::ServerReaderWriter<::plugin::ConnInfo, ::plugin::ConnInfo>* stream) override {
    ::plugin::ConnInfo info;
    while (stream->Read(&info)) {
    }
    return grpc::Status::OK;
  }
};

int fail(const std::string& msg) {
  std::fprintf(stderr, "%s\n", msg.c_str());
  return 1;
}

std::string env(const char* name) {
  const char* v = std::getenv(name);
  return v == nullptr ? std::string() : std::string(v);
}

bool portFree(int port) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<uint16_t>(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  const bool ok = ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  ::close(fd);
  return ok;
}

// A socket's directory is named after the plugin's process, so that the
// directories of plugins that were killed before they could remove their
// own are found and removed by the next plugin.
constexpr const char* kDirPrefix = "kelvane-plugin-";

void removeStaleDirectories(const std::string& tmp) {
  std::error_code ec;
  for (const auto& d : std::filesystem::directory_iterator(tmp, ec)) {
    const std::string name = d.path().filename().string();
    if (!name.starts_with(kDirPrefix)) continue;
    int pid = 0;
    const std::string rest = name.substr(std::strlen(kDirPrefix));
    if (!absl::SimpleAtoi(rest.substr(0, rest.find('-')), &pid) || pid <= 0) continue;
    // A directory of a plugin that still runs, or of another user's, stays.
    if (::kill(pid, 0) == 0 || errno != ESRCH) continue;
    struct stat st {};
    if (::lstat(d.path().c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid()) continue;
    // Only a directory that holds nothing but the socket is ours to remove.
    bool onlySocket = true;
    for (const auto& f : std::filesystem::directory_iterator(d.path(), ec)) {
      if (f.path().filename() != "plugin.sock") onlySocket = false;
    }
    if (!onlySocket) continue;
    std::filesystem::remove(d.path() / "plugin.sock", ec);
    std::filesystem::remove(d.path(), ec);
  }
}

// uriPath is path as the RPC framework's address syntax wants it: every
// byte outside the unreserved characters and '/' percent-escaped.
std::string uriPath(const std::string& path) {
  std::string out;
  for (const unsigned char c : path) {
    if (std::isalnum(c) || c == '/' || c == '-' || c == '.' || c == '_' || c == '~') {
      out += static_cast<char>(c);
    } else {
      static constexpr char kHex[] = "0123456789ABCDEF";
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

// Listener is where the server listens, and what to clean up after.
struct Listener {
  std::string target;   // for the server: unix:/path or 127.0.0.1:port
  std::string network;  // for the handshake
  std::string address;
  std::filesystem::path dir;  // the private directory of a socket
};

Result<Listener> chooseAddress(const std::string& network) {
  if (network == "tcp") {
    int lo = 10000, hi = 25000;
    if (int v; absl::SimpleAtoi(env("PLUGIN_MIN_PORT"), &v)) lo = v;
    if (int v; absl::SimpleAtoi(env("PLUGIN_MAX_PORT"), &v)) hi = v;
    if (lo < 1 || hi > 65535 || lo > hi) return Error::New("no usable port range");
    std::mt19937 rng(static_cast<unsigned>(::getpid()) ^ static_cast<unsigned>(absl::ToUnixNanos(absl::Now())));
    const int span = hi - lo + 1;
    const int first = static_cast<int>(rng() % static_cast<unsigned>(span));
    for (int i = 0; i < span && i < 500; ++i) {
      const int port = lo + (first + i) % span;
      if (portFree(port)) {
        std::string addr = "127.0.0.1:" + std::to_string(port);
        return Listener{addr, "tcp", addr, {}};
      }
    }
    return Error::New("no free port between " + std::to_string(lo) + " and " + std::to_string(hi));
  }
  if (network != "unix") return Error::New("unknown network " + network);
  std::string tmp = env("TMPDIR");
  if (tmp.empty()) tmp = "/tmp";
  removeStaleDirectories(tmp);
  std::string templ = tmp + "/" + kDirPrefix + std::to_string(::getpid()) + "-XXXXXX";
  if (::mkdtemp(templ.data()) == nullptr) return Error::New("cannot make a directory in " + tmp);
  std::string path = templ + "/plugin.sock";
  return Listener{"unix:" + uriPath(path), "unix", path, templ};
}

}  // namespace

int Serve(const Options& options) {
  if (env(std::string(rpc::kMagicCookieKey).c_str()) != rpc::kMagicCookieValue) {
    return fail(
        "This program is an import plugin of kelvane and is not meant to be run by hand:\n"
        "kelvane starts it when a policy imports it.");
  }
  if (!options.NewImport) return fail("the plugin has no import to serve");
  bool versionOffered = env("PLUGIN_PROTOCOL_VERSIONS").empty();
  for (absl::string_view v : absl::StrSplit(env("PLUGIN_PROTOCOL_VERSIONS"), ',')) {
    if (int n; absl::SimpleAtoi(v, &n) && n == rpc::kProtocolVersion) versionOffered = true;
  }
  if (!versionOffered) {
    return fail("kelvane offers the plugin protocol versions " + env("PLUGIN_PROTOCOL_VERSIONS") +
                ", and this plugin speaks version " + std::to_string(rpc::kProtocolVersion));
  }

  // The signals that end the plugin are taken by the watcher below, in
  // every thread, including those of the server.
  sigset_t ending;
  sigemptyset(&ending);
  sigaddset(&ending, SIGTERM);
  sigaddset(&ending, SIGINT);
  sigaddset(&ending, SIGHUP);
  pthread_sigmask(SIG_BLOCK, &ending, nullptr);
  // Once kelvane has gone, a write to its pipes fails: the plugin then
  // goes on to notice that its parent is gone and ends cleanly, rather
  // than die of SIGPIPE and leave its socket's directory behind.
  ::signal(SIGPIPE, SIG_IGN);

  rpc::WarmUpClock();
  Result<Listener> where = chooseAddress(options.Network);
  if (!where.ok()) return fail("cannot listen: " + where.error().Message());
  Stop done;
  rpc::ImportGRPCServer imports(options.NewImport);
  HealthService healthService;
  Controller controllerService(done);
  Broker brokerService;
  grpc::ServerBuilder b;
  b.AddListeningPort(where->target, grpc::InsecureServerCredentials());
  b.SetMaxReceiveMessageSize(kMaxMessageBytes);
  b.SetMaxSendMessageSize(kMaxMessageBytes);
  b.RegisterService(&imports);
  b.RegisterService(&healthService);
  b.RegisterService(&controllerService);
  b.RegisterService(&brokerService);
  std::unique_ptr<grpc::Server> server = b.BuildAndStart();
  auto cleanup = [&] {
    if (!where->dir.empty()) {
      std::error_code ec;
      std::filesystem::remove_all(where->dir, ec);
    }
  };
  if (server == nullptr) {
    cleanup();
    return fail("cannot listen on " + where->address);
  }

  std::printf("%d|%d|%s|%s|grpc\n", rpc::kCoreProtocolVersion, rpc::kProtocolVersion,
              where->network.c_str(), where->address.c_str());
  std::fflush(stdout);

  // The watcher ends the plugin on a signal, or when kelvane is gone: then
  // the plugin has been handed to another parent.
  const pid_t parent = ::getppid();
  std::thread watcher([&] {
    const timespec period = absl::ToTimespec(kWatchPeriod);
    for (;;) {
      if (done.Wait(absl::ZeroDuration())) return;
      if (::sigtimedwait(&ending, nullptr, &period) > 0 || ::getppid() != parent) {
        done.Set();
        return;
      }
    }
  });
  while (!done.Wait(absl::Seconds(1))) {
  }
  // The socket's directory goes first: kelvane may not wait for the rest.
  cleanup();
  // Wake the watcher from its wait for a signal.
  ::pthread_kill(watcher.native_handle(), SIGTERM);
  watcher.join();
  // A call of the import that never returns would keep the server from
  // shutting down: past the grace period the plugin ends anyway.
  std::thread([] {
    std::this_thread::sleep_for(absl::ToChronoNanoseconds(kShutdownGrace + absl::Seconds(1)));
    std::_Exit(0);
  }).detach();
  server->Shutdown(absl::ToChronoTime(absl::Now() + kShutdownGrace));
  return 0;
}

}  // namespace kelvane::sdk::serve
