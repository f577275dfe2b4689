#include "low/low.h"
#include "mid/b/b.h"
