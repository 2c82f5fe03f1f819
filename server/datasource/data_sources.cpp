// Data sources: applying a source to the chart manager, its evaluation timer,
// samples and the owner bookkeeping that keeps one series per owner.
#include "server/datasource/data_sources.h"

#include <cstdio>

#include "base/object/check.h"
#include "platform/courier/clock.h"
#include "platform/courier/errors.h"
#include "platform/courier/lstream.h"

namespace {

constexpr const char* kIntervalText = "error";  // a zero functionInterval

}  // namespace

DataSourceWork::DataSourceWork() = default;

DataSourceWork::~DataSourceWork() = default;

// A sample: ignored while disabled; otherwise charted, kept as the last
// value ("%G", empty for kChartNoValue) and reported without storing.
void DataSourceWork::addValue(uint32_t time, double value)
{
	if (!enabled || !map_ || !charts_)
		return;
	charts_->add(id, time, value);
	lastValueTime = time;
	if (value == kChartNoValue) {
		lastValue.clear();
	} else {
		char text[64];
		std::snprintf(text, sizeof(text), "%G", value);
		lastValue = text;
	}
	// Status fields: subscribers see them, the store never holds them.
	map_->objectChanged(this, false);
}

// An owner's name and unit (a renamed service, a probe's new unit): when
// either differs both are set, stored and reported. Returns whether.
bool DataSourceWork::setNameAndUnit(const std::string& newName, const std::string& newUnit)
{
	if (name == newName && unit == newUnit)
		return false;
	name = newName;
	unit = newUnit;
	if (map_)
		map_->objectChanged(this, true);
	return true;
}

// Registers with the chart manager; an enabled function or snmp oid source
// takes its first step at once and then one every functionInterval seconds.
void DataSourceWork::apply(SrvDataSources& owner)
{
	map_ = &owner;
	halt();
	charts_ = &owner.charts();
	evaluator_ = &owner.evaluator();
	charts_->registerSource(id,
		ChartKeepTimes::resolve(owner.defaultKeepTimes(), keepTimeRaw, keepTime10min, keepTime2hour, keepTime1day));
	if (!enabled || type == kBuiltin)
		return;
	if (type == kFunction) {
		evaluator_->compile(*this);
		compiled_ = true;
	}
	// A stored source may predate the interval rule; it is charted, not run.
	if (functionInterval != 0)
		evaluateNow();
}

void DataSourceWork::halt()
{
	if (timer_)
		timer_->stop();
	if (compiled_ && evaluator_)
		evaluator_->drop(*this);
	compiled_ = false;
}

void DataSourceWork::evaluateNow()
{
	// Re-armed first: the evaluation may change or disable the source.
	if (!timer_)
		timer_ = std::make_unique<zt::Timer>([this] { evaluateNow(); });
	timer_->start(std::chrono::seconds(functionInterval));
	// Only function sources compute a value here; an SNMP OID source keeps its timer alone.
	if (type == kFunction && compiled_ && evaluator_)
		evaluator_->evaluate(*this);
}

SrvDataSources::SrvDataSources(ChartManager& charts, SourceEvaluator* evaluator)
	: charts_(charts),
	  ownEvaluator_(evaluator ? nullptr : new SourceEvaluator),
	  evaluator_(evaluator ? evaluator : ownEvaluator_.get())
{
}

SrvDataSources::SrvDataSources(ChartManager& charts, std::unique_ptr<SourceEvaluator> evaluator)
	: charts_(charts), ownEvaluator_(std::move(evaluator)), evaluator_(ownEvaluator_.get())
{
}

SrvDataSources::~SrvDataSources() { stop(); }

void SrvDataSources::stop()
{
	for (BaseObject* o = nextById(nullptr); o; o = nextById(o))
		static_cast<DataSourceWork*>(o)->halt();
}

// The source id for ownerID (BADID: a fatal check). id BADID or unknown:
// nullptr. Unowned: it becomes ownerID's. Owned by another: a clone with
// the same name and unit, owned by ownerID; the caller keeps the clone's id.
DataSourceWork* SrvDataSources::getSource(uint32_t id, uint32_t ownerID)
{
	if (id == BADID)
		return nullptr;
	WDX_ASSERT(ownerID != BADID);
	DataSourceWork* source = work(id);
	if (!source)
		return nullptr;
	if (source->ownerID == BADID)
		source->ownerID = ownerID;
	if (source->ownerID == ownerID)
		return source;
	zt::logWarning({},
		"cloning data source, because of multiple owners " + std::to_string(id) + " " +
			std::to_string(source->ownerID) + " " + std::to_string(ownerID) + " " + source->name);
	return newSource(source->name, source->unit, ownerID);
}

DataSourceWork* SrvDataSources::newSource(const std::string& sourceName, const std::string& sourceUnit,
	uint32_t ownerID)
{
	ref<DataSourceWork> source(new DataSourceWork());
	source->name = sourceName;
	source->unit = sourceUnit;
	source->type = DataSourceWork::kBuiltin;
	source->ownerID = ownerID;
	add(source.get());
	source->apply(*this);
	return source.get();
}

void SrvDataSources::applyAll()
{
	charts_.reserveSources(size());
	for (BaseObject* o = nextById(nullptr); o; o = nextById(o))
		static_cast<DataSourceWork*>(o)->apply(*this);
}

zt::message SrvDataSources::onAdd(DataSource* source, DataSource*)
{
	if (source->functionInterval == 0)
		return zt::failedMsg(kIntervalText);
	static_cast<DataSourceWork*>(source)->apply(*this);
	return accept();
}

zt::message SrvDataSources::onSet(DataSource* savedCopy, DataSource* source, DataSource*)
{
	if (source->functionInterval == 0)
		return zt::failedMsg(kIntervalText);
	if (savedCopy->enabled && !source->enabled)
		charts_.add(source->id, uint32_t(zt::wallSeconds()), kChartNoValue);
	static_cast<DataSourceWork*>(source)->apply(*this);
	return accept();
}

void SrvDataSources::onRemoved(DataSource* source)
{
	static_cast<DataSourceWork*>(source)->halt();
	charts_.removeSource(source->id);
}
