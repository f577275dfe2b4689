#include "base/json_document.h"

#include <fcntl.h>
#include <simdjson.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <mutex>
#include <utility>
#include <vector>

#include "base/file.h"
#include "base/internal/json_messages.h"
#include "base/internal/json_syntax.h"
#include "base/pages.h"
#include "base/text.h"
#include "base/utf8.h"

namespace kelvane::json {

// Reading runs simdjson's first stage, which validates UTF-8 and lists the
// position of every token (brackets, colons, commas and the first byte of
// every scalar), and then walks that list once, checking the grammar and
// writing the index: one word per value, in document order:
//
//   a scalar              the text offset of its first byte; a string
//                         with escapes is kEscaped | its number in escaped_
//   an array or object    kContainer | the text offset of [ or {, then
//                         kPacked | total << kCountBits | count when the
//                         number of words of the whole value (total, these
//                         two included) and the number of elements or
//                         members (count) both fit, else total alone, and
//                         count is kept in counts_ by the container's word
//
// The elements or members follow, an object's members as their values
// only. Scalars other than escaped strings are read from the text: its
// first byte tells the kind, a string without escapes ends at the next
// quote, a number is parsed again when asked for. A member's key is read
// back from its value's first byte: before it lie white space, the colon,
// white space and the key's closing quote, and the key's opening quote is
// the first quote before that, as no string holds an unescaped quote. Keys
// with escapes are kept unescaped in keys_, by the word of their value.
//
// The walk only says whether the text is valid; the grammar check of
// json_syntax.cc explains a failure.
//
// The walk reads tokens and writes words strictly forward, and the words
// never run far ahead of the tokens: a scalar takes a token and a word, a
// key, a colon, a comma or a closing bracket a token and no word, and only
// an opening bracket takes more words (two) than tokens (one). So the lead
// is at most a word per open container, and for a large text the first
// stage writes its token list into the index's own block, that many words
// in: the index overwrites tokens already read, and text, tokens and index
// never exist side by side. Should the lead ever run out, the walk stops
// and starts again with the token list in a block of its own.
namespace {

constexpr uint32_t kEscaped = 1u << 31;
constexpr uint32_t kContainer = 1u << 30;
constexpr uint32_t kOffsetMask = kContainer - 1;
// A container's second word packs its total and count when they fit.
constexpr uint32_t kPacked = 1u << 31;
constexpr int kCountBits = 8;
constexpr uint32_t kCountMask = (1u << kCountBits) - 1;
constexpr uint32_t kPackedTotals = kPacked >> kCountBits;  // totals below this pack
constexpr size_t kMaxSize = kContainer - 1;  // offsets fit in 30 bits
constexpr size_t kPadding = simdjson::SIMDJSON_PADDING;
// Blocks from this size up live on huge pages.
constexpr size_t kHugeFrom = 1u << 20;
// kNoLead lets the index run ahead without limit, for a token list that
// lives elsewhere.
constexpr size_t kNoLead = SIZE_MAX / 2;

// tokenWords is the room the first stage needs for the token list of a
// text of capacity bytes: what simdjson allocates for it itself, as it
// writes tokens in whole groups and three words past the last.
constexpr size_t tokenWords(size_t capacity) { return SIMDJSON_ROUNDUP_N(capacity, 64) + 2 + 7; }

// leadWords is the room the index needs ahead of the token list of a text
// of size bytes: a word per container that can be open at once, and the
// list starts on a 64-byte line as simdjson's own does.
constexpr size_t leadWords(size_t size) {
  return SIMDJSON_ROUNDUP_N(std::min<size_t>(size, internal::kMaxDepth) + 16, 16);
}

namespace msg = internal;

inline bool isContainer(uint32_t w) { return (w & (kEscaped | kContainer)) == kContainer; }
inline bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
inline bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Bytes of a 64-bit word: the SWAR tests below find the first byte of a
// kind; borrows can only cause false hits above a true one.
constexpr uint64_t kOnes = 0x0101010101010101ull;
constexpr uint64_t kHighs = 0x8080808080808080ull;
inline uint64_t zeroBytes(uint64_t w) { return (w - kOnes) & ~w & kHighs; }
inline uint64_t bytesBelow(uint64_t w, uint8_t n) { return (w - kOnes * n) & ~w & kHighs; }

enum class StringEnd { kPlain, kEscaped, kControl };

// scanString reads a string's bytes from p (just past the opening quote):
// kPlain when it ends at a quote before any backslash, kEscaped at the
// first backslash, kControl at a raw control character, which JSON
// forbids in strings. The text is padded, so whole words may be read.
StringEnd scanString(const char* p) {
  while (true) {
    uint64_t w;
    std::memcpy(&w, p, 8);
    const uint64_t hits = zeroBytes(w ^ (kOnes * '"')) | zeroBytes(w ^ (kOnes * '\\')) | bytesBelow(w, 0x20);
    if (hits != 0) {
      const char c = p[std::countr_zero(hits) / 8];
      if (c == '"') return StringEnd::kPlain;
      return c == '\\' ? StringEnd::kEscaped : StringEnd::kControl;
    }
    p += 8;
  }
}

bool hex4(const char*& p, char32_t& r) {
  r = 0;
  for (int k = 0; k < 4; ++k) {
    const int d = text::DigitValue(static_cast<unsigned char>(*p++));
    if (d >= 16) return false;
    r = r * 16 + static_cast<char32_t>(d);
  }
  return true;
}

// unescape appends the string whose bytes start at p (past the opening
// quote) to out, resolving escapes; it fails on a bad escape, a lone
// surrogate or a raw control character.
bool unescape(const char* p, std::string& out) {
  while (true) {
    const char c = *p++;
    if (c == '"') return true;
    if (static_cast<unsigned char>(c) < 0x20) return false;
    if (c != '\\') {
      out += c;
      continue;
    }
    switch (*p++) {
      case '"': out += '"'; break;
      case '\\': out += '\\'; break;
      case '/': out += '/'; break;
      case 'b': out += '\b'; break;
      case 'f': out += '\f'; break;
      case 'n': out += '\n'; break;
      case 'r': out += '\r'; break;
      case 't': out += '\t'; break;
      case 'u': {
        char32_t r;
        if (!hex4(p, r) || (r >= 0xDC00 && r <= 0xDFFF)) return false;
        if (r >= 0xD800 && r <= 0xDBFF) {
          char32_t lo;
          if (p[0] != '\\' || p[1] != 'u') return false;
          p += 2;
          if (!hex4(p, lo) || lo < 0xDC00 || lo > 0xDFFF) return false;
          r = 0x10000 + ((r - 0xD800) << 10) + (lo - 0xDC00);
        }
        utf8::AppendRune(out, r);
        break;
      }
      default: return false;
    }
  }
}

// numberEnd returns the end of the JSON number at p, or nullptr when the
// bytes there are not one.
const char* numberEnd(const char* p) {
  if (*p == '-') ++p;
  if (*p == '0') {
    ++p;
  } else if (isDigit(*p)) {
    while (isDigit(*p)) ++p;
  } else {
    return nullptr;
  }
  if (*p == '.') {
    ++p;
    if (!isDigit(*p)) return nullptr;
    while (isDigit(*p)) ++p;
  }
  if (*p == 'e' || *p == 'E') {
    ++p;
    if (*p == '+' || *p == '-') ++p;
    if (!isDigit(*p)) return nullptr;
    while (isDigit(*p)) ++p;
  }
  return p;
}

// overflows reports whether the number [p, end) is too large for a 64-bit
// float. Only long numbers and ones with an exponent can be.
bool overflows(const char* p, const char* end) {
  if (end - p < 300 && std::memchr(p, 'e', end - p) == nullptr && std::memchr(p, 'E', end - p) == nullptr) {
    return false;
  }
  double f;
  if (std::from_chars(p, end, f).ec != std::errc::result_out_of_range) return false;
  return std::isinf(std::strtod(std::string(p, end).c_str(), nullptr));
}

// adviseHuge asks for huge pages behind the whole 2 MiB pages of
// [p, p+bytes), memory that nothing has touched yet.
void adviseHuge(void* p, size_t bytes) {
  const auto start = reinterpret_cast<uintptr_t>(p);
  const uintptr_t first = (start + pages::kHugePage - 1) & ~(uintptr_t{pages::kHugePage} - 1);
  const uintptr_t last = (start + bytes) & ~(uintptr_t{pages::kHugePage} - 1);
  if (last > first) madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
}

}  // namespace

namespace {

// FreeBlocks keeps up to two huge blocks that documents gave back, for the
// next documents: fresh pages are slow to touch the first time, so a
// program that reads one large document after another reuses them.
class FreeBlocks {
 public:
  // take returns the smallest kept block of between bytes (a multiple of
  // the huge page) and twice that; else the largest smaller one, grown to
  // bytes, so that its touched pages serve the start of the new block
  // rather than stay resident beside it; else nullptr.
  void* take(size_t bytes, size_t& got) {
    std::lock_guard l(mu_);
    auto best = kept_.end(), smaller = kept_.end();
    for (auto it = kept_.begin(); it != kept_.end(); ++it) {
      if (it->second >= bytes && it->second <= 2 * bytes &&
          (best == kept_.end() || it->second < best->second)) {
        best = it;
      }
      if (it->second < bytes && (smaller == kept_.end() || it->second > smaller->second)) smaller = it;
    }
    if (best != kept_.end()) {
      void* p = best->first;
      got = best->second;
      kept_.erase(best);
      return p;
    }
    if (smaller == kept_.end()) return nullptr;
    void* p = pages::Grow(smaller->first, smaller->second, bytes);
    if (p == nullptr) return nullptr;
    kept_.erase(smaller);
    got = bytes;
    return p;
  }
  void give(void* p, size_t bytes) {
    {
      std::lock_guard l(mu_);
      if (kept_.size() < 2) {
        kept_.emplace_back(p, bytes);
        return;
      }
    }
    pages::Free(p, bytes);
  }

