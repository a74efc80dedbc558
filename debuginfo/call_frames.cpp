// The ".debug_frame" reader. The load keeps the section and an index of its FDEs by
// address; the rules of one address are worked out when the walker asks, by running the
// CIE's initial instructions and the FDE's instructions up to that address. Every read goes
// through ByteReader, bounded by its entry; the interpreter's state stack is bounded too.
#include "debuginfo/call_frames.h"

#include <algorithm>
#include <string>

#include "debuginfo/byte_reader.h"
#include "debuginfo/object_file.h"

namespace zl {

CallFrameTable g_call_frames;
void ResetCallFrameState() { g_call_frames = CallFrameTable{}; }

namespace {

constexpr std::string_view kSection = ".debug_frame";
constexpr uint32_t kCieId = 0xFFFFFFFF;
constexpr uint32_t kLongEntry = 0xFFFFFFFF;  // 64-bit DWARF's escape
constexpr unsigned kStateDepth = 16;         // remember_state nesting kept

// Call frame instructions (DWARF 2 and the few DWARF 3 added that compilers emit).
enum : uint8_t {
  kAdvanceLoc = 0x40,  // high two bits; the low six are the operand
  kOffset = 0x80,
  kRestore = 0xC0,
  kNop = 0x00,
  kSetLoc = 0x01,
  kAdvanceLoc1 = 0x02,
  kAdvanceLoc2 = 0x03,
  kAdvanceLoc4 = 0x04,
  kOffsetExtended = 0x05,
  kRestoreExtended = 0x06,
  kUndefined = 0x07,
  kSameValue = 0x08,
  kRegister = 0x09,
  kRememberState = 0x0A,
  kRestoreState = 0x0B,
  kDefCfa = 0x0C,
  kDefCfaRegister = 0x0D,
  kDefCfaOffset = 0x0E,
  kDefCfaExpression = 0x0F,
  kExpression = 0x10,
  kOffsetExtendedSf = 0x11,
  kDefCfaSf = 0x12,
  kDefCfaOffsetSf = 0x13,
  kValOffset = 0x14,
  kValOffsetSf = 0x15,
  kValExpression = 0x16,
  kGnuArgsSize = 0x2E,
  kGnuNegativeOffsetExtended = 0x2F,
};

// A CIE as the FDEs need it.
struct Cie {
  uint32_t code_align = 1;
  int32_t data_align = 1;
  uint32_t return_column = 31;
  uint32_t instructions = 0;  // section offset and length of its initial instructions
  uint32_t instruction_bytes = 0;
};

// Reads the CIE at a section offset; false when it is none or cannot be followed.
bool ReadCie(uint32_t offset, Cie* cie) {
  const CallFrameTable& t = g_call_frames;
  ByteReader r(t.section, t.big_endian);
  if (!r.Seek(offset)) return false;
  const uint32_t length = r.U32();
  if (length == kLongEntry) return false;
  ByteReader e = r.Sub(length);
  if (!r.ok() || e.U32() != kCieId) return false;
  const uint8_t version = e.U8();
  if (version != 1 && version != 3 && version != 4) return false;
  if (!e.CString().empty()) return false;  // an augmentation this reader does not know
  if (version == 4) {
    if (e.U8() != 4) return false;  // address size
    if (e.U8() != 0) return false;  // segment selector size
  }
  cie->code_align = e.Uleb();
  cie->data_align = e.Sleb();
  cie->return_column = version == 1 ? e.U8() : e.Uleb();
  if (!e.ok() || cie->code_align == 0) return false;
  cie->instructions = e.offset();
  cie->instruction_bytes = static_cast<uint32_t>(e.remaining());
  return true;
}

// The rules of one column; the return column is kept apart when it is no general register.
struct RuleSet {
  uint32_t cfa_register = 29;
  int32_t cfa_offset = 0;
  bool cfa_known = true;  // false: a CFA the reader cannot compute (an expression)
  std::array<RegisterRule, kFrameRegisters> registers{};
  RegisterRule return_address;
};

class CfaProgram {
 public:
  CfaProgram(const Cie& cie, uint32_t return_column) : cie_(cie), return_column_(return_column) {}
  // Runs instructions while the location stays at or below `address`; false on a damaged
  // or unknown instruction.
  bool Run(ByteReader r, uint32_t* location, uint32_t address, bool initial);
  RuleSet rules;
  RuleSet initial_rules;

