#include "mid/a/a.h"
#include "top/top.h"