 private:
  std::mutex mu_;
  std::vector<std::pair<void*, size_t>> kept_;
};

FreeBlocks& keptBlocks() {
  static auto* kept = new FreeBlocks();  // never destroyed: blocks may be given back at exit
  return *kept;
}

}  // namespace

Document::Block::Block(size_t bytes, size_t touched) : bytes_(bytes) {
  if (touched >= kHugeFrom) {
    const size_t rounded = (bytes + pages::kHugePage - 1) / pages::kHugePage * pages::kHugePage;
    size_t got = 0;
    data_ = keptBlocks().take(rounded, got);
    if (data_ == nullptr) {
      got = rounded;
      data_ = pages::Allocate(rounded);
    }
    if (data_ != nullptr) {
      bytes_ = got;
      huge_ = true;
      return;
    }
  }
  data_ = std::malloc(bytes);
  if (data_ == nullptr) throw std::bad_alloc();
}

Document::Block::Block(Block&& o) noexcept
    : data_(std::exchange(o.data_, nullptr)), bytes_(std::exchange(o.bytes_, 0)), huge_(o.huge_) {}

Document::Block& Document::Block::operator=(Block&& o) noexcept {
  std::swap(data_, o.data_);
  std::swap(bytes_, o.bytes_);
  std::swap(huge_, o.huge_);
  return *this;
}

Document::Block::~Block() {
  if (data_ == nullptr) return;
  if (huge_) {
    keptBlocks().give(data_, bytes_);
  } else {
    std::free(data_);
  }
}

void Document::Block::Shrink(size_t bytes) {
  if (bytes == 0 || bytes >= bytes_) return;
  if (huge_) {
    bytes_ = pages::Shrink(data_, bytes_, bytes);
    return;
  }
  // A small spare costs less kept than given back.
  if (bytes_ - bytes < (64u << 10)) return;
  if (void* p = std::realloc(data_, bytes)) {
    data_ = p;
    bytes_ = bytes;
  }
}

// Builder walks simdjson's list of tokens and writes the index to words.
// The words may lie over the tokens: word w is then at tokens - lead + w,
// and the walk writes no word over a token it has yet to read.
class Builder {
 public:
  Builder(Document& d, const uint32_t* tokens, uint32_t n, uint32_t* words, size_t lead)
      : d_(d), text_(d.chars()), tokens_(tokens), n_(n), words_(words), lead_(lead) {}

