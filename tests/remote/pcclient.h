// A PC-side client of the analyzer's PC link, over the LAN, the serial
// port's pseudo-terminal or the USB device port's endpoint. It frames and
// unframes on its own, so the analyzer's codec is checked from outside.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "support/scenario.h"

struct PcFrame {
  std::uint8_t type = 0, command = 0, option1 = 0, option2 = 0;
  std::vector<std::uint8_t> data;
};

class PcClient {
 public:
  enum Transport { LAN, SERIAL, USB };
  // Connects (LAN: loopback at MOONFISH_LAN_PORT; the others at their path
  // in the root); connected() tells whether it worked.
  PcClient(const TestRoot& root, Transport t);
  ~PcClient();
  PcClient(const PcClient&) = delete;
  PcClient& operator=(const PcClient&) = delete;
  bool connected() const { return fd_ >= 0; }

  static std::vector<std::uint8_t> frame(std::uint8_t command, std::uint8_t option1, std::uint8_t option2,
                                         const std::vector<std::uint8_t>& data = {});
  void sendRaw(const std::vector<std::uint8_t>& bytes);
  void send(std::uint8_t command, std::uint8_t option1 = 0, std::uint8_t option2 = 0,
            const std::vector<std::uint8_t>& data = {}) {
    sendRaw(frame(command, option1, option2, data));
  }
  // Runs main-loop passes until `count` frames arrived or `ms` passed.
  std::vector<PcFrame> receive(Scenario& s, std::size_t count, int ms = 5000);
  // The same from an analyzer program that runs on its own.
  std::vector<PcFrame> receive(std::size_t count, int ms = 5000);
  // Raw bytes (serial services) until `count` arrived or `ms` passed (count 0: all of `ms`).
  std::vector<std::uint8_t> receiveRaw(Scenario& s, std::size_t count, int ms = 5000);
  // Bytes of every read, as the reads came (USB: one packet each).
  const std::vector<std::size_t>& readSizes() const { return readSizes_; }
  int fd() const { return fd_; }

 private:
  std::vector<PcFrame> receiveWhile(const std::function<void()>& pump, std::size_t count, int ms);
  void take(const std::uint8_t* bytes, std::size_t n);
  int fd_ = -1;
  Transport transport_;
  std::vector<std::uint8_t> pending_;
  bool inFrame_ = false;
  std::vector<PcFrame> frames_;
  std::vector<std::uint8_t> raw_;
  std::vector<std::size_t> readSizes_;
};

// A 84-byte name field.
std::vector<std::uint8_t> nameField(const std::string& name, std::size_t size = 84);
