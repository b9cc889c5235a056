/*
 * Builds the Russian HTML report from a Shift and its ShiftFigures. The same figures go into the
 * page twice: as HTML tables for print, and as a JSON data block that the inline kDraw script
 * reads by id to draw three Chart.js bar charts. SecondsSpread bins the passed units' seconds for
 * the third chart and its table. The scripts must come in this order: the data, then the ChartJs()
 * library, then kDraw, which needs both the element and Chart to exist when it runs.
 */
#include "ReportPage.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "ChartJs.h"

namespace quorvex::report {
namespace {

using nlohmann::json;

// Escapes the characters that could open markup or end a double-quoted attribute; texts taken from
// records, such as job names, slot labels and times, go through it before entering the page.
std::string Escaped(std::string_view text) {
  std::string out;
  for (const char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

// A number as a Russian reader writes it: a decimal comma.
std::string Decimal(double value, int digits) {
  char text[64];
  // For example Decimal(12.34, 1) prints 12.3 and returns 12,3.
  std::snprintf(text, sizeof text, "%.*f", digits, value);
  std::string s = text;
  std::replace(s.begin(), s.end(), '.', ',');
  return s;
}

std::string Percent(int part, int whole) {
  // A zero whole gives a dash instead of dividing by zero; Percent(3, 8) gives 37,5 %.
  return whole == 0 ? "—" : Decimal(100.0 * part / whole, 1) + " %";
}

// "2026-12-11T13" as "11.12 13:00".
std::string HourLabel(const std::string& hour) {
  // Any other length is shown as it stands.
  if (hour.size() != 13) return hour;
  return hour.substr(8, 2) + "." + hour.substr(5, 2) + " " + hour.substr(11, 2) + ":00";
}

std::string SlotLabel(const SlotFigures& s, bool severalHosts) {
  // The host comes first only when the slots span several hosts, as in "a / место 2".
  return (severalHosts ? s.host + " / " : std::string()) + "место " + std::to_string(s.slot);
}

// JSON inside a <script> element: "<" written as its escape, so no text of a record can end
// the element or open a comment.
std::string ScriptJson(const json& data) {
  std::string out;
  for (const char c : data.dump()) {
    if (c == '<') {
      out += "\\u003c";
    } else {
      out += c;
    }
  }
  return out;
}

// In print, .part keeps each heading, chart and table on one page, and print-color-adjust keeps
// the header shading and the worst slot's row colour, which browsers may otherwise drop when
// printing.
constexpr const char* kStyle = R"(
body { font-family: "DejaVu Sans", Arial, sans-serif; margin: 1.5em auto; max-width: 60em;
       color: #111; padding: 0 1em; }
h1 { font-size: 1.6em; margin-bottom: 0.2em; }
h2 { font-size: 1.2em; margin: 1.2em 0 0.4em; }
.meta { color: #444; margin: 0.2em 0; }
.counts { display: flex; flex-wrap: wrap; gap: 0.5em 1.5em; margin: 1em 0; }
.count { border: 1px solid #bbb; border-radius: 4px; padding: 0.4em 0.8em; min-width: 7em; }
.count b { display: block; font-size: 1.5em; }
.part { break-inside: avoid; page-break-inside: avoid; }
.chart { position: relative; height: 16em; }
table { border-collapse: collapse; margin: 0.6em 0; font-size: 0.9em; }
th, td { border: 1px solid #bbb; padding: 0.15em 0.6em; text-align: right; }
th { background: #eee; }
td.name { text-align: left; }
tr.worst td { font-weight: bold; background: #fde2e1; }
@page { size: A4 portrait; margin: 12mm; }
@media print {
  body { margin: 0; max-width: none; padding: 0; font-size: 9.5pt; }
  .chart { height: 55mm; }
  .count { padding: 0.2em 0.6em; }
  th { -webkit-print-color-adjust: exact; print-color-adjust: exact; }
  tr.worst td { -webkit-print-color-adjust: exact; print-color-adjust: exact; }
}
)";

// Draws the three charts from the data element, then marks the body. No animation: a page
// printed or checked at once must show the whole chart.
constexpr const char* kDraw = R"(
(function () {
  var data = JSON.parse(document.getElementById('report-data').textContent);
  var charts = [];
  function bar(id, labels, values, colour, axis, max) {
    var y = { beginAtZero: true, title: { display: true, text: axis } };
    if (max !== null) y.max = max;
    charts.push(new Chart(document.getElementById(id), {
      type: 'bar',
      data: { labels: labels, datasets: [{ data: values, backgroundColor: colour }] },
      options: { animation: false, responsive: true, maintainAspectRatio: false,
                 devicePixelRatio: 2, plugins: { legend: { display: false } },
                 scales: { y: y } }
    }));
  }
  bar('yield-per-hour', data.hours.labels, data.hours.yield, '#2e7d32', 'годных, %', 100);
  bar('failures-per-slot', data.slots.labels, data.slots.failed, '#c62828', 'брак, шт.', null);
  bar('seconds-spread', data.spread.labels, data.spread.units, '#1565c0', 'приборов', null);
  window.addEventListener('beforeprint', function () {
    charts.forEach(function (chart) { chart.resize(); });
  });
  document.body.setAttribute('data-charts', 'drawn');
})();
)";

// Title and value are inserted as they are: callers pass fixed text and formatted numbers.
std::string CountBox(const char* title, const std::string& value) {
  return std::string("<div class=\"count\">") + title + "<b>" + value + "</b></div>";
}

}  // namespace

std::vector<SpreadBin> SecondsSpread(std::span<const double> seconds) {
  // With no passed units there are no bins, so the chart and table have no rows.
  if (seconds.empty()) return {};
  const auto [leastAt, mostAt] = std::minmax_element(seconds.begin(), seconds.end());
  const double least = *leastAt;
  const double most = *mostAt;
  // The bin count is the square root of the number of values, rounded up and held to 1..12: 10
  // values give ceil(3.16) = 4 bins; 200 give 15, held to 12.
  const auto count = std::clamp<std::size_t>(
      static_cast<std::size_t>(std::ceil(std::sqrt(static_cast<double>(seconds.size())))), 1, 12);
  // When all values are equal (most <= least) there is one bin holding every value, since a zero
  // width would divide by zero below.
  if (most <= least) return {{least, most, static_cast<int>(seconds.size())}};
  const double width = (most - least) / static_cast<double>(count);
  std::vector<SpreadBin> bins(count);
  for (std::size_t i = 0; i < count; ++i) {
    bins[i].from = least + width * static_cast<double>(i);
    // The last upper edge is set to most itself, not least + width × count, which rounding could
    // leave just below it.
    bins[i].to = i + 1 == count ? most : least + width * static_cast<double>(i + 1);
  }
  for (const double s : seconds) {
    // The maximum gives exactly count and is put into the last bin by the min: with least 10, most
    // 20 and 4 bins of width 2.5, s = 20 gives 4, so it goes to bin 3; s = 12.5 goes to bin 1.
    const auto i = std::min(count - 1, static_cast<std::size_t>((s - least) / width));
    ++bins[i].units;
  }
  return bins;
}

std::string ReportPage(const Shift& shift, const ShiftFigures& f) {
  // True when any neighbouring pair of slots differs in host, which happens exactly when more than
  // one host appears, whatever their order.
  const bool severalHosts =
      std::adjacent_find(f.slots.begin(), f.slots.end(), [](const auto& a, const auto& b) {
        return a.host != b.host;
      }) != f.slots.end();
  // An index into f.slots, or nothing; the matching row is marked in the slot table.
  const std::optional<std::size_t> worst = WorstSlot(f);
  const std::vector<SpreadBin> spread = SecondsSpread(std::span<const double>(f.passedSeconds));

  json data = {{"hours", {{"labels", json::array()}, {"yield", json::array()}}},
               {"slots", {{"labels", json::array()}, {"failed", json::array()}}},
               {"spread", {{"labels", json::array()}, {"units", json::array()}}}};
  for (const HourFigures& h : f.hours) {
    data["hours"]["labels"].push_back(HourLabel(h.hour));
    // The yield is a percentage to one decimal: 7 passed of 9 gives 777.8, rounded to 778, then
    // 77.8.
    data["hours"]["yield"].push_back(std::round(1000.0 * h.passed / h.units) / 10);
  }
  for (const SlotFigures& s : f.slots) {
    data["slots"]["labels"].push_back(SlotLabel(s, severalHosts));
    data["slots"]["failed"].push_back(s.failed);
  }
  for (const SpreadBin& b : spread) {
    data["spread"]["labels"].push_back(Decimal(b.from, 1) + "–" + Decimal(b.to, 1));
    data["spread"]["units"].push_back(b.units);
  }

  std::string page =
      "<!DOCTYPE html>\n<html lang=\"ru\">\n<head>\n<meta charset=\"utf-8\">\n"
      "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
      "<title>Отчёт смены</title>\n<style>";
  page += kStyle;
  page += "</style>\n</head>\n<body>\n<h1>Отчёт смены</h1>\n";
  // Front and back are the first and last records in list order, which are the earliest and latest
  // once Shift::Sort has run; the line is left out when there are no records, since back() throws
  // on an empty list.
  if (!shift.Records().empty()) {
    page += "<p class=\"meta\">Записи с " + Escaped(shift.Time(shift.Records().front())) + " по " +
            Escaped(shift.Time(shift.Records().back())) + "</p>\n";
  }
  // One line per distinct job, in the order Jobs() first meets it.
  for (const std::uint32_t job : shift.Jobs()) {
    page += "<p class=\"meta\">Задание: " + Escaped(shift.Name(job)) + "</p>\n";
  }
  page += "<div class=\"counts\">";
  page += CountBox("Годных", std::to_string(f.passed));
  page += CountBox("Брак", std::to_string(f.failed));
  page += CountBox("Прервано", std::to_string(f.stopped));
  page += CountBox("Всего", std::to_string(f.records));
  // firstPassYield is a fraction, so 0.875 shows as 87,5 %.
  page += CountBox("С первого раза",
                   f.firstPassYield ? Decimal(*f.firstPassYield * 100, 1) + " %" : "—");
  page += CountBox("Время, медиана", f.medianSeconds ? Decimal(*f.medianSeconds, 1) + " с" : "—");
  page += CountBox("Время, 90 %", f.p90Seconds ? Decimal(*f.p90Seconds, 1) + " с" : "—");
  page += "</div>\n";
  if (f.firstPassYield) {
    // The explanation and its count of numbers appear only when a yield is shown.
    page +=
        "<p class=\"meta\">С первого раза: доля номеров, первая запись которых — годный "
        "прибор, из " +
        std::to_string(f.numbers) + " номеров.</p>\n";
  }
  if (f.skipped > 0) {
    page +=
        "<p class=\"meta\">Пропущено строк, не являющихся записью: " + std::to_string(f.skipped) +
        "</p>\n";
  }

  page +=
      "<div class=\"part\"><h2>Выход годных по часам (UTC)</h2>"
      "<div class=\"chart\"><canvas id=\"yield-per-hour\"></canvas></div>\n"
      "<table><tr><th>Час (UTC)</th><th>Приборов</th><th>Годных</th><th>Выход</th></tr>\n";
  for (const HourFigures& h : f.hours) {
    page += "<tr><td class=\"name\">" + HourLabel(h.hour) + "</td><td>" + std::to_string(h.units) +
            "</td><td>" + std::to_string(h.passed) + "</td><td>" + Percent(h.passed, h.units) +
            "</td></tr>\n";
  }
  page += "</table></div>\n";

  page +=
      "<div class=\"part\"><h2>Брак по местам</h2>"
      "<div class=\"chart\"><canvas id=\"failures-per-slot\"></canvas></div>\n"
      "<table><tr><th>Место</th><th>Приборов</th><th>Годных</th><th>Брак</th>"
      "<th>Доля брака</th><th>Прервано</th></tr>\n";
  for (std::size_t i = 0; i < f.slots.size(); ++i) {
    const SlotFigures& s = f.slots[i];
    // worst == i compares the optional with the index, so it is false for every row when there is
    // no worst slot.
    page += std::string(worst == i ? "<tr class=\"worst\">" : "<tr>") + "<td class=\"name\">" +
            Escaped(SlotLabel(s, severalHosts)) + (worst == i ? " — больше всего брака" : "") +
            "</td><td>" + std::to_string(s.units) + "</td><td>" + std::to_string(s.passed) +
            "</td><td>" + std::to_string(s.failed) + "</td><td>" + Percent(s.failed, s.units) +
            "</td><td>" + std::to_string(s.stopped) + "</td></tr>\n";
  }
  page += "</table></div>\n";

  page +=
      "<div class=\"part\"><h2>Время на годный прибор, с</h2>"
      "<div class=\"chart\"><canvas id=\"seconds-spread\"></canvas></div>\n"
      "<table><tr><th>Секунд</th><th>Приборов</th></tr>\n";
  for (const SpreadBin& b : spread) {
    page += "<tr><td class=\"name\">" + Decimal(b.from, 1) + "–" + Decimal(b.to, 1) + "</td><td>" +
            std::to_string(b.units) + "</td></tr>\n";
  }
  page += "</table></div>\n";

  // The data element's id is the one kDraw looks up; its JSON type keeps the browser from running
  // it as a script.
  page += "<script type=\"application/json\" id=\"report-data\">" + ScriptJson(data) +
          "</script>\n<script>";
  page += ChartJs();
  page += "</script>\n<script>";
  page += kDraw;
  page += "</script>\n</body>\n</html>\n";
  return page;
}

}  // namespace quorvex::report
