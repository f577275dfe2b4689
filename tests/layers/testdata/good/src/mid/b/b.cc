#include "low/internal/detail.h"
#include "mid/b/b.h"
// Generated at build time: in no source folder, yet in the layer of low.
#include "low/gen/messages.pb.h"
