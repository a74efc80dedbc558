// The program's own version texts, as the build gives them: the product name, the file
// version and the legal notice. The banner and the about box show them.
#pragma once

#include <optional>
#include <string>

namespace zl::win {

struct VersionBlock {
  std::optional<std::string> product_name, file_version, legal_copyright;
};

class ZLVer {
 public:
  ZLVer();  // the program's own block
  explicit ZLVer(VersionBlock block) : block_(std::move(block)) {}
  // The product name without any double quote.
  std::optional<std::string> GetProductName() const;
  std::optional<std::string> GetFileVersion() const { return block_.file_version; }
  std::optional<std::string> GetLegalCopyright() const { return block_.legal_copyright; }

 private:
  VersionBlock block_;
};

}  // namespace zl::win
