/*
 * Loads S-record and binary files into target memory and saves memory ranges in either form. The
 * two commands parse their arguments, open the file and choose a loader or writer, whose
 * ImageResult goes to PrintResult. The transfer loops work block by block, showing progress and
 * polling for a cancel in between. g_memory.TransferCancel must stay set until the loop has
 * returned, because FailedTransfer uses it to tell a cancel from an access error; the commands
 * clear it last.
 */
#include "target/memory_image.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <memory>

#include "engine/args.h"
#include "engine/codec.h"
#include "engine/coroutine.h"
#include "engine/input.h"
#include "engine/keyboard.h"
#include "engine/line_exec.h"
#include "engine/messages.h"
#include "engine/output.h"
#include "engine/source_files.h"
#include "engine/string_helpers.h"
#include "target/flash_area.h"
#include "target/memory_commands.h"
#include "target/memory_layer.h"

namespace zl {

namespace {

constexpr size_t kIoBufferBytes = 4096;
constexpr size_t kDetectBytes = 512;
constexpr int kDetectLines = 4;
constexpr uint32_t kBinaryBlock = 512;
constexpr uint32_t kRecordSourceBlock = 1024;
constexpr uint32_t kRecordDataBytes = 32;
// Count 05, four zero address bytes and the checksum FA, which brings the sum 05 + FA to FF.
constexpr const char kEndRecord[] = "S70500000000FA\r\n";
// The carriage return puts the text over the progress line, and the trailing blanks wipe what
// stood there.
constexpr const char kCancelText[] = "\rCancel                         ";
constexpr const char kHexDigits[] = "0123456789ABCDEF";

struct PercentState {
  int percent = 0;   // the last value shown
  int printed = 0;   // how often it was shown since the reset
};
PercentState g_percent;

// Address bytes of the S-record types 0 to 9 (0: the type is invalid).
constexpr int kAddressBytes[10] = {2, 2, 3, 4, 0, 2, 0, 4, 3, 2};

// The byte source of the S-record loader, buffered, counting what it took.
class ImageInput {
 public:
  explicit ImageInput(std::FILE* file) : file_(file) {}
  // Gives 0 to 255, or -1 when no more bytes can be read, so a byte 0xFF is not mistaken for the
  // end.
  int Next() {
    if (pos_ == fill_) {
      fill_ = std::fread(buffer_, 1, sizeof buffer_, file_);
      pos_ = 0;
      if (fill_ == 0) return -1;
    }
    // Counts bytes handed out, not bytes buffered; otherwise the progress would jump by 4096 at a
    // time.
    ++taken_;
    return buffer_[pos_++];
  }
  // Two characters as a hexadecimal byte, added to the record sum; -1 at the end of the file.
  // Each character counts as a digit: above "9" as its upper-case letter minus 55.
  int HexByte(uint16_t* sum) {
    int digits[2];
    for (int& d : digits) {
      const int c = Next();
      if (c < 0) return -1;
      d = c > '9' ? UpperAscii(static_cast<char>(c)) - 55 : c - '0';
    }
    const int value = (digits[0] * 16 + digits[1]) & 0xFF;
    *sum = static_cast<uint16_t>(*sum + value);
    return value;
  }
  uint64_t taken() const { return taken_; }

 private:
  std::FILE* file_;
  uint8_t buffer_[kIoBufferBytes];
  size_t pos_ = 0, fill_ = 0;
  uint64_t taken_ = 0;
};

// The image file writer's 4096-byte output buffer; a short write marks the disk as full.
class ImageOutput {
 public:
  explicit ImageOutput(int fd) : fd_(fd) {}
  void Put(uint8_t b) {
    // The buffer is written out only when the next byte needs room, so the last bytes stay in it
    // until the caller calls Flush.
    if (fill_ == sizeof buffer_) Flush();
    buffer_[fill_++] = b;
  }
  void Put(const char* text) {
    while (*text) Put(static_cast<uint8_t>(*text++));
  }
  void PutHex(uint8_t b) {
    Put(static_cast<uint8_t>(kHexDigits[b >> 4]));
    Put(static_cast<uint8_t>(kHexDigits[b & 0xF]));
  }
  void Flush() {
    // Once a write has failed, later data is dropped and full() stays true. The buffer is emptied
    // all the same, so Put always has room.
    if (fill_ && !full_) full_ = !WriteAll(fd_, buffer_, fill_);
    fill_ = 0;
  }
  bool full() const { return full_; }

