// A get-all walk's pages, byte for byte: each page the map sends must be the
// very bytes of the page built the plain way, one whole message per object,
// measured one by one, whatever the sizes, limits, rights and field mask.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "amsgmap_fixtures.h"
#include "common/msgmap/secret_fields.h"
#include "platform/courier/paging.h"
#include "tests/support/map_numbers.h"

namespace {

using mapnumbers::kDevices;
using mapnumbers::kDeviceTypes;
using mapnumbers::kTools;
using maptest::MapTest;
using maptest::ProbeMap;
using maptest::request;
using zt::message;

// The page as the plain build makes it: each object's whole message, its
// secrets blanked for a requester without the right, its flattened size
// counted against the page's limit, the reply holding the messages.
message plainPage(const AMsgMap& map, const message& request, uint32_t start, uint32_t count)
{
	BaseObject* object = start == BADID ? map.next(nullptr) : map.find(start);
	uint32_t mask = request.get<uint32_t>(zt::OBJ_FIELD_MASK, MASK_READ) & ~MASK_DELTA;
	std::vector<uint32_t> secrets = AMsgMap::maySeeSecrets(request) ? std::vector<uint32_t>{}
																	: secretFieldKeys(map.type);
	std::vector<message> items;
	size_t bytes = 0;
	for (; object && items.size() < zt::pageSize(count); object = map.next(object)) {
		message item = map.objectMessage(object, mask);
		blankFieldKeys(item, secrets);
		bytes += item.flatSize();
		if (bytes > kGetAllMaxBytes && !items.empty())
			break;
		items.push_back(std::move(item));
	}
	message reply;
	reply.insert_vector(zt::OBJ_ITEMS, std::move(items));
	if (object)
		reply.insert(zt::OBJ_CONTINUE, object->id);
	return reply;
}

// An object of nothing but its id, 14 flattened bytes: a thousand of them
// stay under the byte limit, so the count limit ends the page.
const ObjectInterface* idOnlyInterface = nullptr;
class IdOnlyObject : public BaseObject {
public:
	const ObjectInterface* getInterface() const override { return idOnlyInterface; }
};

// An object with a field of every message kind, a u32 and a text that
// share one key (the later one is sent), and, at the keys of Device's
// passwords, bytes and a text list: a map of it named as Device's map blanks
// them for a reader.
const ObjectInterface* everyKindInterface = nullptr;
class EveryKindObject : public BaseObject {
public:
	const ObjectInterface* getInterface() const override { return everyKindInterface; }
	uint64_t counter = 0x0102030405060708;
	bool up = true;
	std::string text = "text";
	Bytes bytes = std::string("\x00\x01", 2);
	uint32_t address = 0x0100007f;
	Ip6 address6{0x20, 0x01, 0x0d, 0xb8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
	std::vector<uint32_t> numbers{1, 2, 3};
	std::vector<uint32_t> addresses{0x0100007f, 0x0200007f};
	std::vector<std::string> texts{"a", "", "bc"};
	uint32_t shadowed = 7;
	Bytes secretBytes = "s3cret";
	std::vector<std::string> secretTexts{"x", "y"};
	uint32_t internal = 9;
};

void registerEveryKind(ObjectInterface& t)
{
	using T = EveryKindObject;
	t.addNumber("sys-id", &BaseObject::id, zt::OBJ_ID);
	t.addString("sys-name", &BaseObject::name, zt::OBJ_NAME);
	t.addNumber64("counter", &T::counter, 0x200001);
	t.addBool("up", &T::up, 0x200002);
	t.addString("text", &T::text, 0x200003);
	t.addRaw("bytes", &T::bytes, 0x200004);
	t.addAddress("address", &T::address, 0x200005);
	t.addIp6("address6", &T::address6, 0x200006);
	t.addNumberList("numbers", &T::numbers, 0x200007);
	t.addAddressList("addresses", &T::addresses, 0x200008);
	t.addStringList("texts", &T::texts, 0x200009);
	t.addNumber("shadowed", &T::shadowed, 0x20000a);
	t.addString("shadowing", &T::text, 0x20000a);
	t.addRaw("secretBytes", &T::secretBytes, 0x101F47);
	t.addStringList("secretTexts", &T::secretTexts, 0x101F48);
	t.addNumber("internal", &T::internal, 0x20000b, PROP_DEFAULT_TYPE, nullptr, PROP_FLAG_INTERNAL);
}

class GetAllPagesTest : public MapTest {
protected:
	// Tools whose items flatten to the given sizes (at least an empty command's).
	AMsgMap* toolsOfSizes(const std::vector<size_t>& sizes)
	{
		auto* tools = keep(new ProbeMap<Tool>(kTools));
		Tool* probe = tools->put("t");
		size_t base = tools->objectMessage(probe, MASK_READ).flatSize();
		tools->removeObj(probe);
		for (size_t bytes : sizes)
			tools->put("t")->command.assign(bytes - base, 'c');
		return tools;
	}
	AMsgMap* devicesWithPasswords(size_t count)
	{
		auto* devices = keep(new ProbeMap<Device>(kDevices));
		for (size_t i = 0; i < count; i++) {
			ref<Device> device(new Device);
			device->name = "d" + std::to_string(i);
			device->pwd = "pwd" + std::to_string(i);
			device->passwordCopy = "copy";
			devices->add(device.get());
		}
		return devices;
	}
	AMsgMap* idOnlyObjects(size_t count)
	{
		auto* map = keep(new ProbeMap<IdOnlyObject>(kTools));
		for (size_t i = 0; i < count; i++)
			map->put("");
		return map;
	}
	// Objects of every field kind, their map named as Device's.
	AMsgMap* everyKind(size_t count)
	{
		auto* map = keep(new ProbeMap<EveryKindObject>(kDevices));
		map->type = "Device";
		for (size_t i = 0; i < count; i++)
			map->put("o" + std::to_string(i))->texts.push_back(std::string(i * 10, 't'));
		return map;
	}
	// An ordered map: each item carries the client-facing OBJ_NEXT_ID.
	AMsgMap* orderedTypes(size_t count)
	{
		auto* types = keep(new ProbeMap<DeviceType>(kDeviceTypes, true));
		for (size_t i = 0; i < count; i++)
			types->put("type" + std::to_string(i));
		return types;
	}

