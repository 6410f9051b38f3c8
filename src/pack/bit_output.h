// pack/bit_output.h - the bit writer of the LZ encoder: fields go out most significant bit first.
//
// Bits gather in a 64-bit accumulator and leave it in whole bytes, so a field of up to 32 bits
// costs one shift and one or two stores. The last byte is padded with zero bits by Finish.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class BitOutput {
 public:
  // Starts writing at the end of `sink`, which the writer appends to until Finish.
  explicit BitOutput(std::vector<uint8_t>& sink) : out(sink) {}

  // Appends the low `count` bits of `value` (count 0..32), the highest of them first.
  void Put(uint32_t value, int count) {
    acc = (acc << count) | (value & ((uint64_t{1} << count) - 1));
    accBits += count;
    while (accBits >= 8) {
      accBits -= 8;
      out.push_back(uint8_t(acc >> accBits));
    }
  }

  // Pads the current byte with zero bits; the next field starts at a byte boundary.
  void AlignToByte() {
    if (accBits > 0) Put(0, 8 - accBits);
  }

  // Bits written so far, counting from where the writer started on `sink`.
  uint64_t BitCount() const { return (out.size() - startSize) * 8 + uint64_t(accBits); }

  // Flushes the partial byte (zero-padded). The writer may go on afterwards at the next byte.
  void Finish() { AlignToByte(); }

 private:
  std::vector<uint8_t>& out;
  size_t startSize = out.size();
  uint64_t acc = 0;
  int accBits = 0;
};
