/*
 * Turns a user's spelling of a port into a kind and a value, and matches that against the listed
 * port identities. ParsePortSpec is the single parser that PortSpecName and PortSpecKey build on.
 * MatchPorts walks the listing once, collecting the ports NamesPort accepts and, for serial and
 * location specs, a text of every candidate for a message when the match is not unique.
 */
#include "PortSpec.h"

#include <optional>

#include "PortKey.h"
#include "TComPort.h"

namespace quorvex {
namespace {

// What a port shows of the identity `spec` looks for; nothing when it has no such identity.
std::optional<std::string> IdentityShown(PortSpec::By by, const PortIdentity& port) {
  // A path spec shows nothing. A USB port with an empty serial is still shown, as "(no serial
  // number)", while a port without USB shows nothing.
  switch (by) {
    case PortSpec::By::Serial:
      if (!port.usb) return std::nullopt;
      return port.usb->serial.empty() ? "(no serial number)" : port.usb->serial;
    case PortSpec::By::Location:
      if (port.location.empty()) return std::nullopt;
      return port.location;
    case PortSpec::By::Path:
      break;
  }
  // Reached for By::Path through its break.
  return std::nullopt;
}

}  // namespace

PortSpec ParsePortSpec(std::string_view spec) {
  // "usb:" alone parses as Serial with an empty value, which NamesPort then matches to no port.
  if (spec.starts_with(kBySerialPrefix)) {
    return {PortSpec::By::Serial, std::string(spec.substr(kBySerialPrefix.size()))};
  }
  if (spec.starts_with(kByLocationPrefix)) {
    return {PortSpec::By::Location, std::string(spec.substr(kByLocationPrefix.size()))};
  }
  return {PortSpec::By::Path, PortPathOf(spec)};
}

std::string PortSpecName(std::string_view spec) {
  // Parses only to learn the kind: serial and location specs come back as typed, prefix included.
  if (ParsePortSpec(spec).by != PortSpec::By::Path) return std::string(spec);
  return PortNameOf(spec);
}

std::string PortSpecKey(std::string_view spec) {
  const PortSpec parsed = ParsePortSpec(spec);
  if (parsed.by != PortSpec::By::Path) return std::string(spec);
  return PortKeyOf(parsed.value);
}

bool NamesPort(const PortSpec& spec, const PortIdentity& port) {
  switch (spec.by) {
    case PortSpec::By::Path:
      // Both sides go through PortKeyOf, so ttyUSB0 and /dev/ttyUSB0 compare equal here.
      return PortKeyOf(port.path) == PortKeyOf(spec.value);
    case PortSpec::By::Serial:
      // Without the emptiness check, "usb:" would match every adapter whose serial is empty.
      return !spec.value.empty() && port.usb && port.usb->serial == spec.value;
    case PortSpec::By::Location:
      return !spec.value.empty() && port.location == spec.value;
  }
  return false;
}

std::string PortMatches::Names() const {
  std::string names;
  for (const PortIdentity* port : ports) names += (names.empty() ? "" : ", ") + port->name;
  return names;
}

PortMatches MatchPorts(const PortSpec& spec, const std::vector<PortIdentity>& ports) {
  PortMatches found;
  for (const PortIdentity& port : ports) {
    if (const auto shown = IdentityShown(spec.by, port)) {
      // Every port with an identity is listed, matching or not. For example, usb:A against ttyUSB0
      // (serial A) and ttyUSB1 (serial B) gives candidates "ttyUSB0 A, ttyUSB1 B" and ports
      // {ttyUSB0}.
      found.candidates += (found.candidates.empty() ? "" : ", ") + port.name + " " + *shown;
    }
    // These are pointers into `ports`, valid only while that vector stays unchanged.
    if (NamesPort(spec, port)) found.ports.push_back(&port);
  }
  return found;
}

}  // namespace quorvex
