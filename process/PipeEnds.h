#pragma once

// The descriptors of the pipes between this process and its children.
#include <sys/types.h>

#include <cstddef>

namespace quorvex::process {

// A pipe whose ends do not leak into other children. pipe2 is not everywhere; where it is,
// no child that another thread starts meanwhile can inherit an end (a leaked write end of a
// child's stdin would keep it from ever seeing the end of its input).
bool OpenPipe(int fds[2]);

// Closes the descriptor if it is open and marks it closed (-1).
void CloseFd(int* fd);

void SetNonBlocking(int fd);

// write() to a pipe whose reader has gone raises SIGPIPE, which would end this process unless
// it ignores the signal. This write fails with EPIPE instead, and no SIGPIPE is delivered.
ssize_t WriteWithoutSigpipe(int fd, const char* data, std::size_t size);

}  // namespace quorvex::process
