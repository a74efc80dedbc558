// Flash devices: the built-in table, device files (their grammar, the entry state machine
// and its limits) in the FROM folder, and the completion of a layout from the area size.
#include "target/flash_device.h"

#include <gtest/gtest.h>

#include <sstream>

#include "engine/args.h"
#include "tests/target/target_fixture.h"

namespace zl {
namespace {

using Groups = std::vector<FlashGroup>;

// A plain pointer, so it joins directly only with a std::string such as entry; cases that go on
// with a literal wrap it in std::string first.
constexpr const char* kFormat = "FORMAT = FROM Data File Format 1.00\n";

// Lookups here go through the parse text or straight to the file reader, so no probe is opened.
class FlashDeviceTest : public test::TargetTest {
 protected:
  // FindFlashDevice on the name; the record, or nullopt.
  static std::optional<FlashDeviceRecord> Find(const std::string& name) {
    // The lookup takes its name from the parse text, which must be set first; the cursor is then
    // left where the name ended.
    SetParseText(name.c_str());
    FlashDeviceRecord r;
    // A nonzero result means no device was found, the reverse of ReadFlashDeviceFile, which
    // returns true on a match.
    if (FindFlashDevice(&r)) return std::nullopt;
    return r;
  }
};

TEST_F(FlashDeviceTest, BuiltInDevicesNeedNoFile) {
  // With no folder to search, a match can only come from the built-in table.
  g_flash_devices.folder = "/nonexistent";
  const std::optional<FlashDeviceRecord> top = Find("i32_top,16");
  ASSERT_TRUE(top);
  EXPECT_EQ(top->type, 1u);
  EXPECT_EQ(top->largest, 65536u);
  EXPECT_EQ(top->complete, 1u);
  // A count of 0 marks the open group, whose number of sectors is worked out later from the area
  // size.
  EXPECT_EQ(top->groups, (Groups{{65536, 0}, {8192, 8}}));
  EXPECT_EQ(*g_parse.ParseCursor, ',');  // the name ends at ","
  // One extra character must fail, so a built-in name does not match as a mere prefix.
  EXPECT_FALSE(Find("I32_TOPX"));
  EXPECT_FALSE(Find(std::string(129, 'A')));
}

TEST_F(FlashDeviceTest, DeviceFileEntries) {
  const std::string entry = "NAME = VELDAHIDDEN, DEV\nATYPE = 0x1001\nSECTOR = 8192, 8\nSECTOR = 0x10000,0\n";
  // In the long-line case "INFO = " and 1017 fill characters make 1024, so SECTOR falls at the
  // start of the next piece and is read as a line of its own.
  struct Case {
    const char* what;
    std::string file;
    bool match;
    // Compared only when match is true; a failed read promises nothing about the record.
    Groups groups;
  } cases[] = {
      {"a whole entry", kFormat + entry, true, {{8192, 8}, {0x10000, 0}}},
      {"CR line ends, keys in any case", "format = FROM Data File Format 1.00\rname = x, dev\ratype = 1\rsector = 4096 , 2\r",
       true, {{4096, 2}}},
      {"a FORMAT line with a trailing blank", "FORMAT = FROM Data File Format 1.00 \n" + entry, false, {}},
      {"a FORMAT line with a comment", "FORMAT = FROM Data File Format 1.00 # x\n" + entry, false, {}},
      {"a name without its marker", std::string(kFormat) + "NAME = DEV\nATYPE = 1\nSECTOR = 4096,1\n", false, {}},
      {"an entry without groups, then two more names",
       std::string(kFormat) + "NAME = m, DEV\nATYPE = 1\nNAME = m, DEV\nNAME = m, DEV\nATYPE = 2\nSECTOR = 4096,3\n",
       true, {{4096, 3}}},
      {"the next entry ends a matched one",
       std::string(kFormat) + "NAME = m, DEV\nATYPE = 1\nSECTOR = 4096,1\nNAME = m, OTHER\nSECTOR = 8192,1\n", true,
       {{4096, 1}}},
      {"a first group of 32769 sectors", std::string(kFormat) + "NAME = m, DEV\nATYPE = 1\nSECTOR = 4096,32769\n", false,
       {}},
      {"a second group past 32768 sectors",
       std::string(kFormat) + "NAME = m, DEV\nATYPE = 1\nSECTOR = 4096,32768\nSECTOR = 4096,1\n", true, {{4096, 32768}}},
      {"a comment cut into a token voids its line",
       std::string(kFormat) + "NAME = m, DEV\nATYPE = 1\nSECTOR = 4096,2#x\nSECTOR = 4096,3 # fine\n", true,
       {{4096, 3}}},
      {"malformed numbers read 0, hex only after a lower-case 0x",
       std::string(kFormat) + "NAME = m, DEV\nATYPE = 1\nSECTOR = 0X10,12a\nSECTOR = 0x1aB, -0\n", true,
       {{0, 0}, {0x1ab, 0}}},
      {"a control byte first on a line ends the file",
       std::string(kFormat) + "NAME = m, DEV\nATYPE = 1\nSECTOR = 4096,1\n\x01SECTOR = 4096,2\n", true, {{4096, 1}}},
      {"bytes of 0x80 and above stay in a line",
       std::string(kFormat) + "INFO = \xE3\x83\x95\xE3\x83\xA9\xE3\x83\x83\xE3\x82\xB7\xE3\x83\xA5\nNAME = m, DEV\nATYPE = 1\nSECTOR = 4096,1\n",
       true, {{4096, 1}}},
      {"a long line goes on as the next line",
       std::string(kFormat) + "NAME = m, DEV\nATYPE = 1\nINFO = " + std::string(1017, 'x') + "SECTOR = 4096,5\n", true,
       {{4096, 5}}},
  };
  for (const Case& c : cases) {
    std::istringstream in(c.file);
    FlashDeviceRecord r;
    EXPECT_EQ(ReadFlashDeviceFile(in, "DEV", &r), c.match) << c.what;
    if (c.match) EXPECT_EQ(r.groups, c.groups) << c.what;
  }
  // The loop checks only groups, so the whole entry is read again for the other fields.
  std::istringstream in(kFormat + entry);
  FlashDeviceRecord r;
  ASSERT_TRUE(ReadFlashDeviceFile(in, "DEV", &r));
  EXPECT_EQ(r.type, 0x1001u);
  // The flag is 1 here because the entry has a group with count 0; a layout whose counts are all
  // given has 0, as the folder search test shows.
  EXPECT_EQ(r.complete, 1u);
  // The open group counts towards the largest sector size although its count is still 0.
  EXPECT_EQ(r.largest, 0x10000u);
  // A group past the 128th ends the file with the groups read.
  std::string many = std::string(kFormat) + "NAME = m, DEV\nATYPE = 1\n";
  // Two lines more than the 128 groups kept; the read must still succeed.
  for (int i = 0; i < 130; ++i) many += "SECTOR = 4096,1\n";
  std::istringstream many_in(many);
  ASSERT_TRUE(ReadFlashDeviceFile(many_in, "DEV", &r));
  EXPECT_EQ(r.groups.size(), 128u);
}

TEST_F(FlashDeviceTest, DeviceFilesAreSearchedInNameOrder) {
  const std::filesystem::path from = dir_ / "FROM";
  std::filesystem::create_directories(from);
  // Written before A.FDT and holding the same device name, so that type 1 below proves the order
  // comes from the names and not from creation.
  std::ofstream(from / "b.fdt") << kFormat << "NAME = m, DEV\nATYPE = 2\nSECTOR = 4096,2\n";
  std::ofstream(from / "A.FDT") << kFormat << "NAME = m, DEV\nATYPE = 1\nSECTOR = 4096,1\n";
  std::ofstream(from / "C.txt") << kFormat << "NAME = m, ONLYTXT\nATYPE = 1\nSECTOR = 4096,1\n";
  // The mixed-case extension must be accepted, while C.txt is passed over although its content is
  // valid.
  std::ofstream(from / "d.Fdt") << kFormat << "NAME = m, LAST\nATYPE = 3\nSECTOR = 4096,3\n";
  g_flash_devices.folder = from.string();
  std::optional<FlashDeviceRecord> r = Find("dev");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->type, 1u);
  EXPECT_EQ(r->complete, 0u);
  r = Find("last");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->type, 3u);
  EXPECT_FALSE(Find("onlytxt"));
}

