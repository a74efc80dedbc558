/*
 * Prints an ExprValue as text, fetches its plain value into g_value_print, or stores a new value
 * where it lives. PrintValue classifies the type, GetValueLocation turns the place into an address
 * or register word, and the read helpers take bytes from the target or from the held-byte store;
 * arrays and structures come back to PrintValue for each part. g_memory.AccessErrorWord carries
 * read failures, so helpers return plain numbers and callers test it afterwards.
 * PlaceVariableValue turns a scope record into the ExprValue that the other functions take, and a
 * held value stays readable until its store is cleared.
 */
#include "symbolic/value_print.h"

#include <algorithm>
#include <bit>
#include <cinttypes>
#include <cstdio>
#include <optional>
#include <vector>

#include "debuginfo/dwarf2_location.h"
#include "debuginfo/frames.h"
#include "debuginfo/scopes.h"
#include "debuginfo/store.h"
#include "debuginfo/symbols.h"
#include "debuginfo/type_slots.h"
#include "engine/args.h"
#include "engine/cp932.h"
#include "engine/dispatch.h"
#include "engine/messages.h"
#include "engine/output.h"
#include "engine/ports.h"
#include "engine/screen.h"
#include "target/float_text.h"
#include "target/memory_layer.h"
#include "target/register_table.h"
#include "symbolic/types.h"

