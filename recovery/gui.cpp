/*
 * Runs the recovery window: a file tree over /data in which the user picks an upgrade package,
 * then the checks, the confirmation and the progress dialog. SlotApply records the choice in kv_
 * and has the engine check it; a confirmed message leads to SlotUpgradeDo, which prepares the
 * dialog and starts the engine. The storage and engine workers report through signals: a storage
 * update rebuilds the tree page, and a progress code selects a stage that a timer then animates.
 * Both workers must be stopped and waited for before this object is destroyed.
 */
#include "gui.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QProgressDialog>
#include <QPushButton>
#include <QScrollBar>
#include <QTreeView>

#include "keysound.h"
#include "qpath.h"
#include "platform/shell.h"

namespace {

const char* const kBlack = "background-color: rgb(0,0,0)";
const char* const kWhite = "background-color: rgb(255,255,255)";
const char* const kFontFamily = "Droid Sans Fallback";
constexpr int kFontPoints = 15;
const char* const kTitle = "ZT420C Recovery Program ( v3.1 )";
const char* const kMessageIcon = "/korvale/recovery/icontemp.png";
const char* const kProgressIcon = "image/image.png";
const char* const kDataDir = "/data";
const char* const kInternalDir = "/data/Internal";
const char* const kLostFound = "/data/Internal/lost+found";
const char* const kTmpfs = "/mnt/tmpfs";
const char* const kPackagePattern = "OLM_*.FW";
constexpr long long kTmpfsMountedKiB = 100000;
// The free space must be above this value: exactly 100000 is still refused.
constexpr qint32 kMinFreeKiB = 100000;
constexpr int kScreenWidth = 800, kScreenHeight = 480;
constexpr int kProgressMax = 500;
// At 72 dots per inch one point is one pixel, so the 15-point font is 15 pixels high and fits the
// fixed pixel layout.
const char* const kDisplayDpi = "72";

const char* const kTextNotPackage = " This file is not upgrade file.";
const char* const kTextNoRoom = "Insufficient USB disk space, at least 100 MBytes of free space is required\n";
const char* const kTextCapacity = "USB Disk capacity is ";
const char* const kTextConfirm = " Do you want recovery?";
const char* const kTextDirectory = " This is directory. Please select upgrade file !!";

// One stage of the progress bar: where it starts, where it ends, how many
// seconds each step takes, and whether the stage is already finished.
struct ProgressStage {
  // A jumpTo of -1 leaves the bar alone until the first timer tick; other values are set as soon
  // as the stage is reported.
  int code, position, limit, stepSeconds, done, jumpTo;
};
// Codes come mostly in pairs, one that starts a creep and one that ends it. kProgressKernelDone
// starts the longest: from 80 to 299 takes 219 steps of 4 seconds, 876 seconds, unless
// kProgressFpgaDone arrives first. Positions need not rise from stage to stage: copying ends at 50
// and fixing starts at 30.
constexpr ProgressStage kStages[] = {
    {kProgressCopyStart, 0, 50, 1, 0, -1},      {kProgressCopyDone, 49, 50, 1, 1, 49},
    {kProgressFixStart, 30, 40, 1, 0, -1},      {kProgressFixDone, 39, 40, 1, 1, 39},
    {kProgressUnpackStart, 50, 60, 1, 0, -1},   {kProgressUnpackDone, 59, 60, 1, 1, 59},
    {kProgressKernelDone, 80, 300, 4, 0, -1},   {kProgressFpgaDone, 299, 300, 4, 1, 299},
    {kProgressAppStart, 310, 400, 1, 0, -1},    {kProgressAppDone, 399, 400, 1, 1, 399},
    {kProgressCleanStart, 401, 500, 1, 0, -1},  {kProgressComplete, 499, 500, 1, 1, 499},
};


}  // namespace

// Must run before the QApplication is created, because Qt reads this variable while it starts. A
// value already set in the environment is kept.
void prepareDisplay() {
  if (qEnvironmentVariableIsEmpty("QT_FONT_DPI")) qputenv("QT_FONT_DPI", kDisplayDpi);
}

MainWindow::MainWindow(QWidget* parent) : QMainWindow(parent) {
  setWindowFlags(Qt::FramelessWindowHint);
  setGeometry(0, 0, kScreenWidth, kScreenHeight);
  setStyleSheet(kBlack);
}

