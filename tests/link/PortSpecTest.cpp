// How a port a user names is found among the ports present: by its adapter's serial number
// or by where it is plugged in, with the candidates for the message when not exactly one
// answers; and how such a name is shown and compared before anything is plugged in.
#include "PortSpec.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TComPort.h"

namespace quorvex {
namespace {

PortIdentity Usb(const std::string& name, const std::string& serial, const std::string& location) {
  PortIdentity port;
  port.name = name;
  port.path = PortPathOf(name);
  port.usb = UsbIdentity{"0403", "6001", serial, "", ""};
  port.location = location;
  return port;
}

// Two adapters with serial numbers, one of them with two ports on one plug; an adapter
// without a serial number; a port that is not on USB.
std::vector<PortIdentity> Bench() {
  PortIdentity builtIn;
  builtIn.name = "ttyS0";
  builtIn.path = PortPathOf("ttyS0");
  return {Usb("ttyUSB0", "A10K3Z9Q", "1-1.2"), Usb("ttyUSB1", "FT4232", "1-1.3"),
          Usb("ttyUSB2", "FT4232", "1-1.3"), Usb("ttyUSB3", "", "1-1.4"), builtIn};
}

TEST(PortSpec, FindsTheAdaptersThatAnswerAndNamesTheCandidates) {
  struct Case {
    const char* spec;
    const char* matches;
    const char* candidates;
  };
  const std::string serials =
      "ttyUSB0 A10K3Z9Q, ttyUSB1 FT4232, ttyUSB2 FT4232, ttyUSB3 (no serial number)";
  const std::string locations = "ttyUSB0 1-1.2, ttyUSB1 1-1.3, ttyUSB2 1-1.3, ttyUSB3 1-1.4";
  const std::vector<PortIdentity> bench = Bench();
  for (const Case& c : {
           Case{"usb:A10K3Z9Q", "ttyUSB0", serials.c_str()},
           Case{"usb:FT4232", "ttyUSB1, ttyUSB2", serials.c_str()},
           Case{"usb:a10k3z9q", "", serials.c_str()},  // serial numbers are compared exactly
           Case{"usb:", "", serials.c_str()},          // not the adapter without a serial number
           Case{"usb-path:1-1.4", "ttyUSB3", locations.c_str()},
           Case{"usb-path:1-1", "", locations.c_str()},  // a hub's plug is not a port's
           Case{"usb-path:", "", locations.c_str()},     // not the port off USB
       }) {
    SCOPED_TRACE(c.spec);
    const PortMatches found = MatchPorts(ParsePortSpec(c.spec), bench);
    EXPECT_EQ(found.Names(), c.matches);
    EXPECT_EQ(found.candidates, c.candidates);
  }
}

TEST(PortSpec, ANameOrPathNamesItsPortWhateverItsSpelling) {
  const std::vector<PortIdentity> bench = Bench();
  for (const std::string& spec : {std::string("ttyS0"), PortPathOf("ttyS0")}) {
    SCOPED_TRACE(spec);
    const PortMatches found = MatchPorts(ParsePortSpec(spec), bench);
    EXPECT_EQ(found.Names(), "ttyS0");
    EXPECT_EQ(found.candidates, "") << "a path has no candidates to offer";
    EXPECT_EQ(PortSpecName(spec), "ttyS0");
    EXPECT_EQ(PortSpecKey(spec), PortSpecKey("ttyS0"));
  }
  for (const char* spec : {"usb:A10K3Z9Q", "usb-path:1-1.2"}) {
    EXPECT_EQ(PortSpecName(spec), spec);
    EXPECT_EQ(PortSpecKey(spec), spec);
  }
}

}  // namespace
}  // namespace quorvex
