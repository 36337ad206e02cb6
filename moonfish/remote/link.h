// The PC link's transports: the PC serial port, the LAN server, the USB
// device port, their receiver threads, the PC ring, and the two frame senders.
//
// Threads: the three receivers run the dispatcher on their own thread, one
// at a time (the dispatch lock); the serial port's reopen (main thread) and
// its reads and writes share one lock, as do the LAN client's send, receive
// and close. The PC ring has its own lock.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/ring.h"
#include "linkcodec/linkframe.h"

constexpr const char* LINK_SERIAL_PORT = "/dev/ttyS2";
constexpr const char* LINK_USB_PORT = "/dev/ZUR-Korvale-Gadget";
constexpr std::size_t LINK_RING_BYTES = 8192;
enum { LINK_SOURCE_SERIAL = 1, LINK_SOURCE_LAN = 2, LINK_SOURCE_USB = 3 };
enum { LINK_BAUD_9600 = 0, LINK_BAUD_115200 = 4, LINK_BAUD_INDEXES = 5 };
// The pause of the slow sender in empty rounds, as the current-data reply uses it.
constexpr long LINK_SLOW_PAUSE = 45000;

// The serial port: opened at a baud index (0-4); 1, or 0 on failure.
int linkSerialOpen(int baudIndex);
int linkSerialReopen(int baudIndex);
void linkSerialClose();
// Baud rate of an index, 0 for an index outside 0-4.
long linkBaudOf(int baudIndex);
// Flips the remote-serial mode and reopens the port (9600 on, 115200 off);
// the new mode, or -1 when the port could not be reopened.
int remoteSerialModeToggle();

// The LAN server: 1, or -1 when its socket cannot be opened.
int lanServerInit();
int lanAccept();
int lanRecv(std::uint8_t* buffer, std::size_t max);
int lanSend(const std::uint8_t* buffer, std::size_t n);
int lanClose();
int lanIsConnected();

// Raw, unframed reply of the serial services: the LAN client when one is
// connected, else the PC serial port.
void remoteReply(const std::uint8_t* buffer, std::size_t n);

// The PC ring (text and binary services) and the receivers: starts the
// serial and LAN receivers and, on new kernels, the USB device port's; 1, or
// 0 when a thread could not be made.
int linkStart();
// Stops the receivers, closes the ports and the LAN server (teardown).
void linkStop();
stRING& linkRing();
// True while the receivers are being stopped (work they wait for is abandoned).
bool linkStopping();

// The dispatcher the receivers hand each decoded packet to (with the
// descriptor replies go to); connected by the app.
using LinkDispatcher = void (*)(int handle);
void linkSetDispatcher(LinkDispatcher dispatcher);
// The packet being dispatched and the reply being built; valid only inside
// the dispatcher, under the dispatch lock.
const stLINKPACKET& linkReceived();
stLINKPACKET& linkReplyRecord();
int linkSource();
// Sends the reply record as one frame on the current source; 0, or -1 when
// not all of it went out. The record is cleared after the send.
int linkSendFrame(std::uint8_t type, std::uint8_t command, std::uint8_t option1, std::uint8_t option2);
// The same frame one byte per write, `pause` empty rounds between bytes
// (one 4096-byte write on the USB device port).
void linkSendFrameSlow(std::uint8_t type, std::uint8_t command, std::uint8_t option1, std::uint8_t option2,
                       long pause);
// Feeds bytes to a collector and dispatches what it completes, as a
// receiver of `source` does (tests feed bytes through here too).
// The sweep's diagnostic logging routes serial bytes to the text services;
// the main loop tells it each pass.
void linkSetDiagnosticLogging(bool on);
void linkFeed(LinkCollector& collector, const std::uint8_t* bytes, std::size_t n, int source, int handle);
// Hands serial bytes to the text and binary services through the PC ring, as
// the serial receiver does outside framed mode (tests feed bytes through here
// too): a zero byte is skipped while the ring is empty; one that does not fit
// is reported and dropped.
void linkPushText(const std::uint8_t* bytes, std::size_t n);
