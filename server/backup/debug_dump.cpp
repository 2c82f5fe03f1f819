// The debug command's dumps of the running server's maps and objects.
#include <iostream>

#include "common/maps/catalogue.h"
#include "server/backup/backup_jobs.h"
#include "server/core/server.h"
#include "server/diagnostics/diagnostics.h"

namespace {

std::string pathText(const std::vector<uint32_t>& path)
{
	std::string text = "[";
	for (size_t i = 0; i < path.size(); i++)
		text += (i ? ", " : "") + std::to_string(path[i]);
	return text + "]";
}

}  // namespace

std::string debugDump(Server* server, const std::vector<uint32_t>& path, uint32_t objectId, std::ostream& out)
{
	if (!server)
		return "the server is not running";
	out << "Server: debug " << pathText(path) << " " << objectId << std::endl;
	MapCatalogue* catalogue = server->catalogue();
	if (!catalogue || !catalogue->root())
		return "the server has no maps";
	if (path.empty()) {
		dumpMap(out, *catalogue->root());
		return "";
	}
	AMsgMap* map = server->findMap(path.front());
	if (!map) {
		std::string failure = "could not find handler " + pathText(path);
		out << "Server: " << failure << std::endl;
		return failure;
	}
	if (path.size() == 1) {
		dumpMap(out, *map);
		return "";
	}
	for (size_t i = 1; i < path.size(); i++) {
		out << "obj " << path[i] << " ";
		dumpObject(out, map->find(path[i]));
		out << std::endl;
	}
	return "";
}
