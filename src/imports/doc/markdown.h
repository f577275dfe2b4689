#ifndef KELVANE_IMPORTS_DOC_MARKDOWN_H_
#define KELVANE_IMPORTS_DOC_MARKDOWN_H_

#include <string>

#include "imports/doc/doc.h"

namespace kelvane::doc {

// FormatMarkdown renders an import's documentation: a heading for the
// import, its configuration keys as a list, a heading per field, and a
// section per type in name order.
std::string FormatMarkdown(const Import& imp);

}  // namespace kelvane::doc

#endif  // KELVANE_IMPORTS_DOC_MARKDOWN_H_