  bool Top(bool trailing) {
    if (!value()) return false;
    d_.nwords_ = w_;
    // Containers close inner first.
    std::sort(d_.counts_.begin(), d_.counts_.end());
    return trailing || pos_ == n_;
  }
  // overran reports whether Top stopped because the words would have run
  // over the tokens.
  bool overran() const { return overran_; }

 private:
  // end is where the current token stops at the latest: the next token.
  uint32_t next() const { return pos_ < n_ ? tokens_[pos_] : static_cast<uint32_t>(d_.size_); }
  // ends reports whether a scalar token that started earlier ends at p.
  bool ends(const char* p) const { return p - text_ == next() || isSpace(*p); }

  // take makes room for k more words, if it lies before the next token.
  bool take(size_t k) {
    if (w_ + k > lead_ + pos_) {
      overran_ = true;
      return false;
    }
    return true;
  }

  bool value() {
    if (pos_ >= n_) return false;
    const uint32_t at = tokens_[pos_++];
    switch (text_[at]) {
      case '{': return container(at, '}');
      case '[': return container(at, ']');
      case '"': return string(at);
      case 't': return atom(at, "true");
      case 'f': return atom(at, "false");
      case 'n': return atom(at, "null");
      default: return number(at);
    }
  }

  bool atom(uint32_t at, std::string_view word) {
    if (std::memcmp(text_ + at, word.data(), word.size()) != 0 || !ends(text_ + at + word.size()))
      return false;
    if (!take(1)) return false;
    words_[w_++] = at;
    return true;
  }

