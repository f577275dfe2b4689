#include "cmd/command/test_policy.h"

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string_view>

#include "base/directory.h"
#include "base/file.h"
#include "base/path.h"
#include "base/text.h"
#include "cmd/config/config.h"
#include "cmd/command/test_coverage.h"
#include "runtime/eval/error.h"
#include "runtime/trace/report.h"
#include "lang/parser/parser.h"

namespace kelvane::command {
namespace {

constexpr std::string_view kPolicyExt = ".kelvane";
constexpr std::string_view kCaseExt = ".json";

// definedNames are the names a file assigns at its top level.
std::set<std::string, std::less<>> definedNames(const ast::File& f) {
  // Only assignments to a plain name count. The set serves the wording of strict failures, not the
  // verdict.
  std::set<std::string, std::less<>> out;
  for (const ast::Stmt* st : f.Stmts) {
    const auto* a = ast::As<ast::AssignStmt>(st);
    if (a == nullptr) continue;
    if (const auto* id = ast::As<ast::Ident>(a->Lhs)) out.emplace(id->Name);
  }
  return out;
}

// moduleText is a module error with its continuation lines indented as
// the case's error line is.
std::string moduleText(const std::string& message) {
  std::string out;
  for (size_t i = 0; i < message.size(); ++i) {
    // Only a line end followed by a tab is a continuation, and the tab is swallowed: "a\n\tb"
    // becomes "a", a line end, six spaces and "b". Other line ends stay as they are.
    if (message[i] == '\n' && i + 1 < message.size() && message[i + 1] == '\t') {
      out += "\n      ";
      ++i;
    } else {
      out += message[i];
    }
  }
  return out;
}

void explainCase(CaseResult& c, const trace::Trace& tr);

// RunContext is one run of a policy: its settings, the file set of the policy and
// its modules (safe for threads), and the module files parsed so far,
// which modulesMu guards.
struct RunContext {
  const RunOptions& opts;
  const std::string& policyPath;
  std::shared_ptr<token::FileSet> fset;
  std::mutex modulesMu;
  config::ModuleCache modules;

