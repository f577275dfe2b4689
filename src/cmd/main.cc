#include <cstdio>
#include <cstdlib>

#include "base/stack.h"
#include "cmd/commands.h"

namespace {

int run(void* args) {
  return kelvane::RealMain(std::move(*static_cast<std::vector<std::string>*>(args)));
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  // Deeply nested policies need more stack than a main thread has.
  int code = kelvane::stack::RunWithBigStack(run, &args);
  std::fflush(stdout);
  std::fflush(stderr);
  return code;
}