  bool number(uint32_t at) {
    const char* end = numberEnd(text_ + at);
    if (end == nullptr || !ends(end) || overflows(text_ + at, end)) return false;
    if (!take(1)) return false;
    words_[w_++] = at;
    return true;
  }

  bool string(uint32_t at) {
    if (!take(1)) return false;
    switch (scanString(text_ + at + 1)) {
      case StringEnd::kPlain: words_[w_++] = at; return true;
      case StringEnd::kControl: return false;
      case StringEnd::kEscaped: break;
    }
    uint32_t off, n;
    if (!unescapeToSide(at, off, n)) return false;
    words_[w_++] = kEscaped | static_cast<uint32_t>(d_.escaped_.size());
    d_.escaped_.push_back({at, off, n});
    return true;
  }

  // key reads an object key, which takes no word: the next word is its
  // member's value.
  bool key(uint32_t at) {
    switch (scanString(text_ + at + 1)) {
      case StringEnd::kPlain: return true;
      case StringEnd::kControl: return false;
      case StringEnd::kEscaped: break;
    }
    uint32_t off, n;
    if (!unescapeToSide(at, off, n)) return false;
    d_.keys_.push_back({static_cast<uint32_t>(w_), off, n});
    return true;
  }

  // unescapeToSide appends the string at at, unescaped, to side_.
  bool unescapeToSide(uint32_t at, uint32_t& off, uint32_t& n) {
    const size_t start = d_.side_.size();
    if (!unescape(text_ + at + 1, d_.side_)) return false;
    off = static_cast<uint32_t>(start);
    n = static_cast<uint32_t>(d_.side_.size() - start);
    return true;
  }

