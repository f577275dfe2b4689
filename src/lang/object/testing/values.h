#ifndef KELVANE_LANG_OBJECT_TESTING_VALUES_H_
#define KELVANE_LANG_OBJECT_TESTING_VALUES_H_

// Test-only: a fixture whose heap makes lists, maps and strings in one
// call each, for tests of what is done with values.

#include <gtest/gtest.h>

#include <initializer_list>
#include <string_view>

#include "lang/object/heap.h"
#include "lang/object/map.h"
#include "lang/object/objects.h"

namespace kelvane::object::testing {

class ValuesTest : public ::testing::Test {
 protected:
  Value list(std::initializer_list<Value> elts) {
    ListObj* l = heap.NewList();
    l->elts().assign(elts.begin(), elts.end());
    return Value::Ref(l);
  }
  Value map(std::initializer_list<MapEntry> entries) {
    MapObj* m = heap.NewMap();
    for (const MapEntry& e : entries) m->Set(e.key, e.value);
    return Value::Ref(m);
  }
  Value str(std::string_view s) { return heap.String(s); }

  Heap heap;
};

}  // namespace kelvane::object::testing

#endif  // KELVANE_LANG_OBJECT_TESTING_VALUES_H_
