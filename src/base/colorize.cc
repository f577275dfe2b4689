/*
 * Renders colour names in square brackets as terminal escape sequences, or strips them.
 * Colorize::Color scans the text for tokens and passes each name to ColorCode, which searches a
 * table sorted at compile time. An empty code means the name is unknown, so its token stays in the
 * text. The table is constant, so calls share no changing state.
 */
#include "base/colorize.h"

#include <algorithm>
#include <array>
#include <utility>

namespace kelvane::markup {
namespace {

using Entry = std::pair<std::string_view, std::string_view>;

// Sorted by name for binary search.
constexpr auto kColors = [] {
  std::array<Entry, 43> t = {{
      {"default", "39"},       {"_default_", "49"},

      {"black", "30"},         {"red", "31"},           {"green", "32"},
      {"yellow", "33"},        {"blue", "34"},          {"magenta", "35"},
      {"cyan", "36"},          {"light_gray", "37"},    {"dark_gray", "90"},
      {"light_red", "91"},     {"light_green", "92"},   {"light_yellow", "93"},
      {"light_blue", "94"},    {"light_magenta", "95"}, {"light_cyan", "96"},
      {"white", "97"},

      {"_black_", "40"},       {"_red_", "41"},         {"_green_", "42"},
      {"_yellow_", "43"},      {"_blue_", "44"},        {"_magenta_", "45"},
      {"_cyan_", "46"},        {"_light_gray_", "47"},  {"_dark_gray_", "100"},
      {"_light_red_", "101"},  {"_light_green_", "102"}, {"_light_yellow_", "103"},
      {"_light_blue_", "104"}, {"_light_magenta_", "105"}, {"_light_cyan_", "106"},
      {"_white_", "107"},

      {"bold", "1"},           {"dim", "2"},            {"underline", "4"},
      {"blink_slow", "5"},     {"blink_fast", "6"},     {"invert", "7"},
      {"hidden", "8"},         {"reset", "0"},          {"reset_bold", "21"},
  }};
  // The lookup needs byte order, in which "_" comes before the lower-case letters; sorting here
  // lets the entries above stay grouped by kind.
  std::sort(t.begin(), t.end());
  return t;
}();

bool isNameChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
         c == '_' || c == '-';
}

}  // namespace

std::string_view ColorCode(std::string_view name) {
  auto it = std::lower_bound(kColors.begin(), kColors.end(), name,
                             [](const Entry& e, std::string_view n) { return e.first < n; });
  // lower_bound gives the first name not less than the one asked for, so "purple" lands on "red"
  // and the comparison rejects it.
  if (it == kColors.end() || it->first != name) return {};
  return it->second;
}

std::string Colorize::Color(std::string_view v) const {
  size_t open = v.find('[');
  if (open == std::string_view::npos) return std::string(v);
  std::string out;
  out.reserve(v.size() + 16);
  bool colored = false;
  size_t done = 0;  // v[0:done] has been written
  while (open != std::string_view::npos) {
    size_t end = open + 1;
    while (end < v.size() && isNameChar(v[end])) ++end;
    // "[]" and "[red" fail here, as does the first bracket of "[[red]x]"; the search then resumes
    // one byte on and finds the inner token.
    if (end > open + 1 && end < v.size() && v[end] == ']') {
      std::string_view code = ColorCode(v.substr(open + 1, end - open - 1));
      if (!code.empty()) {
        out.append(v.substr(done, open - done));
        colored = true;
        if (!disable) {
          out += "\x1b[";
          out += code;
          out += 'm';
        }
        // Moves only past a replaced token; an unknown one is copied later with the text around
        // it.
        done = end + 1;
      }
      open = v.find('[', end + 1);
    } else {
      open = v.find('[', open + 1);
    }
  }
  out.append(v.substr(done));
  if (colored && reset && !disable) out += "\x1b[0m";
  return out;
}

}  // namespace kelvane::markup
