// The switch tag, byte for byte, on frames toward the switch and back.
#include <vector>

#include "tests/kernel/switch_fixture.h"

namespace kswitch {
namespace {

using Bytes = std::vector<unsigned char>;

const Bytes kAddresses = {0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0x00, 0x0c, 0x42, 0x11, 0x22, 0x33};

Bytes frame(const Bytes& rest)
{
	Bytes f = kAddresses;
	f.insert(f.end(), rest.begin(), rest.end());
	return f;
}

class SwitchTagsTest : public SwitchTest {
protected:
	void SetUp() override
	{
		SwitchTest::SetUp();
		kh_gpio_input(8, 1);  // no module: two CPU ports
		bringUp(withSfp());
		// The module's data outlives a test here as it would not a reload.
		hook() = nullptr;
	}

	// The symbol is a pointer variable, so its address is cast and dereferenced once. Returning a
	// reference lets a test assign the hook as well as clear it.
	static void*& hook() { return *static_cast<void**>(kh_symbol("soc_mac_xmit_fast")); }
	void setHook() { hook() = kh_switch_mac_hook(); }

	// Sends f from port; returns what the hook got.
	Bytes send(int port, const Bytes& f, unsigned long long value, int* selector, int* result = nullptr)
	{
		// Eight spare bytes go in front because an untagged frame comes out four bytes longer than
		// it went in.
		Bytes buf(f.size() + 8);
		std::copy(f.begin(), f.end(), buf.begin() + 8);
		int r = kh_switch_xmit(sw, port, buf.data() + 8, static_cast<unsigned short>(f.size()), value);
		if (result)
			*result = r;
		Bytes out(2048);
		int hookPort = -1;
		int n = kh_switch_mac_sent(out.data(), int(out.size()), &hookPort, selector);
		EXPECT_EQ(hookPort, port);
		// A negative count means the hook got nothing, which becomes an empty frame here.
		out.resize(n < 0 ? 0 : size_t(n));
		return out;
	}
};

struct TxCase {
	const char* what;
	int port;
	bool learning;
	unsigned long long value;
	Bytes in;
	Bytes out;
	int selector;
};

// A VLAN frame keeps its length, as its EtherType gives way to a kind byte and a port byte; an
// untagged one gains four bytes. The port byte is a mask, plus 0x40 while learning is off: port 3
// gives 0x08 | 0x40 = 0x48. A nonzero value leaves the mask out, so the same port gives just 0x40.
// Port 5 gets no tag at all.
TEST_F(SwitchTagsTest, TransmitTagsEachKindOfFrame)
{
	const TxCase cases[] = {
		{"802.1Q to one port", 3, false, 0, frame({0x81, 0x00, 0x00, 0x05, 0x08, 0x00, 0xaa}),
			frame({0x01, 0x48, 0x00, 0x05, 0x08, 0x00, 0xaa}), 2},
		{"802.1ad switched", 3, false, 1, frame({0x88, 0xa8, 0x20, 0x07, 0x81, 0x00}),
			frame({0x02, 0x40, 0x20, 0x07, 0x81, 0x00}), 2},
		{"untagged to one port", 0, false, 0, frame({0x08, 0x00, 0x45, 0x00}),
			frame({0x00, 0x41, 0x00, 0x00, 0x08, 0x00, 0x45, 0x00}), 1},
		{"untagged with learning", 2, true, 0, frame({0x86, 0xdd}), frame({0x00, 0x04, 0x00, 0x00, 0x86, 0xdd}), 1},
		{"learning, switched", 1, true, 5, frame({0x08, 0x06}), frame({0x00, 0x00, 0x00, 0x00, 0x08, 0x06}), 2},
		{"port 5 unchanged", 5, false, 0, frame({0x08, 0x00, 0x45}), frame({0x08, 0x00, 0x45}), 2},
	};
	setHook();
	for (const TxCase& c : cases) {
		// Learning is set for each row, since the switch is shared and keeps the setting from one
		// row to the next.
		kh_switch_port_learning(sw, c.port, c.learning);
		int selector = -1;
		EXPECT_EQ(send(c.port, c.in, c.value, &selector), c.out) << c.what;
		EXPECT_EQ(selector, c.selector) << c.what;
	}
}

TEST_F(SwitchTagsTest, TransmitGivesTheHooksResult)
{
	setHook();
	kh_switch_mac_result = 7;
	int selector = 0, result = 0;
	send(1, frame({0x08, 0x00}), 0, &selector, &result);
	EXPECT_EQ(result, 7);
}

TEST_F(SwitchTagsTest, TransmitWithoutHookDropsTheFrameWithAnError)
{
	Bytes f = frame({0x08, 0x00, 0x45});
	// The untouched copy in f proves that a refused frame is not left half tagged.
	Bytes buf = f;
	EXPECT_EQ(kh_switch_xmit(sw, 1, buf.data(), static_cast<unsigned short>(buf.size()), 0), -19);
	EXPECT_EQ(buf, f);
	int port = 0, selector = 0;
	unsigned char out[64];
	EXPECT_EQ(kh_switch_mac_sent(out, sizeof out, &port, &selector), -1);
	EXPECT_EQ(faults(), "");
}

TEST_F(SwitchTagsTest, TransmitOfAFrameWithoutEtherTypeIsRefused)
{
	setHook();
	Bytes f(kAddresses.begin(), kAddresses.end());
	EXPECT_EQ(kh_switch_xmit(sw, 1, f.data(), static_cast<unsigned short>(f.size()), 0), -22);
	int port = 0, selector = 0;
	unsigned char out[64];
	EXPECT_EQ(kh_switch_mac_sent(out, sizeof out, &port, &selector), -1);
}

struct RxCase {
	const char* what;
	Bytes in;
	int port;
	int offset;
	Bytes out;
};

// The low two bits of the first tag byte give the kind and the low three of the second the port:
// 0x07, 0xfd reads as kind 3, port 5. Removing an untagged frame's tag moves the start by four,
// hence offset 4. Frames too short for a whole tag come back unchanged with port 0.
TEST_F(SwitchTagsTest, ReceiveRestoresTheFrame)
{
	const RxCase cases[] = {
		{"untagged", frame({0x00, 0x03, 0x00, 0x00, 0x08, 0x00, 0x45}), 3, 4, frame({0x08, 0x00, 0x45})},
		{"802.1Q", frame({0x01, 0x02, 0x00, 0x05, 0x08, 0x00}), 2, 0, frame({0x81, 0x00, 0x00, 0x05, 0x08, 0x00})},
		{"802.1ad", frame({0x02, 0x04, 0x20, 0x07}), 4, 0, frame({0x88, 0xa8, 0x20, 0x07})},
		{"kind 3 as 802.1ad", frame({0x07, 0xfd, 0x20, 0x07}), 5, 0, frame({0x88, 0xa8, 0x20, 0x07})},
		{"shorter than the tag", Bytes(kAddresses.begin(), kAddresses.end() - 1), 0, 0,
			Bytes(kAddresses.begin(), kAddresses.end() - 1)},
		{"addresses and half a tag", frame({0x00, 0x03, 0x00}), 0, 0, frame({0x00, 0x03, 0x00})},
	};
	for (const RxCase& c : cases) {
		Bytes buf = c.in;
		int offset = -1, len = -1;
		EXPECT_EQ(kh_switch_rx_tag(sw, buf.data(), static_cast<unsigned short>(buf.size()), &offset, &len), c.port)
			<< c.what;
		EXPECT_EQ(offset, c.offset) << c.what;
		// The length must hold before the next line builds a range from it, or that range could
		// run past the buffer.
		ASSERT_EQ(len, int(c.out.size())) << c.what;
		EXPECT_EQ(Bytes(buf.begin() + offset, buf.begin() + offset + len), c.out) << c.what;
	}
}

TEST_F(SwitchTagsTest, ReceiveRestoresWhatTransmitTagged)
{
	setHook();
	for (const Bytes& f : {frame({0x08, 0x00, 1, 2, 3}), frame({0x81, 0x00, 0x00, 0x09, 0x08, 0x00})}) {
		int selector = 0;
		// Port 4 is sent as mask bit 0x10, whose low three bits are 0, so the port read back says
		// nothing and is not checked.
		Bytes tagged = send(4, f, 0, &selector);
		int offset = 0, len = 0;
		// Toward the switch byte 1 holds a port mask, from it a port number:
		// only the frame comes back.
		kh_switch_rx_tag(sw, tagged.data(), static_cast<unsigned short>(tagged.size()), &offset, &len);
		EXPECT_EQ(Bytes(tagged.begin() + offset, tagged.begin() + offset + len), f);
	}
}

}  // namespace
}  // namespace kswitch
