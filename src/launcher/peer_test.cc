#include "launcher/peer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <thread>

#include "absl/time/clock.h"
#include "gtest/gtest.h"

namespace kelvane::launcher {
namespace {

TEST(Peer, Descendants) {
  const pid_t child = fork();
  if (child == 0) {
    pause();
    _exit(0);
  }
  ASSERT_GT(child, 0);
  EXPECT_TRUE(IsDescendant(getpid(), getpid()));
  EXPECT_TRUE(IsDescendant(child, getpid()));
  EXPECT_FALSE(IsDescendant(getpid(), child));
  EXPECT_FALSE(IsDescendant(getppid(), getpid()));
  EXPECT_FALSE(IsDescendant(1, getpid()));
  EXPECT_FALSE(IsDescendant(-1, getpid()));
  kill(child, SIGKILL);
  waitpid(child, nullptr, 0);
}

// A listening socket of this process; with answer, every connection it
// takes gets one byte at once, as a server of the RPC protocol speaks first.
class Server {
 public:
  Server(const std::string& path, bool answer) : path_(path) {
    fd_ = socket(path.empty() ? AF_INET : AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (path.empty()) {
      sockaddr_in a{};
      a.sin_family = AF_INET;
      a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      EXPECT_EQ(bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
      socklen_t n = sizeof a;
      getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &n);
      port_ = ntohs(a.sin_port);
    } else {
      sockaddr_un a{};
      a.sun_family = AF_UNIX;
      std::snprintf(a.sun_path, sizeof a.sun_path, "%s", path.c_str());
      EXPECT_EQ(bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    }
    EXPECT_EQ(listen(fd_, 4), 0);
    if (answer) {
      accepter_ = std::thread([fd = fd_] {
        const int c = accept4(fd, nullptr, nullptr, SOCK_CLOEXEC);
        if (c < 0) return;
        (void)!write(c, "x", 1);
        pause();
      });
      accepter_.detach();
    }
  }
  ~Server() {
    if (!path_.empty()) unlink(path_.c_str());
  }
  std::string address() const { return path_.empty() ? "127.0.0.1:" + std::to_string(port_) : path_; }

 private:
  std::string path_;
  int fd_ = -1;  // left open: the accepting thread may still use it
  int port_ = 0;
  std::thread accepter_;
};

TEST(Peer, ConnectsOnlyToAPluginThatAnswers) {
  char dir[] = "/tmp/peer_test_XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  const std::string d = dir;
  Server answering(d + "/answering.sock", true), silent(d + "/silent.sock", false);
  Server tcpAnswering("", true), tcpSilent("", false);
  const pid_t self = getpid();
  const absl::Time soon = absl::Now() + absl::Milliseconds(300);

  struct Case {
    std::string network, address;
    pid_t child;
    std::string err;  // empty: connected
  };
  const Case cases[] = {
      {"unix", answering.address(), self, ""},
      {"tcp", tcpAnswering.address(), self, ""},
      {"unix", answering.address(), 1,
       "the plugin's handshake names the socket " + answering.address() + ", which process " +
           std::to_string(self) + " serves: kelvane did not start that process"},
      {"unix", silent.address(), self, "timeout while waiting for the plugin at unix " + silent.address() + " to answer"},
      {"tcp", tcpSilent.address(), self, "timeout while waiting for the plugin at tcp " + tcpSilent.address() + " to answer"},
      {"unix", d + "/none.sock", self, "cannot connect to the plugin at unix " + d + "/none.sock: no such file or directory"},
      {"unix", d + "/" + std::string(120, 'x'), self,
       "cannot connect to the plugin at unix " + d + "/" + std::string(120, 'x') + ": the socket path is too long"},
      {"tcp", "192.0.2.1:1234", self,
       "the plugin's handshake names the address 192.0.2.1:1234, which is not on the loopback: kelvane reaches "
       "plugins on this machine only"},
      {"tcp", "[::ffff:10.0.0.1]:1234", self,
       "the plugin's handshake names the address [::ffff:10.0.0.1]:1234, which is not on the loopback: kelvane "
       "reaches plugins on this machine only"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.network + " " + c.address);
    Result<int> fd = ConnectPlugin(c.network, c.address, c.child, soon);
    if (c.err.empty()) {
      ASSERT_TRUE(fd.ok()) << fd.error().Message();
      char b;
      EXPECT_EQ(read(*fd, &b, 1), 1) << "the first byte must be left for the connection's reader";
      close(*fd);
    } else {
      ASSERT_FALSE(fd.ok());
      EXPECT_EQ(fd.error().Message(), c.err);
    }
  }
  std::string rm = "rm -rf " + d;
  (void)!std::system(rm.c_str());
}

}  // namespace
}  // namespace kelvane::launcher
