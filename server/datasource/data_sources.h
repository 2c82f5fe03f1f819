// The server's data sources: DataSourceWork, a "Data Source" with its owner
// and evaluation timer, and SrvDataSources, the Data Sources map that refuses
// a zero interval, feeds the chart manager and gives each owner (a service, a
// link) its own series.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "common/maps/chart_maps.h"
#include "platform/courier/runner.h"
#include "server/dbchart/chart_manager.h"

class DataSourceWork;
class SrvDataSources;

// What a function source needs of the monitoring engine (function_sources.h
// is the server's). The defaults do nothing, so sources run (and are
// charted) without the engine.
class SourceEvaluator {
public:
	virtual ~SourceEvaluator() = default;
	// Compiles source's functionCode for its functionDevice.
	virtual void compile(DataSourceWork&) {}
	// One evaluation; the result comes back through DataSourceWork::addValue.
	virtual void evaluate(DataSourceWork&) {}
	// The compiled expression of source is no longer wanted.
	virtual void drop(DataSourceWork&) {}
};

class DataSourceWork : public DataSource {
public:
	static constexpr uint32_t kBuiltin = 0, kSnmpOid = 1, kFunction = 2;  // DataSourceTypeEnum

	DataSourceWork();
	~DataSourceWork() override;

	// A sample, charted and reported as the last value unless the source is disabled.
	void addValue(uint32_t time, double value);
	// Sets, stores and reports an owner's name and unit when either differs; whether they did.
	bool setNameAndUnit(const std::string& newName, const std::string& newUnit);

	// Runtime state, never stored: who writes this series (BADID: nobody yet).
	uint32_t ownerID = BADID;
	bool isEvaluating() const { return timer_ && timer_->isActive(); }
	bool isCompiled() const { return compiled_; }

private:
	friend class SrvDataSources;
	// Registers with the chart manager; an enabled computed source is
	// evaluated at once and then every functionInterval.
	void apply(SrvDataSources& owner);
	// Stops the evaluation and drops the compiled expression.
	void halt();
	void evaluateNow();

	// Set by apply: the map that reports the source's changes, and the chart
	// manager and evaluator it was handed, so a sample goes straight down to
	// its chart.
	SrvDataSources* map_ = nullptr;
	ChartManager* charts_ = nullptr;
	SourceEvaluator* evaluator_ = nullptr;
	// Only function and SNMP OID sources run one; a builtin source, one for
	// every service, has none.
	std::unique_ptr<zt::Timer> timer_;
	bool compiled_ = false;
};

class SrvDataSources : public DataSources {
public:
	// evaluator nullptr: a do-nothing one. Timers run on the process runner.
	explicit SrvDataSources(ChartManager& charts, SourceEvaluator* evaluator = nullptr);
	// The map owns evaluator (the server's is function_sources.h's).
	SrvDataSources(ChartManager& charts, std::unique_ptr<SourceEvaluator> evaluator);
	~SrvDataSources() override;

	BaseObject* newObject() override { return new DataSourceWork(); }
	DataSourceWork* work(uint32_t id) const { return static_cast<DataSourceWork*>(find(id)); }

	// The configuration's chartValueKeepTime*, for sources whose own is 0, as they are applied.
	void setDefaultKeepTimes(const ChartKeepTimes& keep) { defaults_ = keep; }
	const ChartKeepTimes& defaultKeepTimes() const { return defaults_; }

	// The source id for ownerID, a clone of it when another owns it; none for BADID or an unknown id.
	DataSourceWork* getSource(uint32_t id, uint32_t ownerID);
	// A new builtin source with this name, unit and owner, added and applied.
	DataSourceWork* newSource(const std::string& sourceName, const std::string& sourceUnit, uint32_t ownerID);
	// Applies every source (at start, after loading).
	void applyAll();

	ChartManager& charts() { return charts_; }
	SourceEvaluator& evaluator() { return *evaluator_; }

	// Refuses interval 0 ("error": the loop would never rest); else applies the source.
	zt::message onAdd(DataSource* source, DataSource* successor) override;
	// Refuses interval 0 as add does; disabling writes a gap; the source is applied anew.
	zt::message onSet(DataSource* savedCopy, DataSource* source, DataSource* successor) override;
	// The evaluation stops, the chart manager forgets the source and its values.
	void onRemoved(DataSource* source) override;
	void stop() override;

private:
	ChartManager& charts_;
	std::unique_ptr<SourceEvaluator> ownEvaluator_;
	SourceEvaluator* evaluator_;
	ChartKeepTimes defaults_;
};
