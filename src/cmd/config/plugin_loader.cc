#include "cmd/config/plugin_loader.h"

#include <dlfcn.h>
#include <unistd.h>

#include <climits>
#include <mutex>
#include <string>
#include <vector>

namespace kelvane::config {
namespace {

constexpr const char* kLibrary = "libkelvane_plugins.so";
// The library's one exported function (src/cmd/plugins/module.cc): it
// returns the host, which lives until the program ends.
constexpr const char* kEntryPoint = "kelvane_plugins_new_host";

// Unavailable is the host when the library could not be loaded.
class Unavailable final : public engine::PluginHost {
 public:
  explicit Unavailable(std::string why) : why_(std::move(why)) {}
  std::unique_ptr<engine::PluginClient> NewClient(const engine::PluginCommand&) override {
    return std::make_unique<FailingClient>(why_);
  }

 private:
  class FailingClient final : public engine::PluginClient {
   public:
    explicit FailingClient(std::string why) : why_(std::move(why)) {}
    Result<engine::PluginConnection*> Client(absl::Time) override {
      return Error::New("cannot load the plugin support library: " + why_);
    }
    void Kill() override {}

   private:
    std::string why_;
  };
  std::string why_;
};

// The host is borrowed from the library, which stays loaded.
struct Borrowed final : engine::PluginHost {
  engine::PluginHost* host;
  explicit Borrowed(engine::PluginHost* h) : host(h) {}
  std::unique_ptr<engine::PluginClient> NewClient(const engine::PluginCommand& c) override {
    return host->NewClient(c);
  }
};

// For "/opt/k/bin/prog" this gives "/opt/k/bin". A program directly under "/" gives an empty
// string, which still works because load appends "/" before the library name.
std::string programDir() {
  char buf[PATH_MAX];
  // readlink writes no terminating NUL, so the string below is built from the returned length.
  const ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return ".";
  std::string path(buf, static_cast<size_t>(n));
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? "." : path.substr(0, slash);
}

std::shared_ptr<engine::PluginHost> load() {
  const std::string dir = programDir();
  std::string why;
  for (const std::string& path : {dir + "/" + kLibrary, dir + "/../lib/kelvane/" + kLibrary}) {
    // RTLD_NOW makes an unresolved symbol fail here, where the next path can still be tried, not
    // at some later call.
    void* lib = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (lib == nullptr) {
      // The first failure is the one kept, so the final message is about the copy beside the
      // program.
      if (why.empty()) why = ::dlerror();
      continue;
    }
    auto entry = reinterpret_cast<engine::PluginHost* (*)()>(::dlsym(lib, kEntryPoint));
    if (entry == nullptr) return std::make_shared<Unavailable>(path + ": no entry point");
    // The shared_ptr owns just the wrapper; destroying it leaves the library's host alone.
    return std::make_shared<Borrowed>(entry());
  }
  return std::make_shared<Unavailable>(why);
}

// Deferred loads the library when the first plugin is about to start: a
// configuration may name plugins that the policy never imports.
struct Deferred final : engine::PluginHost {
  std::unique_ptr<engine::PluginClient> NewClient(const engine::PluginCommand& c) override {
    static std::once_flag once;
    static std::shared_ptr<engine::PluginHost> host;
    std::call_once(once, [] { host = load(); });
    return host->NewClient(c);
  }
};

}  // namespace

std::shared_ptr<engine::PluginHost> LoadPluginHost() {
  static const std::shared_ptr<engine::PluginHost> host = std::make_shared<Deferred>();
  return host;
}

}  // namespace kelvane::config
