// Seam: serial ports (PC link, power sensor, USB device port).
#pragma once

namespace platform {

// Opens the port named by its instrument path with open() flags; -1 on failure.
int serialOpen(const char* instrumentPath, int flags);
void serialClose(int fd);

}  // namespace platform