  // container reads an array or an object up to its closing bracket.
  bool container(uint32_t at, char close) {
    if (++depth_ > internal::kMaxDepth || !take(2)) return false;
    const size_t head = w_;
    words_[w_++] = kContainer | at;
    w_ += 1;
    uint32_t count = 0;
    if (pos_ < n_ && text_[tokens_[pos_]] == close) {
      ++pos_;
    } else {
      while (true) {
        if (close == '}') {
          if (pos_ >= n_ || text_[tokens_[pos_]] != '"' || !key(tokens_[pos_++])) return false;
          if (pos_ >= n_ || text_[tokens_[pos_++]] != ':') return false;
        }
        if (!value()) return false;
        ++count;
        if (pos_ >= n_) return false;
        const char c = text_[tokens_[pos_++]];
        if (c == close) break;
        if (c != ',') return false;
      }
    }
    const auto total = static_cast<uint32_t>(w_ - head);
    if (count <= kCountMask && total < kPackedTotals) {
      words_[head + 1] = kPacked | total << kCountBits | count;
    } else {
      words_[head + 1] = total;
      d_.counts_.emplace_back(static_cast<uint32_t>(head), count);
    }
    --depth_;
    return true;
  }

  Document& d_;
  const char* text_;
  const uint32_t* tokens_;
  const uint32_t n_;
  uint32_t* words_;
  const size_t lead_;  // words_ + lead_ is tokens_, or further
  uint32_t pos_ = 0;   // the next token
  size_t w_ = 0;       // the next word
  int depth_ = 0;
  bool overran_ = false;
};

Document::~Document() = default;

size_t Document::MemoryUsage() const {
  return words_.bytes() + escaped_.capacity() * sizeof(escaped_[0]) + keys_.capacity() * sizeof(keys_[0]) +
         counts_.capacity() * sizeof(counts_[0]) +
         side_.capacity() + size_ + kPadding;
}

struct Reader::State {
  // stage1 lists the tokens. Its own token list is only touched when the
  // index cannot be written over the list; it is kept between documents.
  std::unique_ptr<simdjson::internal::dom_parser_implementation> stage1;
  size_t capacity = 0;
};

// A small text's token list and index are small: they are written apart,
// the token list into stage1's own, which stays warm from one document to
// the next.
Reader::Reader() : state_(new State()), inPlaceFrom_(kHugeFrom) {}
Reader::~Reader() = default;

namespace {

// firstStage runs stage1 over text, writing the token list to into,
// or to stage1's own list when into is null.
simdjson::error_code firstStage(simdjson::internal::dom_parser_implementation& stage1, std::string_view text,
                                uint32_t* into) {
  const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
  if (into == nullptr) return stage1.stage1(bytes, text.size(), simdjson::stage1_mode::regular);
  // Lend it our list for the call; stage1 does not throw, and its own
  // list is back before anything could delete ours.
  std::unique_ptr<uint32_t[]> own = std::move(stage1.structural_indexes);
  stage1.structural_indexes.reset(into);
  const simdjson::error_code err = stage1.stage1(bytes, text.size(), simdjson::stage1_mode::regular);
  (void)stage1.structural_indexes.release();
  stage1.structural_indexes = std::move(own);
  return err;
}

}  // namespace

enum class Reader::Built { kDone, kStage1Failed, kInvalid, kOverran };

// build lists d's tokens and writes its index over them (inPlace), or
// into a block beside them.
Reader::Built Reader::build(Document& d, bool trailing, bool inPlace) {
  simdjson::internal::dom_parser_implementation& stage1 = *state_->stage1;
  const size_t capacity = d.size_ > 0 ? d.size_ : 1;
  Document::Block block;
  uint32_t* tokens = nullptr;
  size_t lead = kNoLead;
  if (inPlace) {
    lead = std::min(leadWords(d.size_), leadLimit_);
    // A token takes four bytes, and texts hold about one in four bytes:
    // about as much of the block is touched as the text is long.
    block = Document::Block((lead + tokenWords(capacity)) * sizeof(uint32_t), d.size_);
    tokens = static_cast<uint32_t*>(block.data()) + lead;
  }
  if (firstStage(stage1, d.text(), tokens) != simdjson::SUCCESS) return Built::kStage1Failed;
  const uint32_t n = stage1.n_structural_indexes;
  if (!inPlace) {
    tokens = stage1.structural_indexes.get();
    // A value takes a token and a word, a container two tokens and two
    // words: this bounds the index of balanced text. A container that is
    // never closed takes one token for its two words; such containers
    // nest, so there are at most as many as the depth limit allows.
    const size_t unclosed = std::min<size_t>(n, internal::kMaxDepth);
    block = Document::Block((size_t{n} + 1 + unclosed) * sizeof(uint32_t));
  }
  Builder builder(d, tokens, n, static_cast<uint32_t*>(block.data()), lead);
  if (!builder.Top(trailing)) return builder.overran() ? Built::kOverran : Built::kInvalid;
  // The evaluation holds the text and the words only.
  block.Shrink(d.nwords_ * sizeof(uint32_t));
  d.words_ = std::move(block);
  return Built::kDone;
}

Result<std::shared_ptr<const Document>> Reader::parse(std::unique_ptr<Document> d, Options opts) {
  auto explain = [&] { return internal::FindSyntaxError(d->text(), opts.TrailingContent, opts.OffsetBase); };
  const size_t capacity = d->size_ > 0 ? d->size_ : 1;
  State& st = *state_;
  if (st.stage1 == nullptr || st.capacity < capacity) {
    st.stage1.reset();
    st.capacity = 0;
    if (simdjson::get_active_implementation()->create_dom_parser_implementation(
            capacity, internal::kMaxDepth, st.stage1) != simdjson::SUCCESS) {
      return msg::Unreadable("out of memory");
    }
    st.capacity = capacity;
    // The token list takes four bytes per token, most of it touched.
    if (capacity >= kHugeFrom) adviseHuge(st.stage1->structural_indexes.get(), capacity * sizeof(uint32_t));
  }
  Built built = build(*d, opts.TrailingContent, d->size_ >= inPlaceFrom_);
  if (built == Built::kOverran) {
    d->escaped_.clear();
    d->keys_.clear();
    d->counts_.clear();
    d->side_.clear();
    built = build(*d, opts.TrailingContent, false);
  }
  switch (built) {
    case Built::kDone: return std::shared_ptr<const Document>(std::move(d));
    case Built::kStage1Failed: {
      if (Error err = explain()) return err;
      if (opts.TrailingContent) {
        // What follows the first value (an unclosed string, say) upset the
        // first stage: read the first value alone.
        const size_t end = internal::FirstValueEnd(d->text());
        if (end < d->size_) {
          d->size_ = end;
          std::memset(static_cast<char*>(d->text_.data()) + end, 0, kPadding);
          return parse(std::move(d), opts);
        }
      }
      return msg::Unreadable("the first stage failed");
    }
    case Built::kInvalid:
    case Built::kOverran: break;
  }
  if (Error err = explain()) return err;
  return msg::Unreadable("the grammar check found nothing wrong");
}

Result<std::shared_ptr<const Document>> Reader::Parse(std::string_view text, Options opts) {
  if (text.size() > kMaxSize) return msg::TooLarge();
  std::unique_ptr<Document> d(new Document());
  d->size_ = text.size();
  d->text_ = Document::Block(text.size() + kPadding);
  char* buf = static_cast<char*>(d->text_.data());
  std::memcpy(buf, text.data(), text.size());
  std::memset(buf + text.size(), 0, kPadding);
  return parse(std::move(d), opts);
}

Result<std::shared_ptr<const Document>> Reader::ReadFile(const std::string& path, Options opts) {
  Result<file::File> f = file::File::Open(path);
  if (!f.ok()) return f.error();
  const int fd = f->fd();
  struct stat st;
  if (::fstat(fd, &st) != 0) return file::SystemError("read", path, errno);
  if (!S_ISREG(st.st_mode)) {
    // Pipes and the like have no size: read them whole first, from the
    // descriptor already open (a FIFO opened twice waits for a writer).
    Result<std::string> data = f->ReadAll();
    if (!data.ok()) return data.error();
    return Parse(*data, opts);
  }
  const auto size = static_cast<size_t>(st.st_size);
  if (size > kMaxSize) return msg::TooLarge();
  std::unique_ptr<Document> d(new Document());
  d->text_ = Document::Block(size + kPadding);
  char* buf = static_cast<char*>(d->text_.data());
  size_t got = 0;
  while (got < size) {
    const ssize_t r = ::read(fd, buf + got, size - got);
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) return file::SystemError("read", path, errno);
    if (r == 0) break;  // the file shrank
    got += static_cast<size_t>(r);
  }
  d->size_ = got;
  std::memset(buf + got, 0, kPadding);
  return parse(std::move(d), opts);
}

