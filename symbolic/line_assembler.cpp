#include "symbolic/line_assembler.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string>

#include "engine/args.h"
#include "symbolic/disassembler.h"
#include "symbolic/mips_operands.h"
#include "symbolic/opcode_table.h"

namespace zl {

AssemblerState g_assembler;

void ResetAssemblerState() { g_assembler = AssemblerState{}; }

namespace {

// Operand token patterns, tried in order. In a pattern, kImm stands for an immediate
// expression and kReg for a register number (0 to 31 in decimal); other bytes are
// compared with the lower-cased input.
constexpr char kImm = 1;
constexpr char kReg = 2;

struct OperandToken {
  const char* pattern;  // "" matches only at the end of the line
  uint8_t code;
};

constexpr std::array<OperandToken, 12> OperandTokenTable = {{
    {"", kTplEnd},
    {",", kTplComma},
    {"(", kTplOpenParen},
    {")", kTplCloseParen},
    {"[", kTplOpenBracket},
    {"]", kTplCloseBracket},
    {"r\x02", kTplRegister},
    {"f\x02", kTplRegister},
    {"dr\x02", kTplRegister},
    {"$f\x02", kTplRegister},
    {"$\x02", kTplRegister},
    {"\x01", kTplImmediate},
}};

constexpr size_t kMaxCodes = 9;

// Register names GNU as takes besides the two-letter ABI names.
struct AssemblerRegisterName {
  const char* name;
  uint8_t number;
};
constexpr std::array<AssemblerRegisterName, 3> kAssemblerRegisterNames = {{
    {"zero", 0},
    {"at", 1},
    {"s8", 30},
}};

bool IsSpaceOrTab(char c) {
  return c == ' ' || c == '\t';
}

char Lower(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// Register number at `p`: the longest of 0-9, 10-19, 20-29, 30, 31.
int ReadRegisterNumber(const char* p, size_t* length) {
  if (p[0] < '0' || p[0] > '9') return -1;
  int d0 = p[0] - '0';
  bool second = p[1] >= '0' && p[1] <= '9';
  if (second && (d0 == 1 || d0 == 2 || (d0 == 3 && p[1] <= '1'))) {
    *length = 2;
    return d0 * 10 + (p[1] - '0');
  }
  *length = 1;
  return d0;
}

// Extent of an immediate at `p`: up to ',', ']', the end, or a '(' that follows a word
// character (an offset written before a base register).
size_t ImmediateLength(const char* p) {
  size_t n = 0;
  while (p[n] && p[n] != ',' && p[n] != ']') {
    if (p[n] == '(' && n > 0 && IsOperandWordChar(p[n - 1])) break;
    ++n;
  }
  return n;
}

// Tries one pattern at `p`. On a match returns the characters taken and the value.
bool MatchToken(const OperandToken& token, const char* p, size_t* taken, uint32_t* value) {
  size_t i = 0;  // input position
  *value = 0;
  for (const char* t = token.pattern; *t; ++t) {
    if (*t == kReg) {
      size_t len = 0;
      int reg = ReadRegisterNumber(p + i, &len);
      if (reg < 0) return false;
      *value = static_cast<uint32_t>(reg);
      i += len;
    } else if (*t == kImm) {
      size_t len = ImmediateLength(p + i);
      size_t end = len;
      while (end > 0 && IsSpaceOrTab(p[i + end - 1])) --end;
      if (end == 0) return false;
      std::string expr(p + i, end);
      if (!EvaluateWholeNumber(expr.c_str(), value)) return false;
      i += len;
    } else {
      if (Lower(p[i]) != *t) return false;
      ++i;
    }
  }
  if (token.pattern[0] == '\0' && p[0] != '\0') return false;
  // The match must not end in the middle of a word.
  if (i > 0 && IsOperandWordChar(p[i - 1]) && IsOperandWordChar(p[i])) return false;
  *taken = i;
  return true;
}

bool AddCode(uint8_t code) {
  AssemblerState& a = g_assembler;
  if (a.code_count >= kMaxCodes) return false;
  a.codes[a.code_count++] = code;
  a.codes[a.code_count] = kTplEnd;
  return true;
}

bool AddValue(uint32_t value) {
  AssemblerState& a = g_assembler;
  if (a.value_count >= 4) return false;
  a.values[a.value_count++] = value;
  return true;
}

bool SameMnemonic(const char* a, const char* b) {
  for (; *a && *b; ++a, ++b)
    if (Lower(*a) != Lower(*b)) return false;
  return *a == *b;
}

}  // namespace

bool TokenizeOperands(const char* text) {
  AssemblerState& a = g_assembler;
  a = AssemblerState{};
  const char* p = text;
  for (;;) {
    while (IsSpaceOrTab(*p)) ++p;
    if (*p == '\0') return true;
    // An ABI register name (zero, at, v0 ... ra, s8), with or without '$'.
    const char* q = (*p == '$') ? p + 1 : p;
    unsigned abi = LookupAbiRegister(q);
    size_t name_length = 2;
    for (const AssemblerRegisterName& r : kAssemblerRegisterNames) {
      const size_t n = std::strlen(r.name);
      size_t i = 0;
      while (i < n && Lower(q[i]) == r.name[i]) ++i;
      if (i == n && !IsOperandWordChar(q[n])) {
        abi = r.number;
        name_length = n;
      }
    }
    if (abi != 0xFFFF) {
      if (!AddCode(kTplRegister) || !AddValue(abi)) return false;
      p = q + name_length;
      continue;
    }
    bool matched = false;
    for (const OperandToken& token : OperandTokenTable) {
      size_t taken = 0;
      uint32_t value = 0;
      if (!MatchToken(token, p, &taken, &value)) continue;
      if (token.code == kTplEnd) return true;
      // "(" right after a comma or at the start: the offset 0 is implied.
      if (token.code == kTplOpenParen) {
        uint8_t prev = a.code_count ? a.codes[a.code_count - 1] : kTplEnd;
        if (prev != kTplRegister && prev != kTplImmediate)
          if (!AddCode(kTplImmediate) || !AddValue(0)) return false;
      }
      if (!AddCode(token.code)) return false;
      if (token.code == kTplRegister || token.code == kTplImmediate)
        if (!AddValue(value)) return false;
      p += taken;
      matched = true;
      break;
    }
    if (!matched) return false;
  }
}

int MatchOperandFormat(const char* text) {
  if (!TokenizeOperands(text)) return -1;
  AssemblerState& a = g_assembler;
  for (uint8_t tpl = 1; tpl < kOperandFormatCount; ++tpl) {
    const OperandFormatCodes& f = OperandFormat[tpl];
    if (std::equal(f.begin(), f.end(), a.codes)) {
      a.template_number = tpl;
      return tpl;
    }
  }
  return -1;
}

bool EncodeInstruction(const char* mnemonic) {
  const AssemblerState& a = g_assembler;
  const uint8_t tpl = a.template_number;
  const OpcodeRecord* chosen = nullptr;
  bool with_sel = false;
  for (size_t i = 0; i < kOpcodeCount; ++i) {
    const OpcodeRecord& r = OpcodeTable[i];
    if (!SameMnemonic(r.mnemonic, mnemonic)) continue;
    // MFC0/MTC0 also take "rt,rd,sel" (template R,R,I).
    bool sel_form = tpl == 6 && FormHasFreeSel(r);
    if (r.operandTemplate != tpl && !sel_form) continue;
    if (!chosen || (chosen->isa != OpcodeIsa::kMips32 && r.isa == OpcodeIsa::kMips32)) {
      chosen = &r;
      with_sel = sel_form;
    }
    if (chosen->isa == OpcodeIsa::kMips32) break;
  }
  if (!chosen) return false;
  uint32_t word = chosen->match;
  const OperandCoder& coder = OperandCoderTable[chosen->operandCoder];
  // BREAK and SYSCALL accept a code operand that is not encoded: only the coder's
  // fields are filled.
  for (uint8_t i = 0; i < coder.count; ++i)
    if (i >= a.value_count || !InsertOperand(coder.fields[i], a.values[i], gDisasm.address, &word))
      return false;
  // CLO, CLZ, DCLO and DCLZ name rd twice: 0111 00ss ssst tttt dddd d000 0010 0xxx
  // with rt = rd (their rt field is free in the table and not an operand).
  if (chosen->operandCoder == 17 && (chosen->mask & FieldMask(OperandField::kRt)) == 0)
    InsertOperand(OperandField::kRt, a.values[0], gDisasm.address, &word);
  if (with_sel && !InsertOperand(OperandField::kSel, a.values[2], gDisasm.address, &word))
    return false;
  gDisasm.instructionWord = word;
  return true;
}

bool AssembleLine(const char* text) {
  const char* p = text;
  while (IsSpaceOrTab(*p)) ++p;
  char mnemonic[16];
  size_t n = 0;
  while (static_cast<unsigned char>(p[n]) > ' ') {
    if (n + 1 >= sizeof mnemonic) {
      SetCommandError(1);
      return false;
    }
    char c = p[n];
    mnemonic[n++] = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
  }
  mnemonic[n] = '\0';
  p += n;
  while (IsSpaceOrTab(*p)) ++p;
  bool ok = n > 0;
  if (ok) {
    if (*p) {
      ok = MatchOperandFormat(p) > 0;
    } else {
      g_assembler = AssemblerState{};
    }
  }
  ok = ok && EncodeInstruction(mnemonic);
  if (ok) ClearCommandError();
  else SetCommandError(1);
  return ok;
}

}  // namespace zl
