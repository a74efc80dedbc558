/*
 * Turns a MIPS instruction word into text in steps that share gDisasm. DecodeInstruction picks a
 * row of OpcodeTable and extracts the operand values; FormatOperands then walks that row's
 * template and consumes the values in order, so it depends on the decode before it.
 * DisassembleInstruction sets the address and runs both, but its caller must have stored
 * instructionWord first. Helpers for numbers, labels and register names complete the text.
 */
#include "symbolic/disassembler.h"

#include <array>
#include <vector>

#include "engine/args.h"
#include "engine/ports.h"
#include "symbolic/evaluator.h"
#include "symbolic/mips_operands.h"

namespace zl {

bool EvaluateWholeNumber(const char* text, uint32_t* value) {
  SavedCommandError saved;
  const char* cursor = text;
  uint32_t v = EvaluateNumber(&cursor);
  while (*cursor == ' ' || *cursor == '\t') ++cursor;
  // A parse can stop early without an error: "12)" ends at the bracket with the flag clear, and
  // only the cursor test rejects it. On failure *value keeps its old content.
  bool ok = g_parse.CommandErrorFlag == 0 && *cursor == '\0';
  if (ok) *value = v;
  return ok;
}

DisasmState gDisasm;

namespace {

// Rows that can match a word of each major opcode (bits 31..26), in table order, so
// that a decode walks only those; the first match is the same as in a walk of the
// whole table.
class MajorOpcodeIndex {
 public:
  MajorOpcodeIndex() {
    for (uint32_t op = 0; op < 64; ++op) {
      uint32_t major = op << 26;
      for (size_t i = 0; i < kOpcodeCount; ++i) {
        const OpcodeRecord& r = OpcodeTable[i];
        // Only opcode bits that the row's mask fixes are compared, so a row that leaves some of
        // them free enters several lists.
        if (((r.match ^ major) & r.mask & 0xFC000000u) == 0) rows_[op].push_back(&r);
      }
    }
  }
  const std::vector<const OpcodeRecord*>& Rows(uint32_t word) const { return rows_[word >> 26]; }

 private:
  std::array<std::vector<const OpcodeRecord*>, 64> rows_;
};

// Built on the first call and then kept, so later decodes pay only for the walk of one list.
const MajorOpcodeIndex& Index() {
  static const MajorOpcodeIndex index;
  return index;
}

// Cuts a label text of 29 bytes or more to 28 bytes (never inside a double-byte
// character) and the marker byte 0xFE.
void AppendCut(std::string& out, const std::string& text) {
  if (text.size() < 29) {
    out += text;
    return;
  }
  size_t i = 0;
  while (i < 28) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    bool lead = (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC);
    size_t step = lead ? 2 : 1;
    // A double-byte character starting at byte 27 would end at 29, so the cut then keeps 27 bytes
    // before the marker.
    if (i + step > 28) break;
    i += step;
  }
  out.append(text, 0, i);
  out += '\xFE';
}

void AppendDecimal(std::string& out, uint32_t v) {
  // The recursion writes the higher digits first: 29 writes 2, then 9. Zero still gives one digit.
  if (v >= 10) AppendDecimal(out, v / 10);
  out += static_cast<char>('0' + v % 10);
}

// MFC0 and MTC0 leave the register select free:
//   010000 00x00 ttttt ddddd 00000000 sss   (x: 0 MFC0, 1 MTC0)
// and show ",sel" after the register when it is not zero.
bool HasFreeSel(const OpcodeRecord& r) {
  return r.operandCoder == 19 && (r.mask & 7u) == 0;
}

// Indexed by the two-bit kind from registerKinds, so the order must agree with the register kind
// constants.
constexpr std::array<const char*, 4> kRegisterPrefix = {"r", "f", "$", "dr"};

}  // namespace

bool FormHasFreeSel(const OpcodeRecord& r) {
  return HasFreeSel(r);
}

void ResetDisasmState() {
  gDisasm = DisasmState{};
}

char HexDigitChar(unsigned n) {
  return "0123456789ABCDEF"[n & 15u];
}

