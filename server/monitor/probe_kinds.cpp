// The server's row of each probe kind.
#include "server/monitor/probe_kinds.h"

#include "server/monitor/bus_runners.h"
#include "server/monitor/local_runners.h"
#include "server/monitor/snmp_runner.h"

namespace {

// Gives each runner class a plain function whose address fits makeRunner, so the table can be
// constexpr.
template <class Runner>
ProbeRunner* runnerOf()
{
	// The pointer is owned by nobody yet; newProbeRunner puts it in a ref at once.
	return new Runner;
}

constexpr ProbeKindRow kProbeKindRows[] = {
	{PROBE_ICMP, runnerOf<IcmpProbeRunner>, FIELDS_ICMP},
	{PROBE_RANDOM, runnerOf<RandomProbeRunner>, FIELDS_RANDOM},
	{PROBE_TCP, runnerOf<TcpProbeRunner>, FIELDS_EXCHANGE},
	{PROBE_DNS, runnerOf<DnsProbeRunner>, FIELDS_DNS},
	{PROBE_SNMP, runnerOf<SnmpProbeRunner>, FIELDS_SNMP},
	{PROBE_UDP, runnerOf<UdpProbeRunner>, FIELDS_EXCHANGE},
	{PROBE_LOGIC, runnerOf<LogicProbeRunner>, FIELDS_LOGIC},
	{PROBE_FUNCTION, runnerOf<FunctionProbeRunner>, FIELDS_FUNCTION},
};
static_assert(keyedByKinds(kProbeKindRows, kProbeKinds),
	"every probe kind named in base/enum/kind_names.h has its row here, in the same order");

}  // namespace

const ProbeKindRow* probeKindRow(uint32_t kind)
{
	// Rows are matched by kind, not indexed by it, so a number outside the table ends in null.
	for (const ProbeKindRow& row : kProbeKindRows)
		if (row.kind == kind)
			return &row;
	return nullptr;
}

bool probeKindReads(uint32_t kind, ProbeFields fields)
{
	const ProbeKindRow* row = probeKindRow(kind);
	// A bit test: PROBE_UDP holds FIELDS_EXCHANGE (4), so asking for 4 gives true and for
	// FIELDS_DNS (8) gives false.
	return row && (row->fields & fields) != 0;
}
