// Settings services of the system menu: automatic sleep and wake-up, the
// network configuration files and the DHCP helper, the information pages,
// the battery gauge, the settings' menu items and the factory reset. (The
// settings record and its file are core/global.h; the backlight setter is
// the device's.)
#pragma once

#include <cstddef>
#include <cstdint>

constexpr int NETWORK_STATIC = 0;
constexpr int NETWORK_DHCP = 1;
constexpr int NETWORK_ADDRESSES = 4;  // IP address, netmask, gateway, DNS
constexpr std::size_t NETWORK_TEXT = 20;
enum { NET_IP = 0, NET_MASK = 1, NET_GATEWAY = 2, NET_DNS = 3 };

// The values of the network menu while it is open.
struct stNETEDIT {
  std::uint8_t mode;
  char address[NETWORK_ADDRESSES][NETWORK_TEXT];
};

// 1 while awake, -1 when sleeping or automatic sleep is off. Dims the
// backlight and puts the board to sleep once the idle time passes the
// sleep time of the settings.
int systemSleepCheck();
// 1 when it woke the instrument, else 0 (the idle time starts again).
int systemWake();
// Time source of the automatic sleep: seconds of the system clock and a pause
// in milliseconds. nullptr restores the system clock or the real pause.
using SleepNowFn = std::int64_t (*)();
using SleepPauseFn = void (*)(unsigned ms);
void systemSetSleepClock(SleepNowFn now, SleepPauseFn pause);

// Reads the network files into the settings (start-up).
void networkLoad();
// Copies address set `mode` (0 static, 1 DHCP) into the editing copy; 1, or 0 for another mode.
int networkEditBegin(int mode);
stNETEDIT* networkEditGet();
// Puts a checked address into the editing copy; 1, or 0 when the text is no address.
int networkEditSetAddress(int index, const char* text);
// Copies the editing copy into the set of its mode and makes that mode the network mode.
void networkApply();
// networkApply, then writes "/korvale/network_info" and its copy; 1, 0 when an
// address of the set fails the check (nothing written), -1 when the file cannot be written.
int networkSave();
// 1 when text is a dotted IPv4 address (four parts of 0-255), else 0.
int networkCheckAddress(const char* text);
// Asks the DHCP helper for an address; 1 with the address in buffer
// (NETWORK_TEXT bytes, NUL-terminated), else 0 and buffer unchanged.
int networkDhcp(char* buffer);

// Draws the open-source notice or the system information page onto the back
// surface when one of them is on; 1 when a page was drawn, else 0.
int systemDrawInfo();
// Battery charge in percent, or -1 without a battery gauge (kept in stSTATUS).
int systemBatteryRead();
// Shows the model's name in its service-menu item (after the model limits were applied).
void systemShowModel(const char* modelName);
// Writes the stored settings into their menu items, then runs the bias-tee monitor.
void systemRefreshMenuItems();
// Factory defaults of the settings, the sweep, the DTF plan and the network;
// the saved traces, states, screens and limit lines are deleted. The caller
// saves the settings and the last state.
void systemFactoryReset();
