// The Probes map of the server: the default probes every start makes sure
// of (with their notes), and the rules that keep probe names unique, logic
// probes free of loops and no service pointing at a removed probe.
#pragma once

#include <cstdint>
#include <string>

#include "common/maps/device_maps.h"

constexpr const char* kProbeLoopText = "probe loops not allowed";

class SrvProbes : public Probes {
public:
	// Each default probe is made, with its note, when no probe has its name;
	// a new "rnd 50:50" is skipped by discovery; BADID leaves the
	// configuration's discoverSkipProbes.
	void init() override;
	// checkProbe; a probe is new here, so no id is excepted from the name test.
	zt::message onAdd(Probe* probe, Probe* successor) override;
	// checkProbe with the probe's own id excepted.
	zt::message onSet(Probe* savedCopy, Probe* probe, Probe* successor) override;
	// Every service that uses the probe is removed with it.
	zt::message onRemove(Probe* probe, Probe* successor) override;

	// "already have object with such name" for another probe of the name,
	// "probe loops not allowed" for a logic probe that reaches itself; empty
	// (accept) otherwise.
	zt::message checkProbe(const Probe* probe, uint32_t exceptedId) const;
	// Whether some probe of probe's logicProbeIDs is target, or a logic probe
	// from which target is reached. Probes met twice are not followed again,
	// so a loop among stored probes that misses target ends the walk.
	bool hasLoop(const Probe* probe, uint32_t targetId) const;
};

// The id of the probe named name, BADID when none (or no Probes map in maps).
uint32_t probeIdByName(const MapServices& maps, const std::string& name);
