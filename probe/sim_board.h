// The simulated board: memory regions, byte order and the probe's knobs.
// Defaults, and the board file format read from ZLPROBE_BOARD (README.md).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zl::sim {

enum class RegionKind : uint8_t { Ram, Rom, Flash };

struct RegionSpec {
  std::string name;   // for messages
  RegionKind kind;    // Rom: the CPU's stores are ignored; the probe may write.
                      // Flash: a flash device (erased at start) or a flash area
                      // (sim_flash.h): the CPU's stores are ignored, the probe
                      // refuses plain writes and programs it through the flash items
  uint32_t base;      // physical address, multiple of 4096
  uint32_t size;      // bytes, multiple of 4096
};

struct Board {
  std::vector<RegionSpec> regions;  // never overlapping
  bool big_endian = false;          // CP0 Config bit 15
  uint32_t sw_breakpoints = 256;    // software breakpoint capacity
  bool deterministic = false;       // no worker thread; each PrbInfo runs poll_budget instructions
  uint64_t poll_budget = 100000;    // instructions between polls in deterministic mode
  // Knobs kept for the hardware-break, trace and environment items.
  uint32_t ibreak_channels = 4;
  uint32_t dbreak_channels = 2;
  uint32_t unit_kind = 2;
  uint32_t trace_size = 65536;
  uint32_t flash_busy_polls = 3;
};

// The documented defaults: 32 MB of RAM at physical 0 (kseg0 0x80000000,
// kseg1 0xA0000000), a 4 MB boot ROM at physical 0x1FC00000 (0xBFC00000),
// little-endian.
Board DefaultBoard();

// Reads board file text over the defaults. On error answers false with a
// message naming the line.
bool ParseBoard(std::string_view text, Board& board, std::string& error);

// The board named by ZLPROBE_BOARD, or the defaults when it is not set.
bool LoadBoardFromEnvironment(Board& board, std::string& error);

}  // namespace zl::sim
