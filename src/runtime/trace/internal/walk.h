#ifndef KELVANE_RUNTIME_TRACE_INTERNAL_WALK_H_
#define KELVANE_RUNTIME_TRACE_INTERNAL_WALK_H_

// Walk visits a value tree without recursion: a long `and` chain records a
// tree as deep as the chain is long, deeper than a thread's stack allows.

#include <vector>

#include "runtime/trace/trace.h"

namespace kelvane::trace::internal {

// Walk visits top and its descendants depth first: enter(node, children,
// depth) before a node's children (depth 0 for top), leave(node, children,
// depth, cut) after them. stop() is asked before each node is entered; once
// it says true no node is entered any more, while every node entered is
// still left, with cut true, so that a writer can close what it opened.
template <class Enter, class Leave, class Stop>
void Walk(const Bool& top, Enter enter, Leave leave, Stop stop) {
  struct Frame {
    Bool node;
    std::vector<Bool> children;
    size_t next = 0;
  };
  if (stop()) return;
  std::vector<Frame> frames;
  frames.push_back({top, top.Children()});
  enter(top, frames.back().children, 0);
  bool stopped = false;
  while (!frames.empty()) {
    Frame& f = frames.back();
    if (stopped || f.next == f.children.size() || (stopped = stop())) {
      leave(f.node, f.children, frames.size() - 1, stopped);
      frames.pop_back();
      continue;
    }
    const Bool c = f.children[f.next++];
    frames.push_back({c, c.Children()});
    enter(c, frames.back().children, frames.size() - 1);
  }
}

}  // namespace kelvane::trace::internal

#endif  // KELVANE_RUNTIME_TRACE_INTERNAL_WALK_H_
