// The template variables of label and notification texts: the maps and the
// configuration their placeholders read. The expansion comes with the
// monitoring engine; enabling builds the set once the configuration is loaded.
#pragma once

#include <string>
#include <vector>

#include "base/object/base_object.h"
#include "base/object/refobject.h"
#include "common/msgmap/amsgmap.h"

class TemplateVars : public RefObject {
public:
	// maps: Devices, Device Types, Services, Probes, Network Maps, Notes and
	// Networks, in that order (entries may be null).
	TemplateVars(std::vector<AMsgMap*> maps, BaseObject* config, std::string prefix, std::string suffix)
		: config(config), prefix(std::move(prefix)), suffix(std::move(suffix))
	{
		for (AMsgMap* map : maps)
			this->maps.emplace_back(map);
	}

	std::vector<ref<AMsgMap>> maps;
	ref<BaseObject> config;
	std::string prefix;
	std::string suffix;
};
