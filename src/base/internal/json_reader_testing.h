#ifndef KELVANE_BASE_INTERNAL_JSON_READER_TESTING_H_
#define KELVANE_BASE_INTERNAL_JSON_READER_TESTING_H_

// For tests and fuzzers only: a Reader that reads the long way round.

#include <cstddef>

#include "base/json_document.h"

namespace kelvane::json {

struct ReaderTesting {
  // InPlace writes the index over the token list however small the text.
  static void InPlace(Reader& r) { r.inPlaceFrom_ = 0; }
  // LimitLead lets the index run at most words ahead of the tokens it is
  // written over: 0 sends every document with a container the long way,
  // with the token list apart; 16 sends nested ones there part way.
  static void LimitLead(Reader& r, size_t words) {
    InPlace(r);
    r.leadLimit_ = words;
  }
};

}  // namespace kelvane::json

#endif  // KELVANE_BASE_INTERNAL_JSON_READER_TESTING_H_
