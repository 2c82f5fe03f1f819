// XmlReader: reads an XML export of an older version ("wardex" root, one
// element per object, one child element per field) with expat, a piece at a
// time, and hands out each object as an XmlNode as soon as its element
// closes. It reads no external entities and keeps expat's amplification limits.
#pragma once

#include <cstdint>
#include <deque>
#include <istream>
#include <memory>
#include <string>

#include <expat.h>

#include "base/object/refobject.h"
#include "server/xmlimport/xml_node.h"

class XmlReader : public RefObject {
public:
	static constexpr size_t kReadPiece = 4096;  // bytes fed to the parser at a time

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

	// Records "<reason> (<line>:<column>)" at the parser's position, unless an
	// error is already recorded, and stops the parser for good.
	void fail(const std::string& reason);
	uint64_t bytesRead() const { return bytesRead_; }
	bool isDone() const { return done_; }

private:
	void parseStep();
	void start();
	void finishParser();
	void startElement(const char* tag);
	void endElement();
	void characters(const char* data, int length);

	static void XMLCALL onStart(void* self, const XML_Char* tag, const XML_Char** attributes);
	static void XMLCALL onEnd(void* self, const XML_Char* tag);
	static void XMLCALL onCharacters(void* self, const XML_Char* data, int length);

	std::unique_ptr<std::istream> input_;
	XML_Parser parser_ = nullptr;
	bool started_ = false;
	bool done_ = false;
	uint32_t depth_ = 0;    // elements open now
	std::string field_;     // tag of the open field element
	std::string text_;      // its character data so far
	ref<XmlNode> current_;  // the object element being read
	std::string error_;
	std::deque<ref<XmlNode>> completed_;  // oldest first
	uint64_t bytesRead_ = 0;
};