Result<std::shared_ptr<const Document>> Document::Parse(std::string_view text, Options opts) {
  return Reader().Parse(text, opts);
}

Result<std::shared_ptr<const Document>> Document::ReadFile(const std::string& path, Options opts) {
  return Reader().ReadFile(path, opts);
}

// Node

namespace {

// total is the number of words of the container at i.
inline uint32_t total(const uint32_t* words, uint32_t i) {
  const uint32_t s = words[i + 1];
  return s & kPacked ? (s & ~kPacked) >> kCountBits : s;
}

// width is the number of words of the value at i.
inline uint32_t width(const uint32_t* words, uint32_t i) { return isContainer(words[i]) ? total(words, i) : 1; }

// keyClose returns the closing quote of the key of the member whose value
// starts at p: only white space and the colon lie between.
inline const char* keyClose(const char* p) {
  --p;
  while (*p != ':') --p;
  --p;
  while (*p != '"') --p;
  return p;
}

// KeyBefore tells whether a key without escapes, given by its closing
// quote, is key. A short key and its opening quote are one word's last
// bytes before the closing quote, compared at once.
class KeyBefore {
 public:
  explicit KeyBefore(std::string_view key) : key_(key), n_(static_cast<ptrdiff_t>(key.size())) {
    if (key.size() < 8) {
      // The bytes of a word read from memory: the first is the lowest.
      const int first = 7 - static_cast<int>(key.size());
      word_ = uint64_t{'"'} << (8 * first);
      for (int j = 1; j <= static_cast<int>(key.size()); ++j) {
        word_ |= uint64_t{static_cast<uint8_t>(key[j - 1])} << (8 * (first + j));
      }
      mask_ = ~uint64_t{0} << (8 * first);
    }
  }
  bool operator()(const char* text, const char* close) const {
    if (mask_ != 0 && close - text >= 8) {
      uint64_t got;
      std::memcpy(&got, close - 8, 8);
      return ((got ^ word_) & mask_) == 0;
    }
    return close - text > n_ && close[-n_ - 1] == '"' && std::memcmp(close - n_, key_.data(), key_.size()) == 0;
  }

