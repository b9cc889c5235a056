// How a slot finds its port: by name or path, by its adapter's serial number, or by where its
// adapter is plugged in. Asked again while the port is missing, since a re-plugged adapter
// may come back under another ttyUSB or COM number.
#include <chrono>
#include <filesystem>
#include <mutex>
#include <system_error>
#include <vector>
#ifdef _WIN32
#include <windows.h>

#include <array>
#include <cctype>
#include <string_view>

#include "Utf16.h"
#endif

#include "PortIdentity.h"
#include "PortSpec.h"
#include "Station.h"
#include "TComPort.h"

namespace quorvex::station {
namespace {

std::optional<std::string> SerialOf(const PortIdentity& port) {
  if (port.usb) return port.usb->serial;
  return std::nullopt;
}

// The ports present, listed at most once in this long for every slot that looks: listing
// reads a few thousand files, and eight slots waiting for their adapters would otherwise
// list them all sixteen times a second.
constexpr std::chrono::milliseconds kListingKept{400};

std::vector<PortIdentity> PortsPresent(bool fresh = false) {
  using Clock = std::chrono::steady_clock;
  static std::mutex mutex;
  static std::vector<PortIdentity> ports;
  static std::optional<Clock::time_point> listed;
  const std::lock_guard lock(mutex);
  const auto now = Clock::now();
  if (fresh || !listed || now - *listed >= kListingKept) {
    ports = ListPortIdentities();
    listed = now;
  }
  return ports;
}

#ifdef _WIN32
// COM7 or \\.\COM7: the name the system's table of device names would hold, else nothing.
std::optional<std::string> ComDeviceName(std::string_view path) {
  if (path.starts_with("\\\\.\\")) path.remove_prefix(4);
  if (path.size() < 4 || path.size() > 6) return std::nullopt;
  for (std::size_t i = 0; i < 3; ++i) {
    if (std::toupper(static_cast<unsigned char>(path[i])) != "COM"[i]) return std::nullopt;
  }
  for (const char c : path.substr(3)) {
    if (std::isdigit(static_cast<unsigned char>(c)) == 0) return std::nullopt;
  }
  return std::string(path);
}
#endif

// False only when the path surely names nothing: a device path that is not there. A COM name
// is no file; the system's table of device names says whether it is there, which costs
// nothing beside listing every port's properties, as slots waiting for their adapters would
// otherwise do twice a second each. Any other Windows name is tried by opening.
bool MayBeThere(const std::string& path) {
#ifdef _WIN32
  const std::optional<std::string> com = ComDeviceName(path);
  if (!com) return true;
  std::array<wchar_t, 1024> target{};
  if (::QueryDosDeviceW(WideFromUtf8(*com).c_str(), target.data(),
                        static_cast<DWORD>(target.size())) != 0) {
    return true;
  }
  return ::GetLastError() != ERROR_FILE_NOT_FOUND;  // only "no such name" is surely absent
#else
  std::error_code error;
  return std::filesystem::exists(path, error) || error;
#endif
}

}  // namespace

std::optional<SlotPort> FindSlotPort(const std::string& spec) {
  const PortSpec wanted = ParsePortSpec(spec);
  if (wanted.by == PortSpec::By::Path) {
    if (!MayBeThere(wanted.value)) return std::nullopt;  // unplugged: nothing to list
    // A port plugged in a moment ago is not in a listing kept from before: look again, so
    // that its adapter's serial number is in every record of the units on it.
    for (const bool fresh : {false, true}) {
      for (const PortIdentity& port : PortsPresent(fresh)) {
        if (NamesPort(wanted, port)) return SlotPort{wanted.value, SerialOf(port)};
      }
    }
    return SlotPort{wanted.value, std::nullopt};
  }
  const std::vector<PortIdentity> ports = PortsPresent();
  const PortMatches found = MatchPorts(wanted, ports);
  // None plugged in, or two adapters answering to it: neither is the slot's.
  if (found.ports.size() != 1) return std::nullopt;
  return SlotPort{found.ports.front()->path, SerialOf(*found.ports.front())};
}

std::string SlotSpecProblem(const std::vector<SlotSpec>& slots) {
  if (slots.empty())
    return "the station has no slots: name them in the job's [station] slots, or with -p";
  std::vector<std::string> keys;
  for (const SlotSpec& slot : slots) {
    if (slot.spec.empty() || ParsePortSpec(slot.spec).value.empty()) {
      return "the slot '" + slot.spec + "' names no port";
    }
    const std::string key = PortSpecKey(slot.spec);
    for (const std::string& seen : keys) {
      if (seen == key)
        return "the slot " + slot.name + " is named twice; each slot needs a port of its own";
    }
    keys.push_back(key);
  }
  return "";
}

}  // namespace quorvex::station
