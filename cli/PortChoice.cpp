/*
 * Turns the global options into the targets that a device command runs on, one per instrument, or
 * ends with exit 2 and the reason shown. With --simulate there is a single target with an empty
 * path; otherwise each -p name, or else the stored port, is taken as a path or resolved from the
 * USB adapters listed by ListPortIdentities. Targets must not repeat a port, and with an audit
 * file each one also carries its adapter's serial number.
 */
#include "PortChoice.h"

#include <algorithm>
#include <optional>

#include "ExitCode.h"
#include "PortIdentity.h"
#include "PortKey.h"
#include "PortSpec.h"
#include "RegistryAccessor.h"
#include "StandardStreams.h"
#include "TComPort.h"

namespace quorvex::cli {
namespace {

// A missing key or an empty stored value gives none, and the caller then asks for -p or
// --simulate.
std::optional<std::string> StoredPort() {
  auto registry = MakeRegistryAccessor();
  registry->SetRootKey(RootKey::LocalMachine);
  if (registry->KeyExists(kSettingsKey) && registry->OpenKey(kSettingsKey, false)) {
    std::string stored = registry->ReadString(kValueComName);
    if (!stored.empty()) return stored;
  }
  return std::nullopt;
}

// The one port a serial number or a location names; exit 2, with the candidates named, when
// none or several do (the ports of one adapter with several share its plug and its serial).
int Resolve(const PortSpec& spec, const std::vector<PortIdentity>& ports, Target* target) {
  const PortMatches found = MatchPorts(spec, ports);
  const bool bySerial = spec.by == PortSpec::By::Serial;
  if (found.ports.size() == 1) {
    const PortIdentity& port = *found.ports.front();
    *target = {port.name, port.path, bySerial ? std::optional(spec.value) : std::nullopt};
    return kExitDone;
  }
  if (bySerial && found.ports.empty()) {
    Error("no USB adapter has the serial number " + spec.value +
          (found.candidates.empty() ? "; no USB adapter is plugged in"
                                    : "; adapters: " + found.candidates));
  } else if (bySerial) {
    Error("the serial number " + spec.value + " matches several ports: " + found.Names() +
          "; name the port instead");
  } else if (found.ports.empty()) {
    Error("no port is plugged in at the USB location " + spec.value +
          (found.candidates.empty() ? "; no port is on USB" : "; ports: " + found.candidates));
  } else {
    Error("the USB location " + spec.value + " has several ports: " + found.Names() +
          "; name the port instead");
  }
  return kExitBadInput;
}

}  // namespace

int ChooseTargets(const GlobalOptions& options, std::vector<Target>* targets) {
  targets->clear();
  if (options.simulate) {
    // The empty path is what tells Connection::Open to start a simulator in place of a port.
    targets->push_back({"simulator", "", std::nullopt});
    return kExitDone;
  }
  std::vector<std::string> names = options.ports;
  if (names.empty()) {
    const auto stored = StoredPort();
    if (!stored) {
      Error("no port chosen: give -p PORT (see 'quorvex-cli ports'), or --simulate");
      return kExitBadInput;
    }
    names.push_back(*stored);
  }
  // The USB listing is made at most once per call, and only when a usb: name or an audit file
  // needs it.
  std::optional<std::vector<PortIdentity>> identities;  // asked for once, when needed
  std::vector<std::string> keys;
  for (const std::string& name : names) {
    Target target;
    const PortSpec spec = ParsePortSpec(name);
    if (spec.by == PortSpec::By::Path) {
      target = {PortNameOf(name), spec.value, std::nullopt};
    } else if (spec.value.empty()) {
      // Mostly an unset variable in a script; an empty serial would pick an adapter without
      // one, never what is meant.
      Error(spec.by == PortSpec::By::Serial
                ? "-p usb: needs the adapter's serial number: usb:SERIAL, as 'quorvex-cli ports "
                  "-l' shows it"
                : "-p usb-path: needs the USB port's location: usb-path:LOC, as 'quorvex-cli "
                  "ports -l' shows it");
      return kExitBadInput;
    } else {
      if (!identities) identities = ListPortIdentities();
      if (const int code = Resolve(spec, *identities, &target); code != kExitDone) return code;
    }
    // A repeat is judged by PortKeyOf(path), not by the text given, so two -p names that reach the
    // same path (a name and its usb:SERIAL, say) end with exit 2.
    const std::string key = PortKeyOf(target.path);
    if (std::find(keys.begin(), keys.end(), key) != keys.end()) {
      Error("the port " + target.name + " is named twice; each instrument needs a port of its own");
      return kExitBadInput;
    }
    keys.push_back(key);
    targets->push_back(std::move(target));
  }
  if (!options.logFile.empty()) {  // the audit record names the adapter of every port
    if (!identities) identities = ListPortIdentities();
    for (Target& target : *targets) {
      for (const PortIdentity& port : *identities) {
        // The !target.usbSerial test keeps a serial already taken from usb:SERIAL, and it also
        // means the first matching identity wins.
        if (!target.usbSerial && port.usb && PortKeyOf(port.path) == PortKeyOf(target.path)) {
          target.usbSerial = port.usb->serial;
        }
      }
    }
  }
  return kExitDone;
}

}  // namespace quorvex::cli
