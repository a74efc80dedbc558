// The frame of a function at a code address. The call frame information answers when it
// covers the address. Otherwise the function's code is followed from its start, path by
// path: a state per instruction (the SP's distance from its value at the entry, the frame
// pointer's, where the return address and the callee-saved registers are) flows to the
// next instruction and to each branch's target, behind the delay slot; a few passes bring
// the states that backward branches carry. The state at the address is the frame there.
#include "debuginfo/frame_code.h"

#include <optional>
#include <vector>

#include "debuginfo/frames.h"

namespace zl {

namespace {

constexpr unsigned kRa = 31, kSp = 29, kFp = 30;
constexpr uint32_t kMaxScanWords = 4096;  // the code followed, from the function's start
constexpr uint32_t kWordsPastPc = 256;    // when the function's end is not known
constexpr unsigned kPasses = 4;
constexpr int32_t kInRegister = 1;        // a slot offset no save makes (saves are aligned)

bool CalleeSaved(unsigned r) { return (r >= 16 && r <= 23) || r == 28 || r == kFp || r == kRa; }

struct ScanState {
  bool known = false;
  bool stack_set = false;  // the SP was loaded (not moved): start-up code
  bool sp_lost = false;    // the SP was changed in a way not followed
  int32_t sp = 0;          // SP - entry SP
  bool fp_valid = false;
  int32_t fp = 0;          // frame pointer - entry SP
  std::array<int32_t, 32> slot;                   // entry-SP offset of a register's save, or kInRegister
  std::array<std::optional<uint32_t>, 32> value;  // registers holding known constants
  ScanState() {
    slot.fill(kInRegister);
    value[0] = 0;
  }
  bool operator==(const ScanState& o) const {
    return known == o.known && stack_set == o.stack_set && sp_lost == o.sp_lost && sp == o.sp &&
           fp_valid == o.fp_valid && fp == o.fp && slot == o.slot;
  }
};

unsigned Rs(uint32_t w) { return (w >> 21) & 31; }
unsigned Rt(uint32_t w) { return (w >> 16) & 31; }
unsigned Rd(uint32_t w) { return (w >> 11) & 31; }
int32_t Imm(uint32_t w) { return static_cast<int16_t>(w & 0xFFFF); }

// The register an instruction writes besides the ones Apply follows (32: none).
unsigned Written(uint32_t w) {
  const uint32_t op = w >> 26;
  if (op == 0) {
    const uint32_t f = w & 63;
    if (f == 8 || f == 12 || f == 13 || f == 15 || (f >= 24 && f <= 27) || f == 17 || f == 19) return 32;
    return Rd(w);
  }
  if (op == 3) return kRa;
  if (op == 1) return (Rt(w) & 0x10) ? kRa : 32;
  if ((op >= 8 && op <= 15) || (op >= 32 && op <= 38)) return Rt(w);
  if (op == 28) return Rd(w);  // mul, clz, clo
  return 32;
}

void SetSp(ScanState& s, bool moved, int32_t to) {
  if (s.stack_set) return;
  if (moved) s.sp = to;
  else s.sp_lost = true;
}

// One instruction's effect on the state.
void Apply(uint32_t w, ScanState& s) {
  const uint32_t op = w >> 26;
  const unsigned rs = Rs(w), rt = Rt(w), rd = Rd(w);
  const int32_t imm = Imm(w);
  auto constant = [&](unsigned r) { return s.value[r]; };
  if (op == 9) {  // addiu rt, rs, imm
    if (rt == kSp) {
      if (rs == kSp) SetSp(s, true, s.sp + imm);
      else if (rs == kFp && s.fp_valid) SetSp(s, true, s.fp + imm);
      else if (constant(rs) || rs == 0) s.stack_set = true;
      else SetSp(s, false, 0);
    } else if (rt == kFp && rs == kSp) {
      s.fp_valid = !s.stack_set && !s.sp_lost;
      s.fp = s.sp + imm;
    } else if (rt == kFp) {
      s.fp_valid = false;
    }
    if (rt) s.value[rt] = constant(rs) ? std::optional<uint32_t>(*constant(rs) + static_cast<uint32_t>(imm)) : std::nullopt;
    return;
  }
  if (op == 15) {  // lui
    if (rt == kSp) s.stack_set = true;
    if (rt == kFp) s.fp_valid = false;
    if (rt) s.value[rt] = static_cast<uint32_t>(w & 0xFFFF) << 16;
    return;
  }
  if (op == 13) {  // ori
    if (rt == kSp && rs != kSp) s.stack_set = true;
    if (rt == kFp) s.fp_valid = false;
    if (rt) s.value[rt] = constant(rs) ? std::optional<uint32_t>(*constant(rs) | (w & 0xFFFF)) : std::nullopt;
    return;
  }
  if (op == 0 && ((w & 63) == 0x21 || (w & 63) == 0x23 || (w & 63) == 0x25)) {  // addu, subu, or
    const uint32_t f = w & 63;
    if (rd == kSp) {
      const unsigned other = rs == kSp ? rt : rt == kSp && f != 0x23 ? rs : 32;
      if (other < 32 && f != 0x25 && constant(other)) {
        const int32_t c = static_cast<int32_t>(*constant(other));
        SetSp(s, true, f == 0x23 ? s.sp - c : s.sp + c);
      } else if (f != 0x23 && ((rs == kFp && rt == 0) || (rs == 0 && rt == kFp)) && s.fp_valid) {
        SetSp(s, true, s.fp);  // move sp, fp
      } else if (f != 0x23 && ((rs == kSp && rt == 0) || (rs == 0 && rt == kSp))) {
        // move sp, sp
      } else if ((constant(rs) || rs == 0) && (constant(rt) || rt == 0)) {
        s.stack_set = true;
      } else {
        SetSp(s, false, 0);
      }
    } else if (rd == kFp) {
      const bool from_sp = f != 0x23 && ((rs == kSp && rt == 0) || (rs == 0 && rt == kSp));
      s.fp_valid = from_sp && !s.stack_set && !s.sp_lost;
      s.fp = s.sp;
    }
    if (rd) {
      const auto a = constant(rs), b = constant(rt);
      s.value[rd] = a && b ? std::optional<uint32_t>(f == 0x21 ? *a + *b : f == 0x23 ? *a - *b : *a | *b) : std::nullopt;
    }
    return;
  }
  if (op == 43 && (rs == kSp || (rs == kFp && s.fp_valid)) && !s.stack_set && !s.sp_lost) {  // sw
    const int32_t at = (rs == kSp ? s.sp : s.fp) + imm;
    if (CalleeSaved(rt) && s.slot[rt] == kInRegister && (rt != kFp || !s.fp_valid || rs == kSp)) s.slot[rt] = at;
    return;
  }
  if (op == 35 && (rs == kSp || (rs == kFp && s.fp_valid))) {  // lw: a saved register restored
    if (CalleeSaved(rt)) s.slot[rt] = kInRegister;
    if (rt == kFp) s.fp_valid = false;
    if (rt == kSp) SetSp(s, false, 0);
    s.value[rt] = std::nullopt;
    return;
  }
  const unsigned written = Written(w);
  if (written < 32 && written != 0) {
    s.value[written] = std::nullopt;
    if (written == kSp) SetSp(s, false, 0);
    if (written == kFp) s.fp_valid = false;
  }
}

// How control leaves an instruction.
enum class Flow { kNext, kBranch, kLikely, kJump, kEnd };
Flow FlowOf(uint32_t w, uint32_t at, uint32_t* target) {
  const uint32_t op = w >> 26;
  *target = at + 4 + (static_cast<uint32_t>(Imm(w)) << 2);
  if (op == 0) {
    const uint32_t f = w & 63;
    if (f == 8) return Flow::kEnd;  // jr: a return, or a jump through a table
    return Flow::kNext;             // jalr and the rest
  }
  if (op == 2) {
    *target = ((at + 4) & 0xF0000000u) | ((w & 0x03FFFFFF) << 2);
    return Flow::kJump;
  }
  if (op == 4 && Rs(w) == 0 && Rt(w) == 0) return Flow::kJump;  // b
  if (op >= 4 && op <= 7) return Flow::kBranch;
  if (op >= 20 && op <= 23) return Flow::kLikely;
  if (op == 1) {
    const unsigned rt = Rt(w);
    if (rt == 0 || rt == 1) return Flow::kBranch;
    if (rt == 2 || rt == 3) return Flow::kLikely;
    if (rt == 17 && Rs(w) == 0) return Flow::kNext;  // bal: a call
    return Flow::kNext;  // the other branch-and-link forms: calls
  }
  return Flow::kNext;
}

class CodeScan {
 public:
  CodeScan(uint32_t start, std::vector<uint32_t> words)
      : start_(start), words_(std::move(words)), in_(words_.size() + 1), delay_slot_(words_.size() + 1) {}
  void Run();
  // The state before the instruction at `at` (at may be the end: behind the last one).
  std::optional<ScanState> At(uint32_t at) const;