  static bool WriteAll(int fd, const uint8_t* data, size_t n) {
    // A write that takes fewer bytes than asked counts as failed, just like an error return.
    return ::write(fd, data, n) == static_cast<ssize_t>(n);
  }

 private:
  int fd_;
  uint8_t buffer_[kIoBufferBytes];
  size_t fill_ = 0;
  bool full_ = false;
};

// The read position is put back, so a loader can ask for the size before it starts reading. An
// empty file and a failed query both give 0.
uint64_t FileSize(std::FILE* file) {
  const long at = std::ftell(file);
  std::fseek(file, 0, SEEK_END);
  const long size = std::ftell(file);
  std::fseek(file, at, SEEK_SET);
  return size > 0 ? static_cast<uint64_t>(size) : 0;
}

// The percentage of done out of all, shown (the window side repaints when it changed).
void ShowProgress(uint64_t done, uint64_t all) {
  // From 100 bytes up the total is divided first, which rounds: for 199 bytes all / 100 is 1, so
  // the end would come out as 199 percent and is cut to 100 below. Smaller totals multiply first:
  // 5 of 20 is 25.
  const uint64_t percent = all == 0 ? 100 : all >= 100 ? done / (all / 100) : done * 100 / all;
  if (ShowConsolePercent(static_cast<int>(std::min<uint64_t>(percent, 100)))) YieldToGui();
}

// ESC typed, or the transfers cancelled by the window side: the transfer-cancel flag is set.
bool CancelRequested() {
  if (PollKey() == kEsc) g_memory.TransferCancel = 1;
  return g_memory.TransferCancel != 0;
}

// A block's first and last byte lie in the configured ranges (the check of E and D).
bool BlockInMemory(uint64_t at, uint64_t n) {
  // The sum is 64-bit, so a block running past the top of the address space is refused instead of
  // wrapping: 0xFFFFFFF0 with 0x20 bytes ends at 0x10000000F. n must be at least 1, which both
  // loaders see to. Bytes between the two ends are not checked.
  const bool inside = at + n - 1 <= 0xFFFFFFFF && CheckMemoryRange(static_cast<uint32_t>(at)) &&
                      CheckMemoryRange(static_cast<uint32_t>(at + n - 1));
  g_memory.AccessErrorWord = 0;  // reported as this command's own error
  return inside;
}

// A failed block transfer: cancelled while the flag is set, else an access error.
ImageStatus FailedTransfer() { return g_memory.TransferCancel ? ImageStatus::kCancelled : ImageStatus::kAccessError; }

void PrintResult(const ImageResult& r) {
  switch (r.status) {
    case ImageStatus::kDone: PrintMessage("\rComplete: %08lx-%08lx", {r.first, r.last}); break;
    case ImageStatus::kCancelled:
      OutString(kCancelText);
      // A cancel prints its own text instead of a numbered message but still counts as a command
      // error.
      NoteCommandError();
      break;
    case ImageStatus::kNoEndRecord: ReportCommandError(kMsgBadFileFormat); break;
    case ImageStatus::kBadRecord: ReportCommandError(kMsgBadChecksum); break;
    case ImageStatus::kAccessError: ReportOutsideMemory(); break;
    case ImageStatus::kDiskFull: ReportCommandError(kMsgDiskFull); break;
  }
}

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};

}  // namespace

std::string ParseFileArgument() {
  const char* p = SkipBlanks();
  size_t n = 0;
  while (p[n] && p[n] != ',') ++n;
  // Moved before the trailing blanks are trimmed, so the cursor stands on the comma or the end of
  // the line, which the commands test next. Blanks inside a name are kept.
  g_parse.ParseCursor += n;
  while (n && static_cast<uint8_t>(p[n - 1]) <= ' ') --n;
  return n ? Utf8ToCp932(PrefixSourceDir(std::string_view(p, n)).string()) : std::string();
}

bool IsSRecordName(std::string_view name) {
  const size_t slash = name.find_last_of("/\\");
  // Only the part behind the last slash is searched for a dot, so a folder called "a.s" does not
  // make its files S-records.
  const std::string_view file = slash == std::string_view::npos ? name : name.substr(slash + 1);
  const size_t dot = file.rfind('.');
  if (dot == std::string_view::npos) return false;
  const std::string extension = UpperCaseText(file.substr(dot + 1));
  return extension == "S" || extension == "MX";
}

