// The expat side of XmlReader: the piecewise parse loop and the element and
// character-data handlers that build one node per object element.
#include "server/xmlimport/xml_reader.h"

#include <algorithm>
#include <cstring>
#include <fstream>

namespace {

constexpr const char* kRootTag = "wardex";
constexpr size_t kTextMinimum = 16;
constexpr size_t kTextDoublingLimit = 1 << 20;  // above this the buffer grows by an eighth

// Depths of the export's elements (the depth counts the elements open
// before the one that starts).
constexpr uint32_t kRootDepth = 0;
constexpr uint32_t kObjectDepth = 1;
constexpr uint32_t kFieldDepth = 2;

}  // namespace

XmlReader::XmlReader(std::unique_ptr<std::istream> input) : input_(std::move(input)) {}

ref<XmlReader> XmlReader::openFile(const std::string& path)
{
	return ref<XmlReader>(new XmlReader(std::make_unique<std::ifstream>(path, std::ios::binary)));
}

XmlReader::~XmlReader() { finishParser(); }

void XmlReader::finishParser()
{
	if (parser_)
		XML_ParserFree(parser_);
	parser_ = nullptr;
}

bool XmlReader::next(ref<XmlNode>& node)
{
	if (!done_ && completed_.empty())
		parseStep();
	if (!error_.empty() || completed_.empty())
		return false;
	node = completed_.front();
	completed_.pop_front();
	return true;
}

void XmlReader::fail(const std::string& reason, const std::string& detail)
{
	if (!error_.empty())
		return;
	unsigned long line = parser_ ? XML_GetCurrentLineNumber(parser_) : 0;
	unsigned long column = parser_ ? XML_GetCurrentColumnNumber(parser_) : 0;
	error_ = reason + " (" + std::to_string(line) + ":" + std::to_string(column) + ")" + detail;
	if (parser_)
		XML_StopParser(parser_, XML_FALSE);
}

void XmlReader::start()
{
	started_ = true;
	parser_ = XML_ParserCreate(nullptr);
	if (!parser_) {
		error_ = "xml parse failed (no parser)";
		done_ = true;
		return;
	}
	// No external entity is ever read: no handler for them, no parameter
	// entities. Expat's limits on entity amplification stay as they are.
	XML_SetParamEntityParsing(parser_, XML_PARAM_ENTITY_PARSING_NEVER);
	XML_SetUserData(parser_, this);
	XML_SetElementHandler(parser_, onStart, onEnd);
	XML_SetCharacterDataHandler(parser_, onCharacters);
	depth_ = 0;
	bytesRead_ = 0;
	scan_ = MarkupScan(kMaxObjectText);
	held_.clear();
	heldFrom_ = 0;
	text_.clear();
	error_.clear();
	newXmlNode(current_);
}

void XmlReader::parseStep()
{
	if (!started_)
		start();
	if (done_)
		return;
	char piece[kReadPiece];
	while (input_ && input_->good()) {
		input_->read(piece, sizeof piece);
		std::streamsize n = input_->gcount();
		if (n <= 0)
			break;
		bytesRead_ += uint64_t(n);
		// Expat reads a piece of markup again from its start at every call
		// until it is whole, so a long one handed over as it comes costs the
		// square of its length: each goes to expat once, whole.
		if (!scan_.follow(piece, size_t(n))) {
			failMarkupTooLarge();
			break;
		}
		held_.append(piece, size_t(n));
		if (!feedWhatIsWhole())
			break;
		if (!completed_.empty())
			return;
	}
	if (bytesRead_ > 0 && error_.empty() && !held_.empty() &&
		XML_Parse(parser_, held_.data(), int(held_.size()), XML_FALSE) != XML_STATUS_OK)
		fail("xml parse failed");
	if (bytesRead_ > 0 && error_.empty() && XML_Parse(parser_, nullptr, 0, XML_TRUE) != XML_STATUS_OK)
		fail("xml final parse failed");
	held_ = std::string();
	if (bytesRead_ == 0 && error_.empty())
		error_ = "xml store empty";
	finishParser();
	done_ = true;
}

bool XmlReader::feedWhatIsWhole()
{
	uint64_t whole = scan_.open() == MarkupScan::Kind::None ? scan_.followed() : scan_.openedAt();
	auto bytes = size_t(whole - heldFrom_);
	if (bytes == 0)
		return true;
	if (XML_Parse(parser_, held_.data(), int(bytes), XML_FALSE) != XML_STATUS_OK) {
		// A handler's reason, recorded first, stands.
		fail("xml parse failed");
		return false;
	}
	held_.erase(0, bytes);
	heldFrom_ = whole;
	// What a long piece of markup took goes back once it has passed.
	if (held_.capacity() > 2 * kReadPiece && held_.size() <= kReadPiece)
		held_.shrink_to_fit();
	return true;
}

