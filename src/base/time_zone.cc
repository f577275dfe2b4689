#include "base/time_zone.h"

#include <sys/stat.h>

#include <cstdlib>
#include <string>

namespace kelvane::timezone {
namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// isFixedName tells the names that absl turns into a zone without reading
// a file: "UTC" and "Fixed/UTC+hh:mm:ss" (or "-").
bool isFixedName(std::string_view name) {
  if (name == "UTC") return true;
  constexpr std::string_view kPrefix = "Fixed/UTC";
  if (!name.starts_with(kPrefix)) return false;
  const std::string_view o = name.substr(kPrefix.size());
  return o.size() == 9 && (o[0] == '+' || o[0] == '-') && isDigit(o[1]) && isDigit(o[2]) && o[3] == ':' &&
         isDigit(o[4]) && isDigit(o[5]) && o[6] == ':' && isDigit(o[7]) && isDigit(o[8]);
}

// zonePath is the file that absl would open for name.
std::string zonePath(std::string_view name) {
  if (name.starts_with("file:")) name.remove_prefix(5);
  std::string path;
  if (!name.starts_with('/')) {
    const char* dir = std::getenv("TZDIR");
    path = dir != nullptr && *dir != '\0' ? dir : "/usr/share/zoneinfo";
    path += '/';
  }
  path += name;
  return path;
}

// isZoneFile tells whether path is a regular file small enough to be a
// zone file; stat neither opens the file nor blocks on a FIFO.
bool isZoneFile(const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return false;
  return S_ISREG(st.st_mode) && st.st_size <= kMaxZoneFileBytes;
}

// loadNamed loads name, with "localtime" already mapped to a file.
bool loadNamed(std::string_view name, absl::TimeZone* tz) {
  if (name.find('\0') != std::string_view::npos || (!isFixedName(name) && !isZoneFile(zonePath(name)))) {
    *tz = absl::UTCTimeZone();
    return false;
  }
  return absl::LoadTimeZone(absl::string_view(name.data(), name.size()), tz);
}

// localName is the name of the local zone, with "localtime" mapped to
// its file.
std::string_view localName() {
  const char* env = std::getenv("TZ");
  std::string_view name = env != nullptr ? env : "localtime";
  if (name.starts_with(':')) name.remove_prefix(1);
  if (name == "localtime") {
    const char* localtime = std::getenv("LOCALTIME");
    name = localtime != nullptr ? localtime : "/etc/localtime";
  }
  return name;
}

absl::TimeZone resolveLocal() {
  absl::TimeZone tz;
  loadNamed(localName(), &tz);
  return tz;
}

}  // namespace

bool LoadZone(std::string_view name, absl::TimeZone* tz) {
  if (name == "localtime") {
    *tz = LocalZone();
    return true;
  }
  return loadNamed(name, tz);
}

void GuardEnvironment() {
  const std::string_view name = localName();
  if (isFixedName(name)) return;
  const std::string path = zonePath(name);
  struct stat st;
  // A file that is not there fails to load at once.
  if (::stat(path.c_str(), &st) != 0 || isZoneFile(path)) return;
  ::setenv("TZ", "UTC", 1);
}

absl::TimeZone LocalZone() {
  static const absl::TimeZone local = resolveLocal();
  return local;
}

}  // namespace kelvane::timezone
