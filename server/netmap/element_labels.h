// The live labels of network map elements: each element's template (from
// label_choice.h) is evaluated for the device it draws, again every refresh
// interval, and the result is expanded with the variables of the objects
// the element holds whenever the evaluation or one of those objects
// changes. An element drawn before its object came starts its label anew
// when the object is added. The element is reported changed only when its
// label or its link's usage did change.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/object/registry.h"
#include "common/msgmap/amap.h"
#include "server/labels/label_rounds.h"
#include "server/labels/label_template.h"
#include "server/netmap/keyed_entries.h"

class AMsgMap;
class NetworkMapElement;

// What a label needs of the Links map: the interface a link's traffic is
// read from (none while the link has no traffic state); and what the Links
// map needs of the elements: which element draws a link.
class LinkInterfaces {
public:
	virtual ~LinkInterfaces() = default;
	virtual std::optional<LinkInterface> linkInterface(uint32_t linkId) const = 0;
	virtual void linkDrawnBy(uint32_t linkId, uint32_t elementId) = 0;
};

// The expression language and the variables labels are made with; either
// may be missing (no Functions map), and then templates stay unevaluated.
struct LabelTools {
	CalcLanguage* language = nullptr;
	const TemplateVars* vars = nullptr;
};

class ElementLabels {
public:
	// elements: the Network Map Elements map; its neighbours give the objects.
	ElementLabels(AMsgMap& elements, std::function<LabelTools()> tools) : elements_(elements), tools_(std::move(tools))
	{
	}

	// Starts the element's label anew: template, evaluator and watches.
	void refresh(NetworkMapElement& element);
	// refresh for every element of the map.
	void refreshMap(uint32_t mapId);
	// The evaluated text expanded again; label and linkUsage set when they differ.
	void update(uint32_t elementId);
	// The element left: its evaluator and watches go.
	void forget(uint32_t elementId);
	void clear();

	// Milliseconds between the element's evaluations (and its link's polls).
	uint32_t refreshMs(const NetworkMapElement& element) const;
	bool evaluates(uint32_t elementId) const;

private:
	struct Live {
		ref<LabelTemplate> evaluator;  // it keeps the evaluated text once it reported one
		// The text without expressions, or the last evaluated one while a
		// new evaluator has reported none; none when empty, as a drawn
		// device's is once its evaluator reported (it keeps the text then).
		std::unique_ptr<std::string> evaluated;
		// The object the element draws, while its changes update the label.
		uint32_t watchedId = BADID;
		TypeIndex watchedType = TypeIndex::Device;
	};
	// The elements drawing the objects of one neighbour map: one listener
	// for all of them, as ten thousand drawn devices would hold ten thousand
	// watches.
	struct Drawing {
		uint32_t id = BADID;  // the element's
		uint32_t objectId = BADID;
		uint64_t key() const { return objectId; }
	};
	struct Drawers {
		AMsgMap* map = nullptr;
		ref<ListenerRecord> listener;
		KeyedEntries<Drawing> elements;  // by element id and by object id
	};
	// The template with its expressions' values.
	static std::string evaluated(const Live& live);
	static void keepEvaluated(Live& live, std::string text);
	AMsgMap* neighbour(TypeIndex type) const;
	BaseObject* held(TypeIndex type, uint32_t id) const;
	void startEvaluator(Live& live, uint32_t elementId, const std::string& text, uint32_t refreshMs, BaseObject* device,
		BaseObject* link);
	void watch(Live& live, uint32_t elementId, TypeIndex type, uint32_t id);
	void unwatch(Live& live, uint32_t elementId);
	// added: the object is new to its map.
	void drawnChanged(TypeIndex type, BaseObject* object, bool added);
	std::string expanded(const NetworkMapElement& element, const std::string& text) const;
	bool updateUsage(NetworkMapElement& element) const;

	AMsgMap& elements_;
	std::function<LabelTools()> tools_;
	LabelTexts texts_;    // outlives the labels in live_
	LabelRounds rounds_;  // outlives the labels in live_
	std::map<TypeIndex, Drawers> drawers_;
	std::unordered_map<uint32_t, Live> live_;  // by element id
};
