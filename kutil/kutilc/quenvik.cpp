#include "kutil/kutilc/convert.h"
namespace kutil {
void convert_qv(const std::string &, ConvertRecord &, const ConvertOptions &) {}
}
