#include "mid/a/a.h"
#include "extra/x.h"
