/*
 * Keeps the hardware break table in two forms: the encoded bytes that callers read and write, and
 * lists of the enabled channels that matching runs on. Set and DisableAll change the bytes and
 * then call Decode, which rebuilds both lists from them. Claims passes the lists on for the CPU's
 * own checks, while MatchFetch tests one fetch address against the instruction list.
 */
#include "probe/sim_hwbreak.h"

namespace zl::sim {

namespace {

uint8_t* Record(uint8_t* table, bool data, size_t i) { return table + PrbHwRecordOffset(data, i); }
const uint8_t* Record(const uint8_t* table, bool data, size_t i) { return table + PrbHwRecordOffset(data, i); }

bool ValidSize(uint32_t size) { return size == 0 || size == 1 || size == 2 || size == 4 || size == 8; }

}  // namespace

HwBreaks::HwBreaks(uint32_t inst_channels, uint32_t data_channels)
    : inst_count_(std::min<uint32_t>(inst_channels, kPrbHwChannels)),
      data_count_(std::min<uint32_t>(data_channels, kPrbHwChannels)) {
  PrbHwChannel inst;
  inst.asid = kPrbHwAnyAsid;
  PrbHwChannel data = inst;
  data.size = 4;
  data.data_mask_low = data.data_mask_high = 0xFFFFFFFF;
  for (size_t i = 0; i < kPrbHwChannels; ++i) {
    PrbEncode(inst, Record(table_.data(), false, i));
    PrbEncode(data, Record(table_.data(), true, i));
  }
}

void HwBreaks::Counts(uint8_t* out) const {
  PrbEncode(PrbHwCounts{static_cast<uint16_t>(inst_count_), static_cast<uint16_t>(data_count_)}, out);
}

// Every record is checked before a byte is copied, so a refused table leaves the old bytes and
// lists in force. A record past the unit's channel count passes only when its kind is off.
int32_t HwBreaks::Set(const uint8_t* in) {
  for (size_t i = 0; i < kPrbHwChannels; ++i) {
    const uint16_t ik = PrbDecode<PrbHwChannel>(Record(in, false, i)).kind;
    if (ik > kPrbHwInstOn || (ik != kPrbHwOff && i >= inst_count_)) return kPrbErrChannel;
    const PrbHwChannel d = PrbDecode<PrbHwChannel>(Record(in, true, i));
    if (d.kind == 1 || d.kind > kPrbHwAccess || (d.kind != kPrbHwOff && i >= data_count_)) return kPrbErrChannel;
    if (d.kind != kPrbHwOff && !ValidSize(d.size)) return kPrbErrChannel;
  }
  std::copy(in, in + kPrbHwBreakSize, table_.begin());
  Decode();
  return kPrbOk;
}

void HwBreaks::DisableAll() {
  for (size_t i = 0; i < kPrbHwChannels; ++i)
    for (bool is_data : {false, true}) {
      uint8_t* r = Record(table_.data(), is_data, i);
      PrbHwChannel c = PrbDecode<PrbHwChannel>(r);
      c.kind = kPrbHwOff;
      PrbEncode(c, r);
    }
  Decode();
}

void HwBreaks::Decode() {
  inst_.clear();
  data_.clear();
  for (size_t i = 0; i < kPrbHwChannels; ++i) {
    for (bool is_data : {false, true}) {
      const PrbHwChannel r = PrbDecode<PrbHwChannel>(Record(table_.data(), is_data, i));
      Channel c{};
      c.kind = r.kind;
      if (c.kind == kPrbHwOff) continue;
      c.asid = r.asid;
      c.address = r.address;
      // Set mask bits are ignored address bits: mask 0xF gives care 0xFFFFFFF0, so a channel at
      // 0x1000 takes 0x1000 to 0x100F.
      c.care = ~r.address_mask;
      if (!is_data) {
        inst_.push_back(c);
        continue;
      }
      const uint32_t size = r.size;
      const uint32_t unit = size ? size : 1;
      c.care &= ~(unit - 1);  // the aligned unit of the channel's size
      const uint32_t size_bits = size == 1 ? 0xFFu : size == 2 ? 0xFFFFu : size ? 0xFFFFFFFFu : 0u;
      c.data = r.data_low;
      // Size 2 with a low mask of 0xFF gives 0xFF00: just the upper byte of the halfword counts.
      // Size 0 leaves no data bits to compare.
      c.data_care = ~r.data_mask_low & size_bits;
      c.data_size = size == 8 ? 4 : size;
      data_.push_back(c);
    }
  }
}

// Fetch entries are appended but the data list is replaced, so the caller should pass empty
// claims.
void HwBreaks::Claims(WatchClaims& claims) const {
  for (const Channel& c : inst_) claims.fetch.push_back({c.address, c.care});
  claims.data = data_;
}

bool HwBreaks::MatchFetch(uint32_t va, uint32_t asid) const {
  for (const Channel& c : inst_)
    if (((va ^ c.address) & c.care) == 0 && Asid(c, asid)) return true;
  return false;
}

}  // namespace zl::sim
