#include "cmd/command/test_policy.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <map>
#include <memory>
#include <mutex>
#include <string_view>

#include "base/file.h"
#include "base/path.h"
#include "base/text.h"
#include "cmd/config/config.h"
#include "cmd/format/rule.h"
#include "lang/parser/parser.h"

namespace kelvane::command {
namespace {

constexpr std::string_view kPolicyExt = ".kelvane";
constexpr std::string_view kCaseExt = ".json";

// ---- discovery ----

struct dirEntry {
  std::string name;
  bool dir = false;  // the entry itself, not what a symbolic link names
};

// readDir lists the entries of the open directory fd (which it closes),
// without "." and "..".
Result<std::vector<dirEntry>> readDir(int fd, const std::string& path) {
  DIR* d = ::fdopendir(fd);
  if (d == nullptr) {
    int err = errno;
    ::close(fd);
    return file::SystemError("readdirent", path, err);
  }
  std::vector<dirEntry> out;
  while (true) {
    errno = 0;
    struct dirent* e = ::readdir(d);
    if (e == nullptr) {
      int err = errno;
      ::closedir(d);
      if (err != 0) return file::SystemError("readdirent", path, err);
      return out;
    }
    std::string_view name = e->d_name;
    if (name == "." || name == "..") continue;
    dirEntry de{std::string(name), e->d_type == DT_DIR};
    if (e->d_type == DT_UNKNOWN) {
      struct stat st;
      if (::fstatat(::dirfd(d), e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
        int err = errno;
        ::closedir(d);
        return file::SystemError("lstat", path::Join(path, name), err);
      }
      de.dir = S_ISDIR(st.st_mode);
    }
    out.push_back(std::move(de));
  }
}

// openPath opens path and tells whether it is a directory; fd is open only
// for a directory (a file is closed again).
struct opened {
  int fd = -1;
  bool dir = false;
};

Result<opened> openPath(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return file::SystemError("open", path, errno);
  struct stat st;
  if (::fstat(fd, &st) != 0) {
    int err = errno;
    ::close(fd);
    return file::SystemError("stat", path, err);
  }
  if (!S_ISDIR(st.st_mode)) {
    ::close(fd);
    return opened{};
  }
  return opened{fd, true};
}

std::string testDir(const std::string& policy) {
  std::string name = path::Base(policy);
  if (std::string_view(name).ends_with(kPolicyExt)) name.resize(name.size() - kPolicyExt.size());
  return path::Join(path::Join(path::Dir(policy), "test"), name);
}

// ---- output ----

// painter renders the markup of a line and copies its text unchanged, so
// that user text (a path, an error, a printed expression such as x[red])
// is never taken for markup. Every line's markup starts with [reset], so
// with colours on a line ends with a reset sequence, as the renderer
// would end it.
class painter {
 public:
  explicit painter(bool color) : on_(color), markup_{.disable = !color, .reset = false} {}

  std::string line(std::string_view markup, std::string_view text) const {
    std::string out = markup_.Color(markup);
    out += text;
    if (on_) out += "\x1b[0m";
    return out;
  }

 private:
  bool on_;
  Colorize markup_;
};

std::string_view statusColor(std::string_view status) {
  if (status == "PASS") return "green";
  if (status == "FAIL" || status == "ERROR") return "red";
  return "yellow";
}

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

std::string_view trimRight(std::string_view s) {
  while (!s.empty() && isSpace(s.back())) s.remove_suffix(1);
  return s;
}

std::string spaces(int n) { return std::string(static_cast<size_t>(n), ' '); }

// indentString prefixes every line of text, the last one also when it has
// no line end, with indent spaces; trailing white space is removed.
std::string indentString(int indent, std::string_view text) {
  std::string out;
  const std::string pad = spaces(indent);
  while (!text.empty()) {
    size_t nl = text.find('\n');
    std::string_view line = text.substr(0, nl);
    out += pad;
    out += line;
    out += '\n';
    text.remove_prefix(nl == std::string_view::npos ? text.size() : nl + 1);
  }
  out.resize(trimRight(out).size());
  return out;
}

// rel is target relative to the absolute directory base, both absolute.
std::string rel(const std::string& base, const std::string& target) {
  auto split = [](const std::string& p) {
    std::vector<std::string_view> parts;
    std::string_view s = p;
    while (!s.empty()) {
      size_t slash = s.find('/');
      std::string_view part = s.substr(0, slash);
      if (!part.empty()) parts.push_back(part);
      s.remove_prefix(slash == std::string_view::npos ? s.size() : slash + 1);
    }
    return parts;
  };
  const std::string b = path::Clean(base), t = path::Clean(target);
  const std::vector<std::string_view> bp = split(b), tp = split(t);
  size_t common = 0;
  while (common < bp.size() && common < tp.size() && bp[common] == tp[common]) ++common;
  std::string out;
  for (size_t i = common; i < bp.size(); ++i) out += out.empty() ? ".." : "/..";
  for (size_t i = common; i < tp.size(); ++i) {
    if (!out.empty()) out += '/';
    out += tp[i];
  }
  return out.empty() ? "." : out;
}

// statusPath shows an absolute path relative to the working directory; a
// relative path already is, and stays as given.
std::string statusPath(const std::string& p) {
  if (!path::IsAbs(p)) return p;
  char buf[4096];
  if (::getcwd(buf, sizeof buf) == nullptr) return p;
  return rel(buf, p);
}

// run is one run of a policy: its output settings, the file set of the
// policy and its modules (safe for threads), and the module files parsed
// so far, which modulesMu guards.
struct run {
  const Meta& meta;
  const config::EvalLimits& limits;
  bool verbose;
  painter paint;
  std::shared_ptr<token::FileSet> fset;
  std::mutex modulesMu;
  config::ModuleCache modules;

  std::string statusLine(int indent, std::string_view status, const std::string& p,
                         bool noCases) const {
    std::string text = spaces(indent) + std::string(status) + " - " + statusPath(p);
    if (noCases && status == "?") text += " [no test files]";
    return paint.line("[reset][bold][" + std::string(statusColor(status)) + "]", text);
  }

  std::string errLine(int indent, std::string_view message) const {
    return paint.line("[reset][red]", spaces(indent) + std::string(message));
  }

  std::string detailLine(int indent, std::string_view color, std::string_view message) const {
    return paint.line("[reset][" + std::string(color) + "]", spaces(indent) + std::string(message));
  }

  bool runCase(std::string& buf, const std::string& casePath, const std::shared_ptr<ast::File>& file);
  bool detailLines(std::string& buf, const config::Config& cfg, const trace::Trace& tr) const;
};

bool run::runCase(std::string& buf, const std::string& casePath,
                  const std::shared_ptr<ast::File>& file) {
  auto fail = [&](std::string_view message) {
    buf += statusLine(2, "ERROR", casePath, false) + "\n";
    buf += errLine(4, message) + "\n";
    return false;
  };
  Result<config::Config> parsed = config::ReadJSONFile(casePath);
  if (!parsed.ok()) return fail(parsed.error().Message());
  config::Config& cfg = *parsed;
  if (cfg.Test.empty()) cfg.Test = {{"main", true}};

  Error modErr;
  std::map<std::string, config::Module> mods;
  {
    std::lock_guard lock(modulesMu);
    mods = cfg.ParseModules(fset, &modules, path::Dir(casePath), modErr);
  }
  if (modErr) {
    std::string message = modErr.Message();
    std::string replaced;
    for (size_t i = 0; i < message.size(); ++i) {
      if (message[i] == '\n' && i + 1 < message.size() && message[i + 1] == '\t') {
        replaced += "\n      ";
        ++i;
      } else {
        replaced += message[i];
      }
    }
    return fail(replaced);
  }

  std::shared_ptr<trace::Trace> tr = cfg.Eval(file, mods, fset, limits);
  std::string details;
  const bool passed = detailLines(details, cfg, *tr);
  if (tr->Err) {
    buf += statusLine(2, "ERROR", casePath, false);
  } else if (passed) {
    buf += statusLine(2, "PASS", casePath, false) + "\n";
  } else {
    buf += statusLine(2, "FAIL", casePath, false);
  }
  if (!details.empty()) buf += "\n" + details;
  return !tr->Err && passed;
}

bool run::detailLines(std::string& buf, const config::Config& cfg, const trace::Trace& tr) const {
  if (tr.Err) buf += detailLine(0, "red", indentString(4, "Error: " + tr.Err.Message())) + "\n";

  bool passed = true;
  for (const auto& [name, expected] : cfg.Test) {
    if (!tr.Rules) continue;
    auto it = tr.Rules->find(name);
    if (it == tr.Rules->end()) continue;  // never reached
    const trace::Rule& r = it->second;
    if (!r.Root || !r.Root->Value()) {
      passed = false;
      continue;
    }
    const object::Value v = *r.Root->Value();
    if (!v.IsBool() || v.IsTrue() != expected) {
      buf += detailLine(4, "red",
                        "expected " + text::Quote(name) + " to be " + (expected ? "true" : "false") +
                            ", got: " + v.String()) +
             "\n";
      passed = false;
    }
  }
  if (passed && !verbose) return true;

  const std::string_view color = passed ? "green" : "red";
  if (!tr.Print.empty()) {
    buf += "\n";
    buf += detailLine(4, color, "logs:\n");
    buf += detailLine(0, color, indentString(6, tr.Print));
    buf += "\n";
  }
  if (!passed) buf += "\n";
  format::RuleTrace report{fset.get(), "", tr.Rules ? &*tr.Rules : nullptr, std::nullopt};
  buf += detailLine(4, color, "trace:\n");
  buf += detailLine(0, color, indentString(6, report.String()));
  buf += "\n";
  return passed;
}

}  // namespace

Result<std::vector<TestPolicy>> LoadTestPolicies(const std::string& p) {
  Result<opened> o = openPath(p);
  if (!o.ok()) return o.error();
  if (!o->dir) {
    Result<TestPolicy> one = LoadTestPolicy(p);
    if (!one.ok()) return one.error();
    return std::vector<TestPolicy>{std::move(*one)};
  }
  Result<std::vector<dirEntry>> entries = readDir(o->fd, p);
  if (!entries.ok()) return entries.error();
  std::vector<TestPolicy> out;
  for (const dirEntry& e : *entries) {
    if (e.dir || path::Ext(e.name) != kPolicyExt) continue;
    Result<TestPolicy> one = LoadTestPolicy(path::Join(p, e.name));
    if (!one.ok()) return one.error();
    out.push_back(std::move(*one));
  }
  return out;
}

Result<TestPolicy> LoadTestPolicy(const std::string& p) {
  TestPolicy policy{.Path = p, .Cases = {}};
  const std::string dir = testDir(p);
  int fd = ::open(dir.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT) return policy;
    return file::SystemError("open", dir, errno);
  }
  struct stat st;
  if (::fstat(fd, &st) != 0) {
    int err = errno;
    ::close(fd);
    return file::SystemError("stat", dir, err);
  }
  if (!S_ISDIR(st.st_mode)) {
    ::close(fd);
    return policy;
  }
  Result<std::vector<dirEntry>> entries = readDir(fd, dir);
  if (!entries.ok()) return entries.error();
  for (const dirEntry& e : *entries) {
    if (!e.dir && path::Ext(e.name) == kCaseExt) policy.Cases.push_back(path::Join(dir, e.name));
  }
  std::sort(policy.Cases.begin(), policy.Cases.end());
  return policy;
}

bool TestPolicyLess(const TestPolicy& a, const TestPolicy& b) {
  const std::string da = path::Dir(a.Path), db = path::Dir(b.Path);
  if (da != db) return da < db;
  return path::Base(a.Path) < path::Base(b.Path);
}

struct PolicyRun::state {
  const TestPolicy& policy;
  run r;
  std::once_flag parseOnce;
  std::shared_ptr<ast::File> file;  // absent when the policy did not read or parse
  std::string parseError;
  std::vector<std::string> caseLines;  // per case
  std::vector<char> casePassed;
};

PolicyRun::PolicyRun(const TestPolicy& policy, const Meta& meta, bool verbose,
                     const config::EvalLimits& limits)
    : s_(new state{.policy = policy,
                   .r = {.meta = meta,
                         .limits = limits,
                         .verbose = verbose,
                         .paint = painter(meta.flagColor),
                         .fset = std::make_shared<token::FileSet>(),
                         .modulesMu = {},
                         .modules = {}},
                   .parseOnce = {},
                   .file = nullptr,
                   .parseError = {},
                   .caseLines = std::vector<std::string>(policy.Cases.size()),
                   .casePassed = std::vector<char>(policy.Cases.size())}) {}

PolicyRun::~PolicyRun() = default;

size_t PolicyRun::Parts() const { return std::max<size_t>(1, s_->policy.Cases.size()); }

void PolicyRun::RunPart(size_t i) {
  state& s = *s_;
  std::call_once(s.parseOnce, [&s] {
    Result<std::string> source = file::ReadFile(s.policy.Path);
    if (!source.ok()) {
      s.parseError = source.error().Message();
      return;
    }
    parser::FileResult parsed = parser::ParseFile(*s.r.fset, path::Base(s.policy.Path), *source);
    if (parsed.err) {
      s.parseError = parsed.err.Message();
      return;
    }
    s.file = std::move(parsed.file);
  });
  if (s.file == nullptr || i >= s.policy.Cases.size()) return;
  s.casePassed[i] = s.r.runCase(s.caseLines[i], s.policy.Cases[i], s.file);
}

bool PolicyRun::Finish() {
  state& s = *s_;
  Ui& ui = *s.r.meta.ui;
  const std::vector<std::string>& cases = s.policy.Cases;
  if (s.file == nullptr) {
    ui.Output(s.r.statusLine(0, "ERROR", s.policy.Path, cases.empty()));
    ui.Output(s.r.errLine(2, s.parseError));
    return false;
  }
  std::string buf;
  bool passed = true;
  for (size_t i = 0; i < cases.size(); ++i) {
    buf += s.caseLines[i];
    if (!s.casePassed[i]) passed = false;
  }
  const std::string_view status = cases.empty() ? "?" : passed ? "PASS" : "FAIL";
  ui.Output(s.r.statusLine(0, status, s.policy.Path, cases.empty()));
  if (!buf.empty()) ui.Output(trimRight(buf));
  return passed;
}

}  // namespace kelvane::command