	template <class M>
	M* keep(M* map)
	{
		maps_.emplace_back(served(map));
		return map;
	}
	std::vector<ref<AMsgMap>> maps_;
};

message withField(uint32_t key, uint32_t value)
{
	message m;
	m.insert(key, value);
	return m;
}

TEST_F(GetAllPagesTest, EveryPageIsTheBytesOfThePlainBuild)
{
	// Nameless: it enters no registry and goes with the test.
	ObjectInterface idOnly([] { return new IdOnlyObject; }, nullptr, 0xffffffff, nullptr);
	idOnly.addNumber("sys-id", &BaseObject::id, zt::OBJ_ID);
	idOnlyInterface = &idOnly;
	ObjectInterface everyKindType([] { return new EveryKindObject; }, nullptr, 0xfffffffe, nullptr);
	registerEveryKind(everyKindType);
	everyKindInterface = &everyKindType;

	struct Case {
		const char* what;
		std::function<AMsgMap*()> map;
		message extra;  // rights and field mask of the request
		uint32_t limit;
		size_t pages;
	};
	const message reader = withField(zt::SYS_PERMISSIONS, zt::PERM_READ);
	const message writer = withField(zt::SYS_PERMISSIONS, zt::PERM_WRITE);
	const Case cases[] = {
		{"an empty map", [this] { return toolsOfSizes({}); }, {}, 0, 1},
		{"one object", [this] { return toolsOfSizes({200}); }, {}, 0, 1},
		{"an object above 16 KiB alone",
			[this] {
				return toolsOfSizes({20000, 100, 16385, 30000});
			},
			{}, 0, 4},
		{"exactly 16384 bytes of items",
			[this] {
				return toolsOfSizes({4096, 4096, 4096, 4096, 100});
			},
			{}, 0, 2},
		{"one byte past 16384",
			[this] {
				return toolsOfSizes({4097, 4096, 4096, 4096, 100});
			},
			{}, 0, 2},
		{"the 1000-object limit", [this] { return idOnlyObjects(2500); }, {}, 0, 3},
		{"a page that holds 163 objects", [this] { return toolsOfSizes(std::vector<size_t>(400, 100)); }, {}, 0, 3},
		{"a limit of 7", [this] { return toolsOfSizes(std::vector<size_t>(20, 100)); }, {}, 7, 3},
		{"secrets blanked for a reader", [this] { return devicesWithPasswords(50); }, reader, 0, 2},
		{"secrets kept for a writer", [this] { return devicesWithPasswords(50); }, writer, 0, 2},
		{"secrets kept in process", [this] { return devicesWithPasswords(3); }, {}, 0, 1},
		{"the client field mask", [this] { return devicesWithPasswords(3); },
			withField(zt::OBJ_FIELD_MASK, MASK_CLIENT), 0, 1},
		{"the internal fields, change-only bit dropped", [this] { return orderedTypes(5); },
			withField(zt::OBJ_FIELD_MASK, MASK_STORE | MASK_READ | MASK_DELTA), 2, 3},
		{"an ordered map's next ids", [this] { return orderedTypes(5); }, {}, 0, 1},
		{"every field kind, secrets blanked", [this] { return everyKind(60); }, reader, 0, 2},
		{"every field kind, secrets kept", [this] { return everyKind(60); }, writer, 0, 2},
		{"every field kind, the internal ones too", [this] { return everyKind(3); },
			withField(zt::OBJ_FIELD_MASK, MASK_STORE | MASK_READ), 0, 1},
	};
	for (const Case& c : cases) {
		AMsgMap* map = c.map();
		const message getAll = request(zt::CMD_GETALL, c.extra);
		size_t pages = 0;
		uint32_t start = BADID;
		do {
			message sent = map->cmdGetAll(getAll, start, c.limit);
			message plain = plainPage(*map, getAll, start, c.limit);
			ASSERT_EQ(sent.flatten(), plain.flatten()) << c.what << ", page " << pages;
			EXPECT_EQ(sent.flatSize(), plain.flatSize()) << c.what << ", page " << pages;
			EXPECT_EQ(sent, plain) << c.what << ", page " << pages;
			start = sent.get<uint32_t>(zt::OBJ_CONTINUE, BADID);
			pages++;
		} while (start != BADID && pages < 10);
		EXPECT_EQ(pages, c.pages) << c.what;
	}
	maps_.clear();
	idOnlyInterface = nullptr;
	everyKindInterface = nullptr;
}

}  // namespace
