#ifndef KELVANE_RUNTIME_ENCODING_JSON_TO_OBJECT_H_
#define KELVANE_RUNTIME_ENCODING_JSON_TO_OBJECT_H_

#include <memory>

#include "base/json_document.h"
#include "lang/object/heap.h"
#include "lang/object/value.h"

namespace kelvane::encoding {

// JsonToObject converts a value of a parsed document into a value on heap,
// touching only what it must: an object becomes a lazy map (lang/object
// lazy.h) that fills itself from the document when first used, an array a
// list of its converted elements, a string a string that points into the
// document's text, a number a float and null null. A repeated key keeps its
// last value, in the place of its first.
//
// The heap keeps the document alive until it is destroyed, and the keys of
// one document share their strings within a heap, so 100,000 records with
// the same seven keys make seven key strings.
//
// With sorted, maps list their keys sorted by bytes instead (the form of
// global values, sdk/json_view.h).
object::Value JsonToObject(object::Heap& heap, const std::shared_ptr<const json::Document>& doc,
                           json::Node node, bool sorted = false);

}  // namespace kelvane::encoding

#endif  // KELVANE_RUNTIME_ENCODING_JSON_TO_OBJECT_H_
