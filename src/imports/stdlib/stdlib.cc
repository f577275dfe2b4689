/*
 * Holds the table that leads from an import's name to the function that constructs it.
 */
#include "imports/stdlib/stdlib.h"

#include "imports/json/import.h"
#include "imports/runtime/import.h"
#include "imports/sockaddr/import.h"
#include "imports/strings/import.h"
#include "imports/time/import.h"
#include "imports/types/import.h"
#include "imports/units/import.h"

namespace kelvane::imports::stdlib {

const std::map<std::string, Constructor, std::less<>>& Imports() {
  // Built on the first call and deliberately not freed, so the returned reference stays valid even
  // while other statics are destroyed.
  static const auto* table = new std::map<std::string, Constructor, std::less<>>{
      {"json", json::New},       {"runtime", runtime::New}, {"sockaddr", sockaddr::New},
      {"strings", strings::New}, {"time", time::New},       {"types", types::New},
      {"units", units::New},
  };
  return *table;
}

}  // namespace kelvane::imports::stdlib
