#include "base/line_diff.h"

#include <algorithm>
#include <cstddef>
#include <limits>

#include "absl/container/flat_hash_map.h"

namespace kelvane::diff {
namespace {

using Index = std::ptrdiff_t;

// kExpensive is the number of edits after which a search for the middle of
// a shortest path settles for a good split instead. Small inputs never get
// there; large ones with many changes would otherwise take time
// proportional to the product of their size and their edits.
constexpr Index kExpensive = 256;

// differ searches shortest edit scripts between two sequences of line
// numbers (equal lines have equal numbers) by divide and conquer: the
// middle of a shortest path splits a comparison in two, each costing about
// half as many edits. It marks what it finds in deleted and inserted.
class Differ {
 public:
  Differ(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b, uint64_t work)
      : deleted(a.size()),
        inserted(b.size()),
        a_(a),
        b_(b),
        work_(work),
        forward_(a.size() + b.size() + 3),
        backward_(a.size() + b.size() + 3) {}

  std::vector<bool> deleted, inserted;

  // compare marks the changes that turn a[xoff, xlim) into b[yoff, ylim).
  // It recurses on the smaller part of each split and loops on the other,
  // so the recursion is at most log2 of the lines deep.
  void compare(Index xoff, Index xlim, Index yoff, Index ylim) {
    for (;;) {
      while (xoff < xlim && yoff < ylim && a_[xoff] == b_[yoff]) ++xoff, ++yoff;
      while (xoff < xlim && yoff < ylim && a_[xlim - 1] == b_[ylim - 1]) --xlim, --ylim;
      Index xmid = 0, ymid = 0;
      if (xoff == xlim || yoff == ylim || !middle(xoff, xlim, yoff, ylim, xmid, ymid) ||
          !inside(xoff, xlim, yoff, ylim, xmid, ymid)) {
        for (Index x = xoff; x < xlim; ++x) deleted[x] = true;
        for (Index y = yoff; y < ylim; ++y) inserted[y] = true;
        return;
      }
      if ((xmid - xoff) + (ymid - yoff) <= (xlim - xmid) + (ylim - ymid)) {
        compare(xoff, xmid, yoff, ymid);
        xoff = xmid;
        yoff = ymid;
      } else {
        compare(xmid, xlim, ymid, ylim);
        xlim = xmid;
        ylim = ymid;
      }
    }
  }

 private:
  // inside tells whether a split makes two smaller comparisons: a point
  // of both ranges other than their corners.
  static bool inside(Index xoff, Index xlim, Index yoff, Index ylim, Index x, Index y) {
    return xoff <= x && x <= xlim && yoff <= y && y <= ylim && !(x == xoff && y == yoff) &&
           !(x == xlim && y == ylim);
  }

  // middle finds where a shortest path from (xoff, yoff) to (xlim, ylim)
  // crosses its middle edit, searching from both corners at once; both
  // ranges are non-empty and differ in their first and last lines, so
  // each half of the path has an edit. False once the work is used up.
  //
  // Diagonal k holds the points with x - y = k. After c rounds, forward[k]
  // is the furthest x that c edits from the start reach on diagonal k, and
  // backward[k] the nearest x from which c edits reach the end.
  bool middle(Index xoff, Index xlim, Index yoff, Index ylim, Index& xmid, Index& ymid) {
    constexpr Index kNone = -1, kNoneBack = std::numeric_limits<Index>::max();
    // Diagonals run from -|b| to |a|, with a guard beyond each end.
    Index* const fd = forward_.data() + b_.size() + 1;
    Index* const bd = backward_.data() + b_.size() + 1;
    const Index dmin = xoff - ylim, dmax = xlim - yoff;
    const Index fmid = xoff - yoff, bmid = xlim - ylim;
    // The two searches meet in a forward round when the diagonals of the
    // corners differ in parity, else in a backward round.
    const bool odd = ((fmid - bmid) & 1) != 0;
    Index fmin = fmid, fmax = fmid, bmin = bmid, bmax = bmid;
    fd[fmid] = xoff;
    bd[bmid] = xlim;
    for (Index c = 1;; ++c) {
      if (used_ >= work_) return false;

      if (fmin > dmin) {
        fd[--fmin - 1] = kNone;
      } else {
        ++fmin;
      }
      if (fmax < dmax) {
        fd[++fmax + 1] = kNone;
      } else {
        --fmax;
      }
      for (Index d = fmax; d >= fmin; d -= 2) {
        const Index lo = fd[d - 1], hi = fd[d + 1];
        Index x = lo >= hi ? lo + 1 : hi;
        Index y = x - d;
        const Index from = x;
        while (x < xlim && y < ylim && a_[x] == b_[y]) ++x, ++y;
        used_ += 1 + static_cast<uint64_t>(x - from);
        fd[d] = x;
        if (odd && bmin <= d && d <= bmax && bd[d] <= x) {
          xmid = x;
          ymid = y;
          return true;
        }
      }

      if (bmin > dmin) {
        bd[--bmin - 1] = kNoneBack;
      } else {
        ++bmin;
      }
      if (bmax < dmax) {
        bd[++bmax + 1] = kNoneBack;
      } else {
        --bmax;
      }
      for (Index d = bmax; d >= bmin; d -= 2) {
        const Index lo = bd[d - 1], hi = bd[d + 1];
        Index x = lo < hi ? lo : hi - 1;
        Index y = x - d;
        const Index from = x;
        while (x > xoff && y > yoff && a_[x - 1] == b_[y - 1]) --x, --y;
        used_ += 1 + static_cast<uint64_t>(from - x);
        bd[d] = x;
        if (!odd && fmin <= d && d <= fmax && x <= fd[d]) {
          xmid = x;
          ymid = y;
          return true;
        }
      }

      if (c >= kExpensive) {
        // Too many edits to search on: split where a search got furthest
        // from its corner. Each half is compared on its own, so the script
        // stays correct, but it may be longer than the shortest one.
        Index fxy = -1, fx = 0;
        for (Index d = fmax; d >= fmin; d -= 2) {
          Index x = std::min(fd[d], xlim), y = x - d;
          if (y > ylim) x = ylim + d, y = ylim;
          if (x + y > fxy) fxy = x + y, fx = x;
        }
        Index bxy = kNoneBack, bx = 0;
        for (Index d = bmax; d >= bmin; d -= 2) {
          Index x = std::max(bd[d], xoff), y = x - d;
          if (y < yoff) x = yoff + d, y = yoff;
          if (x + y < bxy) bxy = x + y, bx = x;
        }
        if (fxy - (xoff + yoff) >= (xlim + ylim) - bxy) {
          xmid = fx, ymid = fxy - fx;
        } else {
          xmid = bx, ymid = bxy - bx;
        }
        return true;
      }
    }
  }

