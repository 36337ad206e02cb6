// Little-endian image access; its one owner is common/bytes, shared with the PC companion.
#pragma once

#include "bytes/lebytes.h"