GUI::GUI(QWidget* parent) : QWidget(parent), font_(kFontFamily, kFontPoints, QFont::Normal, false) {
  // The signals are connected before the workers start at the end of the constructor, so no early
  // report is lost.
  connect(&storage_, &USBStoragePrivate::UpdateUSBStatus, this, &GUI::SlotUSBStorageRefresh);
  connect(this, &GUI::SigUpgradeDo, this, &GUI::SlotUpgradeDo);
  connect(this, &GUI::SigSystemEnd, this, &GUI::SlotSystemEnd);
  connect(&engine_, &UpgradePrivate::SigUpgradeProgressPos, this, &GUI::SlotSysUpgradeSetProgressStatus);
  connect(&engine_, &UpgradePrivate::SigUpgradeProgressText, this, &GUI::SlotSysUpgradeSetProgressString);

  // The size test keeps a second tmpfs from being mounted over one that is already there. The
  // mount point is created first, since mount needs an existing directory.
  if (!gettmpfsMountStatus()) {
    QDir().mkpath(mappedPath(kTmpfs));
    platform::run({"mount", "tmpfs", platform::path(kTmpfs), "-t", "tmpfs"});
  }
  setGeometry(0, 0, kScreenWidth, kScreenHeight);
  setStyleSheet(kBlack);

  progress_ = new QProgressDialog(this);
  // The dialog would show itself after its minimum duration; it waits for
  // an upgrade instead.
  progress_->reset();
  progress_->hide();

  init_kdevice();
  if (keypad_map_init() == 0) hal_.SetDefaultKeyMapMatrix();
  hal_.SystemGetModel();
  hal_.SetFanCtrl(1);

  SystemFrame();
  SysUpgradeWidget();

  // Started last: a storage update rebuilds the file page, which needs the main frame built by
  // SystemFrame.
  storage_.start(QThread::InheritPriority);
  engine_.start(QThread::InheritPriority);
}

// Destroying a QThread that is still running aborts the program, so both workers must have ended
// before the members go.
GUI::~GUI() { StopWorkers(); }

void GUI::StopWorkers() {
  // Both are asked to stop before either is waited for, so they wind down side by side. The calls
  // block until the threads have ended. SlotCancel and the destructor may both come here; waiting
  // for a finished thread returns at once.
  storage_.Stop();
  engine_.Stop();
  storage_.wait();
  engine_.wait();
}

void GUI::SetMainWindows(QApplication* app) { app_ = app; }

// Tells a mounted tmpfs by its size alone: a total above 100000 counts as mounted.
bool GUI::gettmpfsMountStatus() { return hal_.CommHalDevGetDiskTotalSize(kTmpfs) > kTmpfsMountedKiB; }

void GUI::SystemFrame() {
  // The frame is a window of its own without a parent, so the unique_ptr owns it; the widgets
  // created inside it are its children and are deleted with it.
  mainFrame_ = std::make_unique<QFrame>(nullptr, Qt::Window | Qt::FramelessWindowHint);
  mainFrame_->setWindowModality(Qt::ApplicationModal);
  mainFrame_->setGeometry(4, 4, 792, 480);
  mainFrame_->setFrameStyle(QFrame::Box | QFrame::Plain);
  mainFrame_->setLineWidth(2);

  titleFrame_ = new QFrame(mainFrame_.get());
  titleFrame_->setGeometry(8, 14, 774, 30);
  titleFrame_->setFrameStyle(QFrame::Box | QFrame::Raised);
  titleFrame_->setLineWidth(1);
  titleLabel_ = new QLabel(kTitle, titleFrame_);
  titleLabel_->setGeometry(0, 0, 774, 30);
  titleLabel_->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
  titleLabel_->setFont(font_);

  buttonFrame_ = new QFrame(mainFrame_.get());
  buttonFrame_->setGeometry(8, 400, 774, 50);
  buttonFrame_->setFrameStyle(QFrame::StyledPanel | QFrame::Plain);
  buttonFrame_->setLineWidth(1);
  selectButton_ = new QPushButton(tr("Select"), buttonFrame_);
  selectButton_->setGeometry(569, 10, 90, 30);
  selectButton_->setFont(font_);
  quitButton_ = new QPushButton(tr("Quit"), buttonFrame_);
  quitButton_->setGeometry(669, 10, 90, 30);
  quitButton_->setFont(font_);
  // Both buttons act on the press, not on the release.
  connect(quitButton_, &QPushButton::pressed, this, &GUI::SlotCancel);
  connect(selectButton_, &QPushButton::pressed, this, &GUI::SlotApply);

  mainFrame_->show();
}

