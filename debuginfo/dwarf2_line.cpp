// The ".debug_line" half of the DWARF 2 reader: each line program is read whole and run;
// its rows become line records of the module of the row's file. Line programs of DWARF
// versions 2 to 4 share this layout (4 adds one header byte); standard opcodes above 9
// are stepped over by the lengths the header gives.
#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "debuginfo/dwarf2.h"
#include "debuginfo/elf_reader.h"
#include "debuginfo/load_progress.h"
#include "debuginfo/modules.h"
#include "debuginfo/object_file.h"
#include "engine/ports.h"
#include "engine/settings.h"

namespace zl {

namespace {

constexpr uint8_t kFirstExtraOpcode = 10;  // opcodes 1 to 9 are DWARF 2's own

enum : uint8_t {
  kCopy = 1,
  kAdvancePc = 2,
  kAdvanceLine = 3,
  kSetFile = 4,
  kSetColumn = 5,
  kNegateStmt = 6,
  kSetBasicBlock = 7,
  kConstAddPc = 8,
  kFixedAdvancePc = 9,
};
enum : uint8_t { kEndSequence = 1, kSetAddress = 2, kDefineFile = 3 };

// One line program. Run: false for a malformed program, a program of another version (the
// reader notes it and goes on with the next) or a full store (*result).
class LineProgram {
 public:
  LineProgram(ByteReader program, uint32_t offset) : r_(program), offset_(offset) {}
  bool Run(int* result);
  bool known_version() const { return known_version_; }

 private:
  bool RunOpcodes(int* result);
  bool ReadHeader();
  bool Row(int* result);
  void ResetRegisters() {
    address_ = 0;
    file_ = 1;
    line_ = 1;
    is_stmt_ = default_is_stmt_;
  }

  ByteReader r_;
  uint32_t offset_;
  uint8_t min_inst_ = 1;
  int8_t line_base_ = 0;
  uint8_t line_range_ = 1;
  uint8_t opcode_base_ = kFirstExtraOpcode;
  bool default_is_stmt_ = true;
  std::array<uint8_t, 256> operand_counts_{};
  struct FileEntry {
    std::string_view name;
    uint32_t directory = 0;  // 0 the compile directory, else include directory n
  };
  // The file as the program names it: its directory (relative ones inside the compile
  // directory) and its name.
  std::string FilePath(const FileEntry& f) const;

