#pragma once

// How a child program is started: its arguments, environment and standard streams.
#include <string>
#include <utility>
#include <vector>

namespace quorvex::process {

// Where one of the child's standard streams goes.
struct Redirect {
  // Closed: the child starts with that descriptor closed, as a scheduler or `>&-` starts it.
  enum class Kind { Null, Pipe, File, Closed };
  Kind kind = Kind::Null;
  std::string path;  // for File: created or truncated

  static Redirect Null() { return {}; }
  static Redirect Pipe() { return {Kind::Pipe, {}}; }
  static Redirect ToFile(std::string path) { return {Kind::File, std::move(path)}; }
  static Redirect Closed() { return {Kind::Closed, {}}; }
};

struct ChildSpec {
  std::vector<std::string> argv;  // argv[0] is the program's path
  std::vector<std::string> env;   // "NAME=value", added to (and overriding) this environment
  Redirect out;                   // stdout
  // stderr. Pipe: read by the waits (Wait, WaitUntil, Stop), its first bytes kept (ErrorHead).
  Redirect err;
  // stdin: /dev/null, Closed, or Pipe: `input` written to it by the waits as the child takes
  // it, then closed (File is taken as Null). A child that stops reading early is no error.
  Redirect in;
  std::string input{};
  // argv[0] without a slash is looked for on PATH, as a shell does.
  bool searchPath = false;
  // The child leads a process group of its own, and everything left in that group when the
  // child ends, or is stopped, is killed with it: a shell script's own children too.
  bool ownGroup = false;
};

}  // namespace quorvex::process