// Builds the file page from nothing. The model and the tree are children of the page, which is
// what lets UpdateDirUSB discard everything with one delete.
void GUI::SysUpgradeWidget() {
  filePage_ = new QWidget(mainFrame_.get());
  filePage_->setGeometry(8, 30, 760, 360);
  filePage_->installEventFilter(this);

  fileModel_ = new QFileSystemModel(filePage_);
  fileModel_->setReadOnly(true);
  // AllDirs lists directories whatever their names, so the package pattern narrows down the files
  // while folders stay open to browsing.
  fileModel_->setFilter(QDir::Files | QDir::AllDirs | QDir::NoDotAndDotDot);
  fileModel_->setRootPath(mappedPath(kDataDir));
  fileModel_->setNameFilters({kPackagePattern});
  // Files that do not match the pattern are hidden rather than shown greyed out.
  fileModel_->setNameFilterDisables(false);

  fileTree_ = new QTreeView(filePage_);
  fileTree_->setModel(fileModel_);
  fileTree_->setGeometry(10, 34, 750, 300);
  fileTree_->setFont(font_);
  fileTree_->installEventFilter(this);
  fileTree_->setAnimated(true);

  const QModelIndex lostFound = fileModel_->index(mappedPath(kLostFound));
  if (lostFound.isValid()) fileTree_->setRowHidden(lostFound.row(), lostFound.parent(), true);
  const QModelIndex data = fileModel_->index(mappedPath(kDataDir));
  fileTree_->setRootIndex(data);
  // The current index starts at the root itself, which SlotApply treats as nothing picked.
  fileTree_->setCurrentIndex(data);

  fileTree_->setColumnHidden(1, true);
  fileTree_->setColumnWidth(0, 400);
  fileTree_->setColumnWidth(2, 60);
  fileTree_->header()->setSectionsMovable(false);
  fileTree_->verticalScrollBar()->setTracking(false);

  filePage_->show();
  // The instrument's keys go to the tree.
  fileTree_->setFocus();
}

// The argument is not used. Rebuilding the page loses the expanded folders and the current row, so
// browsing starts again at /data.
void GUI::UpdateDirUSB(unsigned int) {
  delete filePage_;  // the model and the tree with it
  filePage_ = nullptr;
  fileModel_ = nullptr;
  fileTree_ = nullptr;
  SysUpgradeWidget();
}

void GUI::SlotUSBStorageRefresh() { UpdateDirUSB(1); }

bool GUI::MoveInTree(bool down) {
  const QModelIndex current = fileTree_->currentIndex();
  const QModelIndex next = down ? fileTree_->indexBelow(current) : fileTree_->indexAbove(current);
  // At either end of the visible rows there is no neighbour: the cursor goes to the first selected
  // row, or to /data/Internal when nothing is selected.
  if (!next.isValid()) {
    const QModelIndexList selected = fileTree_->selectionModel()->selectedRows();
    fileTree_->setCurrentIndex(selected.isEmpty() ? fileModel_->index(mappedPath(kInternalDir)) : selected.first());
    return true;
  }
  // With selection off, the next call moves only the current index; a row selected earlier by
  // ToggleExpansion stays selected.
  fileTree_->setSelectionMode(QAbstractItemView::NoSelection);
  fileTree_->setCurrentIndex(next);
  return true;
}

void GUI::ToggleExpansion() {
  const QModelIndex current = fileTree_->currentIndex();
  fileTree_->setExpanded(current, !fileTree_->isExpanded(current));
  // Selection is switched back on before the current index is set again, so that this call selects
  // the row. On a file, which has nothing to expand, selecting is the visible effect.
  fileTree_->setSelectionMode(QAbstractItemView::SingleSelection);
  fileTree_->setCurrentIndex(current);
}

