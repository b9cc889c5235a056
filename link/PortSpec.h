#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "PortIdentity.h"

namespace quorvex {

// How a user names a port, on the command line, in a job's slots and in the station's
// settings: by name or path (COM3, ttyUSB0, /dev/ttyUSB0), by its USB adapter's serial number
// (usb:SERIAL), or by where the adapter is plugged in (usb-path:LOC). The last two go on
// naming the same port when a re-plugged adapter comes back under another number.
inline constexpr std::string_view kBySerialPrefix = "usb:";
inline constexpr std::string_view kByLocationPrefix = "usb-path:";

struct PortSpec {
  enum class By { Path, Serial, Location };
  By by = By::Path;
  std::string value;  // the path that opens it (COM3 as //./COM3), the serial or the location
};

PortSpec ParsePortSpec(std::string_view spec);

// What a port so named is shown as: usb:SERIAL and usb-path:LOC as written, a name or path
// as the port's name (ttyUSB0 for /dev/ttyUSB0).
std::string PortSpecName(std::string_view spec);

// The same for any two spellings of one port's name or path (PortKeyOf), and a serial or
// location as written: for finding a port named twice before anything is plugged in.
std::string PortSpecKey(std::string_view spec);

// True when `spec` names this port. An empty serial or location names none.
bool NamesPort(const PortSpec& spec, const PortIdentity& port);

// The ports among `ports` that `spec` names, and, for a serial or a location, every port
// that has one, as "NAME VALUE" (an adapter without a serial as "(no serial number)"), for
// the message when not exactly one does.
struct PortMatches {
  std::vector<const PortIdentity*> ports;
  std::string candidates;
  [[nodiscard]] std::string Names() const;  // of the matching ports, comma-separated
};
PortMatches MatchPorts(const PortSpec& spec, const std::vector<PortIdentity>& ports);

}  // namespace quorvex
