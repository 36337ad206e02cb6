// Instrument paths as Qt text, mapped to this machine (platform/paths.h).
#pragma once

#include <QString>

#include "platform/paths.h"

inline QString mappedPath(const QString& instrumentPath) {
  return QString::fromStdString(platform::path(instrumentPath.toStdString()));
}
