// XSVF files for the simulated FPGA (sim/jtag.h): a configuration that
// checks the IDCODE, loads a design and checks DONE, and its faulty variants.
#pragma once

#include <zlib.h>

#include <string>

#include "sim/jtag.h"
#include "support/xsvfwriter.h"

struct FpgaFileOptions {
  std::uint32_t expectedIdcode = sim::kFpgaIdcode;
  bool corruptCrc = false;
};

// The configuration stream: magic, name length, name, CRC-32 of those.
inline XsvfWriter::Bytes fpgaStream(const std::string& design, bool corruptCrc = false) {
  XsvfWriter::Bytes s(sim::kCfgMagic, sim::kCfgMagic + 4);
  s.push_back(std::uint8_t(design.size()));
  s.insert(s.end(), design.begin(), design.end());
  std::uint32_t crc = std::uint32_t(::crc32(0L, s.data(), uInt(s.size())));
  if (corruptCrc) crc ^= 1u;
  const XsvfWriter::Bytes c = XsvfWriter::be(crc, 32);
  s.insert(s.end(), c.begin(), c.end());
  return s;
}

inline XsvfWriter fpgaConfiguration(const std::string& design, const FpgaFileOptions& o = {}) {
  const XsvfWriter::Bytes stream = fpgaStream(design, o.corruptCrc);
  const auto bits = std::uint32_t(stream.size() * 8);
  XsvfWriter w;
  w.comment("simulated FPGA: " + design).repeat(0).endIr(0).endDr(0).state(0).state(1);
  w.sir(sim::kIrBits, sim::kIrIdcode).sdrSize(32).tdoMask(XsvfWriter::be(0xFFFFFFFFu, 32));
  w.sdrTdo(XsvfWriter::be(0, 32), XsvfWriter::be(o.expectedIdcode, 32));
  w.sir(sim::kIrBits, sim::kIrJprogram).sir(sim::kIrBits, sim::kIrCfgIn);
  w.sdrSize(bits).tdoMask(XsvfWriter::Bytes(stream.size(), 0)).sdr(stream);
  w.runTest(12).sir(sim::kIrBits, sim::kIrJstart).runTest(0);
  w.sir(sim::kIrBits, sim::kIrStatus).sdrSize(32).tdoMask(XsvfWriter::be(1, 32));
  w.sdrTdo(XsvfWriter::be(0, 32), XsvfWriter::be(1, 32)).state(0).complete();
  return w;
}
