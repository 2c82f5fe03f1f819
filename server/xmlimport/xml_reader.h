// XmlReader: reads an XML export of an older version ("wardex" root, one
// element per object, one child element per field) with expat, a piece at a
// time, and hands out each object as an XmlNode as soon as its element
// closes. It reads no external entities and keeps expat's amplification limits,
// and stops at an object element too large to be stored, before holding it.
// A tag, comment or processing instruction reaches expat whole, once, and is
// bounded as an object's text is.
#pragma once

#include <cstdint>
#include <deque>
#include <istream>
#include <memory>
#include <string>

#include <expat.h>

#include "base/object/refobject.h"
#include "common/msgmap/row_store.h"
#include "server/xmlimport/markup_scan.h"
#include "server/xmlimport/xml_node.h"

class XmlReader : public RefObject {
public:
	static constexpr size_t kReadPiece = 4096;  // bytes fed to the parser at a time
	// Bytes of field names and texts one object element may hold (a File's
	// data apart, below). The text
	// forms take more bytes than the values they stand for (an escaped byte
	// three, a number or address up to four a byte), never eight times as
	// many: an element past this could never be stored as one object's row.
	static constexpr size_t kMaxObjectText = 8 * kMaxRowBytes;
	// Bytes of text of a File's "data" element, which is no part of the
	// row: its content is written below files/. MIB files and packages of
	// a few MiB are what exports carry; an escaped byte takes up to three
	// bytes of text, and the text and its decoded copy are held together
	// while the file is written, so 16 MiB of text costs at most about
	// 32 MiB for that moment, which a router can spare.
	static constexpr size_t kMaxFileDataText = size_t(16) << 20;
	static constexpr const char* kFileType = "File";
	static constexpr const char* kFileDataField = "data";

	// Reads input (owned) from its current position.
	explicit XmlReader(std::unique_ptr<std::istream> input);
	// A reader of the file at path, opened for a plain read; an unreadable
	// file reads as empty ("xml store empty").
	static ref<XmlReader> openFile(const std::string& path);
	~XmlReader() override;
	XmlReader(const XmlReader&) = delete;
	XmlReader& operator=(const XmlReader&) = delete;

	// The next completed object; false at the end or once an error is recorded.
	virtual bool next(ref<XmlNode>& node);
	// Empty while no error has been recorded.
	virtual const std::string& errorText() const { return error_; }

	// Records "<reason> (<line>:<column>)<detail>" at the parser's position,
	// unless an error is already recorded, and stops the parser for good.
	void fail(const std::string& reason, const std::string& detail = "");
	uint64_t bytesRead() const { return bytesRead_; }
	// Whether the reading stopped at an object element too large to store:
	// the file is an export then, whatever else it holds.
	bool objectTooLarge() const { return objectTooLarge_; }
	bool isDone() const { return done_; }

private:
	void parseStep();
	// Hands expat what came before the markup still open; false once expat refused.
	bool feedWhatIsWhole();
	void failMarkupTooLarge();
	void start();
	void finishParser();
	void startElement(const char* tag);
	void endElement();
	void characters(const char* data, int length);
	bool takeObjectText(size_t bytes);
	bool takeFileData(size_t bytes);
	void failTooLarge(const std::string& reason);
	std::string objectText() const;

	static void XMLCALL onStart(void* self, const XML_Char* tag, const XML_Char** attributes);
	static void XMLCALL onEnd(void* self, const XML_Char* tag);
	static void XMLCALL onCharacters(void* self, const XML_Char* data, int length);

	std::unique_ptr<std::istream> input_;
	XML_Parser parser_ = nullptr;
	bool started_ = false;
	bool done_ = false;
	uint32_t depth_ = 0;       // elements open now
	std::string field_;        // tag of the open field element
	std::string text_;         // its character data so far
	size_t objectText_ = 0;    // bytes of field names and texts of the current object
	std::string objectType_;   // the current object element's tag
	bool inFileData_ = false;  // the open field is a File's data: counted apart
	size_t fileDataText_ = 0;  // bytes of that field's text
	bool objectTooLarge_ = false;
	ref<XmlNode> current_;  // the object element being read
	std::string error_;
	std::deque<ref<XmlNode>> completed_;  // oldest first
	uint64_t bytesRead_ = 0;
	// Bytes read and not yet given to expat (an open piece of markup, which
	// goes to it once whole), and where they begin in the document.
	MarkupScan scan_{kMaxObjectText};
	std::string held_;
	uint64_t heldFrom_ = 0;
};