TEST_F(FlashDeviceTest, CompletingALayoutFromTheAreaSize) {
  struct Case {
    const char* device;
    // Chips sharing the area: the size is divided by it before sectors are counted. For
    // I32_BOTTOM, 0x400000 / 2 is 0x200000; less 8 * 8192 that leaves 0x1F0000, or 31 sectors of
    // 65536.
    uint32_t ratio;
    // IW32_BOTTOM's 0x10000 is used up by its eight 8 KB sectors, so the open group stays at 0.
    uint64_t size;
    Groups groups;
  } cases[] = {
      {"I32_BOTTOM", 2, 0x400000, {{8192, 8}, {65536, 31}}},
      {"I32_TOP", 1, 0x200000, {{65536, 31}, {8192, 8}}},
      {"BOTTOM", 1, 0x100000, {{16384, 1}, {8192, 2}, {32768, 1}, {65536, 15}}},
      {"TOP", 2, 0x100000, {{65536, 7}, {32768, 1}, {8192, 2}, {16384, 1}}},
      {"NO", 1, 0x30000, {{65536, 3}}},
      {"I64_NO", 2, 0x400000, {{131072, 16}}},
      {"IW32_BOTTOM", 1, 0x10000, {{8192, 8}, {65536, 0}}},
  };
  for (const Case& c : cases) {
    // A fresh record for each case, since completion changes the groups in place.
    FlashDeviceRecord r;
    ASSERT_TRUE(FindBuiltinFlashDevice(c.device, &r));
    CompleteSectorGroups(r.groups, r.type, c.ratio, c.size);
    EXPECT_EQ(r.groups, c.groups) << c.device;
  }
}

}  // namespace
}  // namespace zl
