// Memory image files: RD loads Motorola S-records or a raw binary file into target memory
// and WR saves a range of it as S3 records or binary. Both show a console percentage and
// stop on ESC; the bytes go through the memory layer's block functions, so that flash
// areas are filled through the flash buffer.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

namespace zl {

// The name behind RD and WR at ParseCursor: after blanks, the text up to "," or the end of
// the line, trailing blanks dropped, its case kept; a relative name goes behind the
// debug-file directory. "" when there is none.
std::string ParseFileArgument();
// The extension (the text behind the last "." of the file part) is "S" or "MX", any case.
bool IsSRecordName(std::string_view name);
// The first 512 bytes hold four lines that begin with "S" (either case) followed by hex
// digits and line ends. The file is rewound.
bool LooksLikeSRecords(std::FILE* file);

enum class ImageStatus {
  kDone,
  kCancelled,    // ESC, or the transfer-cancel flag
  kNoEndRecord,  // the file ended before an S7, S8 or S9 record
  kBadRecord,    // a bad type, count or checksum
  kAccessError,  // a block could not be read or written (or would pass the end of the address space)
  kDiskFull,     // WR: a short write
};

struct ImageResult {
  ImageStatus status = ImageStatus::kDone;
  uint32_t first = 0, last = 0;  // RD: the first and last address loaded
};

// The loaders. S-records: the records' addresses plus offset; a record is checked whole
// before its data is written, so that the records before a bad one stay loaded.
ImageResult LoadSRecordFile(std::FILE* file, uint32_t offset);
ImageResult LoadBinaryFile(std::FILE* file, uint32_t address);
// The writers into an open file: S3 records of 32 data bytes (the last one short) at the
// addresses minus offset and the end record, or the bytes as they are.
ImageResult WriteSRecords(int fd, uint32_t start, uint32_t end, uint32_t offset);
ImageResult WriteBinaryImage(int fd, uint32_t start, uint32_t end);

// The console percentage "\r%3d %%": printed on the first call after the reset and
// whenever the value grows; true when it printed.
void ResetConsolePercent();
bool ShowConsolePercent(int value);

// The four upper-case hex digits of value and a NUL.
void FormatHex16(char* out, uint16_t value);

// RD file[,address]: S-records (by extension or content; the address is an offset added to
// the records') or binary (loaded at the address, which is then required).
void ReadImageCommand();
// WR file,start,end[,offset]: S-records for the extensions S and MX (the offset is taken
// from the record addresses), binary otherwise.
void WriteImageCommand();

}  // namespace zl
