// Copying objects (what the set commands keep and restore): every field and
// runtime member goes over, held references are shared, and the destination
// keeps its own reference count and change snapshot.
#include "typed_maps_fixture.h"

namespace typedmaps {
namespace {

constexpr uint32_t kEveryField = 0xffffffff & ~MASK_DELTA;

// Gives every message-carried field of object a value unlike its default.
void fillEveryField(BaseObject* object)
{
	message m;
	uint32_t n = 1;
	for (const auto& p : object->getInterface()->properties()) {
		n++;
		switch (p->kind) {
		case MsgKind::None:
			break;
		case MsgKind::U32:
			m.insert(p->key, 0x1000u + n);
			break;
		case MsgKind::U64:
			m.insert(p->key, (uint64_t(1) << 40) + n);
			break;
		case MsgKind::Bool:
			m.insert(p->key, !*static_cast<const bool*>(p->valueIn(object)));
			break;
		case MsgKind::String:
			m.insert(p->key, "text " + std::to_string(n));
			break;
		case MsgKind::Raw:
			m.insert(p->key, zt::Raw{std::string(60, char('a' + n % 26))});
			break;
		case MsgKind::Be32:
			m.insert(p->key, zt::Be32{0x0100000au + (n << 24)});
			break;
		case MsgKind::Addr6: {
			zt::Addr6 a;
			a.bytes[15] = uint8_t(n);
			m.insert(p->key, a);
			break;
		}
		case MsgKind::U32Array:
			m.insert_vector(p->key, std::vector<uint32_t>{n, n + 1, n + 2});
			break;
		case MsgKind::Be32Array:
			m.insert_vector(p->key, std::vector<zt::Be32>{{n}, {n << 8}});
			break;
		case MsgKind::StringArray:
			m.insert_vector(p->key, std::vector<std::string>{"one", std::to_string(n)});
			break;
		}
	}
	object->load(m, 0xffffffff);
}

message everyField(BaseObject* object)
{
	message m;
	object->save(m, kEveryField);
	return m;
}

TEST_F(TypedMapsTest, ACopyTakesEveryFieldAndKeepsTheCountAndSnapshot)
{
	for (AMsgMap* m : all()) {
		SCOPED_TRACE(m->name);
		ref<BaseObject> source(m->newObject()), destination(m->newObject());
		fillEveryField(source.get());
		message sourceSent;  // the source has a snapshot of its own, which stays with it
		source->save(sourceSent, MASK_READ | MASK_DELTA);
		ASSERT_NE(everyField(source.get()), everyField(destination.get()));
		// The destination's last change notification saw its defaults.
		message first;
		destination->save(first, MASK_READ | MASK_DELTA);
		ref<BaseObject> extraHolder(destination.get());
		uint32_t count = destination->refCount();

		m->copyObject(destination.get(), source.get());
		EXPECT_EQ(everyField(destination.get()), everyField(source.get()));
		EXPECT_EQ(destination->id, source->id);
		EXPECT_EQ(destination->name, source->name);
		EXPECT_EQ(destination->refCount(), count);
		// The snapshot is the destination's own: the next change notification
		// reports what differs from the defaults it last sent.
		message delta;
		destination->save(delta, MASK_READ | MASK_DELTA);
		ref<BaseObject> fresh(m->newObject());  // the defaults
		for (const auto& p : source->getInterface()->properties()) {
			if (p->kind == MsgKind::None || !p->selectedBy(MASK_READ) || p->key == zt::OBJ_ID)
				continue;
			EXPECT_EQ(delta.has(p->key), !p->equal(source.get(), fresh.get())) << p->name;
		}
	}
}

TEST_F(TypedMapsTest, CopyingAnObjectOntoItselfLeavesItUnchanged)
{
	for (AMsgMap* m : all()) {
		SCOPED_TRACE(m->name);
		ref<BaseObject> object(m->newObject());
		fillEveryField(object.get());
		message before = everyField(object.get());
		m->copyObject(object.get(), object.get());
		EXPECT_EQ(everyField(object.get()), before);
	}
}

TEST_F(TypedMapsTest, ACopySharesHeldReferencesAndReleasesOnlyItsOwn)
{
	ref<BaseObject> element(new NetworkMapElement);
	ref<Network> source(static_cast<Network*>(networks->newObject()));
	source->mapElement = element;
	uint32_t held = element->refCount();
	{
		ref<Network> copy(static_cast<Network*>(networks->newObject()));
		copy->mapElement = new NetworkMapElement;  // dropped by the copy
		networks->copyObject(copy.get(), source.get());
		EXPECT_EQ(copy->mapElement.get(), element.get());
		EXPECT_EQ(element->refCount(), held + 1);
	}
	EXPECT_EQ(element->refCount(), held);
	EXPECT_EQ(source->mapElement.get(), element.get());

	ref<SyslogRule> rule(static_cast<SyslogRule*>(syslogRules->newObject()));
	rule->regexpSet = true;
	rule->regexp = "link (up|down)";
	rule->updateCompiledRegexp();
	ref<SyslogRule> ruleCopy(static_cast<SyslogRule*>(syslogRules->newObject()));
	syslogRules->copyObject(ruleCopy.get(), rule.get());
	EXPECT_EQ(ruleCopy->compiledRegexp(), rule->compiledRegexp());
}

TEST_F(TypedMapsTest, AServicesCopyTakesItsDurations)
{
	ref<Service> source(static_cast<Service*>(services->newObject()));
	source->upDuration = 3600;
	source->downDuration = 60;
	ref<Service> copy(static_cast<Service*>(services->newObject()));
	services->copyObject(copy.get(), source.get());
	EXPECT_EQ(copy->upDuration, 3600u);
	EXPECT_EQ(copy->downDuration, 60u);
}

TEST_F(TypedMapsTest, ARefusedSetLeavesTheObjectAsItWasSnapshotIncluded)
{
	// Devices refuse sets until their rules land: the restore path in earnest.
	Device* device = put<Device>(*devices, "gw", [](Device& d) {
		d.customField1 = "rack 1";
		d.status = 1;
	});
	message notified;
	device->save(notified, devices->notifyMask);
	// The server changes a status field in place; not yet notified.
	device->servicesDown = 2;
	message before = everyField(device);
	uint32_t count = device->refCount();

	message change = fieldsOf<Device>([](Device& d) { d.customField2 = "new"; });
	message reply = setIn(*devices, device->id, named("gateway", change));
	ASSERT_TRUE(zt::isError(reply));
	EXPECT_EQ(everyField(device), before);
	EXPECT_EQ(device->refCount(), count);

	// The next change notification still carries the change made before the
	// refused set, and only that.
	message delta;
	device->save(delta, devices->notifyMask);
	message expected;
	expected.insert(zt::OBJ_ID, device->id);
	expected.insert(typeInterface(TypeIndex::Device)->findProperty("servicesDown")->key, 2u);
	EXPECT_EQ(delta, expected);
}

}  // namespace
}  // namespace typedmaps
