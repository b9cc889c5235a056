#pragma once

#include <chrono>
#include <string>
#include <string_view>

namespace quorvex::cli {

enum class StandardStream { Out, Err };

// Writes all of `text` to stdout or stderr, unless that stream has failed before. A stream
// that cannot be written (a reader that went away, a full disk, a broken terminal) is given
// up for the rest of the program: the runs go on without it, and the program's exit code
// stays theirs. Safe from several threads, and never waits for the reader: the text is
// written at once where the reader has room and nothing waits before it, else queued, in
// order, for a writer thread of its own.
void WriteStandard(StandardStream stream, std::string_view text);
// The same for a log line or a message, which is left out (and counted, and the count said
// on stderr once the reader catches up) when megabytes already wait for a reader that stalls.
void WriteStandardLine(StandardStream stream, std::string_view text);
// So much waits for the reader that progress should skip a step (a bar, a row, an event).
bool StandardBacklogged();
// Waits until all that was written so far has reached the streams: before a question waits
// for its answer, and before the program ends.
void FlushStandard();
// The same for at most `limit` (a stopped program does not wait long for a stalled reader);
// true when all of it was written.
bool FlushStandardFor(std::chrono::milliseconds limit);
// The program's own usage errors: on stderr as "quorvex-cli: TEXT", with --json too.
void Error(const std::string& text);
// False once a write to the stream has failed.
bool StandardStreamWorks(StandardStream stream);

// The platform's part: writes all of `text` to the stream, a short write continued. false
// with *error set when it cannot; *readerGone when the reader closed its end of a pipe.
bool WriteAllToStandard(StandardStream stream, std::string_view text, std::string* error,
                        bool* readerGone);
// Whether `bytes` can be written to the stream now without waiting for its reader; false
// where that cannot be told, and the text then goes through the writer's thread.
bool StandardHasRoomFor(StandardStream stream, std::size_t bytes);

}  // namespace quorvex::cli
