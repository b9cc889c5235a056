// The portable reader of audit lines: a whole nlohmann/json document per line.
#include <nlohmann/json.hpp>

#include <string>
#include <vector>

#include "RecordLine.h"

namespace quorvex::report {
namespace {

// In a line of the cache of its own: two threads each parse with one.
class alignas(64) PortableLineParser final : public RecordLineParser {
 public:
  LineKind Parse(std::string_view line, RecordFields* fields) override {
    // Parsed with no callback and without exceptions, so bad JSON gives a discarded value instead
    // of a throw.
    document_ = nlohmann::json::parse(line, nullptr, false);
    if (document_.is_discarded() || !document_.is_object()) return LineKind::NotRecord;
    // The view points into `document_` and holds until the next Parse replaces it.
    const auto text = [this](const char* key) -> std::optional<std::string_view> {
      const auto it = document_.find(key);
      if (it == document_.end() || !it->is_string()) return std::nullopt;
      return std::string_view(it->get_ref<const std::string&>());
    };
    const auto integer = [this](const char* key) -> std::optional<std::int64_t> {
      const auto it = document_.find(key);
      if (it == document_.end() || !it->is_number_integer()) return std::nullopt;
      return it->get<std::int64_t>();
    };
    // A missing or non-string `command` is nullopt, which is never equal to "station", so it
    // counts as Other.
    if (text("command") != "station") return LineKind::Other;
    // Only a boolean true counts as simulated; `"simulated": "yes"` is still reported.
    if (const auto it = document_.find("simulated");
        it != document_.end() && it->is_boolean() && it->get<bool>()) {
      return LineKind::Other;
    }
    const auto time = text("time");
    const auto slot = integer("slot");
    const auto exit = integer("exit");
    const auto seconds = document_.find("seconds");
    // `seconds` may be an integer or a floating-point number; the other three must have exact
    // types.
    if (!time || !slot || !exit || seconds == document_.end() || !seconds->is_number()) {
      return LineKind::NotRecord;
    }
    *fields = RecordFields{};
    fields->time = *time;
    fields->host = text("host").value_or("");
    fields->job = text("job").value_or("");
    fields->port = text("port").value_or("");
    fields->serial = text("serial");
    fields->unit = integer("unit");
    fields->slot = *slot;
    fields->exit = *exit;
    fields->seconds = seconds->get<double>();
    // When sectors are not read, the field stays nullopt.
    if (readSectors_) fields->sectors = Sectors();
    return LineKind::Station;
  }

 private:
  // A single malformed entry makes the whole list nullopt, even though earlier entries have
  // already been pushed into `sectors_`.
  std::optional<std::span<const WrittenSector>> Sectors() {
    const auto list = document_.find("sectors");
    if (list == document_.end() || !list->is_array()) return std::nullopt;
    sectors_.clear();
    for (const nlohmann::json& s : *list) {
      if (!s.is_object()) return std::nullopt;
      const auto number = s.find("sector");
      const auto sha256 = s.find("sha256");
      if (number == s.end() || !number->is_number_integer() || sha256 == s.end() ||
          !sha256->is_string()) {
        return std::nullopt;
      }
      sectors_.push_back(
          {number->get<std::int64_t>(), std::string_view(sha256->get_ref<const std::string&>())});
    }
    // The span is valid until the next Parse clears `sectors_`.
    return std::span<const WrittenSector>(sectors_);
  }

  std::vector<WrittenSector> sectors_;  // of the last record read
  nlohmann::json document_;             // the views of the fields point into it
};

}  // namespace

std::unique_ptr<RecordLineParser> MakePortableLineParser() {
  return std::make_unique<PortableLineParser>();
}

#ifndef QUORVEX_HAVE_SIMDJSON
// Builds without simdjson use the portable parser for both.
std::unique_ptr<RecordLineParser> MakeFastLineParser() { return MakePortableLineParser(); }
#endif

}  // namespace quorvex::report
