// The configuration file ZLXQM32X.CFG, read from the current directory at start-up and at
// every re-initialisation: the valid address ranges (MAP), the initial PC and SP
// (INIT_PC, INIT_SP), the peripheral base (BASE_PIO) and the flash areas (FLASH_MEM,
// FLASH_MEM2). Also the MAP command.
//
// Syntax: one setting a line (LF, CR LF or CR end a line; at most 127 characters). A
// line is looked at from its first character that is not a blank, a tab or the
// double-byte blank; empty lines and lines beginning with ";" are skipped, and 0x1A ends
// the file. Otherwise the line begins with a key (any case, tried in the order MAP,
// INIT_PC, INIT_SP, BASE_PIO, FLASH_MEM2, FLASH_MEM) and its value: the first run of
// characters above 0x20 behind the key, up to ";". Numbers are the command language's
// expressions, read in radix 16; widths and counts are decimal.
//   MAP start,end
//   INIT_PC address / INIT_SP address / BASE_PIO address
//   FLASH_MEM start,end,device,bus[,chip]
//   FLASH_MEM2 start,type,size:count[,size:count ...],bus[,chip]
// Widths are in bits: 8, 16 or 32; the chip width defaults to the bus width, is at most
// the bus width and not 32. A bad line or a missing file ends the program at start-up.
#pragma once

#include <cstdint>
#include <istream>
#include <string_view>

namespace zl {

constexpr const char* kConfigFileName = "ZLXQM32X.CFG";
constexpr size_t kConfigLineMax = 127;

// Keys in the order they are tried.
enum ConfigKey : int { kKeyMap, kKeyInitPc, kKeyInitSp, kKeyBasePio, kKeyFlashMem2, kKeyFlashMem, kConfigKeyCount };

// StartupMessageTable entries.
enum : int { kStartupBadLine = 0, kStartupNoFile = 1 };

struct ConfigState {
  uint32_t InitialPc = 0, InitialSp = 0, PioBase = 0;  // each valid only while its flag is set
  bool InitialPcGiven = false, InitialSpGiven = false, PioBaseGiven = false;
  int16_t ProbeUnitKind = 0;  // 0, 1 or 2, from the probe's environment record
  bool reading = false;       // set while the lines of a file are read
};
extern ConfigState g_config;

void ResetConfigState();

// The state before a file is read: no initial PC, SP or peripheral base, and the range
// table with the one pair 0 to 0xFFFFFFFF (count 0).
void ResetConfiguration();

// Reads the file. A missing file or a bad line is shown with ShowStartupError; at
// start-up (reinit 0) the program then ends, when re-initialising a missing file ends the
// reading and a bad line is passed over. Returns 0.
int ReadConfigFile(int reinit);
// Reads the probe's environment record (kPrbEnvSize bytes) and takes the unit kind from
// its byte 19 (bit 7 clear: 0; else bit 4 set: 2, clear: 1), and from its information
// block whether the probe records a trace; false when it cannot be read.
bool ReadProbeEnvironment(uint8_t* environment);
// The lines of a configuration text (the file's part of ReadConfigFile). Returns 1 when a
// bad line ends the program (reinit 0), else 0.
int ReadConfigText(std::istream& in, int reinit);
// One key with its value text; sets CommandErrorFlag when the value is bad.
void ApplyConfigurationKey(int key, std::string_view value);

// The start-up message (entry 1, or entry 0 followed by the bad line), cut to 127
// characters, shown as a fatal message; QuitFlag is set.
void ShowStartupError(int entry, std::string_view line = {});

// MAP: the configured ranges.
void MapCommand();

}  // namespace zl
