// Which label template an element of a network map shows, how often its
// expressions are evaluated again, and how full a link element's link is.
// Pure functions of the objects; element_labels.h keeps them running.
#pragma once

#include <cstdint>
#include <string>

#include "server/labels/template_vars.h"

class Link;
class LinkType;
class NetworkMap;
class NetworkMapElement;
class ServerConfiguration;

// An interval of 0 everywhere would evaluate without pause (and poll a link
// without time passing): it stands for this many seconds instead.
constexpr uint32_t kFallbackLabelRefreshSeconds = 10;

// The element's own name when it says so; else the map's template of the
// element's kind when the map uses its own, else the configuration's. A
// simple link (link held and masteringType 0) shows nothing.
std::string labelTemplateText(const NetworkMapElement& element, const NetworkMap* map, const Link* link,
	const ServerConfiguration& config);
// Milliseconds between evaluations: the element's, else the map's, else the
// configuration's labelRefreshInterval (seconds), the first that is not 0.
uint32_t labelRefreshMs(const NetworkMapElement* element, const NetworkMap* map, const ServerConfiguration* config);
// Per cent of the link's speed its busier direction uses (64 bits; 0 when no
// speed is known): the SNMP row's rates and speed replace the router's, and
// the link type's snmpSpeed, then the link's own speed, replace the
// interface's speed.
uint64_t linkUsagePercent(const Link& link, const LinkType* type, const LinkInterface& interface);