 private:
  std::string_view key_;
  ptrdiff_t n_;
  uint64_t word_ = 0, mask_ = 0;  // for keys of up to seven bytes
};

}  // namespace

uint32_t Document::offset(uint32_t i) const {
  const uint32_t w = words()[i];
  return w & kEscaped ? escaped_[w & ~kEscaped].at : w & kOffsetMask;
}

std::string_view Document::key(uint32_t i) const {
  const char* close = keyClose(chars() + offset(i));
  // A key without escapes has no backslash, and its opening quote is the
  // first quote before the closing one; an escaped quote has a backslash
  // before it, the opening quote never.
  const char* p = close - 1;
  while (*p != '"' && *p != '\\') --p;
  if (*p == '"' && p[-1] != '\\') return {p + 1, static_cast<size_t>(close - p - 1)};
  const auto k = std::lower_bound(keys_.begin(), keys_.end(), i,
                                  [](const EscapedKey& e, uint32_t v) { return e.value < v; });
  return side(k->off, k->n);
}

Kind Node::kind() const {
  const uint32_t w = doc_->words()[i_];
  if (w & kEscaped) return Kind::kString;
  switch (doc_->chars()[w & kOffsetMask]) {
    case '{': return Kind::kObject;
    case '[': return Kind::kArray;
    case '"': return Kind::kString;
    case 't':
    case 'f': return Kind::kBool;
    case 'n': return Kind::kNull;
    default: return Kind::kNumber;
  }
}

bool Node::AsBool() const { return doc_->chars()[doc_->words()[i_] & kOffsetMask] == 't'; }