bool GUI::eventFilter(QObject* watched, QEvent* event) {
  // Only key presses on the tree are handled. Left moves up and Right moves down, and returning
  // true keeps the tree from also applying its own meaning of those keys.
  if (event->type() != QEvent::KeyPress || watched != fileTree_) return QWidget::eventFilter(watched, event);
  switch (static_cast<QKeyEvent*>(event)->key()) {
    case Qt::Key_Left: return MoveInTree(false);
    case Qt::Key_Right: return MoveInTree(true);
    case Qt::Key_Return:
      ToggleExpansion();
      return true;
    default: return QWidget::eventFilter(watched, event);
  }
}

// The volume of a directory: its first path component under /data.
QString GUI::VolumeOf(const QString& directory) const {
  const QString prefix = QString(kDataDir) + "/";
  if (!directory.startsWith(prefix)) return directory;
  const QString rest = directory.mid(prefix.size());
  // For "/data/usb1/fw" the rest is "usb1/fw" and the result "/data/usb1". Without a further
  // slash, as in "/data/usb1", the directory is already the volume.
  const int slash = rest.indexOf('/');
  return slash < 0 ? directory : prefix + rest.left(slash);
}

void GUI::SlotApply() {
  playKeySound();
  const QModelIndex index = fileTree_ ? fileTree_->currentIndex() : QModelIndex();
  if (!index.isValid() || index == fileTree_->rootIndex()) {
    // Nothing picked: no file to check.
    SysUpgradeMesssage(kMessageNotPackage);
    return;
  }
  const QString name = fileModel_->data(index).toString();
  // The model works with machine paths; the choice is kept as an instrument path and mapped again
  // wherever the file system is asked.
  const QFileInfo file(instrumentPath(fileModel_->filePath(index)));
  if (QFileInfo(mappedPath(file.filePath())).isDir()) {
    SysUpgradeMesssage(kMessageDirectory);
    return;
  }
  // The old choice is cleared before the new name and path are stored. SystemUpgradeCheckFile
  // takes no arguments, so this has to come before the check.
  kv_.SetClearUpgrade();
  kv_.SetUpgradeProcessFileString(name);
  kv_.SetUpgradeProcessFilePath(file);

  usb_disk_info volume;
  volume.mountPath = VolumeOf(file.absolutePath());
  storage_.GetUSBDiskSizeInfo(&volume);
  // Kept in a member because SysUpgradeMesssage prints it when there is too little room.
  freeKiB_ = volume.freeSize;

  if (engine_.SystemUpgradeCheckFile() == kCheckNotPackage) {
    kv_.SetUpgradeFileProcessFlag(kUpgradeNo);
    SysUpgradeMesssage(kMessageNotPackage);
  } else {
    // A package that passes the check still needs room on its own volume; only then is the user
    // asked to confirm.
    SysUpgradeMesssage(freeKiB_ > kMinFreeKiB ? kMessageConfirm : kMessageNoRoom);
  }
}

// Shows one message and blocks until it is answered. For the confirmation, OK emits SigUpgradeDo,
// whose slot runs before this method returns, as both ends live in the same thread.
void GUI::SysUpgradeMesssage(int code) {
  QMessageBox box;
  box.setWindowIcon(QIcon(mappedPath(kMessageIcon)));
  box.setFont(font_);
  switch (code) {
    case kMessageNotPackage: box.setText(kTextNotPackage); break;
    case kMessageNoRoom:
      // Dividing by 1000 matches the scale of the check, where 100000 stands for the 100 MBytes
      // named in the text.
      box.setText(QString(kTextNoRoom) + kTextCapacity + QString::number(freeKiB_ / 1000) + "Mbyte. ");
      break;
    case kMessageConfirm: box.setText(kTextConfirm); break;
    case kMessageDirectory: box.setText(kTextDirectory); break;
    // An unknown code returns before the box is ever shown.
    default: return;
  }
  if (code == kMessageConfirm) {
    box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
    // Cancel is the default, so a stray Return does not start a recovery.
    box.setDefaultButton(QMessageBox::Cancel);
  } else {
    box.setStandardButtons(QMessageBox::Ok);
    box.setDefaultButton(QMessageBox::Ok);
  }
  const int answer = box.exec();
  playKeySound();
  if (code == kMessageConfirm && answer == QMessageBox::Ok) emit SigUpgradeDo();
}

void GUI::SlotUpgradeDo() {
  kv_.SetUpgradeFileProcessFlag(kUpgradeYes);
  // The label and the timer must exist before the engine is told to go, so that its first progress
  // report finds them.
  SysUpgradeFileManage();
  engine_.SystemUpgradeDo(1);
}

