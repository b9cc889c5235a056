#include "JobPath.h"

#include <filesystem>

namespace quorvex::report {
namespace {

// Only a path with a `.` part or a doubled separator can differ from its normal form (on
// Windows a `/` too, which the normal form turns round): the records of other jobs are passed
// over without being taken apart.
bool MayDifferFromItsNormalForm(std::string_view path) {
#ifdef _WIN32
  return path.find('/') != std::string_view::npos || path.find("\\.") != std::string_view::npos ||
         path.find("\\\\") != std::string_view::npos;
#else
  return path.find("/.") != std::string_view::npos || path.find("//") != std::string_view::npos;
#endif
}

}  // namespace

std::string NormalJobPath(std::string_view path) {
  // As u8 paths, so that Windows takes the UTF-8 bytes through its wide calls.
  const std::filesystem::path normal =
      std::filesystem::path(std::u8string(path.begin(), path.end())).lexically_normal();
  const std::u8string text = normal.u8string();
  return {text.begin(), text.end()};
}

bool SameJobPath(std::string_view recorded, const std::string& wanted) {
  return recorded == wanted ||
         (MayDifferFromItsNormalForm(recorded) && NormalJobPath(recorded) == wanted);
}

}  // namespace quorvex::report
