#include <cstdio>
#include <cstdlib>

#include "cmd/commands.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  int code = kelvane::RealMain(std::move(args));
  std::fflush(stdout);
  std::fflush(stderr);
  return code;
}
