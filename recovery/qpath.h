// Instrument paths as Qt text, mapped to this machine and back (platform/paths.h).
#pragma once

#include <QString>

#include "platform/paths.h"

inline QString mappedPath(const QString& instrumentPath) {
  return QString::fromStdString(platform::path(instrumentPath.toStdString()));
}

// The instrument path of a path on this machine (the reverse of mappedPath).
inline QString instrumentPath(const QString& hostPath) {
  const QString root = QString::fromStdString(platform::root());
  return !root.isEmpty() && hostPath.startsWith(root + "/") ? hostPath.mid(root.size()) : hostPath;
}
