/*
 * Turns an import's doc file into Markdown: the path is opened, a directory is replaced by the doc
 * file inside it, and the text is read, parsed, converted to an import description and printed.
 * Each stage runs only if the one before succeeded; a failure is reported through the Ui and ends
 * with exit code 1.
 */
#include "cmd/command/doc.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "base/file.h"
#include "base/path.h"
#include "base/text.h"
#include "imports/doc/markdown.h"
#include "imports/doc/parse.h"
#include "lang/parser/parser.h"

namespace kelvane::command {
namespace {

constexpr const char* kDocHelp = R"(
Usage: kelvane doc [options] [FILE]

  Show the documentation for an import.

  FILE should be a path to a directory or explicit doc file. If this isn't
  specified, it defaults to the current directory. For directory values,
  Kelvane will look for a file named "doc.kelvane".
)";

// The command's messages.
std::string reading(const std::string& path, const std::string& err) {
  return "Error reading " + text::Quote(path) + ": " + err;
}
constexpr const char* kParsing = "Error parsing doc file: ";
constexpr const char* kDocFile = "doc.kelvane";

// fd closes a descriptor when it goes out of scope.
struct OwnedFd {
  // A negative value means nothing is open, so the result of a failed open is never passed to
  // close.
  int v = -1;
  ~OwnedFd() {
    if (v >= 0) ::close(v);
  }
};

// Reads until read returns 0, in chunks of up to 64 KiB, so the size need not be known beforehand.
// A call interrupted by a signal is repeated; another failure drops the data gathered so far and
// returns the error.
Result<std::string> readAll(int in, const std::string& path) {
  std::string data;
  char buf[1 << 16];
  while (true) {
    ssize_t n = ::read(in, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      return file::SystemError("read", path, errno);
    }
    if (n == 0) return data;
    data.append(buf, static_cast<size_t>(n));
  }
}

}  // namespace

std::string DocCommand::Help() const { return std::string(text::TrimSpace(kDocHelp)); }

int DocCommand::Run(const std::vector<std::string>& args) {
  auto fs = meta_.FlagSet("doc", 0);
  fs->SetUsage([this] { meta_.ui->Error(Help()); });
  if (fs->Parse(args)) return 1;
  if (fs->Args().size() > 1) {
    meta_.ui->Error(Help());
    return 1;
  }
  std::string path = fs->Args().empty() ? "." : fs->Args().front();

  OwnedFd f{::open(path.c_str(), O_RDONLY | O_CLOEXEC)};
  if (f.v < 0) {
    meta_.ui->Error(reading(path, file::SystemError("open", path, errno).Message()));
    return 1;
  }
  struct stat st;
  // Asks about the open descriptor rather than the path, so the answer concerns the very object
  // that was opened.
  if (::fstat(f.v, &st) != 0) {
    meta_.ui->Error(reading(path, file::SystemError("stat", path, errno).Message()));
    return 1;
  }
  if (S_ISDIR(st.st_mode)) {
    // path itself is changed, so later messages and the name given to the parser refer to the doc
    // file: "imports" becomes "imports/doc.kelvane".
    path = path::Join(path, kDocFile);
    OwnedFd inner{::open(path.c_str(), O_RDONLY | O_CLOEXEC)};
    if (inner.v < 0) {
      meta_.ui->Error(reading(path, file::SystemError("open", path, errno).Message()));
      return 1;
    }
    std::swap(f.v, inner.v);
  }

  Result<std::string> src = readAll(f.v, path);
  if (!src.ok()) {
    // A read failure carries the parsing prefix, unlike failures to open or stat, which quote the
    // path.
    meta_.ui->Error(kParsing + src.error().Message());
    return 1;
  }
  token::FileSet fset;
  parser::FileResult parsed = parser::ParseFile(fset, path::Base(path), *src);
  if (parsed.err) {
    meta_.ui->Error(kParsing + parsed.err.Message());
    return 1;
  }
  // Takes the same file set that the parser was given.
  Result<doc::Import> imp = doc::Parse(*parsed.file, fset);
  if (!imp.ok()) {
    meta_.ui->Error(kParsing + imp.error().Message());
    return 1;
  }
  meta_.ui->Output(doc::FormatMarkdown(*imp));
  return 0;
}

}  // namespace kelvane::command