  const std::vector<uint32_t>& a_;
  const std::vector<uint32_t>& b_;
  const uint64_t work_;
  uint64_t used_ = 0;
  std::vector<Index> forward_, backward_;
};

}  // namespace

LineChanges DiffLines(std::span<const std::string_view> a, std::span<const std::string_view> b,
                      uint64_t work) {
  LineChanges out{std::vector<bool>(a.size()), std::vector<bool>(b.size())};

  // The common head and tail are kept as they are.
  size_t head = 0, tail = 0;
  while (head < a.size() && head < b.size() && a[head] == b[head]) ++head;
  while (tail < a.size() - head && tail < b.size() - head &&
         a[a.size() - 1 - tail] == b[b.size() - 1 - tail]) {
    ++tail;
  }
  a = a.subspan(head, a.size() - head - tail);
  b = b.subspan(head, b.size() - head - tail);

  // Equal lines get equal numbers, and each number counts where it occurs.
  absl::flat_hash_map<std::string_view, uint32_t> numbers;
  std::vector<uint32_t> inA, inB;
  auto number = [&](std::string_view line) {
    auto [it, fresh] = numbers.try_emplace(line, static_cast<uint32_t>(numbers.size()));
    if (fresh) {
      inA.push_back(0);
      inB.push_back(0);
    }
    return it->second;
  };
  std::vector<uint32_t> na(a.size()), nb(b.size());
  for (size_t i = 0; i < a.size(); ++i) ++inA[na[i] = number(a[i])];
  for (size_t i = 0; i < b.size(); ++i) ++inB[nb[i] = number(b[i])];

  // A line that the other side lacks is changed whatever else is: the
  // search runs on the remaining lines only, which keeps it short where
  // most changed lines are new ones, as after formatting.
  std::vector<uint32_t> sa, sb;
  std::vector<size_t> wa, wb;  // where each searched line came from
  for (size_t i = 0; i < a.size(); ++i) {
    if (inB[na[i]] == 0) {
      out.deleted[head + i] = true;
    } else {
      sa.push_back(na[i]);
      wa.push_back(head + i);
    }
  }
  for (size_t i = 0; i < b.size(); ++i) {
    if (inA[nb[i]] == 0) {
      out.inserted[head + i] = true;
    } else {
      sb.push_back(nb[i]);
      wb.push_back(head + i);
    }
  }

  Differ d(sa, sb, work);
  d.compare(0, static_cast<Index>(sa.size()), 0, static_cast<Index>(sb.size()));
  for (size_t i = 0; i < sa.size(); ++i) {
    if (d.deleted[i]) out.deleted[wa[i]] = true;
  }
  for (size_t i = 0; i < sb.size(); ++i) {
    if (d.inserted[i]) out.inserted[wb[i]] = true;
  }
  return out;
}

}  // namespace kelvane::diff
