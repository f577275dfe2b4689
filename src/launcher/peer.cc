#include "launcher/peer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>

#include "absl/strings/ascii.h"
#include "absl/time/clock.h"
#include "base/text.h"
#include "launcher/internal/messages.h"
#include "launcher/internal/text.h"

namespace kelvane::launcher {
namespace {

namespace msg = internal::msg;

// How many parents IsDescendant follows at most.
constexpr int kMaxGenerations = 64;

// Socket owns a descriptor until it is released.
struct Socket {
  int fd = -1;
  ~Socket() {
    if (fd >= 0) ::close(fd);
  }
  int Release() { return std::exchange(fd, -1); }
};

int msUntil(absl::Time until) {
  const absl::Duration left = until - absl::Now();
  if (left <= absl::ZeroDuration()) return 0;
  return static_cast<int>(std::min<int64_t>(absl::ToInt64Milliseconds(left) + 1, 1 << 30));
}

// waitFor polls fd for events until until; 0 when ready, else ETIMEDOUT
// or the errno of poll.
int waitFor(int fd, short events, absl::Time until) {
  for (;;) {
    pollfd p{fd, events, 0};
    const int n = ::poll(&p, 1, msUntil(until));
    if (n > 0) return 0;
    if (n == 0) return ETIMEDOUT;
    if (errno != EINTR) return errno;
  }
}

// connectTo connects the non-blocking fd to addr by until; 0 or an errno.
int connectTo(int fd, const sockaddr* addr, socklen_t len, absl::Time until) {
  for (;;) {
    if (::connect(fd, addr, len) == 0) return 0;
    const int err = errno;
    if (err == EINTR) continue;
    if (err == EAGAIN) {
      // A socket file's queue is full: try again shortly.
      if (absl::Now() >= until) return ETIMEDOUT;
      ::usleep(1000);
      continue;
    }
    if (err != EINPROGRESS) return err;
    if (int e = waitFor(fd, POLLOUT, until)) return e;
    int soErr = 0;
    socklen_t n = sizeof soErr;
    if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &soErr, &n) != 0) return errno;
    return soErr;
  }
}

bool isLoopback(const sockaddr* a) {
  if (a->sa_family == AF_INET) {
    return (ntohl(reinterpret_cast<const sockaddr_in*>(a)->sin_addr.s_addr) >> 24) == 127;
  }
  if (a->sa_family != AF_INET6) return false;
  const in6_addr& v6 = reinterpret_cast<const sockaddr_in6*>(a)->sin6_addr;
  if (IN6_IS_ADDR_LOOPBACK(&v6)) return true;
  return IN6_IS_ADDR_V4MAPPED(&v6) && v6.s6_addr[12] == 127;
}

// tcpAddress resolves a checked host:port.
Result<sockaddr_storage> tcpAddress(const std::string& hostPort, socklen_t& len) {
  const size_t colon = hostPort.rfind(':');
  std::string host = hostPort.substr(0, colon);
  const std::string port = hostPort.substr(colon + 1);
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* res = nullptr;
  const int rc = ::getaddrinfo(host.empty() ? nullptr : host.c_str(), port.c_str(), &hints, &res);
  if (rc != 0) {
    std::string why = rc == EAI_NONAME ? "no such host" : absl::AsciiStrToLower(::gai_strerror(rc));
    return Error::New("lookup " + text::EscapeControls(host) + ": " + why);
  }
  sockaddr_storage out{};
  len = static_cast<socklen_t>(std::min<size_t>(res->ai_addrlen, sizeof out));
  std::memcpy(&out, res->ai_addr, len);
  ::freeaddrinfo(res);
  return out;
}

