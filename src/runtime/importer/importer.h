#ifndef KELVANE_RUNTIME_IMPORTER_IMPORTER_H_
#define KELVANE_RUNTIME_IMPORTER_IMPORTER_H_

// Importer finds the live Import for an import name; the engine implements
// it and the evaluator asks it once per import declaration.

#include <memory>
#include <string_view>

#include "base/error.h"
#include "sdk/import.h"

namespace kelvane::importer {

class Importer {
 public:
  virtual ~Importer();
  virtual Result<std::shared_ptr<sdk::Import>> Import(std::string_view name) = 0;
};

}  // namespace kelvane::importer

#endif  // KELVANE_RUNTIME_IMPORTER_IMPORTER_H_
