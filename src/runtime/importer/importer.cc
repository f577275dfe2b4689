/*
 * Gives the interface's virtual destructor its single out-of-line definition.
 */
#include "runtime/importer/importer.h"

namespace kelvane::importer {

Importer::~Importer() = default;

}  // namespace kelvane::importer
