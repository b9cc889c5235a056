#pragma once

#include "RunRecordJson.h"
#include "StandardStreams.h"

namespace quorvex::cli {

// What a reader that stalls for long may miss: a log line or a message may be left out,
// anything else (records, results, slot states, progress's first and last) never.
enum class JsonEventKind { Kept, Line };

// One --json event, a line on stdout. Bytes that are not UTF-8 (a name the code page left
// undefined) are replaced, not fatal.
inline void EmitJsonEvent(const json& event, JsonEventKind kind = JsonEventKind::Kept) {
  const std::string line = event.dump(-1, ' ', false, json::error_handler_t::replace) + "\n";
  if (kind == JsonEventKind::Line) {
    WriteStandardLine(StandardStream::Out, line);
  } else {
    WriteStandard(StandardStream::Out, line);
  }
}

}  // namespace quorvex::cli
