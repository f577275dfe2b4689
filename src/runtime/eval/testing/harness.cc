#include "runtime/eval/testing/harness.h"

#include "lang/parser/parser.h"

namespace kelvane::eval::testing {

namespace {

// compile parses and compiles one file into p; false, with p's error
// set, when that fails.
bool compile(Policy& p, std::string_view name, std::string_view text, bool skip_main,
             std::shared_ptr<const Compiled>& out) {
  parser::FileResult r = parser::ParseFile(p.FileSet, std::string(name), text);
  if (r.err) {
    p.Stage = "parse";
    p.Err = r.err;
    return false;
  }
  const semantic::Checker skip[] = {semantic::CheckMain};
  Result<std::shared_ptr<const Compiled>> c =
      Compile({r.file, &p.FileSet, skip_main ? std::span<const semantic::Checker>(skip)
                                             : std::span<const semantic::Checker>()});
  if (!c.ok()) {
    p.Stage = "compile";
    p.Err = c.error();
    return false;
  }
  out = *c;
  return true;
}

}  // namespace

std::unique_ptr<Policy> CompilePolicy(std::string_view text, const PolicyOpts& opts) {
  auto p = std::make_unique<Policy>();
  for (const auto& [path, src] : opts.Modules) {
    std::shared_ptr<const Compiled> m;
    if (!compile(*p, path + ".kelvane", src, true, m)) return p;
    p->Modules[path] = Module{m};
  }
  std::shared_ptr<const Compiled> program;
  if (compile(*p, opts.Name, text, opts.SkipMain, program)) p->Program = program;
  return p;
}

Run::Run(size_t heap_limit)
    : Heap(std::make_shared<object::Heap>(heap_limit)), Globals(Heap->NewScope(Universe(*Heap))) {}

Result<bool> EvaluateIn(const Policy& p, const Run& run, EvalOpts opts) {
  opts.Compiled = p.Program;
  opts.Heap = run.Heap;
  opts.Scope = run.Globals;
  opts.Modules = &p.Modules;
  return Eval(opts);
}

Result<bool> Evaluate(const Policy& p, EvalOpts opts, const RunOpts& run) {
  if (!p.ok()) return p.Err;
  const Run r(run.HeapLimit);
  if (run.Bind) {
    if (Error err = run.Bind(*r.Heap, r.Globals)) return err;
  }
  return EvaluateIn(p, r, std::move(opts));
}

}  // namespace kelvane::eval::testing
