// MD5 on the bytes of a text, through libcrypto like every other digest of
// the project.
#include "platform/bedrock/hex.h"
#include "webtoolkit/core/text_utils.h"

#include <openssl/evp.h>

namespace ovk {

void md5Digest(const std::string& text, unsigned char digest[16])
{
	EVP_Digest(text.data(), text.size(), digest, nullptr, EVP_md5(), nullptr);
}

std::string md5(const std::string& text, bool upperCase)
{
	unsigned char digest[16];
	md5Digest(text, digest);
	return zt::hexText(std::string_view(reinterpret_cast<const char*>(digest), sizeof digest), upperCase);
}

}  // namespace ovk
