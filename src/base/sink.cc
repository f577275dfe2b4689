#include "base/sink.h"

#include <cerrno>
#include <cstring>

namespace kelvane::io {
namespace {

// kClockEvery is how many calls of Stop share one reading of the clock.
constexpr uint32_t kClockEvery = 64;
// kClockBytes is how much may be written before the clock is read again.
constexpr uint64_t kClockBytes = uint64_t{1} << 20;
// kBuffer is how much a FileSink gathers before it writes.
constexpr size_t kBuffer = size_t{64} << 10;

Error writeError(int e) { return Error::New(std::strerror(e != 0 ? e : EIO)); }

}  // namespace

bool Sink::Stop() {
  if (err_) return true;
  if (spent_ != Spent::kNothing) return true;
  if (written_ >= maxSize_) {
    spent_ = Spent::kSize;
    return true;
  }
  if (deadline_ == std::chrono::steady_clock::time_point::max()) return false;
  // The clock is read every few calls, or sooner when they write much.
  if (++calls_ % kClockEvery != 0 && written_ - clocked_ < kClockBytes) return false;
  clocked_ = written_;
  if (std::chrono::steady_clock::now() < deadline_) return false;
  spent_ = Spent::kTime;
  return true;
}

Error StringSink::write(std::string_view data) {
  out_ += data;
  return Error();
}

Error FileSink::write(std::string_view data) {
  if (buf_.size() + data.size() <= kBuffer) {
    buf_ += data;
    return Error();
  }
  if (!buf_.empty()) {
    const size_t n = std::fwrite(buf_.data(), 1, buf_.size(), f_);
    const bool whole = n == buf_.size();
    buf_.clear();
    if (!whole) return writeError(errno);
  }
  if (data.size() < kBuffer) {
    buf_ = data;
  } else if (std::fwrite(data.data(), 1, data.size(), f_) != data.size()) {
    return writeError(errno);
  }
  return Error();
}

Error FileSink::Flush() {
  if (Err()) return Err();
  if (!buf_.empty()) {
    const size_t n = std::fwrite(buf_.data(), 1, buf_.size(), f_);
    const bool whole = n == buf_.size();
    buf_.clear();
    if (!whole) fail(writeError(errno));
  }
  if (!Err() && std::fflush(f_) != 0) fail(writeError(errno));
  return Err();
}

}  // namespace kelvane::io