  CaseResult runCase(const std::string& casePath, const std::shared_ptr<ast::File>& file,
                     const std::set<std::string, std::less<>>& defined);
  void expectations(CaseResult& c, const config::Config& cfg, const trace::Trace& tr,
                    const std::set<std::string, std::less<>>& defined) const;
};

CaseResult RunContext::runCase(const std::string& casePath, const std::shared_ptr<ast::File>& file,
                        const std::set<std::string, std::less<>>& defined) {
  const absl::Time start = absl::Now();
  CaseResult c{.Path = casePath};
  auto fail = [&](std::string message) {
    c.Status = CaseStatus::kError;
    c.SetupError = std::move(message);
    c.Met = false;
    c.Duration = absl::Now() - start;
    return c;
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
  if (modErr) return fail(moduleText(modErr.Message()));

  std::function<bool(const trace::Trace&)> explainIf;
  if (opts.explain) {
    explainIf = [&](const trace::Trace& t) {
      CaseResult probe;
      expectations(probe, cfg, t, defined);
      return t.Err || !probe.Met;
    };
  }
  std::shared_ptr<trace::Trace> tr =
      cfg.Eval(file, mods, fset, opts.limits, opts.coverage != nullptr, explainIf, opts.profile);
  c.Duration = absl::Now() - start;
  if (tr->Err) c.Error = tr->Err.Message();
  c.Print = tr->Print;
  c.Profile = tr->Profile;
  expectations(c, cfg, *tr, defined);
  if (opts.explain && (tr->Err || !c.Met)) explainCase(c, *tr);
  if (!c.Met || opts.verbose) {
    const trace::RuleReport report{
        .FileSet = fset.get(), .Messages = "", .Rules = tr->Rules ? &*tr->Rules : nullptr, .Color = std::nullopt};
    io::StringSink out(c.Report);
    opts.limits.Budget(out, true);
    report.Write(out);
    if (out.spent() != io::Sink::Spent::kNothing) out.Write(trace::CutShort(out.spent()));
  }
  c.Status = tr->Err ? CaseStatus::kError : c.Met ? CaseStatus::kPass : CaseStatus::kFail;
  if (opts.coverage != nullptr) opts.coverage->Add(policyPath, *fset, *file, mods, *tr);
  // As in the text report, the trace of a passing case only when verbose.
  if (opts.keepTraces && (c.Status != CaseStatus::kPass || opts.verbose)) c.Trace = std::move(tr);
  return c;
}

// explainCase picks the trees that explain a case that did not pass:
// main's for a case in error or one that failed on main, and each other
// rule it failed on; the text shows main first.
void explainCase(CaseResult& c, const trace::Trace& tr) {
  c.Explanation = tr.Explanation;
  if (c.Explanation == nullptr) {
    const bool explainable =
        !tr.Err || tr.Err.As<eval::EvalError>() != nullptr || tr.Err.As<eval::UndefError>() != nullptr;
    c.Explain = explainable
                    ? "No explanation: the outcome was not the same when the policy was evaluated again to explain it."
                    : "No explanation: only a result, an undefined result or a runtime error can be explained.";
    return;
  }
  auto add = [&](const std::string& rule) {
    const explain::Tree* t = nullptr;
    if (rule == "main" && !c.Explanation->Main.empty()) {
      t = &c.Explanation->Main;
    } else if (auto it = c.Explanation->Rules.find(rule); it != c.Explanation->Rules.end()) {
      t = &it->second;
    }
    if (t != nullptr) c.Explained.emplace(rule, t);
  };
  if (tr.Err) add("main");
  for (const Expectation& e : c.Failed) add(e.Rule);
  std::vector<const explain::Tree*> shown;
  if (auto main = c.Explained.find("main"); main != c.Explained.end()) shown.push_back(main->second);
  for (const auto& [rule, t] : c.Explained) {
    if (rule != "main") shown.push_back(t);
  }
  for (const explain::Tree* t : shown) {
    if (!c.Explain.empty()) c.Explain += '\n';
    c.Explain += explain::Text(*t);
  }
}

void RunContext::expectations(CaseResult& c, const config::Config& cfg, const trace::Trace& tr,
                       const std::set<std::string, std::less<>>& defined) const {
  for (const auto& [name, expected] : cfg.Test) {
    const std::string want = expected ? "true" : "false";
    const trace::Rule* r = nullptr;
    if (tr.Rules) {
      if (auto it = tr.Rules->find(name); it != tr.Rules->end()) r = &it->second;
    }
    // A rule stopped by its `when` predicate is true without a value tree;
    // only a strict run looks at it, the others skip it as never reached.
    const bool whenFalse = opts.strict && r == nullptr && tr.WhenFalse.contains(name);
    if (r == nullptr && !whenFalse) {
      // Never reached: a pass, unless the run is strict.
      if (!opts.strict || tr.Err) continue;
      c.Met = false;
      c.Failed.push_back({.Rule = name,
                          .Expected = expected,
                          .Got = std::nullopt,
                          .Message = defined.contains(name)
                                         ? "expected " + text::Quote(name) + " to be " + want +
                                               ", but the rule was never evaluated"
                                         : "expected " + text::Quote(name) + " to be " + want +
                                               ", but the policy defines no rule " + text::Quote(name)});
      continue;
    }
    if (!whenFalse && (!r->Root || !r->Root->Value())) {
      c.Met = false;
      c.Failed.push_back({.Rule = name, .Expected = expected, .Got = std::nullopt, .Message = ""});
      continue;
    }
    const object::Value v = whenFalse ? object::Value::True() : *r->Root->Value();
    if (!v.IsBool() || v.IsTrue() != expected) {
      c.Met = false;
      const std::string got = v.String();
      c.Failed.push_back({.Rule = name,
                          .Expected = expected,
                          .Got = got,
                          .Message = "expected " + text::Quote(name) + " to be " + want + ", got: " + got});
    }
  }
}

}  // namespace

Result<std::vector<TestPolicy>> LoadTestPolicies(const std::string& p) {
  Result<std::optional<file::Directory>> dir = file::Directory::Open(p);
  if (!dir.ok()) return dir.error();
  if (!*dir) {
    Result<TestPolicy> one = LoadTestPolicy(p);
    if (!one.ok()) return one.error();
    return std::vector<TestPolicy>{std::move(*one)};
  }
  Result<std::vector<file::DirEntry>> entries = std::move(**dir).Entries();
  if (!entries.ok()) return entries.error();
  std::vector<TestPolicy> out;
  for (const file::DirEntry& e : *entries) {
    if (e.Dir || path::Ext(e.Name) != kPolicyExt) continue;
    Result<TestPolicy> one = LoadTestPolicy(path::Join(p, e.Name));
    if (!one.ok()) return one.error();
    out.push_back(std::move(*one));
  }
  return out;
}

Result<TestPolicy> LoadTestPolicy(const std::string& p) {
  TestPolicy policy{.Path = p, .Cases = {}};
  const std::string casesDir = TestCasesDir(p);
  Result<std::optional<file::Directory>> dir = file::Directory::Open(casesDir);
  if (!dir.ok()) {
    if (file::NotFound(dir.error())) return policy;
    return dir.error();
  }
  if (!*dir) return policy;
  Result<std::vector<file::DirEntry>> entries = std::move(**dir).Entries();
  if (!entries.ok()) return entries.error();
  for (const file::DirEntry& e : *entries) {
    if (!e.Dir && path::Ext(e.Name) == kCaseExt) policy.Cases.push_back(path::Join(casesDir, e.Name));
  }
  std::sort(policy.Cases.begin(), policy.Cases.end());
  return policy;
}

std::string TestCasesDir(const std::string& policy) {
  std::string name = path::Base(policy);
  if (std::string_view(name).ends_with(kPolicyExt)) name.resize(name.size() - kPolicyExt.size());
  return path::Join(path::Join(path::Dir(policy), "test"), name);
}

// Comparing directories first keeps the policies of one directory together: "a/z.kelvane" comes
// before "a/b/c.kelvane", which comparing whole paths would turn round.
bool TestPolicyLess(const TestPolicy& a, const TestPolicy& b) {
  const std::string da = path::Dir(a.Path), db = path::Dir(b.Path);
  if (da != db) return da < db;
  return path::Base(a.Path) < path::Base(b.Path);
}

// Holds references to the caller's policy and options, so both must outlive the PolicyRun.
struct PolicyRun::State {
  const TestPolicy& policy;
  RunContext r;
  std::once_flag parseOnce;
  std::shared_ptr<ast::File> file;  // absent when the policy did not read or parse
  std::string parseError;
  std::set<std::string, std::less<>> defined;  // the policy's top-level names
  // Sized up front with one slot per case; part i writes only slot i, so the parts need no lock
  // and nothing is reallocated under them.
  std::vector<CaseResult> cases;
};

PolicyRun::PolicyRun(const TestPolicy& policy, const RunOptions& opts)
    : s_(new State{.policy = policy,
                   .r = {.opts = opts,
                         .policyPath = policy.Path,
                         .fset = std::make_shared<token::FileSet>(), .modulesMu = {}, .modules = {}},
                   .parseOnce = {},
                   .file = nullptr,
                   .parseError = {},
                   .defined = {},
                   .cases = std::vector<CaseResult>(policy.Cases.size())}) {}

PolicyRun::~PolicyRun() = default;

// At least one part, so that a policy without cases is still parsed, and its errors and coverage
// still show.
size_t PolicyRun::Parts() const { return std::max<size_t>(1, s_->policy.Cases.size()); }

void PolicyRun::RunPart(size_t i) {
  State& s = *s_;
  // The first part to get here parses while the others wait, and all of them then see the same
  // file or the same error. Registering for coverage here puts it ahead of every case's Add.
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
    s.defined = definedNames(*s.file);
    if (s.r.opts.coverage != nullptr) s.r.opts.coverage->Register(s.policy.Path, *s.r.fset, *s.file);
  });
  // After a failed parse each part ends here and Finish reports the error. The index check is for
  // the single part of a policy without cases.
  if (s.file == nullptr || i >= s.policy.Cases.size()) return;
  s.cases[i] = s.r.runCase(s.policy.Cases[i], s.file, s.defined);
}

// Moves the results out, so it can be called only once. Without a prior RunPart there is no file,
// and the policy would count as an error with an empty text.
PolicyResult PolicyRun::Finish() {
  State& s = *s_;
  PolicyResult out{.Path = s.policy.Path};
  if (s.file == nullptr) {
    out.Status = PolicyStatus::kError;
    out.Error = s.parseError;
    return out;
  }
  out.Cases = std::move(s.cases);
  bool passed = true;
  for (const CaseResult& c : out.Cases) {
    if (c.Status != CaseStatus::kPass) passed = false;
    // A sum over cases, not elapsed time: two cases of 2 s and 3 s run side by side give 5 s.
    out.Duration += c.Duration;
  }
  // The empty list is tested first because passed stays true for it. A case that ended in an error
  // makes the policy kFail; kError is kept for a policy that could not be read or parsed.
  out.Status = out.Cases.empty() ? PolicyStatus::kNoCases
               : passed          ? PolicyStatus::kPass
                                 : PolicyStatus::kFail;
  return out;
}

}  // namespace kelvane::command