// Accepts a file only if its first four lines each consist of an S and hex digits. A file with
// fewer lines fails the test. The rewind lets the loader start at the first byte.
bool LooksLikeSRecords(std::FILE* file) {
  uint8_t head[kDetectBytes];
  const size_t n = std::fread(head, 1, sizeof head, file);
  std::rewind(file);
  auto is_hex = [](uint8_t c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f'); };
  size_t i = 0;
  for (int line = 0; line < kDetectLines; ++line) {
    if (i >= n || (head[i] != 'S' && head[i] != 's')) return false;
    for (++i; i < n && is_hex(head[i]);) ++i;
    while (i < n && (head[i] == '\r' || head[i] == '\n')) ++i;
  }
  return true;
}

// Each record is written to memory as soon as its checksum holds, so a bad record, a cancel or a
// missing end record leaves the earlier ones in memory.
ImageResult LoadSRecordFile(std::FILE* file, uint32_t offset) {
  ResetConsolePercent();
  const uint64_t size = FileSize(file);
  ImageInput in(file);
  ImageResult r;
  bool first = true;
  for (;;) {
    int c = 0;
    // Skips line ends and any other text up to the next record.
    while ((c = in.Next()) >= 0 && c != 'S') {
    }
    if (c < 0) return {ImageStatus::kNoEndRecord};
    ShowProgress(in.taken(), size);
    if (CancelRequested()) return {ImageStatus::kCancelled};
    const int type = in.Next();
    if (type < 0) return {ImageStatus::kNoEndRecord};
    // Types 4 and 6 have no address length in the table and are refused here.
    if (type < '0' || type > '9' || kAddressBytes[type - '0'] == 0) return {ImageStatus::kBadRecord};
    uint16_t sum = 0;
    const int count = in.HexByte(&sum);
    if (count < 0) return {ImageStatus::kNoEndRecord};
    const int address_bytes = kAddressBytes[type - '0'];
    uint32_t address = 0;
    for (int i = 0; i < address_bytes; ++i) {
      const int b = in.HexByte(&sum);
      if (b < 0) return {ImageStatus::kNoEndRecord};
      address = address << 8 | static_cast<uint32_t>(b);
    }
    // The count covers address, data and checksum: an S3 record with count 0x25 (37) holds 37 - 4
    // - 1 = 32 data bytes. With a count of at most 255 and two address bytes or more, n stays
    // within 252 and fits the buffer.
    const int n = count - address_bytes - 1;
    if (n < 0) return {ImageStatus::kBadRecord};
    uint8_t data[256];
    for (int i = 0; i < n; ++i) {
      const int b = in.HexByte(&sum);
      if (b < 0) return {ImageStatus::kNoEndRecord};
      data[i] = static_cast<uint8_t>(b);
    }
    if (in.HexByte(&sum) < 0) return {ImageStatus::kNoEndRecord};
    // The sum includes the count and the checksum byte itself, so an intact record ends in FF.
    if ((sum & 0xFF) != 0xFF) return {ImageStatus::kBadRecord};
    // Other types are only checked, not written. Records without data must stay out, since
    // BlockInMemory needs at least one byte.
    if (type >= '1' && type <= '3' && n > 0) {
      // 32-bit address arithmetic, as WR's subtraction: an offset moves records down as well.
      const uint64_t at = static_cast<uint32_t>(address + offset);
      if (!BlockInMemory(at, static_cast<uint64_t>(n))) return {ImageStatus::kAccessError};
      if (TransferFailed(WriteTargetBlock(data, static_cast<uint32_t>(at), static_cast<uint16_t>(n))))
        return {FailedTransfer()};
      // The reported range runs from the start of the first data record to the end of the last one
      // in file order, which need not be the lowest and highest address.
      if (first) r.first = static_cast<uint32_t>(at);
      first = false;
      r.last = static_cast<uint32_t>(at + static_cast<uint64_t>(n) - 1);
    }
    // Types 7 to 9 end the load, and whatever follows them in the file is not read.
    if (type >= '7') return r;
  }
}

ImageResult LoadBinaryFile(std::FILE* file, uint32_t address) {
  ResetConsolePercent();
  const uint64_t size = FileSize(file);
  ImageResult r{ImageStatus::kDone, address, address};
  // Held in 64 bits so that it can pass 0xFFFFFFFF: a file too long for the address space then
  // fails in BlockInMemory instead of going on at address 0.
  uint64_t at = address;
  uint8_t block[kBinaryBlock];
  for (;;) {
    if (CancelRequested()) return {ImageStatus::kCancelled};
    const size_t n = std::fread(block, 1, sizeof block, file);
    if (n == 0) break;
    if (!BlockInMemory(at, n)) return {ImageStatus::kAccessError};
    if (TransferFailed(WriteTargetBlock(block, static_cast<uint32_t>(at), static_cast<uint16_t>(n)))) return {FailedTransfer()};
    at += n;
    ShowProgress(at - address, size);
  }
  r.last = static_cast<uint32_t>(at - 1);
  return r;
}

ImageResult WriteSRecords(int fd, uint32_t start, uint32_t end, uint32_t offset) {
  ResetConsolePercent();
  OutChar('\n');
  ImageOutput out(fd);
  // 64-bit, because the range 0 to 0xFFFFFFFF holds 0x100000000 bytes. The end is inclusive and
  // must not lie below start.
  const uint64_t total = uint64_t{end} - start + 1;
  uint8_t block[kRecordSourceBlock];
  for (uint64_t done = 0; done < total && !out.full();) {
    ShowProgress(done, total);
    if (CancelRequested()) return {ImageStatus::kCancelled};
    const uint32_t n = static_cast<uint32_t>(std::min<uint64_t>(sizeof block, total - done));
    const uint32_t address = static_cast<uint32_t>(start + done);
    if (TransferFailed(ReadTargetBlock(block, address, static_cast<uint16_t>(n)))) return {FailedTransfer()};
    // A full block of 1024 bytes gives 32 records of 32 bytes; only the last record of the range
    // can be shorter.
    for (uint32_t k = 0; k < n; k += kRecordDataBytes) {
      const uint32_t length = std::min(kRecordDataBytes, n - k);
      // The offset is subtracted here and added by LoadSRecordFile, so loading with the same
      // offset restores the place: 0x80001000 with offset 0x80000000 is stored as 0x1000.
      const uint32_t record_address = address + k - offset;
      // Four address bytes, the data and the checksum: 37, or 0x25, for a full record.
      const uint8_t count = static_cast<uint8_t>(4 + length + 1);
      uint8_t sum = count;
      char hex[5];
      out.Put("S3");
      out.PutHex(count);
      FormatHex16(hex, static_cast<uint16_t>(record_address >> 16));
      out.Put(hex);
      FormatHex16(hex, static_cast<uint16_t>(record_address));
      out.Put(hex);
      for (int i = 0; i < 4; ++i) sum = static_cast<uint8_t>(sum + (record_address >> (8 * i)));
      for (uint32_t i = 0; i < length; ++i) {
        out.PutHex(block[k + i]);
        sum = static_cast<uint8_t>(sum + block[k + i]);
      }
      // The complement makes the record's bytes add up to FF, which is what LoadSRecordFile tests.
      out.PutHex(static_cast<uint8_t>(~sum));
      out.Put("\r\n");
    }
    done += n;
  }
  out.Put(kEndRecord);
  // The remaining bytes go out here, so full() is final only after this call.
  out.Flush();
  return {out.full() ? ImageStatus::kDiskFull : ImageStatus::kDone, start, end};
}

// Writes each block straight to the file, so a full disk is noticed at once. After a cancel or an
// error the blocks already written remain in the file.
ImageResult WriteBinaryImage(int fd, uint32_t start, uint32_t end) {
  ResetConsolePercent();
  OutChar('\n');
  const uint64_t total = uint64_t{end} - start + 1;
  uint8_t block[kBinaryBlock];
  for (uint64_t done = 0; done < total;) {
    ShowProgress(done, total);
    if (CancelRequested()) return {ImageStatus::kCancelled};
    const uint32_t n = static_cast<uint32_t>(std::min<uint64_t>(sizeof block, total - done));
    if (TransferFailed(ReadTargetBlock(block, static_cast<uint32_t>(start + done), static_cast<uint16_t>(n))))
      return {FailedTransfer()};
    if (!ImageOutput::WriteAll(fd, block, n)) return {ImageStatus::kDiskFull};
    done += n;
  }
  return {ImageStatus::kDone, start, end};
}

void ResetConsolePercent() { g_percent = PercentState{}; }

bool ShowConsolePercent(int value) {
  PercentState& p = g_percent;
  // The count of prints lets the first value through even when it is 0. After that only a higher
  // value is printed, and the result tells ShowProgress whether to yield.
  if (p.printed && value <= p.percent) return false;
  PrintMessage("\r%3d %%", {value});
  p.percent = value;
  ++p.printed;
  return true;
}

// out needs room for five characters: four upper-case digits, highest first, and the NUL.
void FormatHex16(char* out, uint16_t value) {
  for (int i = 0; i < 4; ++i) out[i] = kHexDigits[(value >> (12 - 4 * i)) & 0xF];
  out[4] = '\0';
}

void ReadImageCommand() {
  CloseSourceFiles();
  ClearCommandError();
  const std::string name = ParseFileArgument();
  if (name.empty()) {
    ReportCommandError(kMsgBadFormat);
    return;
  }
  std::unique_ptr<std::FILE, FileCloser> file(std::fopen(HostFileName(name).c_str(), "rb"));
  // A folder opens for reading here but holds no bytes: it is no image file.
  struct stat st {};
  if (!file || (::fstat(::fileno(file.get()), &st) == 0 && S_ISDIR(st.st_mode))) {
    ReportCommandError(kMsgNoSuchFile);
    return;
  }
  bool records = IsSRecordName(name);
  uint32_t address = 0;
  const bool has_address = *g_parse.ParseCursor == ',';
  if (has_address) address = NextArgAddress();
  // The contents are examined only when the name does not already settle the format.
  if (!records) records = LooksLikeSRecords(file.get());
  // For S-records the address is an optional offset, 0 if left out; a binary file has no address
  // of its own and needs one.
  if (g_parse.CommandErrorFlag || *SkipBlanks() != '\0' || (!records && !has_address)) {
    ClearCommandError();
    ReportCommandError(kMsgBadFormat);
    return;
  }
  PrintMessage("\nRead %s\n", {name});
  YieldToGui();
  const ImageResult r = records ? LoadSRecordFile(file.get(), address) : LoadBinaryFile(file.get(), address);
  // Called whatever the result, since a load that failed midway may already have changed memory.
  TargetMemoryChangedHook();
  file.reset();
  PrintResult(r);
  // A flag left set would cancel the next transfer at its first poll.
  g_memory.TransferCancel = 0;
  FlushFlashBuffer(0);
  if (g_exec.MacroNesting == 0) RequestRefresh();
}

void WriteImageCommand() {
  ClearCommandError();
  const std::string name = ParseFileArgument();
  uint32_t start = 0, end = 0, offset = 0;
  // A missing part only notes the error and parsing goes on; the one test below then refuses the
  // command for every kind of mistake.
  if (name.empty() || *g_parse.ParseCursor != ',') NoteCommandError();
  start = NextArgAddress();
  if (*SkipBlanks() != ',') NoteCommandError();
  end = NextArgAddress();
  if (*SkipBlanks() == ',') offset = NextArgAddress();
  // Because the end is inclusive, end <= start also refuses a range of a single byte.
  if (g_parse.CommandErrorFlag || end <= start || *SkipBlanks() != '\0') {
    ClearCommandError();
    ReportCommandError(kMsgBadWrite);
    return;
  }
  PrintMessage("\nWrite %s", {name});
  YieldToGui();
  // Opening empties an existing file, so it comes after the argument checks: a mistyped command
  // leaves the file untouched.
  const int fd = ::open(HostFileName(name).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) {
    ReportCommandError(kMsgBadWrite);
    return;
  }
  ImageResult r = IsSRecordName(name) ? WriteSRecords(fd, start, end, offset) : WriteBinaryImage(fd, start, end);
  // Closing can still report a failed write. It replaces only a success, so an earlier cancel or
  // error keeps its own message.
  if (::close(fd) != 0 && r.status == ImageStatus::kDone) r.status = ImageStatus::kDiskFull;
  PrintResult(r);
  g_memory.TransferCancel = 0;
}

}  // namespace zl
