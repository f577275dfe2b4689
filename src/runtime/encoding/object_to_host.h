#ifndef KELVANE_RUNTIME_ENCODING_OBJECT_TO_HOST_H_
#define KELVANE_RUNTIME_ENCODING_OBJECT_TO_HOST_H_

#include "base/error.h"
#include "lang/object/value.h"
#include "sdk/host_value.h"

namespace kelvane::encoding {

// ObjectToHost converts an argument of an import call into a host value:
// null gives nothing; booleans, integers, floats and strings give bool,
// int64, float64 and string; a list gives a host list and a map a host map
// whose element (key, value) types are bool, int64, float64 or string when
// all elements are of that kind, any otherwise and when empty. Map entries
// whose keys are equal host values collapse, the later value remaining.
//
// Failures: an element "element %d: %s", a key "key %s: %s" and a value
// "element for key %s: %s" (the key's text form); null, list and map keys
// "key %s: %s cannot be a map key"; undefined, rules, functions, externals,
// runtime objects and modules "cannot convert to interface{}: %s" with the
// text form.
Result<sdk::HostValue> ObjectToHost(object::Value v);

// WrapObject passes a value through a host value unchanged: HostToObject
// gives v back. Built-in functions answer with it.
sdk::HostValue WrapObject(object::Value v);

}  // namespace kelvane::encoding

#endif  // KELVANE_RUNTIME_ENCODING_OBJECT_TO_HOST_H_
