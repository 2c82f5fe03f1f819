/*
 * Translates between property names and their numeric indices, in both directions. One table in
 * index order serves both: propertyIndex2Name reads it by position, and propertyName2Index
 * searches a map built from it on first use. A name's position is its index, so inserting or
 * moving an entry renumbers those after it and breaks code that relies on the numbers. Unnamed
 * slots hold their place in the table but cannot be found by name. Unknown input is reported by a
 * special result, -1 or null.
 */
#include "webtoolkit/core/property_names.h"

#include <map>

namespace ovk {

namespace {

// Index order; the three unnamed slots are null.
const char* const kNames[kPropertyCount] = {
	"actionListeners", "activeLinkBackground", "activeLinkBackgroundImage", "activeLinkBorder", "activeLinkEnabled", // 0-4
	"activeLinkFont", "activeLinkForeground", "activeLinkInsets", "activeLinkStyleEnabled", "activeTab", // 5-9
	"alignment", "autoCreateColumnsFromModel", "background", "backgroundImage", "bodyBackgroundColor", // 10-14
	"border", "borderType", "browserInternetExplorer", "browserKonqueror", "browserMozilla", // 15-19
	"browserMozillaFirefox", "browserOpera", "browserSafari", "browserVersionMajor", "browserVersionMinor", // 20-24
	"buttonBackground", "buttonBackgroundImage", "buttonBorder", "buttonForeground", "buttonGroup", // 25-29
	"buttonHeight", "buttonInsets", "buttonSpacing", "buttonWidth", "cellSpacing", // 30-34
	"children", "columnSpan", "columnWidth", "closable", "closeIcon", // 35-39
	"closeIconInsets", "columnModel", "currentPage", "defaultCloseOperation", "defaultContentInsets", // 40-44
	"defaultHeaderRenderer", "defaultRenderer", "disabledBackground", "disabledBackgroundImage", "disabledBorder", // 45-49
	"disabledFont", "disabledForeground", "disabledIcon", "enabled", "expanded", // 50-54
	"expandedStateIcon", "errorMessage", "features", "focusTraversalIndex", "focusedComponent", // 55-59
	"font", "headerVisible", nullptr, "height", "horizontalScroll", // 60-64
	"icon", "iconInsets", "iconTextMargin", "action", "click", // 65-69
	"input_close", "select", "inputTabIndex", "insets", "invalidBackgroundColor", // 70-74
	"invalidEnabled", "foreground", "layoutData", "lazyRender", "lineWrap", // 75-79
	"listCellRenderer", "listData", "listModel", "maxValue", "maxIconHeight", // 80-84
	"maxIconWidth", "maximumHeight", "maximumLength", "maximumSize", "maximumWidth", // 85-89
	"menuBackground", "menuBackgroundImage", "menuBorder", "menuForeground", "minimumHeight", // 90-94
	"minValue", "minimumSize", "minimumWidth", "modal", "model", // 95-99
	"movable", "navigatorAppCodeName", "navigatorAppName", "navigatorAppVersion", "navigatorCookieEnabled", // 100-104
	"navigatorJavaEnabled", "navigatorLanguage", "navigatorPlatform", "navigatorUserAgent", "notSupportedCssOpacity", // 105-109
	"order", "orientation", "overflow", "pageCount", "pagesBackward", // 110-114
	"pagesForward", "perPage", "positionX", "positionY", "pressedBackground", // 115-119
	"pressedBackgroundImage", "pressedBorder", "pressedEnabled", "pressedFont", "pressedForeground", // 120-124
	"pressedIcon", "pressedSelectedStateIcon", "pressedStateIcon", "proprietaryEventMouseEnterLeaveSupported", "proprietaryIECssExpressionsSupported", // 125-129
	"proprietaryIEOpacityFilterRequired", "proprietaryIEPngAlphaFilterRequired", nullptr, "quirkCssBackgroundAttachmentUseFixed", "quirkCssBorderCollapseFor0Padding", // 130-134
	"quirkCssBorderCollapseInside", "quirkCssPositioningOneSideOnly", "quirkIERepaint", "quirkIESelectListDomUpdate", "quirkIESelectPercentWidth", // 135-139
	"quirkIESelectZIndex", "quirkIETablePercentWidthScrollbarError", "quirkIETextareaNewlineObliteration", "quirkMozillaPerformanceLargeDomRemove", "quirkMozillaTextInputRepaint", // 140-144
	"quirkOperaNoCssText", "quirkSelectRequiresNullOption", "quirkTextareaContent", "remoteHost", "resizable", // 145-149
	nullptr, "rolloverBackground", "rolloverBackgroundImage", "rolloverBorder", "rolloverButtonBackground", // 150-154
	"rolloverButtonBackgroundImage", "rolloverButtonForeground", "rolloverEnabled", "rolloverExpandedStateIcon", "rolloverFont", // 155-159
	"rolloverForeground", "rolloverIcon", "rolloverSelectedStateIcon", "rolloverStateIcon", "rowHeight", // 160-164
	"rowSpan", "screenColorDepth", "screenHeight", "screenWidth", "scrollable", // 165-169
	"selected", "selectedStateIcon", "selectionBackground", "selectionBackgroundImage", "selection", // 170-174
	"selectionEnabled", "selectionFont", "selectionForeground", "selectionModel", "separatorColor", // 175-179
	"separatorHeight", "separatorHorizontalImage", "separatorPosition", "separatorVerticalImage", "separatorWidth", // 180-184
	"showFirst", "showJump", "showLast", "showNavigation", "showPerPage", // 185-189
	"size", "stateAlignment", "stateIcon", "stateMargin", "stateModel", // 190-194
	"statePosition", "style", "styleName", "tabActiveBackground", "tabActiveBackgroundImage", // 195-199
	"tabActiveBorder", "tabActiveFont", "tabActiveForeground", "tabHeight", "tabInactiveBackground", // 200-204
	"tabInactiveBackgroundImage", "tabInactiveBorder", "tabInactiveFont", "tabInactiveForeground", "tabInset", // 205-209
	"tabPosition", "tabSpacing", "tabWidth", "text", "textAlignment", // 210-214
	"textPosition", "title", "titleBackground", "titleBackgroundImage", "titleFont", // 215-219
	"titleForeground", "titleHeight", "titleInsets", "toolTipText", "unselection", // 220-224
	"url", "utcOffset", "verticalScroll", "visible", "width", // 225-229
	"zIndex", "autocorrect", "autocapitalize", // 230-232
};

} // namespace

// Finds the index by an exact, case-sensitive match: "alignment" gives 10 and "zIndex" gives 230,
// but "zindex" gives -1. For a name that is found, propertyIndex2Name turns the result back into
// the same text.
int propertyName2Index(const std::string& name)
{
	// Built once, safely from any thread, and only read afterwards.
	static const std::map<std::string, int> kIndex = [] {
		// Filled as a local and then returned into the const static, so callers see only the
		// finished map. The std::string keys make the lookup compare text rather than the
		// addresses of the literals.
		std::map<std::string, int> index;
		// Skips the null slots, such as 62 between "headerVisible" at 61 and "height" at 63,
		// because a std::string must not be made from a null pointer. emplace does not replace an
		// existing key, so a name entered twice would keep its lower index.
		for (int i = 0; i < kPropertyCount; ++i)
			if (kNames[i])
				index.emplace(kNames[i], i);
		return index;
	}();
	// find leaves the map as it is for an unknown name, which is what allows the map to be const
	// and shared between threads without a lock.
	auto it = kIndex.find(name);
	// Indices start at 0, so -1 cannot be mistaken for one. Passed on to propertyIndex2Name, it
	// gives null.
	return it == kIndex.end() ? -1 : it->second;
}

// The result points to a string literal: it stays valid for the whole run and must not be freed.
// Callers have to check for null before making a string from it.
const char* propertyIndex2Name(int index)
{
	// The range test comes first, so the table is not read outside its bounds. An index in range
	// can still give null: 149 is "resizable", but 150 has no name.
	return index >= 0 && index < kPropertyCount ? kNames[index] : nullptr;
}

} // namespace ovk