double Node::AsNumber() const {
  const char* p = doc_->chars() + (doc_->words()[i_] & kOffsetMask);
  double f = 0;
  // The text was checked to be a number that fits; numbers too small for
  // a float read as zero.
  std::from_chars(p, doc_->chars() + doc_->size_, f);
  return f;
}

std::string_view Node::AsString() const {
  const uint32_t w = doc_->words()[i_];
  if (w & kEscaped) {
    const Document::EscapedString& e = doc_->escaped_[w & ~kEscaped];
    return doc_->side(e.off, e.n);
  }
  const size_t off = (w & kOffsetMask) + 1;
  const char* p = doc_->chars() + off;
  const char* end = static_cast<const char*>(std::memchr(p, '"', doc_->size_ - off));
  return {p, static_cast<size_t>(end - p)};
}

uint32_t Node::size() const {
  const uint32_t s = doc_->words()[i_ + 1];
  if (s & kPacked) return s & kCountMask;
  const auto& counts = doc_->counts_;
  return std::lower_bound(counts.begin(), counts.end(), std::pair(i_, 0u))->second;
}

Node::Range<Node::ElementIterator> Node::Elements() const {
  return {ElementIterator(doc_, i_ + 2), ElementIterator(doc_, i_ + total(doc_->words(), i_))};
}

Node::Range<Node::MemberIterator> Node::Members() const {
  return {MemberIterator(doc_, i_ + 2), MemberIterator(doc_, i_ + total(doc_->words(), i_))};
}

Node::ElementIterator& Node::ElementIterator::operator++() {
  i_ += width(doc_->words(), i_);
  return *this;
}

Node::Member Node::MemberIterator::operator*() const { return {doc_->key(i_), Node(doc_, i_)}; }

Node::MemberIterator& Node::MemberIterator::operator++() {
  i_ += width(doc_->words(), i_);
  return *this;
}

std::optional<Node> Node::Find(std::string_view key) const {
  const uint32_t* words = doc_->words();
  const uint32_t first = i_ + 2, end = i_ + total(words, i_);
  const auto& keys = doc_->keys_;
  if (keys.empty()) return doc_->findPlain(first, end, key);
  auto esc = std::lower_bound(keys.begin(), keys.end(), first,
                              [](const Document::EscapedKey& e, uint32_t v) { return e.value < v; });
  if (esc == keys.end() || esc->value >= end) return doc_->findPlain(first, end, key);
  // Keys with escapes are compared unescaped, from keys_.
  std::optional<Node> found;
  for (uint32_t k = first; k < end; k += width(words, k)) {
    while (esc != keys.end() && esc->value < k) ++esc;
    const bool same = esc != keys.end() && esc->value == k ? doc_->side(esc->off, esc->n) == key
                                                           : doc_->findPlain(k, k + 1, key).has_value();
    if (same) found = Node(doc_, k);
  }
  return found;
}

// findPlain finds key among the members whose values lie in the words
// from first up to end, taking every key to be without escapes. Such a
// key holds no quote or backslash: it matches when key's bytes lie
// between its closing quote and a quote before them, and key has neither.
std::optional<Node> Document::findPlain(uint32_t first, uint32_t end, std::string_view key) const {
  const uint32_t* w = words();
  const char* text = chars();
  const KeyBefore is(key);
  uint32_t found = 0;  // no member's value is the root
  for (uint32_t k = first; k < end;) {
    uint32_t at = w[k] & kOffsetMask;
    const uint32_t k0 = k;
    if (w[k] & kEscaped) {
      at = escaped_[w[k] & ~kEscaped].at;
      ++k;
    } else {
      k += w[k] & kContainer ? total(w, k) : 1;
    }
    // Most texts put nothing between a key, its colon and its value.
    const char* close = text + at - 2;
    if (close[0] != '"' || close[1] != ':') close = keyClose(text + at);
    if (is(text, close)) found = k0;
  }
  if (found == 0 || std::any_of(key.begin(), key.end(), [](char c) { return c == '"' || c == '\\'; })) {
    return std::nullopt;
  }
  return Node(this, found);
}

}  // namespace kelvane::json
