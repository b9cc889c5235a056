// The fast reader of audit lines: simdjson's on-demand parser walks each record's fields once
// and skips the values the report does not read (the `log` and `sectors` that make up most of
// a record) without building anything for them.
#include <simdjson.h>

#include <string>

#include "RecordLine.h"

namespace quorvex::report {
namespace {

static_assert(simdjson::SIMDJSON_PADDING <= kLinePadding,
              "a line's buffer must hold simdjson's padding");

namespace od = simdjson::ondemand;

class SimdjsonLineParser final : public RecordLineParser {
 public:
  LineKind Parse(std::string_view line, RecordFields* fields) override {
    const simdjson::padded_string_view padded(line.data(), line.size(), line.size() + kLinePadding);
    od::document document;
    od::object object;
    if (parser_.iterate(padded).get(document) || document.get_object().get(object)) {
      return LineKind::NotRecord;
    }
    // Every field is walked, even once the command is known: a line cut short is no record,
    // whatever command it was of, and only its end tells.
    Seen seen;
    *fields = RecordFields{};
    const char* end = line.data() + line.size();
    for (auto field : object) {
      od::field f;
      std::string_view key;
      if (std::move(field).get(f) || !Key(f, end, &key)) return LineKind::NotRecord;
      Take(key, f.value(), fields, &seen);
    }
    // Whatever follows the object (a second record glued onto a cut one) makes it no record.
    if (document.current_location().error() != simdjson::OUT_OF_BOUNDS) return LineKind::NotRecord;
    if (seen.command != "station" || seen.simulated) return LineKind::Other;
    if (!seen.time || !seen.slot || !seen.exit || !seen.seconds) return LineKind::NotRecord;
    return LineKind::Station;
  }

 private:
  // What the walk found beside the fields themselves.
  struct Seen {
    std::string_view command;
    bool simulated = false;
    bool time = false;
    bool slot = false;
    bool exit = false;
    bool seconds = false;
  };

  // A field's name: as it stands in the line when it has no escapes (every name a station
  // writes), so that it is not copied; unescaped otherwise.
  static bool Key(od::field& field, const char* lineEnd, std::string_view* key) {
    const char* begin = field.key().raw();
    const char* end = begin;
    while (end < lineEnd && *end != '"' && *end != '\\') ++end;
    if (end < lineEnd && *end == '"') {
      *key = std::string_view(begin, static_cast<std::size_t>(end - begin));
      return true;
    }
    return !field.unescaped_key().get(*key);
  }

  // One field: a value of the wrong type is left unread (the walk skips it) and counts as
  // missing.
  static void Take(std::string_view key, od::value& value, RecordFields* f, Seen* seen) {
    std::string_view text;
    std::int64_t number = 0;
    if (key == "time") {
      seen->time = !value.get_string().get(f->time);
    } else if (key == "command") {
      if (!value.get_string().get(text)) seen->command = text;
    } else if (key == "slot") {
      seen->slot = !value.get_int64().get(f->slot);
    } else if (key == "exit") {
      seen->exit = !value.get_int64().get(f->exit);
    } else if (key == "seconds") {
      seen->seconds = !value.get_double().get(f->seconds);
    } else if (key == "host") {
      if (value.get_string().get(f->host)) f->host = {};
    } else if (key == "job") {
      if (value.get_string().get(f->job)) f->job = {};
    } else if (key == "port") {
      if (value.get_string().get(f->port)) f->port = {};
    } else if (key == "serial") {
      f->serial = value.get_string().get(text) ? std::nullopt : std::optional(text);
    } else if (key == "unit") {
      f->unit = value.get_int64().get(number) ? std::nullopt : std::optional(number);
    } else if (key == "simulated") {
      bool simulated = false;
      seen->simulated = !value.get_bool().get(simulated) && simulated;
    }
  }

  od::parser parser_;
};

}  // namespace

std::unique_ptr<RecordLineParser> MakeFastLineParser() {
  return std::make_unique<SimdjsonLineParser>();
}

}  // namespace quorvex::report
