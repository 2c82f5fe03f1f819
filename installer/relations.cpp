/*
 * Decides how two packages relate from their names, version ranges, provided names and bundle
 * members. The range tests at the top serve dependsOn and conflictsWith, which also recurse into
 * members, so a bundle answers for what it holds. Both are directional: swapping the arguments can
 * change the answer.
 */
#include "installer/relations.h"

namespace installer {

bool rangesOverlap(const DependencyRef& a, const DependencyRef& b)
{
	// A maximum of 0 means no upper limit: 5 to 0 overlaps 7 to 9, but not 1 to 4.
	return a.name == b.name && !(a.minVersion != 0 && b.maxVersion != 0 && b.maxVersion < a.minVersion) &&
		!(a.maxVersion != 0 && a.maxVersion < b.minVersion);
}

bool satisfies(const PackageInfo& p, const DependencyRef& r)
{
	return p.name == r.name && p.version >= r.minVersion && (r.maxVersion == 0 || p.version <= r.maxVersion);
}

bool providesRef(const PackageInfo& p, const DependencyRef& r)
{
	for (const DependencyRef& e : p.provides)
		if (rangesOverlap(e, r))
			return true;
	return false;
}

bool hasName(const PackageInfo& p, const DependencyRef& r)
{
	if (p.name == r.name)
		return true;
	for (const auto& m : p.members)
		if (m->name == r.name)
			return true;
	return false;
}

bool dependsOn(const PackageInfo& a, const PackageInfo& b)
{
	for (const DependencyRef& d : a.deps)
		if (satisfies(b, d) || providesRef(b, d))
			return true;
	for (const auto& m : b.members)
		if (dependsOn(a, *m))
			return true;
	for (const auto& m : a.members)
		if (dependsOn(*m, b))
			return true;
	return false;
}

bool conflictsWith(const PackageInfo& a, const PackageInfo& b)
{
	if (a.isPlaceholder() || b.isPlaceholder())
		return false;
	for (const DependencyRef& c : a.conflicts)
		if (satisfies(b, c))
			return true;
	// From here the first matching provided name settles the answer, and later checks are skipped.
	for (const DependencyRef& e : b.provides)
		if (e.name == a.name)
			return e.flags < 0;
	for (const DependencyRef& f : a.provides) {
		if (f.name == b.name)
			return f.flags >= 0;
		// For a name both provide, the lower flags lose: with 1 in a and 0 in b, a conflicts with
		// b but not the reverse.
		for (const DependencyRef& e : b.provides)
			if (e.name == f.name)
				return e.flags < f.flags;
	}
	for (const DependencyRef& c : a.conflicts)
		if (providesRef(b, c))
			return true;
	for (const auto& m : b.members)
		if (m->name == a.name)
			return true;
	for (const auto& m : a.members)
		if (conflictsWith(*m, b))
			return true;
	return false;
}

int compareVersions(const PackageInfo& first, const PackageInfo& second)
{
	const PackageInfo* a = &first;
	const PackageInfo* b = &second;
	int sign = 1;
	// Steps into bundles until the names match. For foo 3 against a bundle holding foo 5, the
	// sides swap, sign turns -1, and the result is -1. Unrelated packages give 0 too.
	while (a->name != b->name) {
		const PackageInfo* next = nullptr;
		for (const auto& m : a->members)
			if (!next && m->name == b->name)
				next = m.get();
		if (next) {
			a = next;
			continue;
		}
		for (const auto& m : b->members)
			if (!next && m->name == a->name)
				next = m.get();
		if (!next)
			return 0;
		b = a;
		a = next;
		sign = -sign;
	}
	if (a->version != b->version)
		return a->version > b->version ? sign : -sign;
	if (a->buildTime != b->buildTime)
		return a->buildTime > b->buildTime ? sign : -sign;
	return 0;
}

}  // namespace installer
