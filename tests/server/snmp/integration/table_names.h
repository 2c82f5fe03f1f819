// The names the server gives the SNMP tables the black-box tests look up.
#pragma once

#include <string>

namespace wardex::test {

inline const std::string kInterfaceTable = "Snmp Interface table 1.3.6.1.2.1.2.2.1";

}  // namespace wardex::test
