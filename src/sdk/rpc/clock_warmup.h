#ifndef KELVANE_SDK_RPC_CLOCK_WARMUP_H_
#define KELVANE_SDK_RPC_CLOCK_WARMUP_H_

// The RPC framework's event engine, when it is torn down (a server that
// ends, the last channel of a connection closed), waits on a mutex whose
// first contention in the process measures the processor's clock rate,
// and measuring means sleeping 3 ms or more. On the way out of every
// plugin and of every kelvane that used one, that is pure waiting.
// Measured once early, on a thread of its own, it is off that way.

namespace kelvane::sdk::rpc {

// WarmUpClock measures the clock rate on a detached thread, once per
// process; later calls do nothing.
void WarmUpClock();

}  // namespace kelvane::sdk::rpc

#endif  // KELVANE_SDK_RPC_CLOCK_WARMUP_H_
