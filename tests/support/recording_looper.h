// A looper that keeps what its handlers send instead of needing a broker, and
// takes requests and the broker's notices as the broker would deliver them.
// RecordingLooperOf<Base> records for any looper kind (the server's, the
// probe agent...); RecordingLooper is the plain one.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/courier/keys.h"
#include "platform/courier/looper.h"
#include "platform/courier/message.h"

namespace wardex::test {

template <class Base>
class RecordingLooperOf : public Base {
public:
	using Base::Base;

	void send(const zt::message& m) override { sent.push_back(m); }
	// What goes flattened is kept as the broker would read it (an unreadable
	// message as an empty one).
	void sendFlat(std::string_view flat) override
	{
		zt::message& m = sent.emplace_back();
		if (m.parse(flat) != zt::ParseError::None)
			m = zt::message();
	}

	// Routes a request to path as the broker would deliver it and returns
	// the reply sent back (an empty message when none was sent).
	zt::message call(const zt::Path& to, uint32_t command, zt::message fields = {}, uint32_t bits = 0xffffffff,
		const zt::Path& from = {0x10001})
	{
		size_t before = sent.size();
		fields.insert(zt::SYS_COMMAND, command);
		fields.insert_vector(zt::SYS_TO, to);
		fields.insert_vector(zt::SYS_SOURCE, from);
		fields.insert(zt::SYS_PERMISSIONS, bits);
		fields.insert(zt::SYS_WANTS_REPLY, true);
		fields.insert(zt::SYS_REQID, ++lastId_);
		this->dispatch(fields);
		for (size_t i = before; i < sent.size(); i++)
			if (sent[i].get<bool>(zt::SYS_IS_REPLY) && sent[i].get<uint32_t>(zt::SYS_REQID) == lastId_)
				return sent[i];
		return {};
	}

	// The broker's notice that the connection numbered connection went away.
	void departed(uint32_t connection)
	{
		zt::message notice;
		notice.insert(zt::SYS_COMMAND, zt::BUS_CMD_DISCONNECTED);
		notice.insert_vector(zt::BUS_DEPARTED, zt::Path{connection});
		notice.insert_vector(zt::SYS_SOURCE, zt::Path{zt::BUS_BROKER});
		this->dispatch(notice);
	}

	// The messages sent with command CMD_NOTIFY.
	std::vector<zt::message> notifications() const
	{
		std::vector<zt::message> out;
		for (const zt::message& m : sent)
			if (m.get<uint32_t>(zt::SYS_COMMAND) == zt::CMD_NOTIFY && !m.get<bool>(zt::SYS_IS_REPLY))
				out.push_back(m);
		return out;
	}

	// What went to path, in order.
	std::vector<zt::message> to(const zt::Path& path) const
	{
		std::vector<zt::message> out;
		for (const zt::message& m : sent)
			if (m.get<std::vector<uint32_t>>(zt::SYS_TO) == path)
				out.push_back(m);
		return out;
	}

	std::vector<zt::message> sent;

private:
	uint32_t lastId_ = 0;
};

using RecordingLooper = RecordingLooperOf<zt::Looper>;

}  // namespace wardex::test
