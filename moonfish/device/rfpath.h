// RF path and hardware status: the two-port switch, the attenuators and the
// bias tee, the path of each measurement mode, alarms, the calibration
// temperature test and the bias-tee monitor.
#pragma once

enum { ATT1 = 1, ATT2 = 2 };

constexpr int BIAS_VOLTAGES[] = {12, 15, 18, 21, 24};

// What the RF path needs from the layers above it; the app connects them at
// start-up. An unconnected hook is skipped.
struct stRFPATHHOOKS {
  void (*twoPortChanged)(bool on);      // the sweep keeps its copy of the switch
  void (*sourceTune)(double hz);        // one measurement leaves the synthesizer and level DAC there
  void (*alarm)(const char* text);      // a red message on the message line
  void (*temperature)(double celsius);  // the calibration temperature test, every frame
};
void devhalSetPathHooks(const stRFPATHHOOKS& hooks);

// The two-port switch alone, without the console line: the per-point
// correction of the two-port modes flips it twice for every point.
void devhalSwitch2Port(bool on);
void devhalSet2Port(bool on);
bool devhalGet2Port();
// Read-modify-write of the RF control register; false (and nothing written,
// "RF control read error" on the console) when the register cannot be read.
bool devhalSetAtt(int which, bool on);
bool devhalSetBiasTee(bool on);
// Stores and writes one of the five voltages; any other value writes nothing (returns 0).
int devhalSetBiasTeeVoltage(int volts);
bool devhalBiasVoltageValid(int volts);
// Register code of a valid voltage (12 V: -8 ... 24 V: -4).
int devhalBiasVoltageCode(int volts);
void devhalSetPath(int mode);
// Alarm polling and the calibration temperature test, on every frame.
void devhalStatusRefresh();
int devhalAdcAverage(int channel);
// Measures the bias-tee voltage and current into stSTATUS, with the codes
// behind them; on every frame of the modes with a bias tee.
void devhalBiasTeeMonitor();
// Restarts the ADC histories (start of the program).
void devhalAdcReset();
