#include <string>

#include "absl/strings/str_cat.h"
#include "low/internal/detail.h"
