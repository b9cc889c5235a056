/*
 * Keeps a fixed symbolic link to the pseudo-terminal. It is made by creating a temporary link and
 * renaming it over the name, and removed only while it still points at the same target.
 */
#include "PortLink.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "SystemErrorText.h"

namespace quorvex::sim {

bool MakePortLink(const std::string& link, const std::string& target, std::string* error) {
  struct stat info {};
  if (::lstat(link.c_str(), &info) == 0 && !S_ISLNK(info.st_mode)) {
    *error = "'" + link + "' exists and is not a symbolic link";
    return false;
  }
  const std::string cannot = "cannot create the link '" + link + "': ";
  // The process id keeps two simulators making the same link from sharing one temporary.
  const std::string temporary = link + ".tmp" + std::to_string(::getpid());
  ::unlink(temporary.c_str());
  if (::symlink(target.c_str(), temporary.c_str()) != 0) {
    *error = cannot + SystemErrorText(errno);
    return false;
  }
  if (::rename(temporary.c_str(), link.c_str()) != 0) {
    *error = cannot + SystemErrorText(errno);
    ::unlink(temporary.c_str());
    return false;
  }
  return true;
}

void RemovePortLink(const std::string& link, const std::string& target) {
  // readlink writes no terminator, so only its first n bytes are compared.
  std::string points(4096, '\0');
  const ssize_t n = ::readlink(link.c_str(), points.data(), points.size());
  if (n > 0 && points.substr(0, static_cast<std::size_t>(n)) == target) ::unlink(link.c_str());
}

}  // namespace quorvex::sim