 private:
  bool Merge(size_t i, const ScanState& s) {
    if (i >= in_.size() || in_[i].known) return false;
    in_[i] = s;
    in_[i].known = true;
    return true;
  }
  bool Flows(uint32_t to, size_t* i) const {
    if (to < start_ || (to - start_) % 4) return false;
    *i = (to - start_) / 4;
    return *i < in_.size();
  }

  uint32_t start_;
  std::vector<uint32_t> words_;
  std::vector<ScanState> in_;
  std::vector<bool> delay_slot_;  // the word is a branch's delay slot: the branch gives its successors
  std::optional<ScanState> table_jump_;  // the state of a jump through a table
};

void CodeScan::Run() {
  ScanState entry;
  entry.known = true;
  in_[0] = entry;
  for (unsigned pass = 0; pass < kPasses; ++pass) {
    bool changed = false;
    for (size_t i = 0; i < words_.size(); ++i) {
      if (!in_[i].known) {
        if (!table_jump_) continue;
        changed |= Merge(i, *table_jump_);  // a case of a jump table
      }
      const uint32_t at = start_ + 4 * static_cast<uint32_t>(i);
      const uint32_t w = words_[i];
      ScanState s = in_[i];
      uint32_t target = 0;
      const Flow flow = FlowOf(w, at, &target);
      Apply(w, s);
      if (flow == Flow::kNext) {
        if (!delay_slot_[i]) changed |= Merge(i + 1, s);
        continue;
      }
      // A branch or jump: its delay slot runs before it takes effect.
      delay_slot_[i + 1] = true;
      changed |= Merge(i + 1, s);
      ScanState after = s;
      if (i + 1 < words_.size()) Apply(words_[i + 1], after);
      size_t t = 0;
      if ((flow == Flow::kBranch || flow == Flow::kLikely || flow == Flow::kJump) && Flows(target, &t))
        changed |= Merge(t, after);
      if (flow == Flow::kBranch) changed |= Merge(i + 2, after);
      if (flow == Flow::kLikely) changed |= Merge(i + 2, s);
      if (flow == Flow::kEnd && Rs(w) != kRa && !table_jump_) {
        table_jump_ = after;
        changed = true;
      }
    }
    if (!changed) break;
  }
}

std::optional<ScanState> CodeScan::At(uint32_t at) const {
  size_t i = 0;
  if (!Flows(at, &i) || !in_[i].known) return std::nullopt;
  return in_[i];
}

bool RulesAt(uint32_t address, CallerFrame* out) {
  FrameRule rule;
  if (!FrameRuleAt(address, &rule)) return false;
  out->known = true;
  out->from_rules = true;
  out->cfa_register = rule.cfa_register;
  out->cfa_offset = rule.cfa_offset;
  out->frame_made = rule.cfa_register != kSp || rule.cfa_offset != 0;
  out->return_address = rule.return_address;
  out->registers = rule.registers;
  return true;
}

}  // namespace

bool FindCallerFrameAt(uint32_t start, uint32_t end, uint32_t pc, bool caller, CallerFrame* out) {
  *out = CallerFrame{};
  // A caller runs the call's delay slot: its rules are those of the word before pc.
  if (RulesAt(caller ? pc - 4 : pc, out)) return true;
  if (pc < start || pc - start > 4 * kMaxScanWords) return true;
  uint32_t last = end > start ? end : pc + 4 * kWordsPastPc;
  if (last - start > 4 * kMaxScanWords) last = start + 4 * kMaxScanWords;
  if (last < pc) last = pc;
  std::vector<uint32_t> words;
  for (uint32_t at = start; at < last; at += 4) {
    uint32_t w = 0;
    if (!ReadWalkWord(at, &w)) {
      if (at < pc) return false;
      break;
    }
    words.push_back(w);
  }
  CodeScan scan(start, std::move(words));
  scan.Run();
  const std::optional<ScanState> s = scan.At(pc);
  if (!s || s->sp_lost) return true;
  out->known = true;
  out->stack_set = s->stack_set;
  out->frame_made = !s->stack_set && s->sp != 0;
  out->cfa_register = kSp;
  out->cfa_offset = s->stack_set ? 0 : -s->sp;
  for (unsigned r = 0; r < kFrameRegisters; ++r)
    if (s->slot[r] != kInRegister && !s->stack_set) out->registers[r] = {SavedRule::kAt, s->slot[r]};
  out->return_address = out->registers[kRa];
  return true;
}

}  // namespace zl
