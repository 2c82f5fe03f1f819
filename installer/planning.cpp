// Lookups over the installed packages and the planning of their states:
// which candidates of overlapping packages win and in which order, and what
// follows from scheduled uninstalls, enables and disables.
#include "installer/installer.h"

#include "installer/relations.h"

#include <algorithm>

namespace installer {

namespace {

bool overlaps(const PackageInfo& p, const PackageInfo& s)
{
	return hasName(s, DependencyRef{p.name}) || hasName(p, DependencyRef{s.name});
}

}  // namespace

InstalledPackage* Installer::findProvider(const std::string& name)
{
	InstalledPackage* last = nullptr;
	DependencyRef ref{name};
	for (auto& p : installed) {
		if (p->name != name && !providesRef(*p, ref))
			continue;
		if (!p->disabled)
			return p.get();
		last = p.get();
	}
	return last;
}

InstalledPackage* Installer::findConflicting(const PackageInfo& p)
{
	for (auto& i : installed)
		if (!i->disabled && conflictsWith(*i, p))
			return i.get();
	return nullptr;
}

std::vector<InstalledPackage*> Installer::providersOf(const DependencyRef& r, bool includeDisabled)
{
	std::vector<InstalledPackage*> out;
	for (auto& i : installed)
		if (!i->isPlaceholder() && (satisfies(*i, r) || providesRef(*i, r)) && (includeDisabled || !i->disabled))
			out.push_back(i.get());
	return out;
}

int Installer::providerState(const std::vector<InstalledPackage*>& providers)
{
	bool disabledProvider = false;
	for (const InstalledPackage* p : providers) {
		if (p->willBeActive())
			return kAvailable;
		if (p->disabled || p->action == InstalledPackage::kDisable)
			disabledProvider = true;
	}
	return disabledProvider ? kDisabledOnly : kGone;
}

void Installer::selectCandidates(std::list<PackageInfo*>& candidates, unsigned bound, bool report)
{
	const std::vector<PackageInfo*> all(candidates.begin(), candidates.end());
	std::list<PackageInfo*> kept;
	for (PackageInfo* s : all) {
		if (bound != kNoBound && s->version < bound) {
			warning("ommitting package %s: not allowed", s->displayName().c_str());
			continue;
		}
		bool keep = true;
		for (PackageInfo* p : all) {
			if (!keep)
				break;
			if (p == s || !overlaps(*p, *s))
				continue;
			int e = compareVersions(*p, *s);
			if (bound != kNoBound)
				e = -e;
			if (e > 0) {
				keep = false;
				if (report)
					warning(bound == kNoBound ? "omitting package %s: newer package is already provided"
											  : "omitting package %s: older package is already provided",
						s->displayName().c_str());
			} else if (e == 0) {
				keep = s->isBundle && !p->isBundle;
			}
		}
		if (keep)
			kept.push_back(s);
	}
	// Each candidate goes right after the last one it depends on or that
	// conflicts with it, so that its requirements are in place first.
	std::list<PackageInfo*> ordered;
	for (PackageInfo* x : kept) {
		auto at = ordered.end();
		while (at != ordered.begin()) {
			auto e = std::prev(at);
			if (dependsOn(*x, **e) || conflictsWith(**e, *x))
				break;
			at = e;
		}
		ordered.insert(at, x);  // at the front when nothing matched
	}
	candidates = std::move(ordered);
}

}  // namespace installer
