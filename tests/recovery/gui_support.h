// Driving the recovery program's screens in a test: waiting on the event
// loop, answering its messages, walking the file tree with the instrument's
// keys, and the screen as a picture.
#pragma once

#include <QMessageBox>
#include <QString>
#include <QStringList>

#include <functional>
#include <string>

class GUI;

// Runs the event loop until the condition holds; false after the timeout.
bool waitFor(const std::function<bool()>& condition, int timeoutMs = 15000);

// The next message box that opens is read, photographed (when a name is
// given) and answered with the button.
struct MessageAnswer {
  QString text;
  QStringList buttons;
  bool answered = false;
};
void answerNextMessage(MessageAnswer* answer, QMessageBox::StandardButton button, const std::string& png = "");

// Runs the action and waits until the screens have handled `count` messages
// of the storage monitor (each rebuilds the tree) and the condition holds.
bool afterStorageUpdates(GUI& gui, int count, const std::function<void()>& action,
                         const std::function<bool()>& condition);

// The instrument paths of the tree's visible rows, top to bottom.
QStringList visibleRows(const GUI& gui);
// The instrument path of the tree's current row ("" when none).
QString currentRow(const GUI& gui);
// Presses Right (down) until the row is current; false when it is not reached.
bool moveTo(GUI& gui, const QString& instrumentPath);
// Expands the current row with Return and waits until its rows are listed.
bool expandCurrent(GUI& gui);
// Presses Select as the button's touch does; returns after any message is answered.
void pressSelect(GUI& gui);

// The 800 x 480 screen: the main frame and every dialog over it.
QImage screen(const GUI& gui);
// Writes the screen to <build>/test-png/<name>.png.
void saveScreen(const GUI& gui, const std::string& name);
