// Loading the policy files that stand in for imports.

#include <algorithm>

#include "base/error_list.h"
#include "base/path.h"
#include "cmd/config/config.h"
#include "lang/parser/parser.h"

namespace kelvane::config {

// The single error has its own singular heading. Otherwise the first ten are listed under the full
// count: 12 errors give ten entries and "2 more error(s) not shown". Both forms end in a blank
// line.
std::string ModuleErrorFormat(const std::vector<Error>& errs) {
  if (errs.size() == 1) return "1 error occurred:\n\t* " + errs[0].Message() + "\n\n";
  std::string list;
  for (size_t i = 0; i < errs.size() && i < 10; ++i) {
    if (i > 0) list += "\n\t";
    list += "* " + errs[i].Message();
  }
  std::string out = std::to_string(errs.size()) + " errors occurred:\n\t" + list + "\n";
  if (errs.size() <= 10) return out + "\n";
  return out + std::to_string(errs.size() - 10) + " more error(s) not shown\n\n";
}

std::map<std::string, Module> Config::ParseModules(const std::shared_ptr<token::FileSet>& fset,
                                                   ModuleCache* cache, const std::string& wd,
                                                   Error& err) {
  std::map<std::string, Module> out;
  ErrorList errs;
  for (auto& [name, mc] : Modules) {
    // The joined path is written back into Modules and is also the cache key, so test cases with
    // different working directories do not share an entry by accident.
    if (!path::IsAbs(mc.Path)) mc.Path = path::Join(wd, mc.Path);
    std::shared_ptr<ast::File> file = cache != nullptr ? cache->Lookup(mc.Path) : nullptr;
    if (file == nullptr) {
      parser::FileResult r = parser::ParseFile(*fset, mc.Path, std::nullopt);
      if (r.err) {
        // One bad module does not stop the others. It is not cached, so a later call tries the
        // file again.
        errs.Append(Error::New(name + ": " + r.err.Message()));
        continue;
      }
      file = r.file;
      if (cache != nullptr) cache->Add(mc.Path, file);
    }
    out[name] = Module{file, fset, mc.force};
  }
  // err is assigned only on failure; otherwise it keeps what the caller passed in.
  if (!errs.empty()) {
    errs.Sort();
    errs.SetFormat(ModuleErrorFormat);
    err = errs.ToError();
  }
  return out;
}

}  // namespace kelvane::config
