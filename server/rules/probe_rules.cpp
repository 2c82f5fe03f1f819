// The default probes and the Probes map's rules.
#include "server/rules/probe_rules.h"

#include <algorithm>
#include <set>
#include <vector>

#include "platform/courier/clock.h"
#include "server/monitor/probe_kinds.h"
#include "server/monitor/service_work.h"
#include "server/rules/config_rules.h"
#include "server/rules/probe_defaults.h"

namespace {

// The default's fields of the groups its kind reads; the others keep the
// Probe's defaults (a function probe's expressions among them).
ref<Probe> makeProbe(const DefaultProbe& d)
{
	ref<Probe> p(new Probe);
	p->name = d.name;
	p->typeID = d.kind;
	p->defaultPort = d.port;
	if (probeKindReads(d.kind, FIELDS_EXCHANGE)) {
		p->tcpOnlyConnect = d.onlyConnect;
		p->tcpFirstReceive = d.firstReceive;
		p->tcpSend1 = d.send1;
		p->tcpReceive1 = d.receive1;
		p->tcpSend2 = d.send2;
		p->tcpReceive2 = d.receive2;
	}
	if (probeKindReads(d.kind, FIELDS_DNS))
		p->dnsName = d.dnsName;
	if (probeKindReads(d.kind, FIELDS_SNMP)) {
		p->snmpAvailIfUp = d.snmpAvailIfUp;
		p->snmpOid = d.snmpOid;
		p->snmpOidType = d.snmpOidType;
		p->snmpCompareMethod = d.snmpCompareMethod;
		p->snmpValueNumber = d.snmpValueNumber;
		p->snmpValueString = d.snmpValueString;
	}
	if (probeKindReads(d.kind, FIELDS_FUNCTION)) {
		p->functionAvailable = d.functionAvailable;
		p->functionError = d.functionError;
		p->functionValue = d.functionValue;
		p->functionUnit = d.functionUnit;
	}
	return p;
}

void attachNote(const MapServices& maps, uint32_t probeId, const std::string& text)
{
	Notes* notes = dynamic_cast<Notes*>(maps.findMap(typeInterface(TypeIndex::Note)->number()));
	if (!notes)
		return;
	ref<Note> note(new Note);
	note->name = text;
	note->objID = probeId;
	note->timeAdded = uint32_t(zt::wallSeconds());
	notes->add(note.get());
	notes->indexNote(note.get());
}

void skipInDiscovery(const MapServices& maps, uint32_t probeId)
{
	if (ServerConfiguration* config = serverConfig(maps)) {
		config->discoverSkipProbes.push_back(probeId);
		configChanged(maps, config);
	}
}

// Older stores may name "no probe" in the skip list.
void dropBadSkipEntries(const MapServices& maps)
{
	ServerConfiguration* config = serverConfig(maps);
	if (!config)
		return;
	std::vector<uint32_t>& skip = config->discoverSkipProbes;
	auto end = std::remove(skip.begin(), skip.end(), BADID);
	if (end == skip.end())
		return;
	skip.erase(end, skip.end());
	configChanged(maps, config);
}

// A kind that reads logicProbeIDs runs the probes they name: a loop through
// them would never end.
bool runsOtherProbes(const Probe* probe) { return probeKindReads(probe->typeID, FIELDS_LOGIC); }

bool reaches(const Probes& probes, const Probe* probe, uint32_t targetId, std::set<uint32_t>& visited)
{
	for (uint32_t id : probe->logicProbeIDs) {
		if (id == targetId)
			return true;
		const Probe* listed = probes.find(id);
		if (listed && runsOtherProbes(listed) && visited.insert(id).second &&
			reaches(probes, listed, targetId, visited))
			return true;
	}
	return false;
}

}  // namespace

// Each default probe is made, with its note, when no probe has its name;
// a new "rnd 50:50" is skipped by discovery; BADID leaves the
// configuration's discoverSkipProbes.
void SrvProbes::init()
{
	for (const DefaultProbe& d : defaultProbes()) {
		if (findByName(d.name))
			continue;
		ref<Probe> probe = makeProbe(d);
		uint32_t id = add(probe.get());
		if (!d.note.empty())
			attachNote(services(), id, d.note);
		if (d.name == kRandomProbeName)
			skipInDiscovery(services(), id);
	}
	dropBadSkipEntries(services());
}

// "already have object with such name" for another probe of the name,
// "probe loops not allowed" for a logic probe that reaches itself; empty
// (accept) otherwise.
zt::message SrvProbes::checkProbe(const Probe* probe, uint32_t exceptedId) const
{
	if (zt::message refused = refuseDuplicateName(*this, probe->name, exceptedId); zt::isError(refused))
		return refused;
	if (runsOtherProbes(probe) && hasLoop(probe, probe->id))
		return zt::failedMsg(kProbeLoopText);
	return accept();
}

// Whether some probe of probe's logicProbeIDs is target, or a logic probe
// from which target is reached. Probes met twice are not followed again,
// so a loop among stored probes that misses target ends the walk.
bool SrvProbes::hasLoop(const Probe* probe, uint32_t targetId) const
{
	std::set<uint32_t> visited;
	return reaches(*this, probe, targetId, visited);
}

zt::message SrvProbes::onAdd(Probe* probe, Probe*) { return checkProbe(probe, BADID); }

zt::message SrvProbes::onSet(Probe*, Probe* probe, Probe*) { return checkProbe(probe, probe->id); }

// A service stored with the id of a probe that was missing (or that an
// import brings back) starts probing once the probe is there.
void SrvProbes::onAdded(Probe* probe)
{
	AMsgMap* services = this->services().findMap(typeInterface(TypeIndex::Service)->number());
	std::vector<ref<ServiceWork>> waiting;
	for (BaseObject* o = services ? services->next(nullptr) : nullptr; o; o = services->next(o))
		if (auto* service = dynamic_cast<ServiceWork*>(o); service && service->probeID == probe->id)
			waiting.emplace_back(service);
	for (ref<ServiceWork>& service : waiting) {
		service->probe = probe;
		service->scheduleProbe(true);
	}
}

zt::message SrvProbes::onRemove(Probe* probe, Probe*)
{
	AMsgMap* services = this->services().findMap(typeInterface(TypeIndex::Service)->number());
	if (!services)
		return accept();
	std::vector<ref<BaseObject>> using_;
	for (BaseObject* o = services->next(nullptr); o; o = services->next(o))
		if (static_cast<Service*>(o)->probeID == probe->id)
			using_.emplace_back(o);
	for (ref<BaseObject>& service : using_) {
		// The Services map's own remove step releases the service's runtime
		// references and its outage rows; it never refuses. Each goes with
		// the line its own remove command writes: the client asked for the
		// probe's removal, and the log is where it learns they went too
		// (named while the probe is still there).
		services->doRemove(service.get(), nullptr);
		services->logRemoved(*service);
		services->removeObj(service.get());
		services->afterRemove(service.get());
	}
	return accept();
}

uint32_t probeIdByName(const MapServices& maps, const std::string& name)
{
	AMsgMap* probes = maps.findMap(typeInterface(TypeIndex::Probe)->number());
	const BaseObject* probe = probes ? probes->findByName(name) : nullptr;
	return probe ? probe->id : BADID;
}
