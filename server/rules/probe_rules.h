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
	// Makes each default probe, with its note, that no probe's name stands for.
	void init() override;
	// checkProbe; a probe is new here, so no id is excepted from the name test.
	zt::message onAdd(Probe* probe, Probe* successor) override;
	// checkProbe with the probe's own id excepted.
	zt::message onSet(Probe* savedCopy, Probe* probe, Probe* successor) override;
	// Services that name the new probe's id take it and are scheduled.
	void onAdded(Probe* probe) override;
	// Every service that uses the probe is removed with it.
	zt::message onRemove(Probe* probe, Probe* successor) override;

	// The refusal of a probe whose name another probe has, or a logic probe that reaches itself; else empty.
	zt::message checkProbe(const Probe* probe, uint32_t exceptedId) const;
	// Whether target is among probe's logicProbeIDs or reached from one of them.
	bool hasLoop(const Probe* probe, uint32_t targetId) const;
};

// The id of the probe named name, BADID when none (or no Probes map in maps).
uint32_t probeIdByName(const MapServices& maps, const std::string& name);
