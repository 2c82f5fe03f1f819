// Framing on a stream: partial frames, several frames in one read, limits.
#include <gtest/gtest.h>

#include <sys/socket.h>

#include "platform/courier/frame.h"

namespace {

using zt::message;

// n is the one difference between samples, so a lost, repeated or reordered frame shows up as an
// unequal message.
message sample(uint32_t n)
{
	message m;
	m.insert(1, n);
	m.insert(2, std::string("payload"));
	return m;
}

TEST(Frame, ReaderCutsFramesWhateverTheChunking)
{
	std::string stream;
	for (uint32_t i = 0; i < 5; i++)
		zt::appendFrame(stream, sample(i));
	// A chunk of 1 cuts inside the length prefix as well as inside the payload; the last size
	// hands over all five frames in a single append.
	for (size_t chunk : {size_t(1), size_t(3), size_t(7), stream.size()}) {
		zt::FrameReader reader;
		std::vector<message> got;
		for (size_t at = 0; at < stream.size(); at += chunk) {
			reader.append(stream.data() + at, std::min(chunk, stream.size() - at));
			std::string payload;
			// One append may complete several frames or none, so the reader is drained until it
			// reports something other than a frame.
			while (reader.next(payload) == zt::FrameReader::Status::Frame) {
				message m;
				ASSERT_EQ(m.parse(payload), zt::ParseError::None);
				got.push_back(m);
			}
		}
		ASSERT_EQ(got.size(), 5u) << "chunk " << chunk;
		for (uint32_t i = 0; i < 5; i++)
			EXPECT_EQ(got[i], sample(i));
		EXPECT_EQ(reader.buffered(), 0u);
	}
}

TEST(Frame, OversizedLengthIsRefusedBeforeTheBytesArrive)
{
	zt::FrameReader reader(1024);
	// Lowest byte first: 0x01 + 0x04 * 256 = 1025, one above the limit given to the reader. With
	// only the prefix appended, the refusal can rest on nothing but the announced length.
	const char header[4] = {0x01, 0x04, 0x00, 0x00};  // 1025
	reader.append(header, 4);
	std::string payload;
	EXPECT_EQ(reader.next(payload), zt::FrameReader::Status::TooLarge);
}

// Read as a copy, or as a view and then released: either way the reader
// does not keep the frame's size.
TEST(Frame, ALargeFrameDoesNotPinItsMemoryOnceRead)
{
	zt::message big;
	big.insert(1, zt::Raw{std::string(4u << 20, 'x')});
	std::string frame;
	zt::appendFrame(frame, big);
	for (bool asView : {false, true}) {
		zt::FrameReader reader;
		reader.append(frame.data(), frame.size());
		size_t got = 0;
		if (asView) {
			std::string_view view;
			ASSERT_EQ(reader.nextView(view), zt::FrameReader::Status::Frame);
			// The size is taken before release(), after which the view must not be used.
			got = view.size();
			reader.release();
		} else {
			std::string payload;
			ASSERT_EQ(reader.next(payload), zt::FrameReader::Status::Frame);
			got = payload.size();
		}
		EXPECT_EQ(got, frame.size() - zt::kFramePrefixBytes) << (asView ? "view" : "copy");
		EXPECT_EQ(reader.buffered(), 0u);
		// The frame is a little over 4 MiB, so staying under 1 MiB means the buffer that held it
		// was given up and not just marked empty.
		EXPECT_LT(reader.heldBytes(), 1u << 20) << (asView ? "view" : "copy");
	}
}

TEST(Frame, ViewsPointAtEachPayloadUntilTheReaderIsUsedAgain)
{
	std::string stream;
	for (uint32_t i = 0; i < 3; i++)
		zt::appendFrame(stream, sample(i));
	zt::FrameReader reader;
	reader.append(stream.data(), stream.size() - 1);  // the last frame lacks a byte
	std::vector<std::string_view> views;
	std::string_view view;
	while (reader.nextView(view) == zt::FrameReader::Status::Frame)
		views.push_back(view);
	// Two frames are complete; the third, one byte short, is not handed out yet.
	ASSERT_EQ(views.size(), 2u);
	// All views of one round stay valid together.
	for (uint32_t i = 0; i < 2; i++) {
		message m;
		ASSERT_EQ(m.parse(views[i]), zt::ParseError::None);
		EXPECT_EQ(m, sample(i));
	}
	// Using the reader again ends the life of the earlier views, so they are parsed before this
	// append and not touched after it.
	reader.append(stream.data() + stream.size() - 1, 1);
	ASSERT_EQ(reader.nextView(view), zt::FrameReader::Status::Frame);
	message last;
	ASSERT_EQ(last.parse(view), zt::ParseError::None);
	EXPECT_EQ(last, sample(2));
	EXPECT_EQ(reader.buffered(), 0u);
}

TEST(Frame, SocketHandsEachFrameOverInOrder)
{
	int fds[2];
	ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
	// Each FrameSocket takes over its descriptor and closes it when destroyed, so the tests never
	// call close() themselves.
	zt::FrameSocket a(fds[0]), b(fds[1]);
	for (uint32_t i = 0; i < 4; i++)
		a.queueMessage(sample(i), sample(i).flatSize());
	ASSERT_TRUE(a.flush());
	std::vector<message> got;
	auto status = b.readFrames([&](std::string_view payload) {
		message m;
		EXPECT_EQ(m.parse(payload), zt::ParseError::None);
		got.push_back(m);
	});
	EXPECT_EQ(status, zt::FrameSocket::ReadStatus::Ok);
	ASSERT_EQ(got.size(), 4u);
	for (uint32_t i = 0; i < 4; i++)
		EXPECT_EQ(got[i], sample(i));
	EXPECT_EQ(b.bufferedInput(), 0u);
}

TEST(Frame, SocketQueuesWhatThePeerDoesNotReadYet)
{
	int fds[2];
	ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
	zt::FrameSocket a(fds[0]), b(fds[1]);
	message big;
	big.insert(1, zt::Raw{std::string(1 << 20, 'z')});
	for (int i = 0; i < 8; i++)
		ASSERT_TRUE(a.send(big));
	EXPECT_TRUE(a.wantsWrite()) << "8 MiB cannot fit a socket buffer";
	std::deque<std::string> frames;
	// Both ends run in one thread, so they have to take turns: reading at b makes room in the
	// socket, and flushing at a fills it again.
	while (frames.size() < 8) {
		ASSERT_EQ(b.readAvailable(frames), zt::FrameSocket::ReadStatus::Ok);
		ASSERT_TRUE(a.flush());
	}
	EXPECT_FALSE(a.wantsWrite());
	EXPECT_EQ(a.queuedBytes(), 0u);
}

// Frames queued without a write, messages and framed bytes mixed, small and
// above the size small frames share a buffer up to: one flush sends them in
// their order.
TEST(Frame, QueuedFramesLeaveInOrderAtTheFlush)
{
	int fds[2];
	ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
	zt::FrameSocket a(fds[0]), b(fds[1]);
	std::vector<message> sent;
	for (uint32_t i = 0; i < 40; i++) {
		message m = sample(i);
		// Every fourth message is large: i = 3, 7, up to 39, ten in all. Those indexes are odd, so
		// the large ones go through queueMessage, and the frames handed over ready-made are small.
		m.insert(3, std::string(i % 4 == 3 ? 70000 : 100, char('a' + i % 26)));
		sent.push_back(m);
		if (i % 2) {
			a.queueMessage(m, m.flatSize());
		} else {
			std::string frame;
			zt::appendFrame(frame, m);
			a.queueFrame(std::move(frame));
		}
		a.queueFrame("");  // nothing to send, and nothing in the way
	}
	std::deque<std::string> frames;
	// Before the flush nothing may arrive. Either a status other than Ok or an Ok with no frames
	// is accepted here.
	EXPECT_FALSE(b.readAvailable(frames) == zt::FrameSocket::ReadStatus::Ok && !frames.empty())
		<< "queued frames went before the flush";
	// The ten large messages alone come to some 700 kB, which a socket buffer may not take at
	// once, so flushing and reading alternate until everything is through.
	while (frames.size() < sent.size()) {
		ASSERT_TRUE(a.flush());
		ASSERT_EQ(b.readAvailable(frames), zt::FrameSocket::ReadStatus::Ok);
	}
	ASSERT_EQ(frames.size(), sent.size());
	for (size_t i = 0; i < sent.size(); i++) {
		message m;
		ASSERT_EQ(m.parse(frames[i]), zt::ParseError::None);
		EXPECT_EQ(m, sent[i]) << "at " << i;
	}
	EXPECT_EQ(a.queuedBytes(), 0u);
}

TEST(Frame, ClosedPeerIsReported)
{
	int fds[2];
	ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
	// Held by pointer so that this end can be destroyed, and its descriptor closed, while b lives
	// on.
	auto a = std::make_unique<zt::FrameSocket>(fds[0]);
	zt::FrameSocket b(fds[1]);
	a.reset();
	std::deque<std::string> frames;
	EXPECT_EQ(b.readAvailable(frames), zt::FrameSocket::ReadStatus::Closed);
	// Writing to a stream whose peer is gone can raise SIGPIPE, which ends a process by default;
	// here the failure has to come back as false.
	EXPECT_FALSE(b.send(sample(1)));
}

}  // namespace
