#include "cmd/command/fmt.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "base/file.h"
#include "base/path.h"
#include "base/text.h"
#include "base/unified_diff.h"
#include "lang/parser/parser.h"
#include "lang/printer/printer.h"

namespace kelvane::command {
namespace {

constexpr const char* kFmtHelp = R"(
Usage: kelvane fmt [options] FILE ...

  Formats files to a canonical format.

  Each FILE is rewritten to a canonical format by default (-write=true).
  If FILE is '-' then STDIN will be read and the formatted text will
  be written to STDOUT (as if -write=false).

Options:

  -write=true    Write formatted policy to the source file. If false,
                 output will go to stdout.
  -check=false   Don't format, only check if formatting is necessary.
                 Files that require formatting are printed, and a
                 non-zero exit code is returned if changes are required.
)";

// The command's messages.
constexpr const char* kNoFiles =
    "Error: At least one file must be specified. If you're piping a policy in via\n"
    "stdin, then please specify '-'.";
constexpr const char* kStdinTwice = "You may only specify '-' for stdin once.";
constexpr const char* kReading = "Error reading policy: ";
constexpr const char* kParsing = "Error parsing policy: ";
std::string formatting(const std::string& name, const std::string& err) {
  return "Error formatting " + text::Quote(name) + ": " + err;
}
std::string changedMeanwhile(const std::string& path) {
  return "Error writing policy: " + text::Quote(path) + " changed while it was being formatted; run fmt again";
}
std::string summary(size_t n) {
  return "[reset][bold][green]" + std::to_string(n) + " file(s) formatted.";
}

constexpr const char* kStdin = "-";
constexpr const char* kStdinName = "<stdin>";

// In check mode a file that would change is named; with diff, the name is
// followed by the unified diff of its text against the canonical one.
enum class WriteMode { kWrite = 0, kStdout = 1, kCheck = 2, kDiff = 3 };

// writeStdout writes s as it is to standard output, whose sink output
// learns of a failure.
Error writeStdout(BasicUi* output, const std::string& s) {
  errno = 0;
  if (std::fwrite(s.data(), 1, s.size(), stdout) != s.size() || std::fflush(stdout) != 0) {
    const int err = errno != 0 ? errno : EIO;
    std::clearerr(stdout);
    if (output != nullptr) output->SetWriteError(Error::New(std::strerror(err)));
    return file::SystemError("write", "/dev/stdout", err);
  }
  return Error();
}

// fmtSingle formats one file, or standard input for "-", and reports
// whether the canonical text differs from the input.
Result<bool> fmtSingle(const Meta& meta, const std::string& arg, WriteMode mode) {
  Ui& ui = *meta.ui;
  Result<std::string> src = arg == kStdin ? file::File::Stdin().ReadAll() : file::ReadFile(arg);
  if (!src.ok()) return Error::New(kReading + src.error().Message());
  const std::string name = arg == kStdin ? kStdinName : path::Base(arg);

  token::FileSet fset;
  parser::FileResult parsed = parser::ParseFile(fset, name, *src);
  if (parsed.err) return Error::New(kParsing + parsed.err.Message());
  std::string out;
  if (Error err = printer::Fprint(out, fset, parsed.file.get())) {
    return Error::New(formatting(name, err.Message()));
  }
  const bool changed = out != *src;

  switch (mode) {
    case WriteMode::kStdout:
      if (Error err = writeStdout(meta.output.get(), out)) return err;
      break;
    case WriteMode::kCheck:
      if (changed) ui.Output(arg);
      break;
    case WriteMode::kDiff:
      if (changed) {
        ui.Output(diff::DiffName(arg));
        std::string d = diff::UnifiedDiff({arg, "(original)", *src}, {arg, "(formatted)", out});
        d.pop_back();  // Output ends the message with its own newline
        ui.Output(d);
      }
      break;
    case WriteMode::kWrite:
      // Always rewritten, and only where the user may write, keeping the
      // file's owner, mode and links; where these allow, a new file is
      // renamed over it, so that a failure never leaves a policy cut short.
      // An edit made meanwhile is kept, and fails the run.
      if (Error err = file::ReplaceFileIfUnchanged(arg, *src, out)) {
        return file::Changed(err) ? Error::New(changedMeanwhile(arg)) : err;
      }
      break;
  }
  return changed;
}

}  // namespace

std::string FmtCommand::Help() const { return std::string(text::TrimSpace(kFmtHelp)); }

int FmtCommand::Run(const std::vector<std::string>& args) {
  auto fs = meta_.FlagSet("fmt", 0);
  bool write = true, check = false, diff = false;
  fs->BoolVar(&write, "write", true, "");
  fs->BoolVar(&check, "check", false, "");
  // -diff is -check with the diff of each file named: it shows what
  // formatting would change and writes nothing, so alone it implies -check.
  // It is left out of the help text, which stays as it is.
  fs->BoolVar(&diff, "diff", false, "");
  fs->SetUsage([this] { meta_.ui->Error(Help()); });
  if (fs->Parse(args)) return 1;
  check = check || diff;

  const std::vector<std::string>& files = fs->Args();
  if (files.empty()) {
    meta_.ui->Error(kNoFiles);
    meta_.ui->Error("\n" + Help());
    return 1;
  }

  bool stdinTaken = false, anyChanged = false;
  for (const std::string& arg : files) {
    if (arg == kStdin) {
      if (stdinTaken) {
        meta_.ui->Error(kStdinTwice);
        return 1;
      }
      stdinTaken = true;
    }
    WriteMode mode = WriteMode::kWrite;
    if (diff) {
      mode = WriteMode::kDiff;
    } else if (check) {
      mode = WriteMode::kCheck;
    } else if (stdinTaken || !write) {
      mode = WriteMode::kStdout;
    }
    Result<bool> changed = fmtSingle(meta_, arg, mode);
    if (!changed.ok()) {
      meta_.ui->Error(changed.error().Message());
      return 1;
    }
    anyChanged = anyChanged || *changed;
  }

  if (check) return anyChanged ? 2 : 0;
  if (write && !stdinTaken) meta_.ui->Output(meta_.Colorize().Color(summary(files.size())));
  return 0;
}

}  // namespace kelvane::command
