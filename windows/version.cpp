/*
 * Reads the three build texts with an empty one counting as absent, and hands out the product name
 * with its double quotes removed from a copy.
 */
#include "windows/version.h"

#include <algorithm>

namespace zl::win {

namespace {

std::optional<std::string> Given(const char* value) {
  if (value[0] == '\0') return std::nullopt;
  return std::string(value);
}

}  // namespace

ZLVer::ZLVer() : block_{Given(ZL_PRODUCT_NAME), Given(ZL_FILE_VERSION), Given(ZL_LEGAL_COPYRIGHT)} {}

std::optional<std::string> ZLVer::GetProductName() const {
  std::optional<std::string> name = block_.product_name;
  if (name) name->erase(std::remove(name->begin(), name->end(), '"'), name->end());
  return name;
}

}  // namespace zl::win
