/*
 * Keys and mouse presses go straight to the widgets, and what they set off is awaited by turning
 * the event loop until a condition holds. Rows of the tree are read back as instrument paths, so
 * moving and expanding are checked by path and survive a rebuilt tree. A message box is answered
 * from a timer, which has to be armed before the action that opens the box. Pictures are put
 * together from grabs of the main frame and the dialogs over it.
 */
#include "gui_support.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileSystemModel>
#include <QImage>
#include <QPainter>
#include <QProgressDialog>
#include <QPushButton>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QTreeView>

#include <cstdlib>

#include "gui.h"
#include "platform/paths.h"
#include "qpath.h"

namespace {

constexpr int kMaxMoves = 40;

QMessageBox* openMessage() {
  for (QWidget* w : QApplication::topLevelWidgets()) {
    auto* box = qobject_cast<QMessageBox*>(w);
    if (box && box->isVisible()) return box;
  }
  return nullptr;
}

}  // namespace

// The condition is tested before the clock, so one that already holds returns without running any
// event, and work done in the last round still counts.
bool waitFor(const std::function<bool()>& condition, int timeoutMs) {
  QElapsedTimer clock;
  clock.start();
  while (!condition()) {
    if (clock.elapsed() > timeoutMs) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    QThread::msleep(5);
  }
  return true;
}

void answerNextMessage(MessageAnswer* answer, QMessageBox::StandardButton button, const std::string& png) {
  // The timer runs in the event loop, so it also fires inside a modal box's own loop while the
  // caller is still blocked. The answer is written through the pointer later and must live until
  // then.
  auto* poll = new QTimer(qApp);
  QObject::connect(poll, &QTimer::timeout, [=] {
    QMessageBox* box = openMessage();
    if (!box) return;
    poll->stop();
    poll->deleteLater();
    answer->text = box->text();
    for (QAbstractButton* b : box->buttons()) answer->buttons << b->text().remove('&');
    if (!png.empty()) {
      for (QWidget* w : QApplication::topLevelWidgets()) {
        if (auto* gui = qobject_cast<GUI*>(w)) saveScreen(*gui, png);
      }
    }
    // All is recorded before the click, because the click closes the box and lets the blocked
    // caller go on to read the answer. The box must have the given button.
    answer->answered = true;
    box->button(button)->click();
  });
  poll->start(20);
}

bool afterStorageUpdates(GUI& gui, int count, const std::function<void()>& action,
                         const std::function<bool()>& condition) {
  int seen = 0;
  QObject context;  // ends the connection with this call
  // Connected after the screens' own refresh, so it runs after it.
  QObject::connect(&gui.storageMonitor(), &USBStoragePrivate::UpdateUSBStatus, &context, [&] { ++seen; });
  action();
  return waitFor([&] { return seen >= count && condition(); });
}

QStringList visibleRows(const GUI& gui) {
  QStringList rows;
  const QTreeView* tree = gui.fileTree();
  // indexBelow steps through expanded rows only, so the children of a collapsed folder are left
  // out.
  for (QModelIndex i = tree->model()->index(0, 0, tree->rootIndex()); i.isValid(); i = tree->indexBelow(i))
    rows << instrumentPath(gui.fileModel()->filePath(i));
  return rows;
}

QString currentRow(const GUI& gui) {
  const QModelIndex i = gui.fileTree()->currentIndex();
  return i.isValid() ? instrumentPath(gui.fileModel()->filePath(i)) : QString();
}

bool moveTo(GUI& gui, const QString& target) {
  for (int i = 0; i < kMaxMoves && currentRow(gui) != target; ++i) QTest::keyClick(gui.fileTree(), Qt::Key_Right);
  return currentRow(gui) == target;
}

bool expandCurrent(GUI& gui) {
  const QString path = currentRow(gui);
  QTest::keyClick(gui.fileTree(), Qt::Key_Return);
  // Found again by path each time: a stick change rebuilds the tree.
  return waitFor([&] {
    // An empty folder never has a row to count, so for it the wait runs to its timeout and the
    // result is false.
    const QModelIndex current = gui.fileModel()->index(platform::path(path.toStdString()).c_str());
    return gui.fileTree()->isExpanded(current) && gui.fileModel()->rowCount(current) > 0;
  });
}

void pressSelect(GUI& gui) {
  QTest::mousePress(gui.selectButton(), Qt::LeftButton);
  QTest::mouseRelease(gui.selectButton(), Qt::LeftButton);
}

QImage screen(const GUI& gui) {
  QImage image(800, 480, QImage::Format_RGB32);
  image.fill(Qt::black);
  QPainter painter(&image);
  painter.drawPixmap(gui.mainFrame()->pos(), gui.mainFrame()->grab());
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (w == gui.mainFrame() || !w->isVisible() || w->isAncestorOf(gui.mainFrame())) continue;
    // A 400 x 200 message box is drawn at (200, 140): half of 800 - 400 and half of 480 - 200.
    if (qobject_cast<QMessageBox*>(w) || qobject_cast<QProgressDialog*>(w)) {
      // A dialog without a window manager sits where it was put; a message box centres itself.
      const QPoint at = qobject_cast<QMessageBox*>(w) ? QPoint((800 - w->width()) / 2, (480 - w->height()) / 2)
                                                      : w->pos();
      painter.drawPixmap(at, w->grab());
    }
  }
  return image;
}

void saveScreen(const GUI& gui, const std::string& name) {
  const char* env = std::getenv("MOONFISH_TEST_PNG_DIR");
  const QString dir = env ? QString(env) : QString(MOONFISH_BINARY_DIR) + "/test-png";
  QDir().mkpath(dir);
  screen(gui).save(dir + "/" + QString::fromStdString(name) + ".png");
}
