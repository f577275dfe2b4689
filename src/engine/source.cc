#include "engine/source.h"

#include "base/json_writer.h"
#include "base/text.h"
#include "engine/config_hash.h"

namespace kelvane::engine {

std::string Source::Doc() const { return file_ ? ast::TextOf(file_->Doc) : std::string(); }

std::string Source::MarshalJSON() const {
  std::string out;
  json::AppendString(out, name_);
  return out;
}

void Source::Lock() {
  while (true) {
    if (ready_.load() != 1) {
      readyLock_.lock();
      if (ready_.load() != 1) {
        rwmutex_.lock();
        return;  // exclusive hold of a not-ready object
      }
      readyLock_.unlock();
    }
    rwmutex_.lock_shared();
    if (ready_.load() == 1) return;  // shared hold of a ready object
    // Reset while we waited: start again for the exclusive hold.
    rwmutex_.unlock_shared();
  }
}

void Source::Unlock() {
  if (ready_.load() == 1) {
    rwmutex_.unlock_shared();
  } else {
    rwmutex_.unlock();
    readyLock_.unlock();
  }
}

Error Source::SetReady() {
  const char* what = isPolicy_ ? "policy" : "module";
  if (!file_) return Error::New(std::string(what) + " file must be set to set " + what + " ready");
  const semantic::Checker skip[] = {semantic::CheckMain};
  Result<std::shared_ptr<const eval::Compiled>> c =
      eval::Compile({file_, fileSet_.get(),
                     isPolicy_ ? std::span<const semantic::Checker>() : std::span<const semantic::Checker>(skip)});
  if (!c.ok()) return c.error();
  compiled_ = *c;
  onReady();
  for (auto& [name, imp] : imports_) {
    if (imp.Hash != 0) continue;
    Result<uint64_t> h = ConfigHash(imp.Config);
    if (!h.ok()) {
      return Error::New("error setting " + std::string(what) + " configuration for import " +
                        text::Quote(name) + ": " + h.error().Message());
    }
    imp.Hash = *h;
  }
  uint32_t expected = 0;
  if (!ready_.compare_exchange_strong(expected, 1)) {
    return Error::New(std::string("unable to set ") + what + " ready, incorrect source state");
  }
  rwmutex_.unlock();
  rwmutex_.lock_shared();
  readyLock_.unlock();
  return Error();
}

void Source::ResetReady() {
  if (ready_.load() != 1) return;
  // The shared hold is given up before waiting, so that a second resetter
  // never waits for a first that waits for it: resetters go one at a time.
  rwmutex_.unlock_shared();
  readyLock_.lock();
  rwmutex_.lock();
  ready_.store(0);
}

}  // namespace kelvane::engine
