// Inside view of the ICU layer: whether it was built in, and the two messages
// the national-data routines print.
#pragma once

namespace kelmo {

// True in a build with ICU (AicuInit can then load it).
bool icu_compiled_in();
// Message 2029, "Using %s requires ICU libraries.\n", with what, on the
// error output.
void report_icu_required(const char *what);
// Message 2019, "ICU conversion error: %s\n", on the error output.
void report_icu_conversion_error(const char *text);

// The text the ICU routines report when they are absent.
inline constexpr const char *kNationalData = "NATIONAL data";

}  // namespace kelmo