// The markup is named by what it is and where: inside an object (or in the
// start tag of one) the object is named.
void XmlReader::failMarkupTooLarge()
{
	const char* what = "one declaration";
	switch (scan_.open()) {
	case MarkupScan::Kind::Tag:
		what = "one tag";
		break;
	case MarkupScan::Kind::Comment:
		what = "one comment";
		break;
	case MarkupScan::Kind::Instruction:
		what = "one processing instruction";
		break;
	default:
		break;
	}
	if (scan_.open() == MarkupScan::Kind::Tag && depth_ == kObjectDepth)
		objectType_ = scan_.tagName();
	failTooLarge("an object too large to store: more than " + std::to_string(kMaxObjectText) + " bytes in " + what +
		", where an object's row holds at most " + std::to_string(kMaxRowBytes) + " bytes");
}

void XmlReader::startElement(const char* tag)
{
	if (depth_ == kRootDepth) {
		if (std::string(tag) != kRootTag)
			fail("not a wardex export file");
	} else if (depth_ == kObjectDepth) {
		newXmlNode(current_);
		XmlNode::setAttribute(current_, kStrippedTypeAttribute, tag);
		objectType_ = tag;
		objectText_ = 0;
	} else if (depth_ == kFieldDepth) {
		takeObjectText(std::strlen(tag));
		field_ = tag;
		text_.clear();
		inFileData_ = objectType_ == kFileType && field_ == kFileDataField;
		fileDataText_ = 0;
	} else {
		fail("too deep");
	}
	depth_++;
}

void XmlReader::endElement()
{
	if (depth_ == 0)
		return;
	depth_--;
	if (depth_ == kObjectDepth) {
		completed_.push_back(current_);
		newXmlNode(current_);
	} else if (depth_ == kFieldDepth) {
		XmlNode::setAttribute(current_, field_, text_);
		text_.clear();
		inFileData_ = false;
	}
}

void XmlReader::characters(const char* data, int length)
{
	// Only a field element's own text counts.
	if (depth_ != kFieldDepth + 1 || length <= 0)
		return;
	if (!(inFileData_ ? takeFileData(size_t(length)) : takeObjectText(size_t(length))))
		return;
	size_t need = text_.size() + size_t(length);
	if (need > text_.capacity()) {
		size_t room = std::max(text_.capacity(), kTextMinimum);
		while (room < need)
			room = room < kTextDoublingLimit ? room * 2 : room + room / 8;
		text_.reserve(room);
	}
	text_.append(data, size_t(length));
}

// Counts bytes of the current object element; false (with the reason
// recorded) once they pass the bound, before anything more is held.
bool XmlReader::takeObjectText(size_t bytes)
{
	objectText_ += bytes;
	if (objectText_ <= kMaxObjectText)
		return true;
	failTooLarge("an object too large to store: more than " + std::to_string(kMaxObjectText) +
		" bytes of field text, where an object's row holds at most " + std::to_string(kMaxRowBytes) + " bytes");
	return false;
}

// Counts bytes of a File's data, bounded apart from its row's fields.
bool XmlReader::takeFileData(size_t bytes)
{
	fileDataText_ += bytes;
	if (fileDataText_ <= kMaxFileDataText)
		return true;
	failTooLarge("an object too large to store: more than " + std::to_string(kMaxFileDataText) +
		" bytes of text in a file's data");
	return false;
}

void XmlReader::failTooLarge(const std::string& reason)
{
	objectTooLarge_ = error_.empty();
	std::string object = objectText();
	fail(reason, object.empty() ? "" : " in " + object);
}

// The current object as far as it was read: its type, then its id, or its
// name (shortened) when the id has not come yet.
std::string XmlReader::objectText() const
{
	constexpr size_t kNameShown = 30;
	std::string text = objectType_;
	if (auto id = current_->findAttribute("sys-id"); id && !id->empty())
		return text + " " + id->substr(0, kNameShown);
	if (auto name = current_->findAttribute("sys-name"); name && !name->empty())
		return text + " \"" + (name->size() > kNameShown ? name->substr(0, kNameShown) + "..." : *name) + "\"";
	return text;
}

// Once an error is recorded, what expat still delivers is ignored.
void XMLCALL XmlReader::onStart(void* self, const XML_Char* tag, const XML_Char**)
{
	auto* reader = static_cast<XmlReader*>(self);
	if (reader->error_.empty())
		reader->startElement(tag);
}

void XMLCALL XmlReader::onEnd(void* self, const XML_Char*)
{
	auto* reader = static_cast<XmlReader*>(self);
	if (reader->error_.empty())
		reader->endElement();
}

void XMLCALL XmlReader::onCharacters(void* self, const XML_Char* data, int length)
{
	auto* reader = static_cast<XmlReader*>(self);
	if (reader->error_.empty())
		reader->characters(data, length);
}
