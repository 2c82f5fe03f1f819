// How packages relate: version ranges, requirements met, names provided,
// dependence, conflict and which of two overlapping packages is newer.
#pragma once

#include "installer/package_info.h"

namespace installer {

bool rangesOverlap(const DependencyRef& a, const DependencyRef& b);
bool satisfies(const PackageInfo& p, const DependencyRef& r);
bool providesRef(const PackageInfo& p, const DependencyRef& r);
// p's own name, or one of its members', is r's name.
bool hasName(const PackageInfo& p, const DependencyRef& r);
bool dependsOn(const PackageInfo& a, const PackageInfo& b);
bool conflictsWith(const PackageInfo& a, const PackageInfo& b);
// -1, 0 or 1; a bundle is compared through its member of the other's name.
int compareVersions(const PackageInfo& a, const PackageInfo& b);

}  // namespace installer
