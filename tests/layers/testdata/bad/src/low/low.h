#include <string>

#include "low/other.h"
#include "mid/a/a.h"
