#ifndef KELVANE_LANG_SEMANTIC_CHECK_ERROR_H_
#define KELVANE_LANG_SEMANTIC_CHECK_ERROR_H_

#include <string>

#include "base/error.h"
#include "lang/token/fileset.h"

namespace kelvane::semantic {

// CheckType names the kind of a finding.
using CheckType = std::string;
inline const CheckType kNoMain = "no-main";
inline const CheckType kImportBadPath = "import-bad-path";
inline const CheckType kImportIdentRequired = "import-ident-required";
inline const CheckType kImportSelectorRequired = "import-selector-required";
inline const CheckType kImportAssignProhibited = "import-assign-prohibited";
inline const CheckType kBreak = "break";

// CheckError is one finding of a static check. Its text is the expanded
// position, ": " and the message, or the message alone without a position.
class CheckError final : public ErrorBase {
 public:
  CheckError(CheckType type, const token::FileSet& fset, token::Pos pos, std::string message)
      : Type(std::move(type)), Pos(pos), Position(fset.PositionOf(pos)), Message_(std::move(message)) {}

  std::string Message() const override;

  CheckType Type;
  token::Pos Pos;
  token::Position Position;  // expanded when the finding was made

 private:
  std::string Message_;
};

}  // namespace kelvane::semantic

#endif  // KELVANE_LANG_SEMANTIC_CHECK_ERROR_H_
