#include "ReportJson.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <charconv>

namespace quorvex::report {
namespace {

// Text in JSON, escaped as nlohmann/json writes it; printable ASCII as it is.
void Text(std::string_view text, std::string* out) {
  const bool plain = std::all_of(text.begin(), text.end(), [](char c) {
    return c >= 0x20 && c < 0x7F && c != '"' && c != '\\';
  });
  if (!plain) {
    *out += nlohmann::json(text).dump();
    return;
  }
  *out += '"';
  *out += text;
  *out += '"';
}

// A whole number, as written without a sign or exponent.
template <typename Number>
void Whole(Number number, std::string* out) {
  char digits[24];
  const auto end = std::to_chars(digits, digits + sizeof digits, number).ptr;
  out->append(digits, end);
}

// A fraction, the shortest digits that read back as it (nlohmann/json's form).
void Fraction(double number, std::string* out) { *out += nlohmann::json(number).dump(); }

}  // namespace

// Written straight into the text: a year has some nine thousand hours, and a document of
// objects for them took longer to build than the figures themselves.
std::string ReportJson(const ShiftFigures& f) {
  std::string out;
  out.reserve(256 + 80 * f.slots.size() + 48 * f.hours.size());
  out += "{\"records\":";
  Whole(f.records, &out);
  out += ",\"skipped\":";
  Whole(f.skipped, &out);
  out += ",\"passed\":";
  Whole(f.passed, &out);
  out += ",\"failed\":";
  Whole(f.failed, &out);
  out += ",\"stopped\":";
  Whole(f.stopped, &out);
  out += ",\"first_pass_yield\":";
  if (f.firstPassYield) {
    Fraction(*f.firstPassYield, &out);
  } else {
    out += "null";
  }
  out += ",\"slots\":[";
  for (std::size_t i = 0; i < f.slots.size(); ++i) {
    const SlotFigures& s = f.slots[i];
    out += i == 0 ? "{\"host\":" : ",{\"host\":";
    Text(s.host, &out);
    out += ",\"slot\":";
    Whole(s.slot, &out);
    out += ",\"units\":";
    Whole(s.units, &out);
    out += ",\"passed\":";
    Whole(s.passed, &out);
    out += ",\"failed\":";
    Whole(s.failed, &out);
    out += ",\"stopped\":";
    Whole(s.stopped, &out);
    out += '}';
  }
  out += "],\"hours\":[";
  for (std::size_t i = 0; i < f.hours.size(); ++i) {
    const HourFigures& h = f.hours[i];
    out += i == 0 ? "{\"hour\":" : ",{\"hour\":";
    Text(h.hour, &out);
    out += ",\"units\":";
    Whole(h.units, &out);
    out += ",\"passed\":";
    Whole(h.passed, &out);
    out += '}';
  }
  out += "],\"seconds\":";
  if (f.medianSeconds) {
    out += "{\"median\":";
    Fraction(*f.medianSeconds, &out);
    out += ",\"p90\":";
    Fraction(*f.p90Seconds, &out);
    out += '}';
  } else {
    out += "null";
  }
  out += '}';
  return out;
}

}  // namespace quorvex::report