void AppendHex(std::string& out, uint32_t value) {
  // The scan stops at shift 0 even for a zero digit, so 0 prints as "0"; 0x1A0 starts at shift 8.
  int shift = 28;
  while (shift > 0 && ((value >> shift) & 15u) == 0) shift -= 4;
  for (; shift >= 0; shift -= 4) out += HexDigitChar(value >> shift);
}

int DecodeInstruction() {
  DisasmState& s = gDisasm;
  ClearCommandError();
  // The previous result is cleared before the search, so a failed decode leaves no old form or
  // operands behind.
  s.form = nullptr;
  s.operandCount = 0;
  for (uint32_t& v : s.operands) v = 0;
  for (const OpcodeRecord* r : Index().Rows(s.instructionWord)) {
    if (((s.instructionWord ^ r->match) & r->mask) == 0) {
      s.form = r;
      break;
    }
  }
  if (!s.form) {
    SetCommandError(1);
    return -1;
  }
  const OperandCoder& coder = OperandCoderTable[s.form->operandCoder];
  bool unsigned_form = (s.form->formClass & kClassUnsigned) != 0;
  for (uint8_t i = 0; i < coder.count; ++i)
    s.operands[i] = ExtractOperand(coder.fields[i], s.instructionWord, s.address, unsigned_form);
  s.operandCount = coder.count;
  // The select goes behind the coder's own operands, and FormatOperands reads it from operands[2],
  // so this coder must fill exactly two before it.
  if (HasFreeSel(*s.form))
    s.operands[s.operandCount++] =
        ExtractOperand(OperandField::kSel, s.instructionWord, s.address, false);
  // The mask keeps a successful result within 0 to 255, distinct from the -1 of a failure.
  return s.form->formClass & ~kClassUnsigned & 0xFF;
}

void FormatOperands(std::string& out) {
  const DisasmState& s = gDisasm;
  if (!s.form) return;
  const uint8_t tpl = s.form->operandTemplate;
  const bool label_immediates = tpl == 1 || tpl == 5 || tpl == 6 || tpl == 9;
  unsigned kinds = s.form->registerKinds;
  int index = 0;
  bool last_register_was_gp = false;  // the register just printed was r28
  bool offset_before_paren = false;  // an immediate stands right before the '('
  uint32_t offset = 0;
  uint8_t previous = kTplEnd;
  out += '\t';
  for (uint8_t code : OperandFormat[tpl]) {
    switch (code) {
      case kTplEnd:
        break;
      case kTplRegister: {
        unsigned kind = kinds & 3u;
        // Kinds are packed two bits per register, the first register lowest.
        kinds >>= 2;
        uint32_t reg = index < 4 ? s.operands[index++] : 0;
        out += kRegisterPrefix[kind];
        AppendDecimal(out, reg);
        last_register_was_gp = kind == kRegGeneral && reg == 28;
        // A register variable's name follows its register (no blank before a comma).
        std::string name;
        if (kind == kRegGeneral && Symbols().RegisterVariable(s.address, reg, &name)) {
          out += ' ';
          AppendCut(out, name);
        }
        break;
      }
      case kTplComma:
        out += ',';
        break;
      case kTplOpenParen:
        // Only an immediate directly before the bracket counts as an offset for the gp label
        // below.
        offset_before_paren = previous == kTplImmediate;
        out += '(';
        break;
      case kTplCloseParen:
        out += ')';
        if (last_register_was_gp && offset_before_paren) {
          // The label uses the target's current gp. The sum wraps, so offset FFFFFFF0 with gp
          // 80010000 names 8000FFF0.
          uint32_t gp = Target().RegisterWord(kRegisterWordGp);
          FormatSymbolLabel(out, offset + gp, true);
        }
        break;
      case kTplOpenBracket:
        out += '[';
        break;
      case kTplCloseBracket:
        out += ']';
        break;
      case kTplImmediate: {
        uint32_t value = index < 4 ? s.operands[index++] : 0;
        // Only the plain class shows a sign: FFFFFFEC prints as -14, while other classes print all
        // eight digits. Negating as unsigned also handles 80000000.
        if (s.form->formClass == kClassPlain && static_cast<int32_t>(value) < 0) {
          out += '-';
          AppendHex(out, 0u - value);
        } else {
          AppendHex(out, value);
        }
        offset = value;
        if (label_immediates) FormatSymbolLabel(out, value, false);
        break;
      }
      default:
        break;
    }
    // The break inside the switch leaves only the switch; this one ends the walk at the template's
    // end mark.
    if (code == kTplEnd) break;
    previous = code;
  }
  if (HasFreeSel(*s.form) && s.operands[2] != 0) {
    out += ',';
    AppendHex(out, s.operands[2]);
  }
}

