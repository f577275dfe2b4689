#include "launcher/client.h"

#include <signal.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "absl/strings/ascii.h"
#include "absl/strings/str_join.h"
#include "absl/time/clock.h"
#include "base/thread.h"
#include "launcher/children.h"
#include "launcher/handshake.h"
#include "launcher/internal/text.h"
#include "launcher/log_entry.h"
#include "launcher/peer.h"
#include "launcher/process.h"
#include "sdk/rpc/clock_warmup.h"

namespace kelvane::launcher {
namespace {

constexpr absl::Duration kShutdownCall = absl::Seconds(2);
constexpr absl::Duration kGracefulExit = absl::Seconds(2);
// How long Kill waits for the output readers after the process ended: a
// process the plugin started itself may still hold the pipes.
constexpr absl::Duration kReaderGrace = absl::Seconds(2);

std::string baseName(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

// Process is the running child and what its background tasks share with
// the client: the first output line, whether it exited, how many readers
// still run, and the descriptor that stops them.
struct Client::Process {
  ~Process() {
    if (stopFd >= 0) ::close(stopFd);
  }
  pid_t pid = -1;
  int stopFd = -1;  // an eventfd; readable once the readers are to stop
  std::mutex mu;
  std::condition_variable cv;
  std::optional<std::string> firstLine;
  bool startDone = false;  // lines after the handshake are discarded
  bool exited = false;
  int readers = 0;
  std::thread waiter, outReader, errReader;
};

Client::Client(ClientConfig config)
    : config_(std::move(config)),
      logger_(config_.Log ? *config_.Log : Logger("plugin", Level::kTrace)) {
  // The default range applies only when both ports are zero; a single port that was set is kept.
  if (config_.MinPort == 0 && config_.MaxPort == 0) {
    config_.MinPort = 10000;
    config_.MaxPort = 25000;
  }
  if (config_.StartTimeout == absl::ZeroDuration()) config_.StartTimeout = absl::Minutes(1);
}

Client::~Client() { Kill(); }

Error Client::start(std::unique_lock<std::mutex>& l, absl::Time deadline) {
  if (started_) return Error::New("exec: already started");
  started_ = true;
  sdk::rpc::WarmUpClock();
  const std::vector<std::string> extra = {
      config_.MagicCookieKey + "=" + config_.MagicCookieValue,
      "PLUGIN_MIN_PORT=" + std::to_string(config_.MinPort),
      "PLUGIN_MAX_PORT=" + std::to_string(config_.MaxPort),
      "PLUGIN_PROTOCOL_VERSIONS=" + std::to_string(config_.ProtocolVersion),
  };
  const std::vector<std::string> env = ChildEnvironment(config_.Env, extra);
  std::vector<LogValue> argv = {LogValue(config_.Path)};
  for (const std::string& a : config_.Args) argv.emplace_back(a);
  logger_.Debug("starting plugin", {{"path", config_.Path}, {"args", LogValue::List(argv)}});
  const int stopFd = ::eventfd(0, EFD_CLOEXEC);
  if (stopFd < 0) return Error::New(std::string("eventfd: ") + internal::ErrnoText(errno));
  auto p = std::make_shared<Process>();
  p->stopFd = stopFd;
  Result<Child> child = Spawn(config_.Path, config_.Args, env);
  if (!child.ok()) return child.error();
  Track(child->pid);
  logger_.Debug("plugin started", {{"path", config_.Path}, {"pid", child->pid}});

  p->pid = child->pid;
  const Logger log = logger_;
  const std::string path = config_.Path;
  Result<std::thread> waiter = StartThread([p, log, path] {
    siginfo_t info{};
    // Wait without reaping, so that the pid cannot be reused while it is
    // still tracked; then reap.
    while (::waitid(P_PID, p->pid, &info, WEXITED | WNOWAIT) != 0 && errno == EINTR) {
    }
    // What the plugin started ends with it.
    KillGroup(p->pid);
    Untrack(p->pid);
    int status = 0;
    while (::waitpid(p->pid, &status, 0) < 0 && errno == EINTR) {
    }
    std::vector<Pair> pairs = {{"path", path}, {"pid", p->pid}};
    if (std::string why = ExitText(status); !why.empty()) pairs.push_back({"error", why});
    log.Debug("plugin process exited", std::move(pairs));
    std::lock_guard g(p->mu);
    p->exited = true;
    p->cv.notify_all();
  });
  if (!waiter.ok()) {
    KillGroup(p->pid);
    Untrack(p->pid);
    while (::waitpid(p->pid, nullptr, 0) < 0 && errno == EINTR) {
    }
    ::close(child->stdoutFd);
    ::close(child->stderrFd);
    return waiter.error();
  }
  p->waiter = std::move(*waiter);
  // reader starts a task that runs read on fd and closes fd; when no task
  // can be had, it closes fd at once.
  auto reader = [&p](std::thread& t, int fd, std::function<void(int fd, int stopFd)> read) -> Error {
    {
      std::lock_guard g(p->mu);
      ++p->readers;
    }
    Result<std::thread> r = StartThread([p, fd, read = std::move(read)] {
      read(fd, p->stopFd);
      ::close(fd);
      std::lock_guard g(p->mu);
      --p->readers;
      p->cv.notify_all();
    });
    if (r.ok()) {
      t = std::move(*r);
      return Error();
    }
    ::close(fd);
    std::lock_guard g(p->mu);
    --p->readers;
    return r.error();
  };
  Error err = reader(p->errReader, child->stderrFd,
                     [log = logger_.Named(baseName(path))](int fd, int stop) { ForwardStderr(fd, log, stop); });
  Error outErr = reader(p->outReader, child->stdoutFd, [p](int fd, int stop) {
    ReadLines(
        fd,
        [&](std::string_view line) {
          std::lock_guard g(p->mu);
          if (p->startDone || p->firstLine) return;
          p->firstLine = std::string(line);
          p->cv.notify_all();
        },
        stop);
  });
  proc_ = p;
  if (!err) err = outErr;
  if (err) {
    fail(l);
    return err;
  }

  logger_.Debug("waiting for RPC address", {{"path", path}});
  startUntil_ = std::min(absl::Now() + config_.StartTimeout, deadline);
  std::optional<std::string> line;
  bool exited = false;
  {
    std::unique_lock g(p->mu);
    p->cv.wait_until(g, absl::ToChronoTime(startUntil_), [&] { return p->firstLine || p->exited; });
    p->startDone = true;
    line = p->firstLine;
    exited = p->exited;
  }
  if (line) {
    const int versions[] = {config_.ProtocolVersion};
    Result<Handshake> hs = ParseHandshake(*line, versions, config_.AllowedProtocols);
    if (!hs.ok()) {
      err = hs.error();
    } else if (!hs->cert.empty()) {
      err = Error::New("the plugin offered a TLS certificate, but kelvane connects to plugins without TLS");
    } else {
      negotiatedVersion_ = hs->version;
      logger_.Debug("using plugin", {{"version", hs->version}});
      handshake_ = std::move(*hs);
    }
  } else if (exited) {
    err = Error::New("plugin exited before we could connect");
  } else {
    err = Error::New("timeout while waiting for plugin to start");
  }
  if (err) fail(l);
  return err;
}

void Client::fail(std::unique_lock<std::mutex>& l) {
  handshake_.reset();
  l.unlock();
  Kill();
  l.lock();
}

Result<GRPCClient*> Client::Connect(absl::Time deadline) {
  std::unique_lock l(l_);
  liveness_->Limit(deadline);
  if (!handshake_) {
    if (Error err = start(l, deadline)) return err;
  }
  if (rpc_ == nullptr) {
    if (handshake_->protocol != "grpc") return Error::New("unknown server protocol: " + handshake_->protocol);
    // The connection is part of the start: it fails the start, and it
    // ends by the start's time-out.
    Result<int> fd = ConnectPlugin(handshake_->network, handshake_->address, proc_->pid, startUntil_);
    if (!fd.ok()) {
      fail(l);
      return fd.error();
    }
    rpc_ = GRPCClient::OverConnection(*fd, liveness_);
    SetShutdown(proc_->pid, rpc_->ShutdownRequest());
  }
  return rpc_.get();
}

void Client::Kill() {
  std::unique_lock l(l_);
  std::shared_ptr<Process> p = proc_;
  if (p == nullptr) return;
  bool graceful = false;
  // A stalled plugin is asked nothing and not waited for.
  if (rpc_ != nullptr && !liveness_->Stalled()) {
    if (Error err = rpc_->Close(liveness_->WaitUntil(kShutdownCall))) {
      logger_.Warn("error closing client during Kill", {{"err", err.Message()}});
    } else {
      const absl::Time until = liveness_->WaitUntil(kGracefulExit);
      std::unique_lock g(p->mu);
      graceful = p->cv.wait_until(g, absl::ToChronoTime(until), [&] { return p->exited; });
      if (graceful) logger_.Debug("plugin exited");
    }
  }
  if (!graceful) {
    bool exited;
    {
      std::lock_guard g(p->mu);
      exited = p->exited;
    }
    if (!exited) {
      logger_.Warn("plugin failed to exit gracefully");
      KillGroup(p->pid);
    }
  }
  p->waiter.join();
  {
    std::unique_lock g(p->mu);
    if (!p->cv.wait_until(g, absl::ToChronoTime(liveness_->WaitUntil(kReaderGrace)), [&] { return p->readers == 0; })) {
      // A process the plugin started still holds a pipe open: the readers
      // forward what they have and end.
      (void)::eventfd_write(p->stopFd, 1);
    }
  }
  for (std::thread* t : {&p->outReader, &p->errReader}) {
    if (t->joinable()) t->join();
  }
  proc_.reset();
  rpc_.reset();
  handshake_.reset();
}

bool Client::Exited() {
  std::lock_guard l(l_);
  // Without a process this is false before the first start, and true after a failed start or a
  // Kill.
  if (proc_ == nullptr) return started_;
  std::lock_guard g(proc_->mu);
  return proc_->exited;
}

int Client::NegotiatedVersion() {
  std::lock_guard l(l_);
  return negotiatedVersion_;
}

}  // namespace kelvane::launcher