void GUI::SysUpgradeFileManage() {
  auto* label = new QLabel(QString(), progress_);
  label->setFont(font_);
  // The engine's texts are wider than the dialog: wrapped, not cut off.
  label->setWordWrap(true);
  // The dialog takes ownership of the label and deletes the one it had before.
  progress_->setLabel(label);
  progress_->setStyleSheet(kWhite);
  progress_->setWindowIcon(QIcon(kProgressIcon));
  progress_->setWindowTitle(tr("Recovery..."));
  progress_->setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::CustomizeWindowHint);
  progress_->setGeometry(150, 200, 500, 130);
  progress_->setFixedSize(500, 130);
  // Without these two settings the dialog would reset and hide itself at its maximum, taking the
  // final message to restart with it.
  progress_->setAutoClose(false);
  progress_->setAutoReset(false);
  progress_->setRange(0, kProgressMax);
  progress_->setModal(true);
  // Passing null removes the button, so the dialog offers no way to cancel a running upgrade.
  progress_->setCancelButton(nullptr);
  progress_->setValue(1);
  // Shown at once: the user has just confirmed and must see the upgrade begin.
  progress_->show();

  // A timer from an earlier upgrade is dropped first, so two timers never drive the bar together.
  delete progressTimer_;
  progressTimer_ = new QTimer(this);
  progressTimer_->setSingleShot(true);
  connect(progressTimer_, &QTimer::timeout, this, &GUI::SlotUpgradePrgressTimer);
  progressTimer_->stop();
}

void GUI::SlotSysUpgradeSetProgressStatus(int value) {
  // Clears the previous stage first. A code that is not in the table leaves position and limit at
  // 0, so the next tick returns at once and the bar stays where it is.
  progressDone_ = progressPosition_ = progressLimit_ = 0;
  progressShown_ = false;
  if (progressTimer_) progressTimer_->stop();
  for (const ProgressStage& stage : kStages) {
    if (stage.code != value) continue;
    progressPosition_ = progressCursor_ = stage.position;
    progressLimit_ = stage.limit;
    progressStepSeconds_ = stage.stepSeconds;
    progressDone_ = stage.done;
    if (stage.jumpTo >= 0) progress_->setValue(stage.jumpTo);
    if (value == kProgressComplete)
      progress_->setLabelText(tr("Update is complete. Please restart the instrument."));
  }
  // A zero delay runs the first tick as soon as control is back in the event loop.
  if (progressTimer_) progressTimer_->start(0);
}

// The bar creeps one unit per step during a long stage and reaches the end
// of the stage one step after the engine reports it finished. Driven by the
// timer rather than sleeping in the GUI thread.
void GUI::SlotUpgradePrgressTimer() {
  // Position and limit do not change during a stage, so this stops only an empty one. A creep such
  // as 0 to 50 shows 0, 1 and so on to 49, then waits there for the engine.
  if (progressPosition_ >= progressLimit_) return;
  // A finished stage takes two ticks: kProgressCopyDone shows 49 at once, and one second later
  // this branch sets 50 and leaves the timer stopped.
  if (progressDone_ == 1 && progressShown_) {
    progress_->setValue(progressLimit_);
    return;
  }
  progress_->setValue(progressCursor_);
  progressShown_ = true;
  if (progressDone_ != 1 && ++progressCursor_ >= progressLimit_) return;
  progressTimer_->start(progressStepSeconds_ * 1000);
}

void GUI::SlotSysUpgradeSetProgressString(QString Text) { progress_->setLabelText(Text); }

// Quit: reachable only while browsing, so the engine is idle and ends at its
// next poll; no thread is killed.
void GUI::SlotCancel() {
  // Returns only when both threads have ended, so the windows close with no worker still running.
  StopWorkers();
  if (filePage_) filePage_->close();
  if (mainFrame_) mainFrame_->close();
  close();
  EndProgram();
}

// The workers are not stopped here; that is left to the destructor.
void GUI::SlotSystemEnd() { EndProgram(); }

void GUI::EndProgram() {
  // quit() only asks the event loop to end, so the code after it still runs. The static call
  // serves when SetMainWindows was given no application.
  if (app_) app_->quit();
  else QCoreApplication::quit();
}
