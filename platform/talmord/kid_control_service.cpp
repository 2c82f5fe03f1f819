/*
 * Finds the line of an answers text whose address equals the client's and turns its items into
 * reply keys. The handler takes the address from the query and hands the file's text, with the
 * current uptime, to kidControlAnswer, which applies the items one by one. Nothing is kept between
 * queries, so an edited file counts from the next one.
 */
#include "platform/talmord/kid_control_service.h"

#include <fstream>
#include <sstream>
#include <string>

#include "platform/bedrock/paths.h"
#include "platform/courier/clock.h"
#include "platform/courier/errors.h"
#include "platform/courier/keys.h"
#include "platform/courier/lstream.h"
#include "platform/talmord/script_answers.h"

namespace talmord {

namespace {

// IPv4 text becomes an IPv4-mapped IPv6 address, so both families compare with the client's
// address in one form.
std::optional<zt::IPv6> readAddress(std::string_view text)
{
	if (auto v4 = zt::IPv4::parse(text))
		return zt::IPv6::mapped(*v4);
	return zt::IPv6::parse(text);
}

std::optional<uint32_t> readAnswerNumber(const std::string& text)
{
	try {
		size_t used = 0;
		// Base 0 takes the base from the prefix: "0x1f" reads as 31. stoul throws on empty text
		// and on overflow, which the catch turns into nullopt.
		unsigned long value = std::stoul(text, &used, 0);
		// stoul stops at the first odd character and accepts a minus sign, so "60s" and "-1" have
		// to be refused here.
		if (used != text.size() || text.front() == '-' || value > 0xffffffffu)
			return std::nullopt;
		return uint32_t(value);
	} catch (const std::exception&) {
		return std::nullopt;
	}
}

// Sets one "key=value" item of a device line on reply; false when it does not read.
bool applyItem(std::string_view item, int32_t uptime, zt::message& reply)
{
	size_t equals = item.find('=');
	if (equals == std::string_view::npos)
		return false;
	std::string_view key = item.substr(0, equals);
	std::string value(item.substr(equals + 1));
	if (key == "name") {
		auto name = unescapeScriptText(value);
		if (name)
			reply.insert(zt::OBJ_NAME, *name);
		return name.has_value();
	}
	if (key == "flags") {
		std::istringstream flags(value);
		// An empty list runs the loop no times, so "flags=" is accepted and sets nothing.
		for (std::string flag; std::getline(flags, flag, ',');) {
			uint32_t flagKey = flag == "blocked" ? kKidBlocked
				: flag == "limited"              ? kKidLimited
				: flag == "paused"               ? kKidPaused
												 : 0;
			if (!flagKey)
				return false;
			reply.insert(flagKey, true);
		}
		return true;
	}
	auto number = readAnswerNumber(value);
	if (!number)
		return false;
	// Times in the reply are points on the uptime clock, not durations: "left=60" at uptime 1000
	// is sent as 1060.
	if (key == "left")
		reply.insert(kKidTimeLeft, uint32_t(uptime) + *number);
	else if (key == "pause-left")
		reply.insert(kKidPauseEnd, uint32_t(uptime) + *number);
	else if (key == "error")
		reply.merge(zt::errorMsg(*number, "scripted kid-control error"));
	else
		return false;
	return true;
}

}  // namespace

zt::message kidControlAnswer(std::string_view answers, const zt::IPv6& client, int32_t uptime)
{
	std::istringstream lines{std::string(answers)};
	for (std::string line; std::getline(lines, line);) {
		if (line.empty() || line.front() == '#')
			continue;
		std::istringstream items(line);
		std::string address;
		std::getline(items, address, '\t');
		auto listed = readAddress(address);
		// A comment-free line whose address does not read is passed over just like another
		// client's line, without a log entry.
		if (!listed || *listed != client)
			continue;
		// A line with an item that does not read says nothing for sure (a
		// "left=" that does not read would show the time as endless): the
		// whole line is refused, as if the address were not listed.
		zt::message reply;
		bool readable = true;
		for (std::string item; readable && std::getline(items, item, '\t');) {
			readable = applyItem(item, uptime, reply);
			if (!readable)
				zt::logError({},
					"kid-control: refused the line of " + address + ": the item \"" + item + "\" does not read");
		}
		// The first readable line for the client wins. After a refused one the search goes on, so
		// a later line with the same address can still answer. A line with the address alone gives
		// an empty reply.
		if (readable)
			return reply;
	}
	return zt::errorMsg(kKidErrUnknownAddress, "kid-control knows nothing about " + client.toString());
}

KidControlHandler::KidControlHandler() { policies_.set_policy(kKidCmdQuery, zt::PERM_READ); }

zt::message KidControlHandler::handleCmd(const zt::message& request)
{
	if (request.get<uint32_t>(zt::SYS_COMMAND) != kKidCmdQuery)
		return zt::Handler::handleCmd(request);
	zt::IPv6 client(request.get<zt::Addr6>(kKidAddress));
	zt::logInfo({}, "kid-control: query about " + client.toString());
	std::ifstream in(zt::platformPath(kKidControlAnswersPath));
	// Only a file that cannot be opened means disabled; an empty one goes on and ends in the
	// unknown-address error.
	if (!in)
		return zt::errorMsg(kKidErrDisabled, "kid-control is not enabled");
	std::stringstream text;
	text << in.rdbuf();
	return kidControlAnswer(text.str(), client, zt::getUptime());
}

void installKidControlService(ServiceLooper& looper)
{
	looper.adopt(kKidControlHandler, std::make_unique<KidControlHandler>());
}

}  // namespace talmord
