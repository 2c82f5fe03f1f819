// message::dump2: the multi-line form of a message for logs. Not read back by
// anything; the text form that is (JSON) lives in message_json.cpp.
#include <arpa/inet.h>

#include "platform/bedrock/hex.h"
#include "platform/courier/lstream.h"
#include "platform/courier/message.h"

namespace zt {

namespace {

const char* kindName(FieldKind kind)
{
	switch (kind) {
	case FieldKind::U32:
		return "U32";
	case FieldKind::U64:
		return "U64";
	case FieldKind::Bool:
		return "Bool";
	case FieldKind::String:
		return "String";
	case FieldKind::Raw:
		return "Raw";
	case FieldKind::Be32:
		return "Be32";
	case FieldKind::Addr6:
		return "Addr6";
	case FieldKind::U32Array:
		return "U32Array";
	case FieldKind::U64Array:
		return "U64Array";
	case FieldKind::Be32Array:
		return "Be32Array";
	case FieldKind::StringArray:
		return "StringArray";
	case FieldKind::Message:
		return "Message";
	case FieldKind::MessageArray:
		return "MessageArray";
	}
	// Reached only for a number that is no FieldKind enumerator.
	return "?";
}

// Each nesting level adds this to the caller's indent.
const char kStep[] = "  ";

// Quotes and backslashes escaped, control bytes as the log writes them.
void appendQuoted(std::string& out, const std::string& s)
{
	out += '"';
	// For a"b the quote at index 1 flushes a, then adds the backslash and the quote, and run
	// becomes 2; the call after the loop adds b.
	size_t run = 0;  // start of the bytes not yet appended
	for (size_t i = 0; i < s.size(); i++) {
		if (s[i] != '"' && s[i] != '\\')
			continue;
		appendLogEscaped(out, std::string_view(s).substr(run, i - run));
		out += '\\';
		out += s[i];
		run = i + 1;
	}
	// Appends what follows the last escaped character, or the whole string if there was none. run
	// may equal s.size(), for which substr gives an empty view.
	appendLogEscaped(out, std::string_view(s).substr(run));
	out += '"';
}

void appendIp4(std::string& out, Be32 a)
{
	char text[INET_ADDRSTRLEN];
	// inet_ntop reads the address from memory in network order, which is how Be32 holds it, so no
	// byte swap is needed.
	out += inet_ntop(AF_INET, &a.value, text, sizeof text);
}

// each is given one element and must append its text to the same out itself; only the brackets and
// separators are written here.
template <class T, class Fn>
void appendList(std::string& out, const std::vector<T>& values, Fn each)
{
	out += '[';
	for (size_t i = 0; i < values.size(); ++i) {
		if (i)
			out += ", ";
		each(values[i]);
	}
	out += ']';
}

// Declared ahead because dumpField and dumpFields call each other for nested messages.
void dumpFields(std::string& out, const message& m, const std::string& indent);

// Writes indent, key, kind and value. The kind picks the alternative to read, and std::get throws
// if the value holds another one, so the two must agree. Single-line kinds break out of the switch
// to the shared newline at the end; the message kinds write their own line ends and return.
void dumpField(std::string& out, const message::Field& f, const std::string& indent)
{
	out += indent;
	out += hexNumber(f.key);
	out += ' ';
	out += kindName(f.kind);
	out += ' ';
	const message::Value& v = f.value;
	switch (f.kind) {
	case FieldKind::U32:
		out += std::to_string(std::get<uint32_t>(v));
		break;
	case FieldKind::U64:
		out += std::to_string(std::get<uint64_t>(v));
		break;
	case FieldKind::Bool:
		out += std::get<bool>(v) ? "true" : "false";
		break;
	case FieldKind::String:
		appendQuoted(out, std::get<std::string>(v));
		break;
	case FieldKind::Raw: {
		const std::string& bytes = std::get<std::string>(v);
		// Without this mark an empty value would leave nothing after the kind.
		if (bytes.empty())
			out += "(empty)";
		appendHex(out, bytes);
		break;
	}
	case FieldKind::Be32:
		appendIp4(out, std::get<Be32>(v));
		break;
	case FieldKind::Addr6: {
		char text[INET6_ADDRSTRLEN];
		out += inet_ntop(AF_INET6, std::get<Addr6>(v).bytes.data(), text, sizeof text);
		break;
	}
	case FieldKind::U32Array:
		appendList(out, std::get<std::vector<uint32_t>>(v), [&](uint32_t x) { out += std::to_string(x); });
		break;
	case FieldKind::U64Array:
		appendList(out, std::get<std::vector<uint64_t>>(v), [&](uint64_t x) { out += std::to_string(x); });
		break;
	case FieldKind::Be32Array:
		appendList(out, std::get<std::vector<Be32>>(v), [&](Be32 x) { appendIp4(out, x); });
		break;
	case FieldKind::StringArray:
		appendList(out, std::get<std::vector<std::string>>(v), [&](const std::string& s) { appendQuoted(out, s); });
		break;
	case FieldKind::Message: {
		const message& nested = std::get<std::vector<message>>(v).front();
		if (nested.empty()) {
			out += "{}\n";
			return;
		}
		out += "{\n";
		dumpFields(out, nested, indent + kStep);
		out += indent + "}\n";
		return;
	}
	case FieldKind::MessageArray: {
		const auto* flat = std::get_if<FlatMessages>(&v);
		// Kept in a local of its own so that list below can refer to it for the whole loop; it
		// stays empty when the messages are already held whole.
		const std::vector<message> unpacked = flat ? flat->unpack() : std::vector<message>{};
		const auto& list = flat ? unpacked : std::get<std::vector<message>>(v);
		out += '[' + std::to_string(list.size()) + "]\n";
		std::string inner = indent + kStep;
		for (size_t i = 0; i < list.size(); ++i) {
			// With an empty indent, the [0] and its closing brace stand two spaces in and the
			// element's fields four.
			out += inner + '[' + std::to_string(i) + ']';
			if (list[i].empty()) {
				out += " {}\n";
				continue;
			}
			out += " {\n";
			dumpFields(out, list[i], inner + kStep);
			out += inner + "}\n";
		}
		return;
	}
	}
	out += '\n';
}

void dumpFields(std::string& out, const message& m, const std::string& indent)
{
	for (const message::Field& f : m)
		dumpField(out, f, indent);
}

}  // namespace

// An empty message gives an empty string here, whereas a nested empty one is shown as {}.
std::string message::dump2(const std::string& indent) const
{
	std::string out;
	dumpFields(out, *this, indent);
	return out;
}

}  // namespace zt