  std::vector<std::string_view> directories_;
  std::vector<FileEntry> files_;
  std::string comp_dir_;
  uint32_t address_ = 0, file_ = 1, line_ = 1;
  bool is_stmt_ = true;
  uint32_t open_file_ = 0;         // file of the module open for the previous row (0 none)
  bool sequence_started_ = false;  // a set_address was seen in this sequence
  bool sequence_dropped_ = false;  // -XG: the sequence starts at 0
  bool known_version_ = true;
};

bool LineProgram::ReadHeader() {
  uint16_t version = r_.U16();
  known_version_ = version >= 2 && version <= 4;
  if (!known_version_) return false;
  ByteReader header = r_.Sub(r_.U32());
  if (!r_.ok()) return false;
  min_inst_ = header.U8();
  if (version >= 4) header.U8();  // maximum operations per instruction
  default_is_stmt_ = header.U8() != 0;
  line_base_ = static_cast<int8_t>(header.U8());
  line_range_ = header.U8();
  opcode_base_ = header.U8();
  if (!header.ok() || line_range_ == 0 || opcode_base_ < kFirstExtraOpcode) return false;
  for (unsigned op = 1; op < opcode_base_; ++op) operand_counts_[op] = header.U8();
  for (;;) {
    std::string_view directory = header.CString();
    if (directory.empty() || !header.ok()) break;
    directories_.push_back(directory);
  }
  for (;;) {
    std::string_view name = header.CString();
    if (name.empty()) break;
    FileEntry f{name, static_cast<uint32_t>(header.Uleb())};
    header.Uleb();  // time
    header.Uleb();  // length
    files_.push_back(f);
  }
  return header.ok();
}

std::string LineProgram::FilePath(const FileEntry& f) const {
  std::string name = StoreText(f.name);
  if (!name.empty() && name[0] == '/') return name;
  std::string directory = f.directory > 0 && f.directory <= directories_.size()
                              ? StoreText(directories_[f.directory - 1])
                              : std::string();
  if (directory.empty() || directory[0] != '/') {
    std::string base = comp_dir_;
    if (!base.empty() && !directory.empty() && base.back() != '/') base += '/';
    directory = base + directory;
  }
  if (!directory.empty() && directory.back() != '/') directory += '/';
  return directory + name;
}

bool LineProgram::Row(int* result) {
  if (sequence_dropped_) return true;
  if (file_ != open_file_) {
    if (file_ == 0 || file_ > files_.size()) return false;
    if (open_file_) CloseModule();
    open_file_ = 0;
    const FileEntry& f = files_[file_ - 1];
    std::string name = StoreText(f.name);
    std::string directory;
    if (g_settings.startup.KeepModuleDirectories) {
      if (!name.empty() && name[0] == '/') {
        size_t cut = name.rfind('/');
        directory = name.substr(0, cut + 1);
        name = name.substr(cut + 1);
      } else {
        directory = comp_dir_;
      }
    }
    if (OpenModule(name, directory, FilePath(f))) {
      *result = kLoadStoreFull;
      return false;
    }
    open_file_ = file_;
    g_object.source_found = true;
  }
  if (line_ != 0) AddLineRecord(line_, address_, is_stmt_);  // a record that does not fit is dropped
  return true;
}

bool LineProgram::Run(int* result) {
  if (!ReadHeader()) return false;
  for (const auto& [stmt_list, dir] : g_elf.comp_dirs)
    if (stmt_list == offset_) comp_dir_ = dir;
  ResetRegisters();
  bool ok = RunOpcodes(result);
  // The module of the last rows is closed also when the program breaks off.
  if (open_file_) CloseModule();
  open_file_ = 0;
  return ok;
}

bool LineProgram::RunOpcodes(int* result) {
  bool ok = true;
  while (ok && !r_.AtEnd()) {
    uint8_t op = r_.U8();
    if (op >= opcode_base_) {
      uint32_t adjusted = op - opcode_base_;
      address_ += adjusted / line_range_ * min_inst_;
      line_ += static_cast<uint32_t>(line_base_ + static_cast<int32_t>(adjusted % line_range_));
      ok = Row(result);
      continue;
    }
    switch (op) {
      case 0: {
        ByteReader ext = r_.Sub(r_.Uleb());
        if (!r_.ok()) return false;
        if (ext.AtEnd()) break;
        switch (ext.U8()) {
          case kEndSequence:
            ResetRegisters();
            sequence_started_ = sequence_dropped_ = false;
            break;
          case kSetAddress:
            if (ext.remaining() != 4) return false;
            address_ = ext.U32();
            if (!sequence_started_ && Toolchain() == kToolchainG && address_ == 0)
              sequence_dropped_ = true;
            sequence_started_ = true;
            break;
          case kDefineFile: {
            FileEntry f{ext.CString(), 0};
            f.directory = static_cast<uint32_t>(ext.Uleb());
            if (!ext.ok()) return false;
            files_.push_back(f);
            break;
          }
          default:
            break;  // others are stepped over by their length
        }
        break;
      }
      case kCopy:
        ok = Row(result);
        break;
      case kAdvancePc:
        address_ += r_.Uleb() * min_inst_;
        break;
      case kAdvanceLine:
        line_ += static_cast<uint32_t>(r_.Sleb());
        break;
      case kSetFile:
        file_ = r_.Uleb();
        break;
      case kSetColumn:
        r_.Uleb();
        break;
      case kNegateStmt:
        is_stmt_ = !is_stmt_;
        break;
      case kSetBasicBlock:
        break;
      case kConstAddPc:
        address_ += (255u - opcode_base_) / line_range_ * min_inst_;
        break;
      case kFixedAdvancePc:
        address_ += r_.U16();
        break;
      default:  // a standard opcode of a later version: its operands are skipped
        for (unsigned i = 0; i < operand_counts_[op]; ++i) r_.Uleb();
        break;
    }
  }
  return ok && r_.ok();
}

}  // namespace

int ReadDwarf2LineProgram() {
  const SectionRef& line = g_elf.dir.line;
  constexpr std::string_view kLine = ".debug_line";
  constexpr uint32_t kShortestProgram = 2 + 4 + 5;  // version, header_length, five fields
  std::vector<uint8_t> program;
  for (uint32_t offset = 0; line.size - offset >= 4 && !g_progress.cancelled;) {
    std::array<uint8_t, 4> head{};
    if (!ReadAt(kStreamHeaders, uint64_t{line.offset} + offset, head.data(), head.size())) {
      NoteRefused(kLine, offset, "program beyond the file's end");
      break;
    }
    uint32_t length = ByteReader(head.data(), head.size(), g_object.big_endian).U32();
    // A length out of bounds leaves no way to the next program.
    if (length > line.size - offset - 4 || length < kShortestProgram) {
      NoteRefused(kLine, offset, "unit length");
      break;
    }
    if (!ReadRange(uint64_t{line.offset} + offset + 4, length, &program)) {
      NoteRefused(kLine, offset, "program beyond the file's end");
      break;
    }
    int result = kLoadOk;
    LineProgram lines(ByteReader(program.data(), program.size(), g_object.big_endian, offset + 4),
                      offset);
    if (!lines.Run(&result)) {
      if (result != kLoadOk) return result;
      NoteRefused(kLine, offset,
                  lines.known_version() ? std::string_view("malformed line program")
                                        : std::string_view("line program of another version "
                                                           "(build with -gdwarf-2 -gstrict-dwarf)"));
    }
    offset += length + 4;
  }
  return kLoadOk;
}

}  // namespace zl
