// Planning and carrying out state changes: what a scheduled uninstall,
// enable or disable, or a newly installed package, means for every installed
// package, written through the run's transaction.
#include "installer/installer.h"

#include "installer/relations.h"

namespace installer {

// Keeps q for its dependent: a pending uninstall or disable is cancelled, or a disabled q is
// scheduled for enabling. The action is set before requireFor recurses, so packages that depend on
// each other do not recurse for ever.
void Installer::require(InstalledPackage* q, const InstalledPackage* dependent, int report)
{
	if (q->action == InstalledPackage::kUninstall || q->action == InstalledPackage::kDisable) {
		if (report)
			warning("can not %s %s: %s depends on it", actionWord(q->action), q->displayName().c_str(),
				dependent->name.c_str());
		q->action = InstalledPackage::kNone;
		requireFor(q, report);
	} else if (q->disabled && q->action != InstalledPackage::kEnable) {
		q->action = InstalledPackage::kEnable;
		requireFor(q, report);
	}
}

// Pulls in what p needs, its bundle first and then a provider for each dependency, by way of
// require, which calls back here for whatever it changes.
void Installer::requireFor(InstalledPackage* p, int report)
{
	if (!p->bundleRef.name.empty())
		if (InstalledPackage* b = findInstalled(p->bundleRef.name))
			require(b, p, report);
	for (const DependencyRef& d : p->deps) {
		std::vector<InstalledPackage*> providers = providersOf(d, true);
		if (providerState(providers) == kAvailable)
			continue;
		// With no provider installed p cannot work, so its other dependencies are not pulled in;
		// applyRequirementsOfOthers later schedules p for uninstall.
		if (providers.empty())
			return;
		std::list<InstalledPackage*> candidates(providers.begin(), providers.end());
		selectCandidatesOf(candidates, kNoBound, false);
		// When the selection leaves no provider, nothing can be required.
		if (!candidates.empty())
			require(candidates.front(), p, report);
	}
}

// Settles conflicts between c and the other packages that will be active. One with no action of
// its own is disabled; one that is itself to be enabled keeps its action, and c may have to give
// way to it.
void Installer::resolveConflicts(InstalledPackage* c, int report)
{
	for (auto& other : installed) {
		InstalledPackage* i = other.get();
		if (i == c || !i->willBeActive())
			continue;
		if (conflictsWith(*c, *i)) {
			if (i->action == InstalledPackage::kNone)
				i->action = InstalledPackage::kDisable;
		} else if (c->action == InstalledPackage::kEnable && conflictsWith(*i, *c)) {
			if (i->action == InstalledPackage::kNone)
				i->action = InstalledPackage::kDisable;
		}
		// Both are to be enabled and i conflicts with c: c gives way. One that
		// is enabled already is disabled, else both would stay enabled.
		if (c->action == InstalledPackage::kEnable && i->action == InstalledPackage::kEnable && conflictsWith(*i, *c)) {
			if (report)
				warning("can not enable %s: %s conflicts with it", c->name.c_str(), i->displayName().c_str());
			// A disabled c just stays as it is, while an enabled one needs a real disable.
			c->action = c->disabled ? InstalledPackage::kNone : InstalledPackage::kDisable;
			return;
		}
	}
}

// One change at a time, starting again from the first package after each,
// until every requirement's providers agree with its dependent's state.
bool Installer::applyRequirementsOfOthers()
{
	for (auto& p : installed) {
		for (const DependencyRef& d : p->deps) {
			int state = providerState(providersOf(d, true));
			// An action here only moves on to disable or uninstall, never back, so the caller's
			// loop ends. If A needs B and B needs C, uninstalling an enabled C takes B in one call
			// and A in the next.
			if (state == kGone && p->action != InstalledPackage::kUninstall) {
				p->action = InstalledPackage::kUninstall;
				return true;
			}
			// A disabled package with no action is already in the wanted state; counting it as a
			// change would only cost another round.
			if (state == kDisabledOnly && p->action != InstalledPackage::kUninstall &&
				p->action != InstalledPackage::kDisable && !(p->disabled && p->action == InstalledPackage::kNone)) {
				p->action = InstalledPackage::kDisable;
				return true;
			}
		}
	}
	return false;
}

// Brings each bundle in line with its members once their actions are settled. One active member is
// enough to leave the bundle alone.
void Installer::followBundles()
{
	for (auto& bundle : installed) {
		InstalledPackage* b = bundle.get();
		if (!b->isBundle || b->action == InstalledPackage::kUninstall)
			continue;
		bool activeMember = false, anyRemaining = false;
		for (auto& member : installed) {
			InstalledPackage* m = member.get();
			if (m->isPlaceholder() || m->bundleRef.name != b->name || m == b)
				continue;
			if (m->willBeActive()) {
				activeMember = true;
				break;
			}
			if (m->action == InstalledPackage::kUninstall)
				continue;
			anyRemaining = true;
		}
		if (activeMember)
			continue;
		// Without an active member, an enabled bundle is uninstalled even if disabled members
		// remain; a disabled one with members left stays and only loses a pending enable.
		if (!anyRemaining)
			b->action = InstalledPackage::kUninstall;
		else if (!b->disabled)
			b->action = InstalledPackage::kUninstall;
		else if (b->action == InstalledPackage::kEnable)
			b->action = InstalledPackage::kNone;
	}
}

// Turns the scheduled actions into a consistent plan. The order matters: members take over their
// bundle's action, requirements may cancel or add actions, conflicts disable packages, and only
// then do the effects spread to dependents and bundles. On refusal every action is cleared and
// both lists are left untouched.
bool Installer::planStates(std::list<InstalledPackage*>& removals, std::list<InstalledPackage*>& enables, int report)
{
	for (auto& member : installed) {
		InstalledPackage* m = member.get();
		if (m->bundleRef.name.empty())
			continue;
		InstalledPackage* b = findInstalled(m->bundleRef.name);
		if (!b || b == m)
			continue;
		// A member's own uninstall outranks its bundle's disable, but a bundle's uninstall
		// overrides whatever the member had.
		if (b->action == InstalledPackage::kDisable && m->action != InstalledPackage::kUninstall)
			m->action = InstalledPackage::kDisable;
		else if (b->action == InstalledPackage::kUninstall)
			m->action = InstalledPackage::kUninstall;
		else if (b->action == InstalledPackage::kEnable && m->disabled)
			m->action = InstalledPackage::kEnable;
	}
	for (size_t n = 0; n < installed.size(); ++n)
		if (installed[n]->willBeActive())
			requireFor(installed[n].get(), report);
	for (size_t n = 0; n < installed.size(); ++n)
		if (installed[n]->willBeActive())
			resolveConflicts(installed[n].get(), report);
	while (applyRequirementsOfOthers()) {
	}
	followBundles();

	bool anyActive = false;
	for (auto& p : installed)
		anyActive = anyActive || p->willBeActive();
	// At least one package must remain active; an empty database passes, as there is nothing to
	// lose.
	if (installed.empty() || anyActive) {
		std::list<InstalledPackage*> enabling;
		for (auto& p : installed) {
			if (p->action == InstalledPackage::kUninstall || p->action == InstalledPackage::kDisable)
				removals.push_front(p.get());
			else if (p->action == InstalledPackage::kEnable)
				enabling.push_back(p.get());
		}
		selectCandidatesOf(enabling, kNoBound, false);
		enables.splice(enables.end(), enabling);
		return true;
	}
	for (auto& p : installed)
		p->action = InstalledPackage::kNone;
	if (report)
		error("can not uninstall or disable all packages");
	return false;
}

void Installer::enableAll(FileTransaction& t, const std::list<InstalledPackage*>& enables, int report)
{
	for (InstalledPackage* r : enables) {
		if (report)
			showProgress("enabling " + r->displayName() + "...");
		r->enable(t);
		if (report)
			inform("enabled %s", r->displayName().c_str());
	}
}

// Records the plan in t, removals before enables. False means either that nothing changed or that
// the plan was refused.
bool Installer::applyStates(FileTransaction& t, int report)
{
	std::list<InstalledPackage*> removals, enables;
	if (!planStates(removals, enables, report))
		return false;
	bool changed = !removals.empty() || !enables.empty();
	for (InstalledPackage* r : removals) {
		if (r->action == InstalledPackage::kUninstall) {
			r->uninstall(t);
			// This destroys the package, so r must not be used afterwards; the other pointers in
			// the lists stay valid, since each package is held separately.
			forget(r);
		} else {
			if (report)
				showProgress("disabling " + r->displayName() + "...");
			r->disable(t);
			if (report)
				inform("disabled %s", r->displayName().c_str());
		}
	}
	enableAll(t, enables, report);
	return changed;
}

}  // namespace installer
