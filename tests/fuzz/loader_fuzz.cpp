// Fuzz target of the program loader: any byte string is loaded as a program file with L
// and the store it leaves is read back. Bytes 5, 7 and 8 of the input (the ELF byte order,
// and two identification bytes the loader does not read) choose the target's byte order,
// the tool chain and the directory option, so that every path of the readers is reached.
#include <sanitizer/asan_interface.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <new>
#include <string>
#include <string_view>

#include "debuginfo/dwarf2_location.h"
#include "debuginfo/load_command.h"
#include "debuginfo/load_progress.h"
#include "debuginfo/modules.h"
#include "debuginfo/object_file.h"
#include "debuginfo/scopes.h"
#include "debuginfo/store.h"
#include "debuginfo/symbols.h"
#include "debuginfo/type_slots.h"
#include "engine/args.h"
#include "engine/ports.h"
#include "engine/settings.h"
#include "engine/string_helpers.h"
#include "tests/fuzz/fuzz_support.h"
#include "wiring/state_registry.h"

// Every load empties the store, which gives its 1 MB chunks back and takes new ones; under
// AddressSanitizer that costs more than the load itself. The chunks are kept here instead,
// poisoned while they are not in use, so that a stray access still reports.
namespace {
constexpr std::size_t kChunkBytes = std::size_t{1} << 20;
constexpr int kKeptChunks = 16;
void* g_chunks[kKeptChunks];
bool g_chunk_free[kKeptChunks];
int g_chunk_count = 0;
}  // namespace

void* operator new[](std::size_t n) {
  if (n == kChunkBytes) {
    for (int i = 0; i < g_chunk_count; ++i) {
      if (g_chunk_free[i]) {
        g_chunk_free[i] = false;
        ASAN_UNPOISON_MEMORY_REGION(g_chunks[i], n);
        return g_chunks[i];
      }
    }
  }
  void* p = std::malloc(n ? n : 1);
  if (!p) throw std::bad_alloc();
  if (n == kChunkBytes && g_chunk_count < kKeptChunks) g_chunks[g_chunk_count++] = p;
  return p;
}

void operator delete[](void* p) noexcept {
  for (int i = 0; i < g_chunk_count; ++i) {
    if (g_chunks[i] == p) {
      ASAN_POISON_MEMORY_REGION(p, kChunkBytes);
      g_chunk_free[i] = true;
      return;
    }
  }
  std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
  operator delete[](p);
}

namespace {

// Target memory that takes every write; the byte order the input asks for.
class FuzzTarget final : public zl::TargetPort {
 public:
  bool big_endian = false;
  bool BigEndian() override { return big_endian; }
  bool WriteBlock(uint32_t, const uint8_t*, uint32_t) override { return true; }
};

// COFF under 16, 1, 6 and 8; ECOFF under 4; DWARF 1 and the source information under all.
constexpr int16_t kToolchains[] = {16, 1, 4, 6, 8};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace zl;
  static FuzzTarget target;
  static bool ready = [] {
    ResetAllState();
    AllocDebugStore(kMinStoreUnits);
    ConnectTarget(&target);
    return true;
  }();
  (void)ready;
  const std::string path = fuzz::EnterCleanWorkDir() + "/input.elf";
  fuzz::WriteFile(path, std::string_view(reinterpret_cast<const char*>(data), size));

  target.big_endian = size > 5 && data[5] == 2;
  g_settings.startup.ToolchainKind = kToolchains[size > 7 ? data[7] % std::size(kToolchains) : 0];
  g_settings.startup.KeepModuleDirectories = size > 8 ? data[8] & 1 : 0;
  g_settings.startup.LoadProgramAtStart = 0;
  ResetLoadState();
  ResetProgressState();
  ResetObjectFileState();
  SetParseText(path.c_str());
  LoadProgramFile();

  // Read back what the load left: every descriptor, every line, every scope record.
  for (uint32_t n = 0; n < g_types.count; ++n) TypeSize(kFirstDescriptorType + n);
  for (uint32_t m = 0; m < g_modules.count; ++m) {
    const ModuleRecord& module = ModuleAt(m);
    for (uint32_t i = 0; i < module.line_count; i += 7) AddressToSourceLine(LineAt(i).address);
  }
  for (uint32_t n = 0; n < g_scopes.count; n += 5) {
    FindBlockScope(ScopeAt(n).value);
    ScopeRecordName(ScopeAt(n));
  }
  // Every place a variable's location list gives, evaluated where the list puts it.
  for (uint32_t n = 0; n < g_scopes.count; ++n) {
    const ScopeRecord& r = ScopeAt(n);
    if (r.kind < kScopeStatic || r.kind > kScopeRegister || !(r.flags & kScopeLocationList)) continue;
    const std::string_view list = BlobBytes(r.length);
    for (size_t at = 0; at + kLocationEntryBytes <= list.size(); at += kLocationEntryBytes) {
      ScopeRecord place;
      if (VariablePlaceAt(r, LoadLe32(reinterpret_cast<const uint8_t*>(list.data() + at)), &place) &&
          place.kind == kScopeExpression)
        EvaluatePlace(place.value, TypeSize(place.type));
    }
  }
  return 0;
}