 private:
  RegisterRule* Column(uint32_t column) {
    if (column < kFrameRegisters) return &rules.registers[column];
    if (column == return_column_) return &rules.return_address;
    return &ignored_;
  }
  RegisterRule Initial(uint32_t column) const {
    if (column < kFrameRegisters) return initial_rules.registers[column];
    if (column == return_column_) return initial_rules.return_address;
    return {};
  }

  const Cie& cie_;
  uint32_t return_column_;
  RegisterRule ignored_;
  std::vector<RuleSet> stack_;
};

bool CfaProgram::Run(ByteReader r, uint32_t* location, uint32_t address, bool initial) {
  while (!r.AtEnd()) {
    const uint8_t op = r.U8();
    const uint8_t high = op & 0xC0, low = op & 0x3F;
    uint32_t advance = 0;
    bool advances = false;
    if (high == kAdvanceLoc) {
      advance = low;
      advances = true;
    } else if (high == kOffset) {
      *Column(low) = {SavedRule::kAt, static_cast<int32_t>(r.Uleb()) * cie_.data_align};
    } else if (high == kRestore) {
      *Column(low) = Initial(low);
    } else {
      switch (op) {
        case kNop:
          break;
        case kSetLoc: {
          const uint32_t to = r.U32();
          if (!r.ok()) return false;
          if (to > address) return true;
          *location = to;
          break;
        }
        case kAdvanceLoc1:
          advance = r.U8();
          advances = true;
          break;
        case kAdvanceLoc2:
          advance = r.U16();
          advances = true;
          break;
        case kAdvanceLoc4:
          advance = r.U32();
          advances = true;
          break;
        case kOffsetExtended: {
          const uint32_t column = r.Uleb();
          *Column(column) = {SavedRule::kAt, static_cast<int32_t>(r.Uleb()) * cie_.data_align};
          break;
        }
        case kOffsetExtendedSf: {
          const uint32_t column = r.Uleb();
          *Column(column) = {SavedRule::kAt, r.Sleb() * cie_.data_align};
          break;
        }
        case kGnuNegativeOffsetExtended: {
          const uint32_t column = r.Uleb();
          *Column(column) = {SavedRule::kAt, -static_cast<int32_t>(r.Uleb()) * cie_.data_align};
          break;
        }
        case kValOffset: {
          const uint32_t column = r.Uleb();
          *Column(column) = {SavedRule::kValueAt, static_cast<int32_t>(r.Uleb()) * cie_.data_align};
          break;
        }
        case kValOffsetSf: {
          const uint32_t column = r.Uleb();
          *Column(column) = {SavedRule::kValueAt, r.Sleb() * cie_.data_align};
          break;
        }
        case kRestoreExtended: {
          const uint32_t column = r.Uleb();
          *Column(column) = Initial(column);
          break;
        }
        case kUndefined:
          *Column(r.Uleb()) = {SavedRule::kUndefined, 0};
          break;
        case kSameValue:
          *Column(r.Uleb()) = {SavedRule::kSame, 0};
          break;
        case kRegister: {
          const uint32_t column = r.Uleb();
          const uint32_t from = r.Uleb();
          *Column(column) = from < kFrameRegisters ? RegisterRule{SavedRule::kRegister, static_cast<int32_t>(from)}
                                                   : RegisterRule{SavedRule::kUndefined, 0};
          break;
        }
        case kRememberState:
          if (stack_.size() >= kStateDepth) return false;
          stack_.push_back(rules);
          break;
        case kRestoreState:
          if (stack_.empty()) return false;
          // The CFA is not part of the state DWARF 2 remembers, but GCC's use relies on
          // it being restored with the registers (as every consumer does).
          rules = stack_.back();
          stack_.pop_back();
          break;
        case kDefCfa:
          rules.cfa_register = r.Uleb();
          rules.cfa_offset = static_cast<int32_t>(r.Uleb());
          rules.cfa_known = true;
          break;
        case kDefCfaSf:
          rules.cfa_register = r.Uleb();
          rules.cfa_offset = r.Sleb() * cie_.data_align;
          rules.cfa_known = true;
          break;
        case kDefCfaRegister:
          rules.cfa_register = r.Uleb();
          break;
        case kDefCfaOffset:
          rules.cfa_offset = static_cast<int32_t>(r.Uleb());
          break;
        case kDefCfaOffsetSf:
          rules.cfa_offset = r.Sleb() * cie_.data_align;
          break;
        case kDefCfaExpression:
          rules.cfa_known = false;
          if (!r.Skip(r.Uleb())) return false;
          break;
        case kExpression:
        case kValExpression: {
          const uint32_t column = r.Uleb();
          // A register kept where an expression says: the walk cannot follow it.
          *Column(column) = {SavedRule::kUndefined, 0};
          if (!r.Skip(r.Uleb())) return false;
          break;
        }
        case kGnuArgsSize:
          r.Uleb();
          break;
        default:
          return false;  // an instruction of unknown length: nothing after it can be read
      }
    }
    if (!r.ok()) return false;
    if (advances) {
      if (initial) return false;  // a CIE's instructions describe the entry only
      const uint64_t to = uint64_t{*location} + uint64_t{advance} * cie_.code_align;
      if (to > address) return true;
      *location = static_cast<uint32_t>(to);
    }
  }
  return r.ok();
}

void NoteDamaged(uint32_t offset, std::string_view what) { NoteRefused(kSection, offset, what); }

}  // namespace

void ReadCallFrames(std::span<const uint8_t> section, bool big_endian) {
  CallFrameTable& t = g_call_frames;
  t = CallFrameTable{};
  t.section.assign(section.begin(), section.end());
  t.big_endian = big_endian;
  ByteReader r(t.section, big_endian);
  while (r.remaining() >= 4) {
    const uint32_t at = r.offset();
    const uint32_t length = r.U32();
    if (length == kLongEntry) {
      NoteDamaged(at, "64-bit DWARF entry");
      break;
    }
    ByteReader e = r.Sub(length);
    if (!r.ok()) {
      NoteDamaged(at, "entry length past the section's end");
      break;
    }
    if (length == 0) continue;  // a terminator some linkers leave
    const uint32_t id = e.U32();
    if (id == kCieId) continue;
    CallFrameTable::Fde fde;
    fde.cie = id;
    fde.start = e.U32();
    fde.length = e.U32();
    if (!e.ok()) {
      NoteDamaged(at, "FDE shorter than its header");
      continue;
    }
    Cie cie;
    if (!ReadCie(fde.cie, &cie)) {
      NoteDamaged(at, "FDE whose CIE cannot be read");
      continue;
    }
    fde.instructions = e.offset();
    fde.instruction_bytes = static_cast<uint32_t>(e.remaining());
    if (fde.length != 0) t.fdes.push_back(fde);
  }
  std::stable_sort(t.fdes.begin(), t.fdes.end(),
                   [](const CallFrameTable::Fde& a, const CallFrameTable::Fde& b) { return a.start < b.start; });
}

bool FrameRuleAt(uint32_t address, FrameRule* rule) {
  const CallFrameTable& t = g_call_frames;
  // The last FDE starting at or below the address that holds it.
  auto it = std::upper_bound(t.fdes.begin(), t.fdes.end(), address,
                             [](uint32_t a, const CallFrameTable::Fde& f) { return a < f.start; });
  if (it == t.fdes.begin()) return false;
  const CallFrameTable::Fde& fde = *--it;
  if (address - fde.start >= fde.length) return false;
  Cie cie;
  if (!ReadCie(fde.cie, &cie)) return false;
  CfaProgram program(cie, cie.return_column);
  ByteReader all(t.section, t.big_endian);
  uint32_t location = fde.start;
  ByteReader initial = all;
  if (!initial.Seek(cie.instructions)) return false;
  if (!program.Run(initial.Sub(cie.instruction_bytes), &location, address, true)) return false;
  program.initial_rules = program.rules;
  ByteReader body = all;
  if (!body.Seek(fde.instructions)) return false;
  if (!program.Run(body.Sub(fde.instruction_bytes), &location, address, false)) return false;
  const RuleSet& s = program.rules;
  if (!s.cfa_known || s.cfa_register >= kFrameRegisters) return false;
  rule->cfa_register = s.cfa_register;
  rule->cfa_offset = s.cfa_offset;
  rule->return_column = cie.return_column;
  rule->registers = s.registers;
  rule->return_address = cie.return_column < kFrameRegisters ? s.registers[cie.return_column] : s.return_address;
  return true;
}

}  // namespace zl
