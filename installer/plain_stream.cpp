/*
 * Wraps the descriptor from openPlainFile in a buffer that then owns it; on refusal the stream is
 * left failed, without a buffer.
 */
#include "installer/plain_stream.h"

#include "installer/router_paths.h"

#include "platform/kitbag/plain_file.h"

namespace installer {

PlainFileStream::PlainFileStream(const std::string& devicePath) : std::istream(nullptr)
{
	int fd = zt::openPlainFile(hostPath(devicePath), &refusal_, &status_);
	if (fd < 0) {
		setstate(std::ios::failbit);
		return;
	}
	buffer_ = std::make_unique<__gnu_cxx::stdio_filebuf<char>>(fd, std::ios::in);  // closes fd
	rdbuf(buffer_.get());
}

}  // namespace installer
