// What the serial-line scenarios need: a simulator and a port on it, driven
// either directly (native build, POSIX backend) or through a probe program
// under Wine (Win32 backend). The scenarios in port_scenarios_test.cpp are
// written once against this interface; each test program links one rig.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "sim_client.h"

namespace mxt::testing {

struct LineResult {
    int rc = -1;
    int length = -1;
    std::string text;    // the bytes before the terminating zero
    int elapsedMs = -1;  // measured around ReadLine, on the side that calls it
};

// The operations of CCommPort and the protocol, on one port object.
class PortDriver {
public:
    virtual ~PortDriver() = default;
    virtual bool Open(int port) = 0;  // true when Open returned a non-null handle
    virtual void Close() = 0;
    virtual int SetLines(int rts, int dtr) = 0;
    virtual int Write(const std::string& bytes) = 0;
    virtual LineResult ReadLine(int timeoutMs, int size) = 0;
    virtual int Identify() = 0;
    virtual int SetOutlets(const std::array<int32_t, 6>& states) = 0;
    // Level, or -1 when ReadOutletLevel failed.
    virtual int32_t Level(int channel) = 0;
    // ResyncLine: 1 when the identity came, 0 otherwise.
    virtual int Resync() = 0;
    // ReadOutletLevelAfterLateSet: the level, or -1.
    virtual int32_t LevelAfterLateSet(int channel) = 0;
    virtual bool AwaitsLateReply() = 0;
    virtual void Pause(int ms) = 0;  // on the side that holds the port
    virtual bool Vanished() = 0;
    // The coarse-timer seam (SetWaitGranularityUs) on the side that holds
    // the port; 0 for precise waits. Reset with the port object.
    virtual void SetWaitGranularity(uint32_t us) = 0;
};

class PortRig {
public:
    virtual ~PortRig() = default;
    // A fresh simulator with `simArgs`, reachable as PortNumber(); and a
    // fresh, closed port object. False with `error`.
    virtual bool Start(const std::vector<std::string>& simArgs, std::string& error) = 0;
    virtual sim::SimProcess& Sim() = 0;
    virtual PortDriver& Port() = 0;
    virtual int PortNumber() const = 0;
    // After the simulator hung up: a new terminal behind the same port number.
    virtual bool Reopen(std::string& error) = 0;
};

// Defined by the test program (native_rig.cpp or the Wine rig).
std::unique_ptr<PortRig> MakePortRig();

}  // namespace mxt::testing
