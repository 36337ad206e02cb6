// Switches, attenuators and the bias tee per measurement mode, alarm
// polling, and the averaged housekeeping ADCs of the bias-tee monitor.
#include "rfpath.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <vector>

#include "core/bytes.h"
#include "core/global.h"
#include "device/device.h"

namespace {

constexpr std::uint32_t kBitBiasTee = 1u << 0;
constexpr std::uint32_t kBitAtt1 = 1u << 16;
constexpr std::uint32_t kBitAtt2 = 1u << 17;
constexpr int kAlarmOverload = 3;
constexpr int kAlarmOverCurrent = 4;
constexpr int kAdcReadings = 300;
constexpr int kAdcTrim = 20;  // largest and smallest readings dropped
constexpr int kAdcHistory = 3;
constexpr int kAdcVoltageChannel = 4;
constexpr int kAdcCurrentChannel = 7;
constexpr int kCurrentFloorCode = 139;

// Atomic so that devhalGet2Port() can read it from any thread without taking the device lock.
std::atomic<bool> _twoPort{false};
// The hooks start out null and each is tested before its call, so one that was not set is skipped.
stRFPATHHOOKS _hooks{};

struct AdcHistory {
  int values[kAdcHistory] = {};
  int position = 0;
};
AdcHistory _adcVoltage;  // channel 4
AdcHistory _adcOther;    // every other channel

// Read-modify-write of one bit; without the current word nothing is written,
// since a word built from zero would clear the register's other switches.
bool modifyRfControl(std::uint32_t bit, bool on) {
  // Held across the read and the write, so a change another thread makes to a different bit under
  // this lock cannot be overwritten with an old word.
  DeviceLock lock = devhalLock();
  std::uint8_t word[4] = {};
  if (devhalReadRegister(DEV_REG_RF_CONTROL, word, sizeof word) != int(sizeof word)) {
    std::printf("RF control read error\n\r");
    return false;
  }
  std::uint32_t v = bytes::getU32(word, 0);
  v = on ? (v | bit) : (v & ~bit);
  devhalWriteRegister(DEV_REG_RF_CONTROL, v);
  return true;
}


// The bias tee as the setting asks: on at a valid voltage, off, or left alone.
void applyBiasSetting() {
  const stSYSTEM* s = systemGet();
  // With the setting at 1 but a voltage that is not in the list, neither branch applies and the
  // bias tee keeps its state.
  if (s->biasTeeOn == 1 && devhalBiasVoltageValid(s->biasVoltage)) {
    devhalSetBiasTee(true);
    devhalSetBiasTeeVoltage(s->biasVoltage);
  } else if (s->biasTeeOn == 0) {
    devhalSetBiasTee(false);
  }
}

}  // namespace

void devhalSetPathHooks(const stRFPATHHOOKS& hooks) { _hooks = hooks; }

void devhalSwitch2Port(bool on) {
  devhalSetSwitch(DEV_SW_TWO_PORT, on ? 1 : 0);
  _twoPort = on;
  if (_hooks.twoPortChanged) _hooks.twoPortChanged(on);
}

void devhalSet2Port(bool on) {
  devhalSwitch2Port(on);
  std::printf(on ? "2PORT ON\n\r" : "2PORT OFF\n\r");
}

bool devhalGet2Port() { return _twoPort; }

bool devhalSetAtt(int which, bool on) {
  // Any value other than ATT1 selects the second attenuator. False means the control word could
  // not be read and the switch did not move.
  if (!modifyRfControl(which == ATT1 ? kBitAtt1 : kBitAtt2, on)) return false;
  if (which == ATT1) std::printf(on ? "ATT1 ON\n\r" : "ATT1 OFF\n\r");
  else std::printf(on ? "ATT2 ON\n\r" : "ATT2 OFF\n\r");
  return true;
}

bool devhalSetBiasTee(bool on) {
  if (!modifyRfControl(kBitBiasTee, on)) return false;
  std::printf(on ? "BIASTEE ON\n\r" : "BIASTEE OFF\n\r");
  return true;
}

bool devhalBiasVoltageValid(int volts) {
  return std::find(std::begin(BIAS_VOLTAGES), std::end(BIAS_VOLTAGES), volts) != std::end(BIAS_VOLTAGES);
}

// Counts 3 V steps up from -8 at 12 V: 15 V gives -7 and 24 V gives -4. The division drops
// remainders, so check the voltage with devhalBiasVoltageValid() first.
int devhalBiasVoltageCode(int volts) { return -8 + (volts - 12) / 3; }

int devhalSetBiasTeeVoltage(int volts) {
  if (!devhalBiasVoltageValid(volts)) return 0;
  systemGet()->biasVoltage = volts;
  // The negative code is sent as a 32-bit two's complement word, so -8 becomes 0xFFFFFFF8.
  devhalWriteRegister(DEV_REG_BIAS_VOLTAGE, std::uint32_t(devhalBiasVoltageCode(volts)));
  std::printf("BIASTEE VOLTAGE = %d\n\r", volts);
  return 1;
}

