#ifndef KELVANE_RUNTIME_ENCODING_HOST_TO_OBJECT_H_
#define KELVANE_RUNTIME_ENCODING_HOST_TO_OBJECT_H_

#include "base/error.h"
#include "lang/object/heap.h"
#include "lang/object/value.h"
#include "sdk/host_value.h"

namespace kelvane::encoding {

// HostToObject converts what an import, an external function or a key read
// answered into a value of the language, making new cells on heap:
//
//   nothing, a reference to nothing, Null    null
//   Undefined                                a new undefined without positions
//   a value of the language                  that value, unchanged
//   booleans, integers, floats, strings      bool, int, float, string; an
//                                            unsigned 64-bit integer keeps its
//                                            bits, so 2^63 and above turn negative
//   lists, maps                              new lists and maps, elements (keys
//                                            first) converted in order
//   a reference                              what it points at
//   a record                                 a map from field names, or their
//                                            "kelvane" tags, to values; private
//                                            fields and empty tags are left out
//   a view of a JSON document (JsonView)     its lazy conversion (json_to_object.h)
//
// Functions fail with "cannot convert func to Kelvane value", anything else
// with "cannot convert type %s to Kelvane value". The first error met
// anywhere ends the conversion with that error.
Result<object::Value> HostToObject(object::Heap& heap, const sdk::HostValue& v);

}  // namespace kelvane::encoding

#endif  // KELVANE_RUNTIME_ENCODING_HOST_TO_OBJECT_H_
