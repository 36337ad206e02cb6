// Exit-status files: an outside program's exit status is written to a file
// and read back, as the instrument's shell clauses "...; echo $? > FILE" do.
// The upgrade engine and the USB storage monitor each keep their own file.
#pragma once

#include <QString>

#include <string>
#include <vector>

// Texts logged when the file is missing or cannot be opened.
struct ExitFlagTexts {
  const char* missing;
  const char* unreadable;
};

// Runs the program with this argument list (no shell) and writes its exit
// status (127 when it could not run) into the file at the instrument path.
void runWithExitFlag(const std::vector<std::string>& argv, const QString& flagFile);

// True when the file's first line is "0". The file is deleted after it has
// been read, whatever it held.
bool exitFlagSucceeded(const QString& flagFile, const ExitFlagTexts& texts);
