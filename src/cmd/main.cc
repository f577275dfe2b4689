#include <fcntl.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "base/stack.h"
#include "base/time_zone.h"
#include "cmd/commands.h"

namespace {

int run(void* args) {
  return kelvane::RealMain(std::move(*static_cast<std::vector<std::string>*>(args)));
}

// holdClosedStreams gives each standard stream that was closed a
// descriptor of /dev/null opened the other way round. Files the program
// opens then never get the stream's number, where messages and results
// meant for the stream would land in them, and the stream still fails as
// a closed one does (EBADF), which the command's result reports.
void holdClosedStreams() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    const int got = ::open("/dev/null", fd == 0 ? O_WRONLY : O_RDONLY);
    // The lowest free number is taken, which is fd as the lower ones are
    // open by now; anything else is given back.
    if (got >= 0 && got != fd) ::close(got);
  }
}

}  // namespace

int main(int argc, char** argv) {
  holdClosedStreams();
  kelvane::timezone::GuardEnvironment();
  std::vector<std::string> args(argv + 1, argv + argc);
  // Deeply nested policies need more stack than a main thread has.
  int code = kelvane::stack::RunWithBigStack(run, &args);
  std::fflush(stdout);
  std::fflush(stderr);
  return code;
}
