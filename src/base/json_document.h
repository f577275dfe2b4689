#ifndef KELVANE_BASE_JSON_DOCUMENT_H_
#define KELVANE_BASE_JSON_DOCUMENT_H_

// Document is a parsed JSON text that is read in place. Parsing validates
// the whole text (with simdjson) and records a compact index beside it: one
// 32-bit word per value and one more per array or object; object
// keys take none, as they are found in the text before their values.
// Strings without escapes and numbers are read straight from the text when
// asked for, so a document costs its text plus about a third of its size
// again, and nothing is converted that nobody reads.
//
// A Document is immutable once parsed and may be read by many threads at
// once. Nodes are plain handles into it and are valid while it lives.

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace kelvane::json {

enum class Kind : uint8_t { kNull, kBool, kNumber, kString, kArray, kObject };

class Document;

class Node {
 public:
  class ElementIterator;
  class MemberIterator;
  struct Member;
  template <class It>
  struct Range {
    It first, last;
    It begin() const { return first; }
    It end() const { return last; }
  };

  Node() = default;  // an invalid node; only assignment and valid() work on it

  bool valid() const { return doc_ != nullptr; }
  Kind kind() const;

  // The scalar accessors require the matching kind. Numbers are 64-bit
  // floats; AsString gives the unescaped bytes.
  bool AsBool() const;
  double AsNumber() const;
  std::string_view AsString() const;

  // size is the number of elements of an array or members of an object (a
  // repeated key counts every time).
  uint32_t size() const;
  Range<ElementIterator> Elements() const;  // an array's elements in order
  Range<MemberIterator> Members() const;    // an object's members in order
  // Find returns the value of the last member named key: a JSON reader
  // that fills a map keeps the last of repeated keys.
  std::optional<Node> Find(std::string_view key) const;

  // id names the node within its document (see Document::At).
  uint32_t id() const { return i_; }
  const Document& document() const { return *doc_; }

 private:
  friend class Document;
  Node(const Document* d, uint32_t i) : doc_(d), i_(i) {}

  const Document* doc_ = nullptr;
  uint32_t i_ = 0;
};

struct Node::Member {
  std::string_view key;
  Node value;
};

class Node::ElementIterator {
 public:
  using value_type = Node;
  using difference_type = std::ptrdiff_t;
  Node operator*() const { return Node(doc_, i_); }
  ElementIterator& operator++();
  ElementIterator operator++(int) {
    ElementIterator t = *this;
    ++*this;
    return t;
  }
  bool operator==(const ElementIterator& o) const { return i_ == o.i_; }

 private:
  friend class Node;
  ElementIterator(const Document* d, uint32_t i) : doc_(d), i_(i) {}
  const Document* doc_ = nullptr;
  uint32_t i_ = 0;
};

class Node::MemberIterator {
 public:
  using value_type = Member;
  using difference_type = std::ptrdiff_t;
  Member operator*() const;
  MemberIterator& operator++();
  MemberIterator operator++(int) {
    MemberIterator t = *this;
    ++*this;
    return t;
  }
  bool operator==(const MemberIterator& o) const { return i_ == o.i_; }

 private:
  friend class Node;
  MemberIterator(const Document* d, uint32_t i) : doc_(d), i_(i) {}
  const Document* doc_ = nullptr;
  uint32_t i_ = 0;  // the member's value
};

struct Options {
  // TrailingContent accepts text after the first value without looking at
  // it, as a reader of a configuration file's first value does. Otherwise
  // only white space may follow.
  bool TrailingContent = false;
  // OffsetBase is the byte of the text that offsets in errors count from:
  // a caller that wraps its user's text reports offsets in that text.
  size_t OffsetBase = 0;
};

class Reader;

class Document {
 public:
  // Parse reads text, which is copied. Errors name the offending character
  // and its offset, or the unexpected end; the text may be at most 1 GiB.
  static Result<std::shared_ptr<const Document>> Parse(std::string_view text, Options opts = {});
  // ReadFile reads and parses the file at path, reading it once into the
  // document's own buffer. File errors are those of file::ReadFile.
  static Result<std::shared_ptr<const Document>> ReadFile(const std::string& path, Options opts = {});

  Node Root() const { return Node(this, 0); }
  // At returns the node whose id is id; id must come from this document.
  Node At(uint32_t id) const { return Node(this, id); }
  // text is the whole input; MemoryUsage the bytes held by the document.
  std::string_view text() const { return {chars(), size_}; }
  size_t MemoryUsage() const;

  Document(const Document&) = delete;
  Document& operator=(const Document&) = delete;
  ~Document();

 private:
  friend class Node;
  friend class Builder;
  friend class Reader;
  friend class Node::ElementIterator;
  friend class Node::MemberIterator;
  Document() = default;

  // Block is memory for the text or the index: huge pages when it is
  // large, as touching fresh pages one by one is slow.
  class Block {
   public:
    Block() = default;
    // touched is how much of it will be written, at most: large blocks of
    // which little is touched stay off huge pages.
    explicit Block(size_t bytes) : Block(bytes, bytes) {}
    Block(size_t bytes, size_t touched);
    Block(Block&& o) noexcept;
    Block& operator=(Block&& o) noexcept;
    ~Block();
    void* data() const { return data_; }
    size_t bytes() const { return bytes_; }
    // Shrink gives back the memory past the first bytes; data stays put
    // for huge blocks and may move for others.
    void Shrink(size_t bytes);

   private:
    void* data_ = nullptr;
    size_t bytes_ = 0;
    bool huge_ = false;
  };

  const uint32_t* words() const { return static_cast<const uint32_t*>(words_.data()); }
  const char* chars() const { return static_cast<const char*>(text_.data()); }
  // offset is the text offset of the first byte of the value at word i;
  // key the key of the member whose value is at word i.
  uint32_t offset(uint32_t i) const;
  std::string_view key(uint32_t i) const;
  std::optional<Node> findPlain(uint32_t first, uint32_t end, std::string_view key) const;
  std::string_view side(uint32_t off, uint32_t n) const { return std::string_view(side_).substr(off, n); }

  Block text_;  // size_ bytes and zeroed padding
  size_t size_ = 0;
  // The index: words, one or two per value (see json_document.cc). It is
  // built over the token list, in the same block.
  Block words_;
  size_t nwords_ = 0;
  // Strings with escapes: where they start in the text, and the offset and
  // size of their unescaped text in side_.
  struct EscapedString {
    uint32_t at, off, n;
  };
  std::vector<EscapedString> escaped_;
  // Keys with escapes, by the word of their member's value, in increasing
  // order: the offset and size of their unescaped text in side_.
  struct EscapedKey {
    uint32_t value, off, n;
  };
  std::vector<EscapedKey> keys_;
  // The number of elements or members of containers too large to hold it
  // in their words, by the container's word, in increasing order.
  std::vector<std::pair<uint32_t, uint32_t>> counts_;
  std::string side_;
};

// Reader keeps the working memory of reading from one document to the
// next, so that a program that reads many documents touches it once; the
// Document functions read with a Reader of their own. A Reader is used by
// one thread at a time.
class Reader {
 public:
  Reader();
  ~Reader();
  Reader(const Reader&) = delete;
  Reader& operator=(const Reader&) = delete;

  Result<std::shared_ptr<const Document>> Parse(std::string_view text, Options opts = {});
  Result<std::shared_ptr<const Document>> ReadFile(const std::string& path, Options opts = {});

 private:
  struct State;
  friend struct ReaderTesting;
  Result<std::shared_ptr<const Document>> parse(std::unique_ptr<Document> d, Options opts);
  enum class Built;
  Built build(Document& d, bool trailing, bool inPlace);
  std::unique_ptr<State> state_;
  // Texts from inPlaceFrom_ bytes up have their index written over their
  // token list, and at most leadLimit_ words of it may run ahead of the
  // list; tests change them to take one way or the other.
  size_t inPlaceFrom_;
  size_t leadLimit_ = SIZE_MAX;
};

}  // namespace kelvane::json

#endif  // KELVANE_BASE_JSON_DOCUMENT_H_