namespace zl {

// Carries results between calls: the held bytes, what the last fetch found, the head record and
// the probe of where the first printed value lives.
ValuePrintState g_value_print;

// This also drops the held bytes and restarts their generation, so an ExprValue of kind kValueHeld
// made before the reset must not be used after it.
void ResetValuePrintState() { g_value_print = ValuePrintState{}; }

namespace {

// Bounds the search for the terminator in PrintPointer, which sets the head's count; the text
// itself is printed up to kPrintByteLimit.
constexpr uint32_t kMaxPointedTextBytes = 200;
// Longest string or element list printed in one value when no screen edge stops it.
constexpr uint32_t kPrintByteLimit = 4096;

// Nested aggregates and elements or members printed in one value, beyond which the value
// ends as at the screen's edge (a descriptor that contains itself, output that no screen
// column limits).
constexpr int kPrintDepthLimit = 16;
constexpr int kPrintItemLimit = 2000;
// Number of PrintValue calls in progress, kept by the Depth guard there. A 0 on entry marks the
// outermost call, which restarts the item count.
int g_print_depth = 0;
// Elements and members begun since the outermost PrintValue started, over all nesting levels
// together. With no other limit in the way, an int [50][50] takes 51 items a row, so printing
// stops in the 40th row.
int g_print_items = 0;

// A byte order word of 0 means big-endian.
bool BigEndianTarget() { return g_memory.TargetByteOrder == 0; }

// The output has reached the edge of its line: the console's width, or a capture one
// column short of its limit.
bool OutputFull() {
  // These two limits come first because they must hold for captures and wide consoles as well,
  // where a descriptor that contains itself would otherwise keep recursing.
  if (g_print_depth > kPrintDepthLimit || g_print_items > kPrintItemLimit) return true;
  // A running capture decides alone and the console column is not looked at: with a limit of 80
  // the output counts as full from 79 characters on.
  if (g_output.capture) return g_output.capture_count + 1 >= g_output.capture_limit;
  return g_screen.cur.col >= g_screen.ConsoleColumns - 1;
}

void Out(const std::string& s) { OutString(std::string_view(s)); }

template <class... A>
std::string Format(const char* format, A... args) {
  // Meant for single numbers. The longest one, a 64-bit decimal followed by its hex, takes 41
  // characters; snprintf would cut a longer text at the buffer's end.
  char buf[96];
  std::snprintf(buf, sizeof buf, format, args...);
  return buf;
}

// The register copy of a register variable's register: general registers from the
// selected frame, FPU register n, HI and LO from the register file's words.
uint32_t RegisterCopy(uint32_t reg) {
  // HI and LO have to be tested first: the cases below would fold their place numbers into a
  // register number from 0 to 31. StoreRegisterWord keeps the same order.
  if (reg == kPlaceRegisterHi) return Target().RegisterWord(kWordHi);
  if (reg == kPlaceRegisterLo) return Target().RegisterWord(kWordLo);
  if (reg >= 32) return Target().RegisterWord(kWordFpu + ((reg - 32) & 31));
  return SelectedFrameRegister(reg & 31);
}

// A store into a register variable: an FPU register's word in the register file; a general
// register of a caller's frame into the stack slot where an inner frame saved it; else the
// register file's word, written back to the target at the next run or step.
void StoreRegisterWord(uint32_t reg, uint32_t word) {
  if (reg == kPlaceRegisterHi || reg == kPlaceRegisterLo) {
    Target().SetRegisterForNextRun(reg == kPlaceRegisterHi ? kWordHi : kWordLo, word);
    return;
  }
  if (reg >= 32) {
    Target().SetRegisterForNextRun(kWordFpu + ((reg - 32) & 31), word);
    return;
  }
  // The caller's value sits in this slot until the inner function reloads it on return. Setting
  // the live register instead would change the inner frame's value, and the reload would undo it
  // for the caller.
  if (uint32_t slot = SelectedFrameSaveSlot(reg & 31)) {
    WriteTargetWord(slot, word);
    return;
  }
  Target().SetRegisterForNextRun(reg & 31, word);
}

bool IsHeld(const ExprValue& v) { return v.kind == kValueHeld; }

// A byte of a held value (location: generation << 16 | offset); one that has no value, or
// of an older generation of the store, fails as an unreadable target byte does.
uint8_t HeldByte(uint32_t location) {
  const ValuePrintState& p = g_value_print;
  const uint32_t offset = location & 0xFFFF;
  // The generation is compared before the offset is used: location 0x00020010 is byte 16 of
  // generation 2, and once HoldBytes has cleared the store that offset may hold a byte of another
  // value. The 0xFF returned on failure is also a possible byte, so callers have to look at
  // AccessErrorWord.
  if (location >> 16 != p.held_generation || offset >= p.held.size() || !p.held_known[offset]) {
    g_memory.AccessErrorWord = kAccessOutOfRange;
    return 0xFF;
  }
  return p.held[offset];
}

// n bytes (1 to 4) from where a value lives, as one number in the target's order.
uint32_t ReadHeldNumber(uint32_t location, uint32_t n) {
  // Bytes 12 34 (hex) with n = 2 give 0x1234 on a big-endian target and 0x3412 on a little-endian
  // one. Each byte is checked by itself, so one unknown byte makes the whole number fail.
  uint32_t w = 0;
  for (uint32_t i = 0; i < n; ++i) {
    const uint32_t b = HeldByte(location + i);
    w |= BigEndianTarget() ? b << (8 * (n - 1 - i)) : b << (8 * i);
  }
  return w;
}
// The held flag says what the number a means, a location in the held store or a target address. It
// has to travel with the address through each helper, since the number alone does not tell.
uint8_t ReadByteOf(bool held, uint32_t a) { return held ? HeldByte(a) : ReadTargetByte(a); }
uint16_t ReadHalfOf(bool held, uint32_t a) { return held ? static_cast<uint16_t>(ReadHeldNumber(a, 2)) : ReadTargetHalf(a); }
uint32_t ReadWordOf(bool held, uint32_t a) { return held ? ReadHeldNumber(a, 4) : ReadTargetWord(a); }

// 4 bytes from address in the target's order as one number (any alignment).
uint32_t ReadUnitWord(bool held, uint32_t address) {
  if (held) return ReadHeldNumber(address, 4);
  // An unaligned unit is put together from single byte reads, so that ReadTargetWord gets aligned
  // addresses here.
  if ((address & 3) == 0) return ReadTargetWord(address);
  uint32_t w = 0;
  for (int i = 0; i < 4; ++i) {
    uint32_t b = ReadTargetByte(address + i);
    w |= BigEndianTarget() ? b << (24 - 8 * i) : b << (8 * i);
  }
  return w;
}

uint64_t Read64(bool held, uint32_t address) {
  // The names follow the addresses, not the weight. If the first word reads as 1 and the second as
  // 2, the result is 0x0000000100000002 on a big-endian target and 0x0000000200000001 on a
  // little-endian one.
  uint64_t lo = ReadWordOf(held, address), hi = ReadWordOf(held, address + 4);
  return BigEndianTarget() ? (lo << 32 | hi) : (hi << 32 | lo);
}

// A held value's bytes in the store; its location, or 0 when they do not fit.
uint32_t HoldBytes(const std::vector<uint8_t>& bytes, const std::vector<bool>& known) {
  ValuePrintState& p = g_value_print;
  // Keeps offsets within the low 16 bits of a location, so adding a member or element offset
  // inside a held value does not carry into the generation above them.
  constexpr size_t kHeldLimit = 0xF000;
  if (bytes.size() > kHeldLimit) return 0;
  // The store is emptied as a whole when the new bytes do not fit. Values held earlier keep their
  // old generation number, and HeldByte and ValueReadable then refuse them.
  if (p.held.size() + bytes.size() > kHeldLimit) {
    p.held.clear();
    p.held_known.clear();
    // Generation 0 is skipped on wrap-around: with offset 0 it would make location 0, which stands
    // for bytes that did not fit.
    if (++p.held_generation == 0) p.held_generation = 1;
  }
  const auto offset = static_cast<uint32_t>(p.held.size());
  p.held.insert(p.held.end(), bytes.begin(), bytes.end());
  p.held_known.insert(p.held_known.end(), known.begin(), known.end());
  return static_cast<uint32_t>(p.held_generation) << 16 | offset;
}

// Flipping the sign bit and subtracting it again spreads it upwards: width 3 and raw 5 give 5 ^ 4
// = 1, then 1 - 4 = -3. The bits above width must be clear already. A width of 0 or of 32 and more
// takes the word as it is.
int64_t SignExtend(uint32_t raw, uint32_t width) {
  if (width == 0 || width >= 32) return static_cast<int32_t>(raw);
  uint32_t sign = 1u << (width - 1);
  return static_cast<int32_t>((raw ^ sign) - sign);
}

// A bit field of a long long type: its bits in the 8-byte unit read as one number (the
// position counts from the unit's least significant bit, as the loader gives it).
uint64_t BitField64Mask(uint32_t width) { return width == 0 || width >= 64 ? ~uint64_t{0} : (uint64_t{1} << width) - 1; }

// The value a field of `width` bits holds, from its bits at the bottom of `bits`.
uint64_t BitField64Bits(uint64_t bits, uint32_t width, bool is_signed) {
  // The mask goes on first because the sign step needs clear upper bits: a signed field of 4 bits
  // holding 0xE becomes 6 after the flip and -2 after the subtraction. A width of 0 means all 64
  // bits.
  const uint64_t raw = bits & BitField64Mask(width);
  if (!is_signed || width == 0 || width >= 64) return raw;
  const uint64_t sign = uint64_t{1} << (width - 1);
  return (raw ^ sign) - sign;
}

uint64_t BitField64Value(bool held, uint32_t address, uint32_t bit_field, bool is_signed) {
  // The position is in the low bits and the width in the next byte: 0x0C28 is 12 bits at position
  // 40, so the unit is shifted right by 40 and its lowest 12 bits are kept.
  return BitField64Bits(Read64(held, address) >> (bit_field & 63), bit_field >> 8 & 0xFF, is_signed);
}

// A read of this PrintValue failed (PrintValue clears the access-error word on entry).
bool ReadFailed() { return g_memory.AccessErrorWord != 0; }

// A value that cannot be read: "????", or in fetch mode nothing fetched.
void ShowUnreadable(int mode) {
  if (mode == kPrintFetch) {
    g_value_print.fetch_flag = 0;
    g_value_print.fetch_unreadable = true;
    return;
  }
  OutString("????");
}

// Sets flag 1, a plain value, where PrintPointer sets 2 for a pointer or an array's address.
// One-word values leave the high half 0 even when negative: an int of -1 is fetched as 0xFFFFFFFF
// with high 0.
void Fetched(uint32_t value, uint32_t high = 0) {
  g_value_print.fetch_value = value;
  g_value_print.fetch_high = high;
  g_value_print.fetch_flag = 1;
}

// The name of the function that starts at address: a global symbol, else a static of the
// compile unit that holds the address.
std::optional<std::string> FunctionNameAt(uint32_t address) {
  StoreCurrentGuard keep;
  // Both searches return an index plus one, with 0 for nothing found. The record's own address is
  // then compared, so an address inside a function's body gets no name.
  if (uint32_t found = FindSymbolIndex(address)) {
    const SymbolRecord& r = SortedSymbolAt(found - 1);
    if (r.value == address) return std::string(SymbolName(r));
  }
  if (uint32_t found = FindStaticByAddress(address, address)) {
    const ScopeRecord& r = ScopeAt(found - 1);
    if (r.value == address) return ScopeRecordName(r);
  }
  return std::nullopt;
}

bool PointsToFunction(uint32_t type) {
  uint32_t pointee = 0;
  // PointeeType answers for arrays too, so IsPointerType must be asked first, or an array's
  // element would pass as a pointer's target.
  return IsPointerType(type) && PointeeType(type, &pointee) && ValueClassOfType(pointee) == kClassFunction;
}

// The first value noted wins, so the parts of a structure do not replace the structure itself.
// Kind 1 is used for scalars, enumerations and functions, 2 for pointers, 3 for structures and 4
// for arrays; a new head needs kind set back to 0 beforehand.
void NoteHead(int16_t kind, const ExprValue& v) {
  InspectHeadRecord& h = g_value_print.InspectHead;
  if (h.kind != 0) return;
  h.kind = kind;
  h.value = v;
}

void PrintStructure(uint32_t type, uint32_t address, bool held);
void PrintBytes(bool held, uint32_t address, uint32_t count, bool cp932);

void PrintAggregate(const ExprValue& v, uint32_t address) {
  const bool held = IsHeld(v);
  // Aliases are resolved first so that a typedef of an array is recognised as an array below.
  uint32_t type = ResolveTypeAlias(v.type);
  if (IsArrayType(type)) {
    uint32_t element = 0;
    PointeeType(type, &element);
    uint32_t element_size = TypeSize(element), total = TypeSize(type);
    InspectHeadRecord& h = g_value_print.InspectHead;
    if (h.kind == 0) {
      NoteHead(4, v);
      h.element_size = element_size;
      h.total_size = total;
    }
    int element_class = ValueClassOfType(element);
    // Elements of one byte are shown as one quoted text. Bool and one-byte aggregates are left
    // out, as they have their own forms inside braces. Double-byte characters are joined except in
    // unsigned char arrays, which show byte by byte.
    if (element_size == 1 && element_class != kClassBool && element_class != kClassAggregate) {
      // A count of 0 would tell PrintBytes to run on to a zero byte, so an array of no size is
      // passed as one byte.
      PrintBytes(held, address, total ? total : 1, element_class != kClassUchar);
      return;
    }
    OutChar('{');
    // Has to come before the division below; an element type of no size prints as an empty pair of
    // braces.
    if (element_size == 0) {
      OutChar('}');
      return;
    }
    uint32_t count = total / element_size;
    for (uint32_t i = 0; i < count; ++i) {
      ++g_print_items;
      // Returning here leaves the brace open, which shows that the list was cut. For 4-byte
      // elements the byte limit lets indexes 0 to 1024 through, as 1024 * 4 is just 4096, and
      // stops at 1025.
      if (OutputFull() || i * element_size > kPrintByteLimit) return;
      if (i) OutChar(',');
      ExprValue e;
      e.kind = held ? kValueHeld : 6;
      // The same sum serves target addresses and held locations, because a held offset counts
      // bytes in the location's low half.
      e.location = address + i * element_size;
      e.type = element;
      PrintValue(e, kPrintOneLine);
    }
    OutChar('}');
    return;
  }
  PrintStructure(type, address, held);
}

void PrintStructure(uint32_t type, uint32_t address, bool held) {
  StructInfo info;
  ReadStructInfo(type, &info);
  InspectHeadRecord& h = g_value_print.InspectHead;
  bool head = h.kind == 0;
  if (head) {
    ExprValue v;
    v.kind = held ? kValueHeld : 6;
    v.location = address;
    v.type = type;
    NoteHead(3, v);
    // This is the count in the descriptor, while h.count, set after the walk, is the number of
    // members printed, with those of base classes included.
    h.member_count = static_cast<int16_t>(info.count);
  }
  OutChar('{');
  int printed = 0;
  MemberWalk(type, [&](const MemberItem& m) {
    ++g_print_items;
    if (OutputFull()) return false;
    ExprValue e;
    if (m.is_static) {
      // A static member lives at its own global address, so it is read from the target even when
      // the structure is held. Without an address it is left out before the comma is written, and
      // the walk goes on.
      uint32_t at = StaticMemberAddress(m.tag, m.name);
      if (!at) return true;
      e.kind = 3;
      e.location = at;
    } else {
      e.kind = held ? kValueHeld : 6;
      e.location = address + m.offset;
      e.bit_field = m.bit_field;
    }
    e.type = m.type;
    if (printed++) OutChar(',');
    if (m.is_static) OutString("static ");  // as gdb marks it: no part of the object
    OutString(m.name);
    OutChar('=');
    PrintValue(e, kPrintOneLine);
    return true;
  });
  if (head) h.count = static_cast<int16_t>(printed);
  OutChar('}');
}

// raw arrives already extended to 32 bits by PrintValue, and the mask narrows the hex form: a
// short of -2 comes as 0xFFFFFFFE and prints "-2 (0xfffe)". The input radix matters in one-line
// mode; the full form shows decimal and hex together.
void PrintInteger(int value_class, uint32_t raw, int mode, bool bit_field_int, uint32_t bit_mask) {
  bool decimal = g_parse.InputRadix == 10;
  uint32_t mask = value_class == kClassChar || value_class == kClassUchar ? 0xFF
                  : value_class == kClassShort || value_class == kClassUshort ? 0xFFFF
                  : bit_field_int ? bit_mask
                                  : 0xFFFFFFFF;
  int32_t s = static_cast<int32_t>(raw);
  switch (value_class) {
    case kClassChar:
    case kClassUchar: {
      uint8_t byte = static_cast<uint8_t>(raw);
      int32_t signed_value = static_cast<int8_t>(byte);
      if (mode == kPrintOneLine) {
        Out(value_class == kClassChar ? (decimal ? Format("%" PRId32, signed_value) : Format("%" PRIx32, static_cast<uint32_t>(signed_value) & 0xFF))
                                      : (decimal ? Format("%u", byte) : Format("%x", byte)));
        return;
      }
      std::string e = EscapeChar(byte);
      Out("'" + e + "'");
      // Pads the escaped text to five columns so that the numbers line up: 'A' is followed by four
      // spaces and '\x1b' by one.
      for (size_t n = e.size(); n < 5; ++n) OutChar(' ');
      Out(value_class == kClassChar ? Format("%3d (0x%x)", signed_value, byte) : Format("%3u (0x%x)", byte, byte));
      return;
    }
    case kClassBool:
      OutString(raw & 0xFF ? "true" : "false");
      return;
    case kClassShort:
    case kClassInt:
      if (mode == kPrintOneLine)
        Out(decimal ? Format("%" PRId32, s) : Format("%" PRIx32, raw & mask));
      else
        Out(Format("%" PRId32 " (0x%" PRIx32 ")", s, raw & mask));
      return;
    default:  // ushort, uint
      if (mode == kPrintOneLine)
        Out(decimal ? Format("%" PRIu32, raw & mask) : Format("%" PRIx32, raw & mask));
      else
        Out(Format("%" PRIu32 " (0x%" PRIx32 ")", raw & mask, raw & mask));
  }
}

void PrintPointer(const ExprValue& v, int value_class, uint32_t a, bool in_register, uint32_t reg_value, int mode) {
  bool aggregate = IsAggregateClass(value_class);
  // Four sources in order of priority: an address computed by the expression, an aggregate's own
  // address, a register's word, and last the word stored in memory or in the held bytes. Only this
  // last one can fail here.
  uint32_t pointer = (v.flags & kValueAddress) ? v.value
                     : aggregate             ? a
                     : in_register           ? reg_value
                                             : ReadWordOf(IsHeld(v), a);
  if (ReadFailed()) {
    ShowUnreadable(mode);
    return;
  }
  if (mode == kPrintFetch) {
    g_value_print.fetch_value = pointer;
    g_value_print.fetch_flag = 2;
    return;
  }
  // '@' marks the address of the array or structure itself, '*' the contents of a pointer.
  Out(Format("%c%08" PRIX32, aggregate ? '@' : '*', pointer));
  // A pointer to a function names it, as gdb does.
  if (!aggregate && pointer != 0 && PointsToFunction(v.type)) {
    if (std::optional<std::string> name = FunctionNameAt(pointer)) Out(" <" + *name + ">");
  }
  InspectHeadRecord& h = g_value_print.InspectHead;
  // An aggregate leaves the head to PrintAggregate, which records sizes or member counts with it.
  bool head = h.kind == 0 && !aggregate;
  if (head) {
    NoteHead(2, v);
    h.count = 1;
  }
  if ((value_class & kClassCharPointer) && pointer != 0) {
    OutChar(' ');
    if (head) {
      // Counts the text with its terminator, so "abc" gives 4; the result is held to
      // kMaxPointedTextBytes when no zero byte turns up in time.
      uint32_t n = 0;
      while (n < kMaxPointedTextBytes && ReadTargetByte(pointer + n) != 0 && g_memory.AccessErrorWord == 0) ++n;
      h.count = static_cast<int16_t>(n + 1 > kMaxPointedTextBytes ? kMaxPointedTextBytes : n + 1);
    }
    // Unsigned char data reads alike behind a pointer and in an array: every byte stands alone.
    uint32_t pointee = 0;
    const bool data = PointeeType(v.type, &pointee) && ValueClassOfType(pointee) == kClassUchar;
    PrintString(pointer, 0, !data);
  }
}

}  // namespace

// Kind 5 is a register: its word goes to register_value and the result is 0. The other kinds leave
// register_value alone, so callers set it beforehand. Kind 4 is relative to the frame, or in an
// ELF program to a base register stored as its number plus one (30 means register 29, 0 means
// none). Whatever is left, held values included, gives its location unchanged.
uint32_t GetValueLocation(const ExprValue& v, uint32_t* register_value, bool* in_register) {
  *in_register = false;
  switch (v.kind) {
    case 4:
      if (g_types.elf_program && v.base_register != 0)
        return SelectedFrameRegister((v.base_register - 1) & 31) + v.location;
      return g_store.current.frame_base + v.location;
    case 5:
      *in_register = true;
      *register_value = RegisterCopy(v.location);
      return 0;
    default:
      return v.location;
  }
}

bool ValueReadable(const ExprValue& v) {
  if (v.flags & kValueUnreadable) return false;
  // Computed values and registers need no memory access, so they count as readable at once.
  if ((v.flags & (kValueScalar | kValueAddress)) || v.kind == 0 || v.kind == 5) return true;
  // A held value shows each part that has no value as unavailable.
  if (IsHeld(v)) return v.location >> 16 == g_value_print.held_generation;
  uint32_t reg = 0;
  bool in_register = false;
  uint8_t byte = 0;
  return TryReadTargetByte(GetValueLocation(v, &reg, &in_register), &byte);
}

// Reads the place and does not look at v.value, so v must be a stored pointer and not a computed
// one. A failed read is seen in AccessErrorWord.
uint32_t ReadPointerWord(const ExprValue& v) {
  uint32_t reg = 0;
  bool in_register = false;
  uint32_t a = GetValueLocation(v, &reg, &in_register);
  return in_register ? reg : ReadWordOf(IsHeld(v), a);
}

// A scalar's value already has the field at bit 0, so it is masked without a shift. Otherwise
// 0x0305 means 3 bits at position 5: the word 0xA0 gives 0xA0 >> 5 = 5. The result is not
// sign-extended; callers do that by the type's class.
uint32_t BitFieldValue(const ExprValue& v, uint32_t address, uint32_t register_value, bool in_register) {
  uint32_t width = v.bit_field >> 8 & 0xFF, bit = v.bit_field & 0xFF;
  uint32_t raw = (v.flags & kValueScalar) ? v.value : in_register ? register_value : ReadUnitWord(IsHeld(v), address);
  if ((v.flags & kValueScalar) == 0) raw >>= (bit & 31);
  uint32_t mask = width >= 32 ? 0xFFFFFFFF : (1u << width) - 1;
  return raw & mask;
}

// Both modes of showing and the fetch share one path up to the read value. A reference changes v
// itself into the value it refers to, and the return value is the access-error word found on
// entry.
int PrintValue(ExprValue& v, int mode) {
  if (g_print_depth == 0) g_print_items = 0;
  struct Depth {
    Depth() { ++g_print_depth; }
    ~Depth() { --g_print_depth; }
  } depth;
  int16_t saved_access = g_memory.AccessErrorWord;
  g_memory.AccessErrorWord = 0;
  struct Restore {
    int16_t saved;
    ~Restore() { g_memory.AccessErrorWord = saved; }
  } restore{saved_access};
  if (mode == kPrintFetch) {
    // Cleared before anything is read, so a type that fetches nothing, such as a structure, void
    // or a function, leaves flag 0.
    g_value_print.fetch_flag = 0;
    g_value_print.fetch_unreadable = false;
  }
  int c = ValueClassOf(v);
  // Must be copied right away, since the next ValueClassOf call overwrites it.
  bool reference = g_type_intern.reference;
  uint32_t reg = 0;
  bool in_register = false;
  uint32_t a = GetValueLocation(v, &reg, &in_register);
  const bool held = IsHeld(v);
  if (reference) {
    // The variable holds the address of its target. After this one read the value is treated as an
    // ordinary one in target memory (kind 6); c needs no update because it already describes the
    // target type.
    a = in_register ? reg : ReadWordOf(held, a);
    in_register = false;
    v.kind = 6;
    v.location = a;
    v.type = ReferencedType(v.type);
    if (ReadFailed()) {
      ShowUnreadable(mode);
      return saved_access;
    }
  }
  // 0xFFFF asks for the place of the next value shown. The first value to arrive overwrites it, so
  // nested elements and members leave the answer alone.
  if (mode != kPrintFetch && g_value_print.probe_register == 0xFFFF) {
    g_value_print.probe_register = in_register ? static_cast<uint16_t>(v.location) : 0;
    g_value_print.probe_in_register = in_register;
    g_value_print.probe_address = a;
    g_value_print.probe_held = held;
  }
  if (c == kClassFunction) {
    if (mode != kPrintFetch) {
      // A function's name in an expression holds its address as its value.
      const uint32_t at = (v.flags & kValueAddress) ? v.value : a;
      Out(Format("fnction @%" PRIx32, at));
      // Named as gdb names it.
      if (std::optional<std::string> name = FunctionNameAt(at)) Out(" <" + *name + ">");
    }
    NoteHead(1, v);
    return saved_access;
  }
  if (c == kClassEnum) {
    uint32_t underlying = 0;
    // An int-sized enumeration is signed only when one of its enumerators is negative (the
    // compiler makes it unsigned otherwise): a bit field of it is sign-extended then.
    bool negative = false;
    // The walk ends at the first negative enumerator, because returning false stops it.
    EnumInfo(v.type, &underlying, [&](std::string_view, uint32_t e) {
      negative = static_cast<int32_t>(e) < 0;
      return !negative;
    });
    int uc = underlying ? ValueClassOfType(underlying) : kClassInt;
    int32_t value = 0;
    if (v.bit_field) {
      uint32_t raw = BitFieldValue(v, a, reg, in_register);
      const bool is_signed = uc == kClassChar || uc == kClassShort || (uc == kClassInt && negative);
      // In a 2-bit field holding 3, an int enumeration with a negative enumerator gives (3 ^ 2) -
      // 2 = -1, which matches the enumerator -1; without a negative one the value stays 3.
      value = is_signed ? static_cast<int32_t>(SignExtend(raw, v.bit_field >> 8 & 0xFF)) : static_cast<int32_t>(raw);
    } else if (v.flags & kValueScalar) {
      value = static_cast<int32_t>(v.value);
    } else {
      uint32_t raw = 0;
      // A register delivers a full word, so the narrow classes are cut to their own width here,
      // whatever the upper bits hold.
      switch (uc) {
        case kClassChar: raw = in_register ? reg : ReadByteOf(held, a); value = static_cast<int8_t>(raw); break;
        case kClassUchar: raw = in_register ? reg : ReadByteOf(held, a); value = static_cast<int32_t>(raw & 0xFF); break;
        case kClassShort: raw = in_register ? reg : ReadHalfOf(held, a); value = static_cast<int16_t>(raw); break;
        case kClassUshort: raw = in_register ? reg : ReadHalfOf(held, a); value = static_cast<int32_t>(raw & 0xFFFF); break;
        default: value = static_cast<int32_t>(in_register ? reg : ReadWordOf(held, a));
      }
    }
    NoteHead(1, v);
    if (ReadFailed()) {
      ShowUnreadable(mode);
      return saved_access;
    }
    if (mode == kPrintFetch) {
      Fetched(static_cast<uint32_t>(value));
      return saved_access;
    }
    bool named = false;
    // The first enumerator with this value supplies the name. One-line mode stops after the name,
    // the full form adds the number, and a value without a name shows its number in both.
    EnumInfo(v.type, &underlying, [&](std::string_view name, uint32_t e) {
      if (static_cast<int32_t>(e) != value) return true;
      OutString(name);
      named = true;
      return false;
    });
    if (named && mode == kPrintOneLine) return saved_access;
    if (named) OutChar(' ');
    Out(Format(" (%" PRId32 ")", value));
    return saved_access;
  }
  if (IsPointerClass(c)) {
    bool aggregate = IsAggregateClass(c);
    // A held aggregate lives at no address: only its members are shown.
    if ((mode == kPrintFull || mode == kPrintFetch || !aggregate) && !(held && aggregate)) {
      // Fetching an array yields its address, as an array does in a C expression, while a
      // structure is not fetched at all. One-line mode leaves out an aggregate's address and shows
      // its contents.
      if (!(mode == kPrintFetch && aggregate && !IsArrayType(v.type))) PrintPointer(v, c, a, in_register, reg, mode);
    }
    if (aggregate && mode != kPrintFetch) {
      if (mode == kPrintFull && !held) OutChar(' ');
      PrintAggregate(v, a);
    }
    return saved_access;
  }
  // Scalars.
  NoteHead(1, v);
  switch (c) {
    case kClassVoid:
      if (mode != kPrintFetch) OutString("void ");
      return saved_access;
    case kClassFloat:
    case kClassDouble: {
      // Held as the bits of a double; read as the variable's own width.
      double d = 0;
      if (v.flags & kValueScalar)
        d = std::bit_cast<double>(HeldLong64(v));
      else
        ReadFloatValue(v, &d);
      if (ReadFailed()) {
        ShowUnreadable(mode);
        return saved_access;
      }
      if (mode == kPrintFetch) {
        // A fetched float is given as the bits of a double too: 1.0 gives high 0x3FF00000 and
        // value 0 for either type.
        const uint64_t bits = std::bit_cast<uint64_t>(d);
        Fetched(static_cast<uint32_t>(bits), static_cast<uint32_t>(bits >> 32));
        return saved_access;
      }
      Out(FormatFloatText(d, c == kClassFloat ? kSinglePrecisionDigits : kDoublePrecisionDigits));
      return saved_access;
    }
    case kClassLong64:
    case kClassUlong64: {
      // A register pair holds the word that comes first in memory in the lower register.
      uint64_t raw = 0;
      if (v.flags & kValueScalar) {
        raw = HeldLong64(v);
      } else if (v.bit_field) {
        raw = BitField64Value(held, a, v.bit_field, c == kClassLong64);
      } else if (in_register) {
        // reg already holds the lower register, so the next one completes the pair: with 1 in the
        // lower and 2 in the next, a big-endian target reads 0x100000002 and a little-endian one
        // 0x200000001.
        const uint64_t second = RegisterCopy(v.location + 1);
        raw = BigEndianTarget() ? (static_cast<uint64_t>(reg) << 32 | second) : (second << 32 | reg);
      } else {
        raw = Read64(held, a);
      }
      if (ReadFailed()) {
        ShowUnreadable(mode);
        return saved_access;
      }
      if (mode == kPrintFetch) {
        Fetched(static_cast<uint32_t>(raw), static_cast<uint32_t>(raw >> 32));
        return saved_access;
      }
      bool decimal = g_parse.InputRadix == 10;
      if (mode == kPrintOneLine)
        Out(decimal ? (c == kClassLong64 ? Format("%" PRId64, static_cast<int64_t>(raw)) : Format("%" PRIu64, raw))
                    : Format("%" PRIx64, raw));
      else
        Out(c == kClassLong64 ? Format("%" PRId64 " (0x%" PRIx64 ")", static_cast<int64_t>(raw), raw)
                              : Format("%" PRIu64 " (0x%" PRIx64 ")", raw, raw));
      return saved_access;
    }
    case kClassChar:
    case kClassUchar:
    case kClassBool:
    case kClassShort:
    case kClassUshort:
    case kClassInt:
    case kClassUint:
      break;
    default:
      // A descriptor that names no type (a type the loader found damaged) has no value to
      // show; an unused base type is ours.
      if (v.type != kUntyped && v.type >= kFirstDescriptorType) {
        if (mode != kPrintFetch) OutString(kUnavailableValue);
        return saved_access;
      }
      InternalError();
  }
  uint32_t raw = 0;
  bool bit_int = false;
  uint32_t bit_mask = 0xFFFFFFFF;
  if (v.bit_field) {
    uint32_t width = v.bit_field >> 8 & 0xFF;
    raw = BitFieldValue(v, a, reg, in_register);
    bit_mask = width >= 32 ? 0xFFFFFFFF : (1u << width) - 1;
    if (c == kClassInt || c == kClassShort || c == kClassChar) {
      raw = static_cast<uint32_t>(SignExtend(raw, width));
      // The hex of an int field is cut to the field's width, so a 3-bit -3 prints "-3 (0x5)". Char
      // and short use their type's own mask, and an unsigned field has no bits above its width.
      bit_int = c == kClassInt;
    }
  } else if (v.flags & kValueScalar) {
    raw = v.value;
    // A computed value may carry bits above its type, so the short classes are narrowed here:
    // 0x18000 as a short becomes -32768.
    if (c == kClassUshort) raw &= 0xFFFF;
    if (c == kClassShort) raw = static_cast<uint32_t>(static_cast<int16_t>(raw));
  } else {
    switch (c) {
      case kClassChar: raw = static_cast<uint32_t>(static_cast<int8_t>(in_register ? reg : ReadByteOf(held, a))); break;
      case kClassUchar:
      case kClassBool: raw = (in_register ? reg : ReadByteOf(held, a)) & 0xFF; break;
      case kClassShort: raw = static_cast<uint32_t>(static_cast<int16_t>(in_register ? reg : ReadHalfOf(held, a))); break;
      case kClassUshort: raw = (in_register ? reg : ReadHalfOf(held, a)) & 0xFFFF; break;
      default: raw = in_register ? reg : ReadWordOf(held, a);
    }
  }
  if (ReadFailed()) {
    ShowUnreadable(mode);
    return saved_access;
  }
  if (mode == kPrintFetch) {
    // A fetched bool is brought to 0 or 1, so a stored byte of 5 compares equal to true.
    Fetched(c == kClassBool ? (raw & 0xFF ? 1 : 0) : raw);
    return saved_access;
  }
  PrintInteger(c, raw, mode, bit_int, bit_mask);
  return saved_access;
}

void PrintVariableValue(ExprValue& v) {
  PrintValue(v, g_value_print.PrintLayout == 2 ? kPrintOneLine : kPrintFull);
}

bool ReadFloatValue(const ExprValue& v, double* value) {
  // ValueClassOf may write the resolved type into its argument, so a copy is classified and the
  // caller's value stays as it was.
  ExprValue copy = v;
  int c = ValueClassOf(copy);
  if (c != kClassFloat && c != kClassDouble) return false;
  uint32_t reg = 0;
  bool in_register = false;
  uint32_t a = GetValueLocation(v, &reg, &in_register);
  if (c == kClassFloat) {
    *value = FloatToDouble(in_register ? reg : ReadWordOf(IsHeld(v), a));
    return true;
  }
  if (IsHeld(v)) {
    *value = std::bit_cast<double>(Read64(true, a));
    return true;
  }
  if (in_register) {
    uint32_t second = RegisterCopy(v.location + 1);
    // General register pairs follow the target's byte order, while FPU pairs have the low word in
    // the first register on both orders. On a big-endian target 1.0 puts 0x3FF00000 in the first
    // general register but in the second FPU register. AssignFloat writes by the same rule.
    uint64_t bits = BigEndianTarget() && v.location < 32 ? (static_cast<uint64_t>(reg) << 32 | second)
                                                         : (static_cast<uint64_t>(second) << 32 | reg);
    *value = std::bit_cast<double>(bits);
    return true;
  }
  *value = ReadTargetDouble(a);
  return true;
}

// Returns 0 when the value was stored and 1 when the destination cannot take it. A float
// destination gets the value converted to single precision before the store.
int AssignFloat(const ExprValue& destination, double value) {
  ExprValue copy = destination;
  int c = ValueClassOf(copy);
  if (c != kClassFloat && c != kClassDouble) return 1;
  // A held value is no place to store into; HI and LO are no pair.
  if (IsHeld(destination) || (c == kClassDouble && destination.kind == 5 && destination.location >= kPlaceRegisterHi))
    return 1;
  uint32_t reg = 0;
  bool in_register = false;
  uint32_t a = GetValueLocation(destination, &reg, &in_register);
  if (c == kClassFloat) {
    uint32_t image = DoubleToFloat(value);
    if (in_register)
      StoreRegisterWord(destination.location, image);
    else
      WriteTargetWord(a, image);
    return 0;
  }
  if (!in_register) {
    WriteTargetDouble(a, value);
    return 0;
  }
  uint64_t bits = std::bit_cast<uint64_t>(value);
  uint32_t lo = static_cast<uint32_t>(bits), hi = static_cast<uint32_t>(bits >> 32);
  if (destination.location >= 32) {
    unsigned n = (destination.location - 32) & 31;
    StoreRegisterWord(32 + n, lo);
    // The second half wraps from register 31 to 0, as RegisterCopy does when the pair is read
    // back.
    StoreRegisterWord(32 + ((n + 1) & 31), hi);
  } else {
    unsigned r = destination.location & 31;
    bool big = BigEndianTarget();
    StoreRegisterWord(r, big ? hi : lo);
    StoreRegisterWord((r + 1) & 31, big ? lo : hi);
  }
  return 0;
}

uint64_t HeldLong64(const ExprValue& v) { return static_cast<uint64_t>(v.value_high) << 32 | v.value; }

void HoldLong64(ExprValue& v, uint64_t bits) {
  v.value = static_cast<uint32_t>(bits);
  v.value_high = static_cast<uint32_t>(bits >> 32);
}

int AssignLong64(const ExprValue& destination, uint64_t value) {
  ExprValue copy = destination;
  const int c = ValueClassOf(copy);
  if ((c != kClassLong64 && c != kClassUlong64) || IsHeld(destination)) return 1;
  uint32_t reg = 0;
  bool in_register = false;
  const uint32_t a = GetValueLocation(destination, &reg, &in_register);
  if (destination.bit_field) {
    // The merge below works on an 8-byte unit in memory, so a field in a register is refused.
    if (in_register) return 1;
    // Only the bytes that hold the field's bits are written, in the target's byte order.
    const uint32_t bit = destination.bit_field & 63;
    const uint64_t field = BitField64Mask(destination.bit_field >> 8 & 0xFF) << bit;
    // The new bits are laid over the unit read back, so neighbouring fields in the same bytes
    // survive. For 12 bits at position 40 the loop writes bytes 5 and 6 on a little-endian target
    // and bytes 1 and 2 on a big-endian one.
    const uint64_t unit = (value << bit & field) | (Read64(false, a) & ~field);
    for (uint32_t i = 0; i < 8; ++i) {
      const uint32_t shift = BigEndianTarget() ? 56 - 8 * i : 8 * i;
      if ((field >> shift) & 0xFF) WriteTargetByte(a + i, static_cast<uint8_t>(unit >> shift));
    }
    return 0;
  }
  const uint32_t lo = static_cast<uint32_t>(value), hi = static_cast<uint32_t>(value >> 32);
  // In memory and in a register pair, the word that comes first is the high one on a
  // big-endian target.
  const uint32_t first = BigEndianTarget() ? hi : lo, second = BigEndianTarget() ? lo : hi;
  if (in_register) {
    if (destination.location >= kPlaceRegisterHi) return 1;  // HI and LO are no pair
    const unsigned r = destination.location & 31;
    Target().SetRegisterForNextRun(r, first);
    Target().SetRegisterForNextRun((r + 1) & 31, second);
    return 0;
  }
  WriteTargetWord(a, first);
  WriteTargetWord(a + 4, second);
  return 0;
}

// Stores an integer or pointer and leaves in destination.value what the place then holds, cut to
// its type, so an assignment has the value C gives it. Returns 1 for held values, aggregates,
// void, functions and the floating classes, which go through AssignFloat.
int AssignValue(ExprValue& destination, const ExprValue& source) {
  if (IsHeld(destination)) return 1;
  int c = ValueClassOf(destination);
  if (c == kClassLong64 || c == kClassUlong64) {
    uint64_t value = HeldLong64(source);
    // A field keeps its width: its new value is what it holds.
    if (destination.bit_field) value = BitField64Bits(value, destination.bit_field >> 8 & 0xFF, c == kClassLong64);
    HoldLong64(destination, value);
    return AssignLong64(destination, value);
  }
  if (IsPointerClass(c)) {
    if (IsAggregateClass(c)) return 1;
    // A pointer is stored as a plain unsigned word.
    c = kClassUint;
  }
  if (c == kClassEnum) c = kClassInt;
  uint32_t value = source.value;
  uint32_t reg = 0;
  bool in_register = false;
  uint32_t a = GetValueLocation(destination, &reg, &in_register);
  if (destination.bit_field) {
    uint32_t width = destination.bit_field >> 8 & 0xFF, bit = destination.bit_field & 31;
    uint32_t mask = width >= 32 ? 0xFFFFFFFF : (1u << width) - 1;
    value &= mask;
    // The destination shows what the field will read back as: 5 put into a 3-bit int field becomes
    // -3, and in an unsigned field it stays 5. The word stored uses the masked value, without the
    // extended sign.
    destination.value = (c == kClassShort || c == kClassInt || c == kClassChar)
                            ? static_cast<uint32_t>(SignExtend(value, width))
                            : value;
    if (in_register) {
      uint32_t word = (value << bit) | (reg & ~(mask << bit));
      StoreRegisterWord(destination.location, word);
      return 0;
    }
    // Only the bytes that hold the field's bits are written, in the target's byte order.
    uint32_t old = ReadUnitWord(false, a);
    uint32_t word = (value << bit) | (old & ~(mask << bit));
    uint32_t field = mask << bit;
    for (int i = 0; i < 4; ++i) {
      // Gives the weight of byte i in the unit. A field of 3 bits at position 5 covers 0xE0, so
      // byte 0 is written on a little-endian target and byte 3 on a big-endian one.
      int shift = BigEndianTarget() ? 24 - 8 * i : 8 * i;
      if ((field >> shift) & 0xFF) WriteTargetByte(a + i, static_cast<uint8_t>(word >> shift));
    }
    return 0;
  }
  int size = 0;
  switch (c) {
    // Narrowing comes before destination.value is set, so 0x1FF assigned to a char yields -1 and
    // 0x180 assigned to an unsigned char yields 0x80.
    case kClassChar: value = static_cast<uint32_t>(static_cast<int8_t>(value)); size = 1; break;
    case kClassUchar: value &= 0xFF; size = 1; break;
    case kClassBool: value = value & 0xFF; size = 1; break;
    case kClassShort: value = static_cast<uint32_t>(static_cast<int16_t>(value)); size = 2; break;
    case kClassUshort: value &= 0xFFFF; size = 2; break;
    case kClassInt:
    case kClassUint: size = 4; break;
    default: return 1;
  }
  destination.value = value;
  if (in_register) {
    // A register takes whole words, so the bits above a narrow type are carried over from its
    // present contents: 0xFF stored as a char into 0x12345678 gives 0x123456FF.
    uint32_t word = size == 1 ? (reg & ~0xFFu) | (value & 0xFF)
                    : size == 2 ? (reg & ~0xFFFFu) | (value & 0xFFFF)
                                : value;
    StoreRegisterWord(destination.location, word);
    return 0;
  }
  if (size == 1)
    WriteTargetByte(a, static_cast<uint8_t>(value));
  else if (size == 2)
    WriteTargetHalf(a, static_cast<uint16_t>(value));
  else
    WriteTargetWord(a, value);
  return 0;
}

// An aggregate in registers has no address to add member offsets to. Its bytes are copied into the
// held store and the value becomes a held one; other values are left alone. Location 0 stands for
// bytes that could not be had.
void HoldRegisterAggregate(ExprValue* v) {
  if (v->kind != 5 || !IsAggregateClass(ValueClassOfType(v->type))) return;
  std::vector<uint8_t> bytes;
  const uint32_t size = TypeSize(v->type);
  const bool read = size != 0 && RegisterPieceBytes(v->location, size, BigEndianTarget(), &bytes);
  v->kind = kValueHeld;
  v->location = read ? HoldBytes(bytes, std::vector<bool>(bytes.size(), true)) : 0;
}

// Fills every field that says where the value lives, so v may be reused from an earlier variable.
// False means there is nothing to show and v must not be printed as a value.
bool PlaceVariableValue(const ScopeRecord& place, ExprValue* v) {
  v->kind = place.kind;
  v->flags = 0;
  v->location = place.value;
  v->type = place.type;
  v->bit_field = 0;
  v->value = 0;
  v->value_high = 0;
  v->base_register = place.base_register;
  if (place.kind != kScopeExpression) {
    HoldRegisterAggregate(v);
    return true;
  }
  // Evaluated where the frame runs: a place, or a value of its own.
  EvaluatedPlace e = EvaluatePlace(place.value, TypeSize(place.type));
  // The evaluated place is complete in itself, so no base register may be added to it later.
  v->base_register = 0;
  switch (e.kind) {
    case EvaluatedPlace::kMemory:
      v->kind = 6;
      v->location = e.where;
      return true;
    case EvaluatedPlace::kRegister:
      v->kind = 5;
      v->location = e.where;
      HoldRegisterAggregate(v);
      return true;
    case EvaluatedPlace::kBytes: {
      // A scalar with a part optimised out has no value; a structure shows its parts.
      const bool whole = std::all_of(e.known.begin(), e.known.end(), [](bool k) { return k; });
      // The known flags go into the store with the bytes, so a structure's missing members fail
      // one by one when HeldByte meets them.
      if (!whole && !IsAggregateClass(ValueClassOfType(place.type))) break;
      v->kind = kValueHeld;
      v->location = HoldBytes(e.bytes, e.known);
      // Location 0 means that the bytes were too many for the store.
      return v->location != 0;
    }
    case EvaluatedPlace::kUnavailable:
      break;
  }
  v->kind = 6;
  v->location = 0;
  return false;
}

std::string PlaceRegisterName(uint32_t reg) {
  // HI and LO go first, as in RegisterCopy, so that the tests below do not take them for numbered
  // registers.
  if (reg == kPlaceRegisterHi) return "HI";
  if (reg == kPlaceRegisterLo) return "LO";
  if (reg >= kPlaceRegisterFpu) return Format("FR%u", static_cast<unsigned>((reg - kPlaceRegisterFpu) & 31));
  return RegisterRow(static_cast<int>(reg & 31)).name;
}

// Bytes 0xA1 to 0xDF are the one-byte katakana of code page 932 and go out unchanged. Quotes are
// not escaped here, since which one needs it depends on the caller.
std::string EscapeChar(uint8_t c) {
  if (c == '\\') return "\\\\";
  if ((c >= 0x20 && c <= 0x7E) || (c >= 0xA0 && c <= 0xDF)) return std::string(1, static_cast<char>(c));
  // The letters stand in code order from 7 to 13: a line feed, 10, takes index 3, which is n.
  if (c >= 7 && c <= 13) return std::string("\\") + "abtnvfr"[c - 7];
  if (c == 0) return "\\0";
  return Format("\\x%02x", c);
}

void PrintString(uint32_t address, uint32_t count, bool cp932) { PrintBytes(false, address, count, cp932); }

namespace {

// A count of 0 prints up to and including the first zero byte, so the text ab shows as "ab\0"; any
// other count prints that many bytes, zeros among them. A missing closing quote means the output
// was full or a byte could not be read.
void PrintBytes(bool held, uint32_t address, uint32_t count, bool cp932) {
  if (g_value_print.probe_register == 0xFFFF) {
    g_value_print.probe_register = 0;
    g_value_print.probe_in_register = false;
    g_value_print.probe_address = address;
    g_value_print.probe_held = held;
  }
  // The string's own quote ends it: one inside it is escaped.
  auto escaped = [](uint8_t c) { return c == '"' ? std::string("\\\"") : EscapeChar(c); };
  OutChar('"');
  uint32_t limit = count ? count : kPrintByteLimit;
  // Keeps the first byte of a possible double-byte character until the next one decides: 0x83 0x41
  // goes out as a pair, while 0x83 followed by a zero byte is shown as \x83\0.
  int lead = -1;
  for (uint32_t i = 0; i < limit; ++i) {
    if (OutputFull()) return;
    uint8_t b = ReadByteOf(held, address + i);
    if (g_memory.AccessErrorWord) return;
    if (lead >= 0) {
      if (IsTrailByte(b)) {
        OutChar(static_cast<uint8_t>(lead));
        OutChar(b);
      } else {
        Out(escaped(static_cast<uint8_t>(lead)) + escaped(b));
      }
      lead = -1;
    } else if (cp932 && IsLeadByte(b)) {
      lead = b;
      continue;
    } else if (!cp932 && b > 0x7F) {
      // Here the katakana range is shown in hex too, where EscapeChar would let it through as
      // characters.
      Out(Format("\\x%02x", b));
    } else {
      Out(escaped(b));
    }
    // Tested after the output, so a zero that follows a lone lead byte ends the text as well.
    if (b == 0 && count == 0) break;
  }
  // The bytes ran out right after a lead byte, which would otherwise be lost.
  if (lead >= 0) Out(escaped(static_cast<uint8_t>(lead)));
  OutChar('"');
}

}  // namespace

int FormatDecimal16(char* out, uint16_t n) {
  // The buffer needs 6 bytes: 65535 takes five digits and the terminator. The result is the number
  // of digits.
  return std::snprintf(out, 6, "%u", static_cast<unsigned>(n));
}

}  // namespace zl