// answered waits until the peer on fd has sent its first bytes.
Error answered(int fd, const std::string& where, absl::Time until) {
  if (int e = waitFor(fd, POLLIN, until)) {
    if (e == ETIMEDOUT) return Error::New(msg::PluginSilent(where));
    return Error::New(msg::ConnectFailed(where, internal::ErrnoText(e)));
  }
  char b;
  ssize_t n;
  while ((n = ::recv(fd, &b, 1, MSG_PEEK)) < 0 && errno == EINTR) {
  }
  if (n > 0) return Error();
  return Error::New(msg::ConnectFailed(where, n == 0 ? "connection closed" : internal::ErrnoText(errno)));
}

Result<int> finish(Socket& s, const std::string& where, absl::Time until) {
  if (Error err = answered(s.fd, where, until)) return err;
  const int flags = ::fcntl(s.fd, F_GETFL);
  if (flags < 0 || ::fcntl(s.fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
    return Error::New(msg::ConnectFailed(where, internal::ErrnoText(errno)));
  }
  return s.Release();
}

Result<int> connectUnix(const std::string& path, pid_t child, absl::Time until) {
  const std::string where = "unix " + path;
  sockaddr_un a{};
  a.sun_family = AF_UNIX;
  if (path.size() >= sizeof a.sun_path) return Error::New(msg::ConnectFailed(where, "the socket path is too long"));
  std::memcpy(a.sun_path, path.data(), path.size());
  Socket s{::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0)};
  if (s.fd < 0) return Error::New(msg::ConnectFailed(where, internal::ErrnoText(errno)));
  const socklen_t len = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + path.size() + 1);
  if (int e = connectTo(s.fd, reinterpret_cast<const sockaddr*>(&a), len, until)) {
    if (e == ETIMEDOUT) return Error::New(msg::PluginSilent(where));
    return Error::New(msg::ConnectFailed(where, internal::ErrnoText(e)));
  }
  ucred cred{};
  socklen_t n = sizeof cred;
  if (::getsockopt(s.fd, SOL_SOCKET, SO_PEERCRED, &cred, &n) != 0) {
    return Error::New(msg::ConnectFailed(where, internal::ErrnoText(errno)));
  }
  if (!IsDescendant(cred.pid, child)) return Error::New(msg::NotOurPlugin(path, cred.pid));
  return finish(s, where, until);
}

Result<int> connectTCP(const std::string& hostPort, absl::Time until) {
  const std::string where = "tcp " + hostPort;
  socklen_t len = 0;
  Result<sockaddr_storage> addr = tcpAddress(hostPort, len);
  if (!addr.ok()) return addr.error();
  const sockaddr* sa = reinterpret_cast<const sockaddr*>(&*addr);
  if (!isLoopback(sa)) return Error::New(msg::NotLoopback(hostPort));
  Socket s{::socket(sa->sa_family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0)};
  if (s.fd < 0) return Error::New(msg::ConnectFailed(where, internal::ErrnoText(errno)));
  const int on = 1;
  ::setsockopt(s.fd, SOL_SOCKET, SO_KEEPALIVE, &on, sizeof on);
  if (int e = connectTo(s.fd, sa, len, until)) {
    if (e == ETIMEDOUT) return Error::New(msg::PluginSilent(where));
    return Error::New(msg::ConnectFailed(where, internal::ErrnoText(e)));
  }
  return finish(s, where, until);
}

}  // namespace

bool IsDescendant(pid_t pid, pid_t ancestor) {
  for (int i = 0; i < kMaxGenerations && pid > 1; ++i) {
    if (pid == ancestor) return true;
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text;
    if (!std::getline(stat, text)) return false;
    // "pid (name) state ppid ...": the name may hold anything, ')' too.
    const size_t paren = text.rfind(')');
    if (paren == std::string::npos) return false;
    const char* p = text.c_str() + paren + 1;
    char state;
    int ppid;
    if (std::sscanf(p, " %c %d", &state, &ppid) != 2) return false;
    pid = ppid;
  }
  return false;
}

Result<int> ConnectPlugin(const std::string& network, const std::string& address, pid_t child,
                          absl::Time until) {
  if (network == "tcp") return connectTCP(address, until);
  return connectUnix(address, child, until);
}

}  // namespace kelvane::launcher
