#include "low/low.h"
#include "mid/a/a.h"
