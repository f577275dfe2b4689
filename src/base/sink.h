#ifndef KELVANE_BASE_SINK_H_
#define KELVANE_BASE_SINK_H_

// Sink takes a long text in pieces and passes it on, so that a report is
// written as it is made and never held whole in memory. A sink can carry a
// budget, a deadline and a size: once either is spent, Stop() tells the
// writer to wrap up. Writes after that still go through, so that a writer
// can close what it opened (a JSON document stays well formed) and say
// that the text was cut short.

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "base/error.h"

namespace kelvane::io {

class Sink {
 public:
  virtual ~Sink() = default;

  // Write passes data on; after a failed write it does nothing.
  void Write(std::string_view data) {
    if (err_ || data.empty()) return;
    written_ += data.size();
    if (Error e = write(data)) err_ = std::move(e);
  }
  void Write(char c) { Write(std::string_view(&c, 1)); }

  // Err is the first failed write, or no error.
  const Error& Err() const { return err_; }
  uint64_t Written() const { return written_; }

  // SetDeadline and SetMaxSize give the sink a budget, a time and a number
  // of bytes from now on, and make it fresh if that part was spent.
  void SetDeadline(std::chrono::steady_clock::time_point t) {
    deadline_ = t;
    if (spent_ == Spent::kTime) spent_ = Spent::kNothing;
  }
  void SetMaxSize(uint64_t n) {
    maxSize_ = n > UINT64_MAX - written_ ? UINT64_MAX : written_ + n;
    if (spent_ == Spent::kSize) spent_ = Spent::kNothing;
  }

  enum class Spent { kNothing, kTime, kSize };
  // Stop tells whether the writer should stop: a write failed or the budget
  // is spent. It reads the clock only every few calls, so a writer may ask
  // it at every line. A sink that passes text on to another asks that one.
  virtual bool Stop();
  // Spent tells which part of the budget ran out, once Stop said so.
  Spent spent() const { return spent_; }

 protected:
  virtual Error write(std::string_view data) = 0;
  void fail(Error e) {
    if (!err_) err_ = std::move(e);
  }

 private:
  Error err_;
  uint64_t written_ = 0;
  std::chrono::steady_clock::time_point deadline_ = std::chrono::steady_clock::time_point::max();
  uint64_t maxSize_ = UINT64_MAX;
  uint32_t calls_ = 0;
  uint64_t clocked_ = 0;  // written_ when the clock was last read
  Spent spent_ = Spent::kNothing;
};

// StringSink appends to a string.
class StringSink final : public Sink {
 public:
  explicit StringSink(std::string& out) : out_(out) {}

 private:
  Error write(std::string_view data) override;
  std::string& out_;
};

// FileSink writes to a stream through a buffer of its own; Flush (also
// called by the destructor, whose error is lost) hands the rest on and
// flushes the stream. A failed write (a full disk, a closed descriptor)
// is the sink's error.
class FileSink final : public Sink {
 public:
  explicit FileSink(std::FILE* f) : f_(f) {}
  FileSink(const FileSink&) = delete;
  FileSink& operator=(const FileSink&) = delete;
  ~FileSink() override { Flush(); }

  Error Flush();

 private:
  Error write(std::string_view data) override;

  std::FILE* f_;
  std::string buf_;
};

}  // namespace kelvane::io

#endif  // KELVANE_BASE_SINK_H_
