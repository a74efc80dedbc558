/*
 * Loads a 32-bit MIPS ELF program into target memory and gathers what the debug readers need.
 * ReadElfFile drives it: the header first, then program headers or section headers, then symbols
 * and debug entries, and the start PC last. The steps talk to each other through g_elf, which is
 * reset at the start of a load, and through g_object.big_endian, which ReadElfHeader sets before
 * other headers are decoded. With kToolchainG and debug information the sections are walked twice:
 * once to fill the directory, and again to write them when the symbols have told where the data
 * goes.
 */
#include "debuginfo/elf_reader.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "debuginfo/call_frames.h"
#include "debuginfo/dwarf1.h"
#include "debuginfo/dwarf2.h"
#include "debuginfo/load_progress.h"
#include "debuginfo/modules.h"
#include "debuginfo/object_file.h"
#include "debuginfo/symbols.h"
#include "debuginfo/type_slots.h"
#include "engine/ports.h"
#include "engine/settings.h"
#include "engine/source_files.h"

namespace zl {

ElfLoadState g_elf;

// Replacing the whole state also empties load_map. A map left from an earlier file would go on
// translating addresses, because only kToolchainG rebuilds it.
void ResetElfLoadState() { g_elf = ElfLoadState{}; }

namespace {

constexpr size_t kElfHeaderBytes = 52;
constexpr size_t kProgramHeaderBytes = 32;
constexpr size_t kSectionHeaderBytes = 40;
constexpr size_t kSymbolBytes = 16;
constexpr size_t kSymbolBatch = 128;
constexpr uint32_t kWritePiece = 512;
constexpr size_t kMaxLoadPairs = 64;
// One past the last 32-bit address, held in 64 bits so that address + size cannot wrap: 0xFFFFFF00
// + 0x100 equals it and passes, one byte more does not.
constexpr uint64_t kAddressSpaceEnd = uint64_t{1} << 32;

constexpr uint8_t kElfClass32 = 1;
constexpr uint8_t kElfDataLittle = 1, kElfDataBig = 2;
constexpr uint16_t kElfMachineMips = 8, kElfMachineMipsLe = 10;
constexpr uint32_t kShtNull = 0, kShtProgbits = 1, kShtSymtab = 2, kShtStrtab = 3, kShtNobits = 8;
constexpr uint32_t kShtMipsDebug = 0x70000005, kShtMipsDwarf = 0x7000001E;
constexpr uint32_t kShfAlloc = 0x2;
constexpr uint8_t kBindGlobal = 1, kBindWeak = 2;
constexpr uint8_t kSymObject = 1, kSymFunc = 2;  // st_info types
constexpr uint16_t kShnUndef = 0;

}  // namespace

int CheckElfIdentification(const uint8_t* bytes, size_t n) {
  if (bytes[1] != 'E' || bytes[2] != 'L' || bytes[3] != 'F')
    return NoteFormatError("ELF header", 1, "not ELF");
  if (bytes[4] != kElfClass32) return NoteFormatError("ELF header", 4, "not a 32-bit file");
  uint8_t expected = Target().BigEndian() ? kElfDataBig : kElfDataLittle;
  if (bytes[5] != expected)
    return NoteFormatError("ELF header", 5,
                           expected == kElfDataBig
                               ? "little-endian file, big-endian target (the simulated board: the board file "
                                 "ZLPROBE_BOARD names says \"endian big\")"
                               : "big-endian file, little-endian target (the simulated board: start with "
                                 "ZLPROBE_BOARD naming a board file with the line \"endian big\")");
  // The machine field occupies bytes 18 and 19, so a shorter prefix is accepted on its first bytes
  // alone.
  if (n >= 20) {
    // Joined by hand in the order just checked: 00 08 in a big-endian file and 08 00 in a
    // little-endian one both give 8.
    uint16_t machine = expected == kElfDataBig ? (bytes[18] << 8 | bytes[19])
                                               : (bytes[19] << 8 | bytes[18]);
    if (machine != kElfMachineMips && machine != kElfMachineMipsLe)
      return NoteFormatError("ELF header", 18, "not a MIPS program");
  }
  return kLoadOk;
}

namespace {

int ReadElfHeader() {
  std::array<uint8_t, kElfHeaderBytes> bytes{};
  if (!ReadAt(kStreamHeaders, 0, bytes.data(), bytes.size()))
    return NoteFormatError("ELF header", 0, "file too short");
  if (int r = CheckElfIdentification(bytes.data(), bytes.size())) return r;
  // Must be set before the first ByteReader is made; the header, section and symbol decoders all
  // take their byte order from here.
  g_object.big_endian = Target().BigEndian();
  ByteReader r(bytes.data(), bytes.size(), g_object.big_endian);
  ElfHeader& h = g_elf.header;
  // The three words at 24 end at 36; the flags and header size before offset 42 are not needed.
  r.Seek(24);
  h.entry = r.U32();
  h.phoff = r.U32();
  h.shoff = r.U32();
  r.Seek(42);
  h.phentsize = r.U16();
  h.phnum = r.U16();
  h.shentsize = r.U16();
  h.shnum = r.U16();
  h.shstrndx = r.U16();
  // Entries may be larger than the 32 bytes decoded, since the file's own size is used as the
  // stride, but not smaller. With no entries the size does not matter.
  if (h.phnum && h.phentsize < kProgramHeaderBytes)
    return NoteFormatError("ELF header", 42, "program header size");
  if (h.shnum && h.shentsize < kSectionHeaderBytes)
    return NoteFormatError("ELF header", 46, "section header size");
  return kLoadOk;
}

struct ProgramHeader {
  uint32_t offset, vaddr, paddr, filesz, memsz;
};

// Entry i starts at phoff + i * phentsize, computed in 64 bits so a large offset cannot wrap back
// into the file: phoff 52, size 32, index 2 gives 116. On a failed read *p is left as it was.
bool ReadProgramHeader(uint32_t index, ProgramHeader* p) {
  std::array<uint8_t, kProgramHeaderBytes> bytes{};
  if (!ReadAt(kStreamHeaders,
              uint64_t{g_elf.header.phoff} + uint64_t{index} * g_elf.header.phentsize, bytes.data(),
              bytes.size()))
    return false;
  ByteReader r(bytes.data(), bytes.size(), g_object.big_endian);
  r.Skip(4);  // p_type is not examined
  p->offset = r.U32();
  p->vaddr = r.U32();
  p->paddr = r.U32();
  p->filesz = r.U32();
  p->memsz = r.U32();
  return true;
}

struct SectionHeader {
  uint32_t name, type, flags, addr, offset, size;
};

// Works like ReadProgramHeader, but decodes only the first six words, 24 of the 40 bytes.
bool ReadSectionHeader(uint32_t index, SectionHeader* s) {
  std::array<uint8_t, kSectionHeaderBytes> bytes{};
  if (!ReadAt(kStreamHeaders,
              uint64_t{g_elf.header.shoff} + uint64_t{index} * g_elf.header.shentsize, bytes.data(),
              bytes.size()))
    return false;
  ByteReader r(bytes.data(), bytes.size(), g_object.big_endian);
  s->name = r.U32();
  s->type = r.U32();
  s->flags = r.U32();
  s->addr = r.U32();
  s->offset = r.U32();
  s->size = r.U32();
  return true;
}

// The address a byte of the program goes to: through the load-address map, and the data
// moved to __erdata when __xfer exists.
uint32_t TargetAddress(uint32_t address) {
  // Tested before the load map, and its result does not pass through the map. With data_start
  // 0x80010000 and rdata 0x80050000, address 0x80010020 goes to 0x80050020; data_end itself is not
  // moved.
  if (g_elf.has_xfer && address >= g_elf.data_start && address < g_elf.data_end)
    return g_elf.rdata + (address - g_elf.data_start);
  return Toolchain() == kToolchainG ? VirtualToLoadAddress(address) : address;
}

// Writes n file bytes from `offset` to target memory at `address`, in pieces of 512.
int WriteToTarget(uint32_t offset, uint32_t n, uint32_t address, bool map, std::string_view what) {
  if (uint64_t{offset} + n > g_object.file_size)
    return NoteFormatError(what, offset, "contents beyond the file's end");
  if (uint64_t{address} + n > kAddressSpaceEnd)
    return NoteFormatError(what, offset, "addresses run past 0xFFFFFFFF");
  // Placed after both range checks, so a measuring run still reports bad ranges although it writes
  // nothing.
  if (g_object.measuring) return kLoadOk;
  std::array<uint8_t, kWritePiece> piece{};
  TargetPort& target = Target();
  // A length of 1300 is written as 512, 512 and 276 bytes; cancelling takes effect between pieces.
  for (uint32_t done = 0; done < n && !g_progress.cancelled; done += kWritePiece) {
    uint32_t size = std::min(kWritePiece, n - done);
    if (!ReadAt(kStreamContents, uint64_t{offset} + done, piece.data(), size)) break;
    uint32_t at = address + done;
    if (!target.WriteBlock(map ? TargetAddress(at) : at, piece.data(), size)) return kLoadWriteFailed;
  }
  return kLoadOk;
}

// The header's entry lies in [start, start + size), which the load writes.
void NoteLoadedRange(uint32_t start, uint32_t size) {
  // One unsigned comparison tests both ends. With start 0x80000400 and size 0x100, entry
  // 0x80000400 gives 0 and matches, while 0x800003FC wraps to 0xFFFFFFFC and does not. An empty
  // range matches nothing.
  if (g_elf.header.entry - start < size) g_elf.entry_loaded = true;
}

int LoadElfSegments() {
  for (uint32_t i = 0; i < g_elf.header.phnum && !g_progress.cancelled; ++i) {
    ProgramHeader p{};
    if (!ReadProgramHeader(i, &p))
      return NoteFormatError("program header", g_elf.header.phoff, "beyond the file's end");
    // Segments go to p_vaddr untranslated, and only the p_filesz bytes held in the file are
    // written, not the rest of p_memsz.
    if (int r = WriteToTarget(p.offset, p.filesz, p.vaddr, false, "segment")) return r;
    NoteLoadedRange(p.vaddr, p.filesz);
  }
  return kLoadOk;
}

int BuildLoadAddressMap() {
  g_elf.load_map.clear();
  for (uint32_t i = 0; i < g_elf.header.phnum && g_elf.load_map.size() < kMaxLoadPairs; ++i) {
    ProgramHeader p{};
    if (!ReadProgramHeader(i, &p))
      return NoteFormatError("program header", g_elf.header.phoff, "beyond the file's end");
    // Equal pairs are left out because VirtualToLoadAddress returns an address unchanged when no
    // pair covers it. The size is p_memsz, so addresses past the file's bytes are translated too.
    if (p.vaddr != p.paddr) g_elf.load_map.push_back({p.vaddr, p.paddr, p.memsz});
  }
  return kLoadOk;
}

// A debug section's name: its slot in the directory and whether it is DWARF 2's.
struct DebugSectionName {
  std::string_view name;
  SectionRef SectionDirectory::*slot;
  bool dwarf2;
};
// Two names that share a slot overwrite each other, so the section met last counts. A single
// section marked true is enough to make ReadDebugInformation take the DWARF 2 reader instead of
// the DWARF 1 one.
constexpr DebugSectionName kDebugSections[] = {
    // name             slot                             DWARF 2
    {".line", &SectionDirectory::dwarf1_line, false},
    {".vline", &SectionDirectory::dwarf1_line, false},
    {".debug", &SectionDirectory::dwarf1_debug, false},
    {".vdebug", &SectionDirectory::dwarf1_debug, false},
    {".debug_srcinfo", &SectionDirectory::srcinfo, false},
    {".debug_sfnames", &SectionDirectory::sfnames, false},
    {".debug_line", &SectionDirectory::line, false},
    {".debug_info", &SectionDirectory::info, true},
    {".debug_abbrev", &SectionDirectory::abbrev, true},
    {".debug_loc", &SectionDirectory::loc, true},
    {".debug_str", &SectionDirectory::str, false},
    {".debug_ranges", &SectionDirectory::ranges, false},
    {".debug_frame", &SectionDirectory::frame, false},
};

// Notes a debug section; false for any other name.
bool NoteDebugSection(std::string_view name, const SectionHeader& s) {
  SectionDirectory& dir = g_elf.dir;
  for (const DebugSectionName& d : kDebugSections) {
    if (name != d.name) continue;
    dir.*d.slot = SectionRef{s.offset, s.size, true};
    if (d.dwarf2) dir.dwarf2_info = true;
    if (d.slot == &SectionDirectory::line) dir.dwarf2_line = true;
    // ReadElfSections tests this flag for each allocated section that follows, so the order of the
    // section table decides what is still written.
    if (d.slot == &SectionDirectory::dwarf1_debug && Toolchain() == kToolchainG)
      g_elf.dwarf1_stops_loading = true;
    return true;
  }
  return false;
}

// Whether a string table at [offset, offset + size) lies in the file and ends with a NUL
// (else its last name would run on into whatever follows).
bool StringTableEnds(uint32_t offset, uint32_t size) {
  uint8_t last = 1;
  // The order of the tests matters: size - 1 needs a size above zero, and the last byte is read
  // only once the range is known to lie in the file.
  return size > 0 && uint64_t{offset} + size <= g_object.file_size &&
         ReadAt(kStreamHeaders, uint64_t{offset} + size - 1, &last, 1) && last == 0;
}

// Sections with contents: every type but the empty slot and the uninitialised data.
bool HasContents(uint32_t type) { return type != kShtNull && type != kShtNobits; }

// One pass over the section headers fills the directory, notes the code range and whether the
// entry is covered, and writes the contents only when `load` is set. A second pass stores the same
// directory again.
int ReadElfSections(bool load) {
  const ElfHeader& h = g_elf.header;
  if (h.shoff == 0) {
    // Only -XCW writes the program from its program headers.
    if (Toolchain() == kToolchainCw && h.phnum) return kLoadOk;
    return NoteFormatError("ELF header", 32, "no section headers");
  }
  SectionHeader names{};
  if (h.shstrndx >= h.shnum || !ReadSectionHeader(h.shstrndx, &names))
    return NoteFormatError("section headers", h.shoff, "no section-name table");
  if (!StringTableEnds(names.offset, names.size))
    return NoteFormatError("section-name table", names.offset,
                           "empty, beyond the file's end or without its last NUL");
  // Needed on each pass: ReadElfSymbols switches the current string table to .strtab, and section
  // names would then be looked up there.
  SetStringTable(names.offset, names.size);
  // Cleared because an earlier pass may have set it; otherwise the writing pass would also skip
  // the sections that come before the DWARF 1 section.
  g_elf.dwarf1_stops_loading = false;
  bool loadable = false;  // an allocated section with contents was met
  for (uint32_t i = 0; i < h.shnum && !g_progress.cancelled; ++i) {
    SectionHeader s{};
    if (!ReadSectionHeader(i, &s))
      return NoteFormatError("section headers", h.shoff, "beyond the file's end");
    // The type alone marks these as debug data: an unlisted name is ignored, and the section is
    // not written even if it is flagged as allocated.
    if (s.type == kShtMipsDwarf) {
      NoteDebugSection(GetStringTableName(s.name), s);
      continue;
    }
    if (s.type == kShtSymtab) {
      g_elf.dir.symtab = SectionRef{s.offset, s.size, true};
      continue;
    }
    // The name is compared because the section-name table usually has this type too. An allocated
    // string table is part of the program and falls through to be written.
    if (s.type == kShtStrtab && !(s.flags & kShfAlloc)) {
      if (GetStringTableName(s.name) == ".strtab") g_elf.dir.strtab = SectionRef{s.offset, s.size, true};
      continue;
    }
    if (!HasContents(s.type)) continue;
    std::string name = GetStringTableName(s.name);
    bool debug_type = s.type == kShtProgbits || s.type == kShtMipsDebug;
    // A listed debug section is noted and not written, even when allocated. Other sections go on
    // only if they are allocated.
    if ((debug_type && NoteDebugSection(name, s)) || !(s.flags & kShfAlloc)) continue;
    // Constructor tables (.init_array and the like) and other allocated data are written
    // like the code.
    loadable = true;
    // Checked here as well as in WriteToTarget, which is not called when `load` is false.
    if (uint64_t{s.addr} + s.size > kAddressSpaceEnd)
      return NoteFormatError(name.empty() ? std::string_view("section") : std::string_view(name),
                             s.offset, "addresses run past 0xFFFFFFFF");
    if (load && !g_elf.dwarf1_stops_loading)
      if (int r = WriteToTarget(s.offset, s.size, s.addr, true, name)) return r;
    if (!g_elf.dwarf1_stops_loading) NoteLoadedRange(s.addr, s.size);
    if (name == ".text") {
      // The first .text gives the fallback start address, and a second pass does not change it.
      if (g_elf.dir.entry == kAllOnes) g_elf.dir.entry = s.addr;
      SetCodeRange(s.addr, s.addr + s.size);
    }
  }
  // A cancelled walk may have stopped before reaching a loadable section, and with kToolchainCw
  // the program headers have already supplied the program.
  if (!loadable && !g_progress.cancelled && !(Toolchain() == kToolchainCw && h.phnum))
    return NoteFormatError("section headers", h.shoff, "no loadable section");
  return kLoadOk;
}

// ELF symbols; with skip_known a symbol the debug entries made already (same name and
// value) is not added a second time.
int ReadElfSymbols(bool skip_known) {
  const SectionDirectory& dir = g_elf.dir;
  // A program without symbols is not an error; the load goes on without them.
  if (!dir.symtab.present || !dir.strtab.present) return kLoadOk;
  if (dir.symtab.size % kSymbolBytes)
    return NoteFormatError(".symtab", dir.symtab.offset, "size not a multiple of 16");
  // Unlike the section-name table, a missing last NUL here is only noted and the symbols are still
  // read.
  if (!StringTableEnds(dir.strtab.offset, dir.strtab.size))
    NoteRefused(".strtab", dir.strtab.offset, "the last name runs to the table's end");
  SetStringTable(dir.strtab.offset, dir.strtab.size);
  uint32_t count = dir.symtab.size / kSymbolBytes;
  std::array<uint8_t, kSymbolBytes * kSymbolBatch> batch{};
  // 300 symbols are read as batches of 128, 128 and 44.
  for (uint32_t first = 0; first < count && !g_progress.cancelled; first += kSymbolBatch) {
    uint32_t n = std::min<uint32_t>(kSymbolBatch, count - first);
    uint64_t at = dir.symtab.offset + uint64_t{first} * kSymbolBytes;
    if (!ReadAt(kStreamHeaders, at, batch.data(), n * kSymbolBytes))
      return NoteFormatError(".symtab", dir.symtab.offset, "beyond the file's end");
    ByteReader r(batch.data(), n * kSymbolBytes, g_object.big_endian);
    for (uint32_t i = 0; i < n; ++i) {
      // All 16 bytes are consumed before any `continue`, so the reader stands at the next symbol
      // whichever test skips this one.
      uint32_t name = r.U32();
      uint32_t value = r.U32();
      uint32_t size = r.U32();
      uint8_t info = r.U8();
      // The upper four bits are the binding and the lower four the type: 0x12 is a global
      // function.
      uint8_t binding = info >> 4;
      r.Skip(1);  // st_other
      uint16_t section = r.U16();
      // Undefined symbols name no address of this program.
      if ((binding != kBindGlobal && binding != kBindWeak) || section == kShnUndef) continue;
      if (name >= dir.strtab.size)
        return NoteFormatError(".symtab", static_cast<uint32_t>(at + uint64_t{i} * kSymbolBytes),
                               "name beyond .strtab");
      std::string text = StoreText(GetStringTableName(name));
      if (text.empty() || (Toolchain() == kToolchainC && text.starts_with(".."))) continue;
      if (skip_known) {
        // The result is an index plus one, with zero for not found. A symbol of the same name but
        // another value is still added.
        uint32_t known = FindSymbol(text, FindMode::kExact);
        if (known && SymbolAt(known - 1).value == value) continue;
      }
      // A function or object (or a symbol with a size) names more than a linker's marker.
      const uint8_t type = info & 0xF;
      // A symbol without a type is named if its size is 8, say, and a marker if its size is 0.
      const SymbolKind kind = type == kSymFunc || type == kSymObject || size ? kSymbolNamed : kSymbolMarker;
      if (AddGlobalSymbol(text, value, 0, kind)) return kLoadStoreFull;
    }
  }
  SortSymbolIndex();
  return kLoadOk;
}

// The start PC: the header's entry when a loaded section holds it (a reset section of its
// own), else the first ".text" address; then the first of the start symbols found.
void SetStartPc(bool with_debug) {
  TargetPort& target = Target();
  // An entry outside the loaded ranges is passed over for .text. With neither, the PC stays as it
  // is unless a start symbol is found below.
  if (g_elf.entry_loaded)
    target.SetPc(VirtualToLoadAddress(g_elf.header.entry));
  else if (g_elf.dir.entry != kAllOnes)
    target.SetPc(VirtualToLoadAddress(g_elf.dir.entry));
  // Tried in this order; the first one found overrides the PC set above and ends the search.
  for (std::string_view name : {"___start", "__start", "_start"}) {
    uint32_t value = 0;
    if (!FindSymbolValueStripped(name, &value)) continue;
    target.SetPc(VirtualToLoadAddress(value));
    if (!with_debug && g_modules.count) g_object.source_found = true;
    break;
  }
}

int ReadDebugInformation() {
  int common = LoadCommonTypeFile(g_object.path);
  // Having no common type file is a normal case; any other failure ends the load.
  if (common != kLoadOk && common != kNoCommonTypeFile) return common;
  g_symbols.no_underscore = true;
  // With kToolchainC and DWARF 2 the symbols wait until the debug entries have been read, so
  // duplicates can be recognised. Otherwise they come first, and kToolchainG needs them for the
  // lookups below.
  if (!(Toolchain() == kToolchainC && g_elf.dir.dwarf2_info))
    if (int r = ReadElfSymbols(false)) return r;
  if (Toolchain() == kToolchainG) {
    uint32_t xfer = 0;
    // All four symbols must exist. If one is missing, has_xfer is false and TargetAddress uses the
    // load map alone.
    g_elf.has_xfer = FindSymbolValueStripped("__xfer", &xfer) &&
                     FindSymbolValueStripped("__erdata", &g_elf.rdata) &&
                     FindSymbolValueStripped("__data", &g_elf.data_start) &&
                     FindSymbolValueStripped("__edata", &g_elf.data_end);
    // This pass does the writing that ReadElfFile put off, now that TargetAddress can tell where
    // the data belongs.
    if (int r = ReadElfSections(true)) return r;
  }
  if (g_elf.dir.dwarf2_info) {
    if (int r = ReadDwarf2Info()) return r;
    // -XC: the functions came from the debug entries; the other symbols follow.
    if (Toolchain() == kToolchainC)
      if (int r = ReadElfSymbols(true)) return r;
  } else if (int r = ReadDwarf1Info()) {
    return r;
  }
  if (g_elf.dir.dwarf2_line)
    if (int r = ReadDwarf2LineProgram()) return r;
  if (g_elf.dir.frame.present) {
    std::vector<uint8_t> frames;
    // Call frames that cannot be read are noted but do not fail the load.
    if (!ReadRange(g_elf.dir.frame.offset, g_elf.dir.frame.size, &frames))
      NoteRefused(".debug_frame", 0, "beyond the file's end");
    else
      ReadCallFrames(frames, g_object.big_endian);
  }
  bool source_info = Toolchain() == kToolchainG || Toolchain() == kToolchainD;
  if (source_info && g_elf.dir.srcinfo.present && g_elf.dir.sfnames.present)
    return ReadSourceInfoLines();
  return kLoadOk;
}

}  // namespace

uint32_t VirtualToLoadAddress(uint32_t address) {
  // The first matching pair wins. With {0x80100000, 0x00100000, 0x2000}, address 0x80100010
  // becomes 0x00100010 and 0x80102000, just past the end, is unchanged. Comparing the difference
  // with the size avoids computing an end that could wrap.
  for (const LoadAddressPair& p : g_elf.load_map)
    if (address >= p.virtual_address && address - p.virtual_address < p.size)
      return p.load_address + (address - p.virtual_address);
  return address;
}

int ReadElfFile(bool with_debug) {
  g_object.xref_rule = XrefRule::kDwarf2;
  g_object.common_type_count = 0;
  ResetElfLoadState();
  g_types.elf_program = true;
  CloseSourceFiles();
  if (int r = ReadElfHeader()) return r;
  if (Toolchain() == kToolchainCw)
    if (int r = LoadElfSegments()) return r;
  if (Toolchain() == kToolchainG)
    if (int r = BuildLoadAddressMap()) return r;
  // False with kToolchainCw, whose segments are already written, and with kToolchainG plus debug
  // information, where ReadDebugInformation writes the sections after finding the symbols.
  bool load_now = Toolchain() != kToolchainCw && !(Toolchain() == kToolchainG && with_debug);
  if (int r = ReadElfSections(load_now)) return r;
  int result = with_debug ? ReadDebugInformation() : kLoadOk;
  // A failed, cancelled or measuring load leaves the target's PC alone.
  if (result == kLoadOk && !g_progress.cancelled && !g_object.measuring) SetStartPc(with_debug);
  return result;
}

}  // namespace zl
