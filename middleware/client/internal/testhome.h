// The tests' engine home: a catalog xfdcat makes from the engine's CUSTOMER
// dictionary, its Keldra file with 25 customers, and the data-source
// settings "custds", so that the client and the tool run against the real
// ZLR4 and ODS4. The customers are numbered 100, 200, ... 2500.
#ifndef QMC_TESTHOME_H
#define QMC_TESTHOME_H

#include <string>

namespace qmc_test {

// Makes the home in a fresh temporary folder and points OSTRIVA_HOME and
// the message file at it; returns its path ("" on failure, with the reason
// in *why).
std::string make_home(std::string *why);

// The record of key in the data file as a COBOL program reads it; "" when
// there is none.
std::string keldra_record(const std::string &home, const char *file, const char *key);

}  // namespace qmc_test

#endif
