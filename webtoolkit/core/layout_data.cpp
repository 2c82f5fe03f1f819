/*
 * Builds layout data from XML. The element's "type" picks the class, then each "property" child is
 * turned into an index and handed to the virtual parseProperty. A class takes the indices it knows
 * and passes the rest to its base, ending in LayoutData, which drops what is left. Values are made
 * by the shared property readers and kept in counted references.
 */
#include "webtoolkit/core/layout_data.h"

#include "webtoolkit/core/property_names.h"
#include "webtoolkit/core/property_readers.h"

namespace ovk {

namespace {

// Takes what a reader made (count 0) as the type a field holds; a value of
// another type is dropped.
template <class T> Reference<T> readAs(PeerValueFunc reader, XMLNode* property)
{
	// Holding the value here frees it on return if the cast fails; otherwise the returned
	// reference is taken first and keeps it alive.
	Reference<OVKObject> value = reader(property);
	return Reference<T>(dynamic_cast<T*>(value.get()));
}

// The names match what getClassName() gives for each class. Plain "LayoutData" is not among them
// and yields null, like any unknown type.
LayoutData* newOfType(const std::string& type)
{
	if (type == "CellLayoutData")
		return new CellLayoutData();
	if (type == "SplitPaneLayoutData")
		return new SplitPaneLayoutData();
	if (type == "ColumnLayoutData")
		return new ColumnLayoutData();
	if (type == "RowLayoutData")
		return new RowLayoutData();
	if (type == "GridLayoutData")
		return new GridLayoutData();
	if (type == "TableLayoutData")
		return new TableLayoutData();
	if (type == "TabPaneLayoutData")
		return new TabPaneLayoutData();
	return nullptr;
}

} // namespace

LayoutData* LayoutData::createFromXML(XMLNode* element)
{
	if (!element)
		return nullptr;
	LayoutData* data = newOfType(element->getAttr("type"));
	XMLNode* properties = element->getChildElementByTagName("properties");
	// The object is made before "properties" is looked at, so either one may be missing here;
	// deleting null does nothing.
	if (!data || !properties) {
		delete data; // never counted: nobody else holds it
		return nullptr;
	}
	// parseProperty is virtual, so a GridLayoutData gets its spans although parse() belongs to the
	// base.
	data->parse(properties->getChildElementsByTagName("property"));
	return data;
}

void LayoutData::parse(const std::vector<Reference<XMLNode>>& properties)
{
	for (const Reference<XMLNode>& property : properties)
		parseProperty(propertyName2Index(property->getAttr("name")), property.get());
}

void LayoutData::parseProperty(int index, XMLNode* property)
{
	switch (index) {
	// Assigned whatever the reader gives: a value that is missing or of the wrong type clears the
	// field.
	case prop::ALIGNMENT: alignment_ = readAs<Alignment>(AlignmentPeer::getValue, property); break;
	case prop::BACKGROUND: background_ = readAs<Color>(ColorPeer::getValue, property); break;
	case prop::BACKGROUND_IMAGE: backgroundImage_ = readAs<FillImage>(FillImagePeer::getValue, property); break;
	case prop::INSETS: insets_ = readAs<Insets>(InsetsPeer::getValue, property); break;
	default: break;
	}
}

void RowLayoutData::parseProperty(int index, XMLNode* property)
{
	// CellLayoutData has no parseProperty of its own, so the other indices end up in LayoutData's.
	if (index == prop::WIDTH)
		width_ = readAs<Extent>(ExtentPeer::getValue, property);
	else
		CellLayoutData::parseProperty(index, property);
}

void ColumnLayoutData::parseProperty(int index, XMLNode* property)
{
	if (index == prop::HEIGHT)
		height_ = readAs<Extent>(ExtentPeer::getValue, property);
	else
		CellLayoutData::parseProperty(index, property);
}

void GridLayoutData::parseProperty(int index, XMLNode* property)
{
	if (index != prop::COLUMN_SPAN && index != prop::ROW_SPAN) {
		CellLayoutData::parseProperty(index, property);
		return;
	}
	Reference<OVKObject> span = IntegerPeer::getValue(property);
	// An unreadable span keeps the earlier one, which is 1 in a new object, unlike the reference
	// fields, which are cleared.
	if (span)
		(index == prop::COLUMN_SPAN ? columnSpan_ : rowSpan_) = span->intValue();
}

void SplitPaneLayoutData::parseProperty(int index, XMLNode* property)
{
	switch (index) {
	case prop::MAXIMUM_SIZE: maximumSize_ = readAs<Extent>(ExtentPeer::getValue, property); break;
	case prop::MINIMUM_SIZE: minimumSize_ = readAs<Extent>(ExtentPeer::getValue, property); break;
	case prop::OVERFLOW: {
		// A word other than these three leaves overflow_ as it was, OVERFLOW_AUTO in a new object.
		std::string word = property->getAttr("value");
		if (word == "OVERFLOW_AUTO")
			overflow_ = OVERFLOW_AUTO;
		else if (word == "OVERFLOW_HIDDEN")
			overflow_ = OVERFLOW_HIDDEN;
		else if (word == "OVERFLOW_SCROLL")
			overflow_ = OVERFLOW_SCROLL;
		break;
	}
	default: LayoutData::parseProperty(index, property); break;
	}
}

void TabPaneLayoutData::parseProperty(int index, XMLNode* property)
{
	if (index == prop::TITLE)
		title_ = property->getAttr("value");
	else
		LayoutData::parseProperty(index, property);
}

OVKObject* LayoutDataPeer::getValue(XMLNode* property)
{
	// Without a "layout-data" child, createFromXML gets null and returns null.
	return property ? LayoutData::createFromXML(property->getChildElementByTagName("layout-data")) : nullptr;
}

} // namespace ovk
