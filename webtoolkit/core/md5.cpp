// MD5 on the bytes of a text, through libcrypto like every other digest of
// the project.
#include "webtoolkit/core/text_convert.h"
#include "webtoolkit/core/text_utils.h"

#include <openssl/evp.h>

#include <cctype>

namespace ovk {

void md5Digest(const std::string& text, unsigned char digest[16])
{
	EVP_Digest(text.data(), text.size(), digest, nullptr, EVP_md5(), nullptr);
}

std::string md5(const std::string& text, bool upperCase)
{
	unsigned char digest[16];
	md5Digest(text, digest);
	std::string hex;
	for (unsigned char byte : digest)
		hex += u2hex(byte, 2);
	if (upperCase)
		for (char& c : hex)
			c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
	return hex;
}

}  // namespace ovk
