// The fast reader of audit lines: simdjson's on-demand parser walks each record's fields once
// and skips the values the report does not read (the `log` and `sectors` that make up most of
// a record) without building anything for them.
#include <simdjson.h>

#include <string>
#include <vector>

#include "RecordLine.h"

namespace quorvex::report {
namespace {

static_assert(simdjson::SIMDJSON_PADDING <= kLinePadding,
              "a line's buffer must hold simdjson's padding");

namespace od = simdjson::ondemand;

// In a line of the cache of its own: two threads each parse with one.
class alignas(64) SimdjsonLineParser final : public RecordLineParser {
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
      Take(key, f.value(), end, fields, &seen);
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
  void Take(std::string_view key, od::value& value, const char* lineEnd, RecordFields* f,
            Seen* seen) {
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
    } else if (key == "sectors" && readSectors_) {
      od::array list;
      std::string_view raw;
      if (!value.get_array().get(list) && !list.raw_json().get(raw)) {
        f->sectors = Sectors(raw, lineEnd);
      }
    } else if (key == "simulated") {
      bool simulated = false;
      seen->simulated = !value.get_bool().get(simulated) && simulated;
    }
  }

  // The `sectors` list of a record, read on its own from the line: each must be an object
  // with a whole-number `sector` and a text `sha256`.
  std::optional<std::span<const WrittenSector>> Sectors(std::string_view raw, const char* lineEnd) {
    const auto room = static_cast<std::size_t>(lineEnd + kLinePadding - raw.data());
    od::document document;
    od::array list;
    if (sectorsParser_.iterate(simdjson::padded_string_view(raw.data(), raw.size(), room))
            .get(document) ||
        document.get_array().get(list)) {
      return std::nullopt;
    }
    sectors_.clear();
    for (auto item : list) {
      od::object object;
      if (std::move(item).get_object().get(object)) return std::nullopt;
      std::optional<std::int64_t> number;
      std::optional<std::string_view> sha256;
      for (auto field : object) {
        std::string_view key;
        od::value value;
        if (field.unescaped_key().get(key) || field.value().get(value)) return std::nullopt;
        std::int64_t n = 0;
        std::string_view text;
        if (key == "sector") number = value.get_int64().get(n) ? std::nullopt : std::optional(n);
        if (key == "sha256") {
          sha256 = value.get_string().get(text) ? std::nullopt : std::optional(text);
        }
      }
      if (!number || !sha256) return std::nullopt;
      sectors_.push_back({*number, *sha256});
    }
    return std::span<const WrittenSector>(sectors_);
  }

  od::parser parser_;
  od::parser sectorsParser_;
  std::vector<WrittenSector> sectors_;  // of the last record read
};

}  // namespace

std::unique_ptr<RecordLineParser> MakeFastLineParser() {
  return std::make_unique<SimdjsonLineParser>();
}

}  // namespace quorvex::report