void FormatSymbolLabel(std::string& out, uint32_t address, bool always) {
  SymbolPort& symbols = Symbols();
  SymbolLabel best, candidate;
  bool have = false;
  if (symbols.GlobalLabel(address, &candidate)) {
    best = candidate;
    have = true;
  }
  // A later source wins only when strictly nearer, so ties go to global, then static, then local.
  // With offsets 8, 4 and 4 the static label is kept. The instruction's own address, not the
  // labelled one, is passed as the first argument of the static and local look-ups.
  if (symbols.StaticLabel(gDisasm.address, address, &candidate) &&
      (!have || candidate.offset < best.offset)) {
    best = candidate;
    have = true;
  }
  if (symbols.LocalLabel(gDisasm.address, address, &candidate) &&
      (!have || candidate.offset < best.offset)) {
    best = candidate;
    have = true;
  }
  if (!have || (!always && best.offset != 0)) return;
  out += ' ';
  AppendCut(out, best.text);
  out += ' ';
}

int DisassembleInstruction(uint32_t address, std::string& out) {
  // Must precede the decode, because operand extraction takes the address from gDisasm.
  gDisasm.address = address;
  DecodeInstruction();
  if (!gDisasm.form) {
    out += "????";
    ClearCommandError();
    return 1;
  }
  out += gDisasm.form->mnemonic;
  if (gDisasm.form->operandTemplate != 0) FormatOperands(out);
  return 1;
}

std::string AlignOperands(std::string_view text) {
  const size_t tab = text.find('\t');
  if (tab == std::string_view::npos) return std::string(text);
  std::string out(text.substr(0, tab));
  // At least one blank is added, so a mnemonic of 8 characters puts its operands at column 16, and
  // one of 5 at column 8.
  do out += ' ';
  while (out.size() % 8 != 0);
  out += text.substr(tab + 1);
  return out;
}

namespace {

struct AbiRegisterName {
  char name[3];
  uint8_t number;
};

// Registers 0 and 1 have no entry, so "at" is not recognised.
constexpr std::array<AbiRegisterName, 30> AbiRegisterNames = {{
    {"v0", 2},  {"v1", 3},  {"a0", 4},  {"a1", 5},  {"a2", 6},  {"a3", 7},  {"t0", 8},  {"t1", 9},
    {"t2", 10}, {"t3", 11}, {"t4", 12}, {"t5", 13}, {"t6", 14}, {"t7", 15}, {"s0", 16}, {"s1", 17},
    {"s2", 18}, {"s3", 19}, {"s4", 20}, {"s5", 21}, {"s6", 22}, {"s7", 23}, {"t8", 24}, {"t9", 25},
    {"k0", 26}, {"k1", 27}, {"gp", 28}, {"sp", 29}, {"fp", 30}, {"ra", 31},
}};

}  // namespace

bool IsOperandWordChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
         c == '\'';
}

namespace {

char Lower(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

}  // namespace

unsigned LookupAbiRegister(const char* text) {
  // The tests run left to right, so a short string is never read past its NUL. "sp)" passes, but
  // "sp1" is refused as a longer word.
  if (!text || !text[0] || !text[1] || IsOperandWordChar(text[2])) return 0xFFFF;
  for (const AbiRegisterName& r : AbiRegisterNames)
    if (Lower(text[0]) == r.name[0] && Lower(text[1]) == r.name[1]) return r.number;
  return 0xFFFF;
}

}  // namespace zl
