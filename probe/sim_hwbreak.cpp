#include "probe/sim_hwbreak.h"

namespace zl::sim {

namespace {

uint8_t* Record(uint8_t* table, bool data, size_t i) {
  return table + (data ? kPrbHwDataOff : kPrbHwInstOff) + i * kPrbHwRecordSize;
}
const uint8_t* Record(const uint8_t* table, bool data, size_t i) {
  return table + (data ? kPrbHwDataOff : kPrbHwInstOff) + i * kPrbHwRecordSize;
}

bool ValidSize(uint32_t size) { return size == 0 || size == 1 || size == 2 || size == 4 || size == 8; }

}  // namespace

HwBreaks::HwBreaks(uint32_t inst_channels, uint32_t data_channels)
    : inst_count_(std::min<uint32_t>(inst_channels, kPrbHwChannels)),
      data_count_(std::min<uint32_t>(data_channels, kPrbHwChannels)) {
  for (size_t i = 0; i < kPrbHwChannels; ++i) {
    PrbPutU16(Record(table_.data(), false, i), kPrbHwAsidOff, kPrbHwAnyAsid);
    uint8_t* d = Record(table_.data(), true, i);
    PrbPutU16(d, kPrbHwAsidOff, kPrbHwAnyAsid);
    PrbPutU16(d, kPrbHwSizeOff, 4);
    PrbPutU32(d, kPrbHwDataMaskLowOff, 0xFFFFFFFF);
    PrbPutU32(d, kPrbHwDataMaskHighOff, 0xFFFFFFFF);
  }
}

void HwBreaks::Counts(uint8_t* out) const {
  PrbPutU16(out, 0, static_cast<uint16_t>(inst_count_));
  PrbPutU16(out, 2, static_cast<uint16_t>(data_count_));
}

int32_t HwBreaks::Set(const uint8_t* in) {
  for (size_t i = 0; i < kPrbHwChannels; ++i) {
    const uint16_t ik = PrbGetU16(Record(in, false, i), kPrbHwKindOff);
    if (ik > kPrbHwInstOn || (ik != kPrbHwOff && i >= inst_count_)) return kPrbErrChannel;
    const uint8_t* d = Record(in, true, i);
    const uint16_t dk = PrbGetU16(d, kPrbHwKindOff);
    if (dk == 1 || dk > kPrbHwAccess || (dk != kPrbHwOff && i >= data_count_)) return kPrbErrChannel;
    if (dk != kPrbHwOff && !ValidSize(PrbGetU16(d, kPrbHwSizeOff))) return kPrbErrChannel;
  }
  std::copy(in, in + kPrbHwBreakSize, table_.begin());
  Decode();
  return kPrbOk;
}

void HwBreaks::DisableAll() {
  for (size_t i = 0; i < kPrbHwChannels; ++i) {
    PrbPutU16(Record(table_.data(), false, i), kPrbHwKindOff, kPrbHwOff);
    PrbPutU16(Record(table_.data(), true, i), kPrbHwKindOff, kPrbHwOff);
  }
  Decode();
}

void HwBreaks::Decode() {
  inst_.clear();
  data_.clear();
  for (size_t i = 0; i < kPrbHwChannels; ++i) {
    for (bool is_data : {false, true}) {
      const uint8_t* r = Record(table_.data(), is_data, i);
      Channel c{};
      c.kind = PrbGetU16(r, kPrbHwKindOff);
      if (c.kind == kPrbHwOff) continue;
      c.asid = PrbGetU16(r, kPrbHwAsidOff);
      c.address = PrbGetU32(r, kPrbHwAddressOff);
      c.care = ~PrbGetU32(r, kPrbHwAddressMaskOff);
      if (!is_data) {
        inst_.push_back(c);
        continue;
      }
      const uint32_t size = PrbGetU16(r, kPrbHwSizeOff);
      const uint32_t unit = size ? size : 1;
      c.care &= ~(unit - 1);  // the aligned unit of the channel's size
      const uint32_t size_bits = size == 1 ? 0xFFu : size == 2 ? 0xFFFFu : size ? 0xFFFFFFFFu : 0u;
      c.data = PrbGetU32(r, kPrbHwDataLowOff);
      c.data_care = ~PrbGetU32(r, kPrbHwDataMaskLowOff) & size_bits;
      c.data_size = size == 8 ? 4 : size;
      data_.push_back(c);
    }
  }
}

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
