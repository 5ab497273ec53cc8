#include "kutil/kutilc/convert.h"
namespace kutil {
void convert_kx85(const std::string &, ConvertRecord &, const ConvertOptions &) {}
}
