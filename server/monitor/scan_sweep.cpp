// The steps of an address sweep.
#include "server/monitor/scan_sweep.h"

#include <algorithm>
#include <arpa/inet.h>
#include <chrono>

#include "common/msgmap/amap.h"
#include "platform/courier/keys.h"
#include "server/monitor/bus_runners.h"
#include "server/monitor/monitor_hooks.h"

namespace {

struct SweepParameters {
	uint32_t passes;
	uint32_t firstPassPerStep;
	uint32_t laterPassPerStep;
	uint32_t stepDelayMs;
};

const SweepParameters& parametersOf(ScanSweep::Mode mode)
{
	// In field order: passes, addresses per step in the first pass, then in later ones, delay in
	// ms. Ten addresses in fast mode take steps of 4, 4 and 2, then two passes of ten single
	// steps: 23 steps with 22 delays, 2.2 s before the end delay.
	static const SweepParameters fast{3, 4, 1, 100}, reliable{1, 1, 1, 1000};
	return mode == ScanSweep::Mode::Fast ? fast : reliable;
}

}  // namespace

ScanSweep::ScanSweep(Range range, Mode mode, uint32_t agentId, const AMap* probes, std::vector<uint32_t> skipped,
	Handlers handlers, const MapServices* services)
	: range_(range),
	  mode_(mode),
	  agentId_(agentId),
	  probes_(probes),
	  skipped_(std::move(skipped)),
	  handlers_(std::move(handlers)),
	  services_(services)
{
	// Both timers are members and the sweep cannot be copied, so the captured this stays the right
	// object.
	stepTimer_.setCallback([this] { step(); });
	endTimer_.setCallback([this] {
		if (handlers_.ended)
			handlers_.ended();
	});
}

ScanSweep::~ScanSweep() = default;

void ScanSweep::step()
{
	const SweepParameters& params = parametersOf(mode_);
	uint32_t perStep = pass_ == 0 ? params.firstPassPerStep : params.laterPassPerStep;
	uint32_t sent = 0;
	// Counted in 64 bits: with last at 0xffffffff the address goes on to 0x100000000 and the loop
	// ends, where 32 bits would wrap to 0.
	for (uint64_t address = uint64_t(range_.first) + offset_; address <= range_.last; address++) {
		send(uint32_t(address));
		// A full step that ends exactly on the last address falls through to close the pass, so no
		// empty step is scheduled.
		if (++sent == perStep && address < range_.last) {
			offset_ += sent;
			stepTimer_.start(std::chrono::milliseconds(params.stepDelayMs));
			return;
		}
	}
	// The next pass starts over from the first address.
	offset_ = 0;
	if (++pass_ < params.passes) {
		stepTimer_.start(std::chrono::milliseconds(params.stepDelayMs));
		return;
	}
	// Leaves time for answers to the last requests before ended is called.
	endTimer_.start(std::chrono::milliseconds(kEndDelayMs));
}

void ScanSweep::send(uint32_t address)
{
	if (mode_ == Mode::Fast) {
		zt::message msg;
		msg.insert_vector(zt::SYS_TO, agentPath(agentId_, probebus::kPingService));
		msg.insert(zt::SYS_COMMAND, probebus::kPingCommand);
		msg.insert(probebus::kPingTarget, zt::Be32{htonl(address)});
		// The callback must name its own entry, but the request exists only once sendRequest
		// returns; this shared cell is filled in afterwards. It holds a plain pointer, so the
		// callback does not keep the request alive.
		auto holder = std::make_shared<const RefObject*>(nullptr);
		MonitorHooks& hooks = services_ ? monitorOf(*services_) : monitorOf(nullptr);
		ref<RefObject> request = hooks.sendRequest(
			std::move(msg),
			[this, address, holder](const zt::message& reply) {
				forget(*holder, nullptr);
				if (handlers_.echo)
					handlers_.echo(address, reply);
			},
			0);
		*holder = request.get();
		// Without a bus there is no request, and nothing to remember.
		if (request)
			add(Entry{address, request, {}}, kMaxPendingEchoes);
		return;
	}
	for (BaseObject* o = probes_ ? probes_->next(nullptr) : nullptr; o; o = probes_->next(o)) {
		auto* probe = static_cast<Probe*>(o);
		if (std::find(skipped_.begin(), skipped_.end(), probe->id) != skipped_.end())
			continue;
		// A stand-alone device for this one check, with just the address, in network order, and
		// the agent the runner needs.
		ref<Device> device(new Device);
		device->addresses = {htonl(address)};
		device->agentID = agentId_;
		ProbeRunArgs args;
		args.probes = probes_;
		args.probe = probe;
		args.device = device;
		args.services = services_;
		args.callback = [this, address](const ProbeResult& result) {
			// forget drops the list's reference, while the handler still gets a result that points
			// to the runner.
			ref<ProbeRunner> keep(result.runner);
			forget(nullptr, result.runner);
			if (handlers_.probed)
				handlers_.probed(address, result);
		};
		if (ref<ProbeRunner> runner = newProbeRunner(std::move(args)))
			add(Entry{address, {}, runner}, kMaxPendingRunners);
	}
}

// The oldest entry is dropped (its answer no longer awaited) once the cap is reached.
void ScanSweep::add(Entry entry, uint32_t cap)
{
	pending_.push_back(std::move(entry));
	// Since the test is >=, at most cap - 1 entries stay: the hundredth echo pushes out the first
	// and leaves 99.
	if (pending_.size() >= cap)
		pending_.pop_front();
}

void ScanSweep::forget(const RefObject* request, const ProbeRunner* runner)
{
	// The caller passes one key and null for the other; a null key matches nothing, so entries of
	// the other mode are left alone.
	pending_.remove_if([&](const Entry& e) {
		return (request && e.request.get() == request) || (runner && e.runner.get() == runner);
	});
}
