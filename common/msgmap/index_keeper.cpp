// Map events turned into the calls that keep an index.
#include "common/msgmap/index_keeper.h"

#include "common/msgmap/amap.h"

ListenerRecord::Callback indexKeeper(const AMap& map, IndexKeeping keeping)
{
	return [&map, keeping = std::move(keeping)](uint32_t event, BaseObject* object) {
		switch (event) {
		case LISTEN_ADDED:
		case LISTEN_CHANGED:
			// A change is told for objects outside any map too; those have no id.
			if (object && object->id != BADID)
				keeping.update(*object);
			break;
		case LISTEN_REMOVED:
			if (object)
				keeping.forget(object->id);
			break;
		case LISTEN_RESET:
			keeping.clear();
			for (BaseObject* o = map.nextById(nullptr); o; o = map.nextById(o))
				keeping.update(*o);
			break;
		default:
			break;
		}
	};
}