void devhalSetPath(int mode) {
  // Covers the whole set of switches, so no other holder of the lock sees a half-changed path; the
  // calls below take it again, which the recursive mutex allows.
  DeviceLock lock = devhalLock();
  switch (mode) {
    case OBJECT_VSWR:
    case OBJECT_DTF:
    case OBJECT_CABLE:
      devhalSetAtt(ATT1, false);
      devhalSetAtt(ATT2, true);
      devhalSet2Port(false);
      applyBiasSetting();
      break;
    case OBJECT_IGAIN:
      devhalSetAtt(ATT1, true);
      devhalSetAtt(ATT2, false);
      devhalSet2Port(true);
      applyBiasSetting();
      break;
    case OBJECT_ILOSS:
      devhalSetAtt(ATT1, false);
      devhalSetAtt(ATT2, false);
      devhalSet2Port(true);
      applyBiasSetting();
      break;
    case OBJECT_POWER:
      devhalSetAtt(ATT1, false);
      devhalSetAtt(ATT2, false);
      devhalSet2Port(false);
      // Off whatever the setting says, while biasTeeOn itself is kept, so the next reflection or
      // two-port mode can restore it.
      devhalSetBiasTee(false);
      break;
    case OBJECT_RFSOURCE: {
      // A negative source level switches the first attenuator in; zero and above leave it out.
      devhalSetAtt(ATT1, systemGet()->rfSourceLevel < 0);
      devhalSetAtt(ATT2, false);
      devhalSet2Port(true);
      devhalSetBiasTee(false);
      // One measurement leaves the synthesizer and the level DAC on the source frequency.
      if (_hooks.sourceTune) _hooks.sourceTune(double(systemGet()->rfSourceFrequency) * 1e6);
      break;
    }
    default:
      break;
  }
}

void devhalStatusRefresh() {
  if (devhalReadAlarm(kAlarmOverCurrent) == 1) {
    devhalSetBiasTee(false);
    // Clearing the setting as well keeps the next devhalSetPath() from switching the bias tee on
    // again after an over-current.
    systemGet()->biasTeeOn = 0;
    std::printf("BiasTee Over Current!!!...\n\r");
    if (_hooks.alarm) _hooks.alarm("BiasTee Over Current!!!");
  }
  if (devhalReadAlarm(kAlarmOverload) == 1) {
    std::printf("RF Input Power Overload!!!\n\r");
    if (_hooks.alarm) _hooks.alarm("RF Input Power Overload!!!");
  }
  if (_hooks.temperature) _hooks.temperature(devhalReadTemperature());
}

// Takes 300 readings, drops the 20 largest and 20 smallest, averages the other 260, then smooths
// that mean with the two before it.
int devhalAdcAverage(int channel) {
  std::vector<int> largest, smallest;  // the kept extremes
  long long sum = 0;
  for (int i = 0; i < kAdcReadings; ++i) {
    const int r = devhalReadAdc(channel);
    sum += r;
    // The first 20 readings enter both lists; after that a reading replaces the weakest of the
    // kept extremes only if it goes beyond it.
    if (int(largest.size()) < kAdcTrim) largest.push_back(r);
    else {
      auto low = std::min_element(largest.begin(), largest.end());
      if (r > *low) *low = r;
    }
    if (int(smallest.size()) < kAdcTrim) smallest.push_back(r);
    else {
      auto high = std::max_element(smallest.begin(), smallest.end());
      if (r < *high) *high = r;
    }
  }
  for (int v : largest) sum -= v;
  for (int v : smallest) sum -= v;
  const int mean = int(sum / (kAdcReadings - 2 * kAdcTrim));
  // Channels other than 4 share one history, so averaging two of them in turn would blend their
  // means.
  AdcHistory& h = channel == kAdcVoltageChannel ? _adcVoltage : _adcOther;
  h.values[h.position] = mean;
  h.position = (h.position + 1) % kAdcHistory;
  // The history starts at zero, so after devhalAdcReset() a steady mean of 900 comes back as 300,
  // 600 and then 900.
  return (h.values[0] + h.values[1] + h.values[2]) / kAdcHistory;
}

void devhalAdcReset() {
  _adcVoltage = AdcHistory{};
  _adcOther = AdcHistory{};
}

void devhalBiasTeeMonitor() {
  const int a = devhalAdcAverage(kAdcVoltageChannel);
  const int b = devhalAdcAverage(kAdcCurrentChannel);
  stSTATUS* st = statusGet();
  st->biasTeeVoltageCode = a;
  st->biasTeeCurrentCode = b;
  // Scales the 12-bit code to 3.3 V and then by the fixed factor: code 1024 gives about 6.45 V.
  st->biasTeeVolts = float(a / 4096.0 * 3.3 * 7.813186813186813);
  st->biasTeeRawMilliamps = int(b / 4096.0 * 3.35 / 2.8 * 1000.0 + 0.5);
  // Codes up to 139 are shown as no current, although the raw figure for 139 is 41 mA; code 140 is
  // the first to be reported, also as 41.
  st->biasTeeMilliamps = b <= kCurrentFloorCode ? 0 : st->biasTeeRawMilliamps;
}
