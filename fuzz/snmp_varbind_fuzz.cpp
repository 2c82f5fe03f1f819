// What an SNMP agent may answer, as net-snmp hands it over, turned into the
// SNMP client's reply; and the client's requests as any bus peer may send
// them. The first byte picks which.
//
// Answers: varbinds of any type byte with value bytes of any length (also
// lengths the decoder would never give a type), any error status, any PDU
// command. Every variable must come back as one varbind carrying its OID,
// or the reply must be an error.
#include <net-snmp/net-snmp-config.h>
#include <net-snmp/net-snmp-includes.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/courier/errors.h"
#include "platform/talmord/snmp_library.h"
#include "platform/talmord/snmp_request.h"
#include "platform/talmord/snmp_varbind.h"

namespace {

struct Input {
	const uint8_t* data;
	size_t size;
	uint8_t byte() { return take(1) ? data[-1] : 0; }
	bool take(size_t n)
	{
		if (size < n)
			return false;
		data += n;
		size -= n;
		return true;
	}
};

// One variable: name length, name components, type, value length, value bytes.
netsnmp_variable_list* readVariable(Input& in)
{
	auto* v = static_cast<netsnmp_variable_list*>(std::calloc(1, sizeof(netsnmp_variable_list)));
	size_t nameLength = in.byte() % 40;
	v->name = static_cast<oid*>(std::calloc(nameLength + 1, sizeof(oid)));
	v->name_length = nameLength;
	for (size_t i = 0; i < nameLength; i++)
		v->name[i] = oid(in.byte()) * 1000003u;
	v->type = in.byte();
	size_t valueLength = std::min<size_t>(in.byte(), in.size);
	// Exactly the value's bytes: a read past them is caught by the sanitizer.
	v->val.string = static_cast<u_char*>(std::malloc(valueLength ? valueLength : 1));
	std::memcpy(v->val.string, in.data, valueLength);
	in.take(valueLength);
	v->val_len = valueLength;
	return v;
}

void freeVariables(netsnmp_variable_list* v)
{
	while (v) {
		netsnmp_variable_list* next = v->next_variable;
		std::free(v->name);
		std::free(v->val.string);
		std::free(v);
		v = next;
	}
}

void fuzzAnswer(Input in)
{
	talmord::initSnmpLibrary();
	netsnmp_pdu pdu{};
	const int commands[] = {SNMP_MSG_RESPONSE, SNMP_MSG_REPORT, SNMP_MSG_GET};
	pdu.command = commands[in.byte() % 3];
	pdu.errstat = long(int8_t(in.byte()));
	size_t count = 0;
	netsnmp_variable_list** tail = &pdu.variables;
	while (in.size > 0 && count < 64) {
		*tail = readVariable(in);
		tail = &(*tail)->next_variable;
		count++;
	}
	zt::message reply = talmord::snmpAnswer(pdu);
	if (!zt::isError(reply)) {
		auto varbinds = reply.get<std::vector<zt::message>>(104);
		if (varbinds.size() != count)
			__builtin_trap();
		size_t i = 0;
		for (netsnmp_variable_list* v = pdu.variables; v; v = v->next_variable, i++)
			if (varbinds[i].get<std::vector<uint32_t>>(1).size() != v->name_length || !varbinds[i].has(2))
				__builtin_trap();
		zt::message back;
		if (back.parse(reply.flatten()) != zt::ParseError::None || !(back == reply))
			__builtin_trap();
	}
	freeVariables(pdu.variables);
}

void fuzzRequest(Input in)
{
	zt::message request;
	if (request.parse(std::string_view(reinterpret_cast<const char*>(in.data), in.size)) != zt::ParseError::None)
		return;
	auto read = talmord::readSnmpRequest(request);
	auto* r = std::get_if<talmord::SnmpRequest>(&read);
	if (!r)
		return;
	if (r->oids.empty() || r->oids.size() > talmord::kMaxSnmpOids || r->port == 0 || r->tries == 0 ||
		r->tries > talmord::kMaxSnmpTries || r->tryTimeoutMs == 0 || r->tryTimeoutMs > talmord::kMaxTryTimeoutMs)
		__builtin_trap();
	for (const auto& oid : r->oids)
		if (oid.size() < 2 || oid.size() > talmord::kMaxOidLength)
			__builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	Input in{data, size};
	if (in.byte() & 1)
		fuzzRequest(in);
	else
		fuzzAnswer(in);
	return 0;
}
