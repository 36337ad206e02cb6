// Trace files on the booted analyzer: a captured trace saved and read back in
// every mode, recalled into a slot beside the live trace and into the recall
// view, saved through the save menus to flash and to the stick, and the files
// a load must refuse with the slots left as they were.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "analysis/fixture.h"
#include "core/bytes.h"
#include "menu/listbox.h"
#include "menuact/menuact_support.h"
#include "platform/paths.h"
#include "services/errorscript.h"
#include "services/msgqueue.h"
#include "sim/usbstick.h"
#include "storage/file.h"
#include "storage/rlcode.h"
#include "storage/tracefile.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Run by oracleDecode as a separate python3 process, so the format is checked by code that shares
// nothing with the C++ decoder.
const std::string kOracle = std::string(MOONFISH_SOURCE_DIR) + "/tests/storage/trace_oracle.py";
const std::string kFolder = TRACE_FOLDER;
constexpr const char* kAntenna = "cable 20 vf=0.88 loss=0.072 fault=8:0.2 antenna 860 rl=20 bw=120";

// A file that cannot be opened gives an empty vector, because the iterators of a failed stream
// compare equal at once. Callers notice it by the size.
Bytes hostBytes(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

// The decoded image of a file, by the independent decoder of the format.
Bytes oracleDecode(const std::string& instrumentPath) {
  // The script runs outside the instrument's file system, so it gets host paths. The decoded image
  // lands beside the trace file.
  const std::string out = platform::path(instrumentPath) + ".decoded";
  const std::string cmd = "python3 " + kOracle + " decode '" + platform::path(instrumentPath) + "' '" + out + "'";
  // A failing script gives an empty image, which the caller's size check reports.
  if (std::system(cmd.c_str()) != 0) return {};
  return hostBytes(out);
}

std::uint32_t u32(const Bytes& image, std::size_t offset) { return bytes::getU32(image.data(), offset); }

// The newest message of the queue, where the menu actions leave their result. A null entry reads
// as an empty text.
std::string lastText() {
  const stMQUEUEMSG* m = mqueueAt(mqueueCount() - 1);
  return m ? m->text : "";
}
std::uint32_t lastColour() {
  const stMQUEUEMSG* m = mqueueAt(mqueueCount() - 1);
  return m ? m->colour : 0;
}

// The save box proposes the last accepted name (lastmsgbox.dat).
void proposeName(const TestRoot& root, const std::string& name) {
  // The name starts at byte 8 and the zero fill ends it: "SITE7" takes bytes 8 to 12 and byte 13
  // is zero. The copy checks no length, so a name has to stay below 500 characters.
  Bytes record(508, 0);
  std::copy(name.begin(), name.end(), record.begin() + 8);
  root.writeFile("/korvale/lastmsgbox.dat", record);
}

class TraceFiles : public Analysis {
 protected:
  // `view` is a DTF_DISPLAY_ constant for OBJECT_DTF and a VIEW_ constant otherwise, because the
  // two kinds of mode keep their display choice in different places.
  void enterMode(int object, int view) {
    uiSetObject(object);
    if (object == OBJECT_DTF) dtfGet()->nDisplay = view;
    else vswrSetScaleType(view);
  }

  // The current trace T1 captured, with marker 1 (and 2 as a delta marker)
  // on it and band marker 1 on in the frequency modes.
  void captureWithMarkers() {
    // Slot index 0 is T1, so the tests address the capture as traceGet(0) and traceSave(0, ...).
    traceSelect(0);
    ASSERT_EQ(traceCaptureIntoCurrent(), 1);
    markerAllOff();
    markerSelect(0);
    ASSERT_EQ(markerOn(1), 1);
    // Both points must lie inside the trace. The shortest sweep set in these tests has 126 points,
    // 0 to 125, so 120 still fits.
    markerGet(0)->point = 50;
    markerSelect(1);
    ASSERT_EQ(markerOn(1), 1);
    markerGet(1)->point = 120;
    markerGet(1)->delta = 1;
    // Written by hand so that the file field has a known value: 12.5 is stored in hundredths, as
    // 1250.
    markerGet(1)->deltaX = 12.5f;
    bandmarkerSetOn(0, uiGetObject() != OBJECT_DTF);
  }

  // Slots 0-3 as bytes, to see that a refused load changed nothing.
  static Bytes slots() {
    // The raw structs are compared, not chosen fields, so a refused load that touched only a label
    // or a state would show as well.
    Bytes all;
    for (int n = 0; n < TRACE_CHANNELS; ++n) {
      const auto* p = reinterpret_cast<const std::uint8_t*>(traceGet(n));
      all.insert(all.end(), p, p + sizeof(stTRACE));
    }
    return all;
  }
};

struct ModeCase {
  // `code` is the mode byte expected at offset 226 of the image. It also names the file, as in
  // mode13.tra.
  int object, view, code;
  const char* device;
};

TEST_F(TraceFiles, SavedTraceReadsBackByteForByteInEveryModeAndRecallsIntoASlot) {
  // Gain and loss are measured through the device, so those two modes need one with a second port.
  const ModeCase cases[] = {{OBJECT_VSWR, VIEW_RL, 13, kAntenna},
                            {OBJECT_DTF, DTF_DISPLAY_RL, 14, kAntenna},
                            {OBJECT_CABLE, VIEW_CABLE, 16, kAntenna},
                            {OBJECT_IGAIN, VIEW_GAIN, 20, "attenuator 10 port2"},
                            {OBJECT_ILOSS, VIEW_LOSS, 21, "attenuator 10 port2"}};
  for (const ModeCase& c : cases) {
    SCOPED_TRACE(c.code);
    connect(c.device);
    enterMode(c.object, c.view);
    sweepAndHold();
    captureWithMarkers();
    const std::string path = kFolder + "mode" + std::to_string(c.code) + ".tra";
    ASSERT_EQ(traceSave(0, path.c_str(), TRACE_SAVE_INTERNAL), 1);
    // Saving also renames the slot: the label becomes the file name without its folder.
    EXPECT_STREQ(traceGet(0)->label, ("mode" + std::to_string(c.code) + ".tra").c_str());
    TraceImage built{}, read{};
    // The expected image is built again from T1 after the save, so nothing may change T1, its
    // markers or the mode between the two calls.
    ASSERT_EQ(traceBuildFileImage(0, built), 1);
    ASSERT_EQ(traceFileReadImage(path, read), TRACE_FILE_OK);
    EXPECT_TRUE(read == built) << "our decoder";
    const Bytes oracle = oracleDecode(path);
    // The size must match first, since std::equal below takes its length from the oracle's bytes
    // alone.
    ASSERT_EQ(oracle.size(), TRACE_IMAGE_SIZE);
    EXPECT_TRUE(std::equal(oracle.begin(), oracle.end(), built.begin())) << "the independent decoder";

    // Fields against the format's own formulas.
    const Bytes image(built.begin(), built.end());
    const stTRACE* t1 = traceGet(0);
    const stVSWR* v = vswrGet();
    EXPECT_EQ(image[226], c.code);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&image[229]), 3), "NV2");
    EXPECT_EQ(u32(image, 271), std::uint32_t(t1->points));
    EXPECT_EQ(u32(image, 319), v->start);
    EXPECT_EQ(u32(image, 323), v->stop);
    const double spanMHz = (double(v->stop) - v->start) / 1e6, startMHz = v->start / 1e6;
    if (c.object == OBJECT_DTF) {
      const double stop = dtfGet()->fStopDistance;
      // Marker 1 sits at point 50 on a scale of 500 steps, stored in hundredths. A stop distance
      // of 40 gives 40 / 500 * 50 = 4, and (4 + 0.005) * 100 = 400.5 is cut to 400. The added
      // 0.005 turns the cut into rounding.
      EXPECT_EQ(u32(image, 445), std::uint32_t((stop / 500 * 50 + 0.005) * 100));
      EXPECT_EQ(image[12634], 0);
    } else {
      // The marker's frequency in hundredths of a MHz. With a start of 800 MHz, a span of 100 MHz
      // and 501 points, point 50 is at 810 MHz, stored as 81000. The tolerance of 1 allows for a
      // last digit lost in the cut.
      EXPECT_NEAR(u32(image, 405), std::trunc((spanMHz / (t1->points - 1) * 50 + startMHz) * 100), 1.0);
      // One four-byte frequency for each point from offset 485, so point 10 is at offset 525. With
      // the numbers above it is 802 MHz, stored as 80200.
      EXPECT_EQ(u32(image, 485 + 4 * 10), std::uint32_t((startMHz + spanMHz / (t1->points - 1) * 10) * 100));
      // Real parts are signed and stored in millionths: -0.25 becomes -250000.
      EXPECT_NEAR(double(bytes::getI32(image.data(), 4489 + 4 * 10)), v->corrected[10].real() * 1e6, 1.0);
      const stBANDMARKER* b = bandmarkerGet(0);
      // Band marker positions run over 500 steps whatever the number of sweep points. A start of
      // 100 on a span of 100 MHz from 800 MHz gives 820 MHz, stored as 82000.
      EXPECT_EQ(u32(image, 12610), std::uint32_t((spanMHz / 500 * b->start + startMHz) * 100 + 0.5));
      EXPECT_EQ(image[12634], 1);
    }
    EXPECT_EQ(image[12499], 1) << "marker 2 is a delta marker";
    // The second four-byte entry of the delta table belongs to marker 2, and holds the 12.5 set in
    // captureWithMarkers.
    EXPECT_EQ(u32(image, 12518 + 4), 1250u);
    // Entry 6 of the marker table is marker 7, which was never turned on. Unused entries hold the
    // TRACE_NO_MARKER value, not zero.
    EXPECT_EQ(u32(image, 405 + 4 * 6), TRACE_NO_MARKER);

    // Recalled into T2, it gives back T1's values.
    traceSetRecallSlot(1);
    // With false as its second argument the load goes into the slot set just before. True loads
    // into the live screen.
    ASSERT_EQ(traceLoad(path.c_str(), false), 1);
    const stTRACE* t2 = traceGet(1);
    ASSERT_EQ(t2->state, TRACE_HOLDS_DATA);
    EXPECT_EQ(t2->shown, 1);
    EXPECT_EQ(t2->mode, c.object);
    // Stops here on a difference, because the loop below indexes both traces with T1's count.
    ASSERT_EQ(t2->points, t1->points);
    EXPECT_EQ(t2->scaleType, t1->scaleType);
    EXPECT_STREQ(t2->label, t1->label);
    // The DTF display is recalculated from the file's samples: the recall
    // pipeline rounds differently in the deep minima.
    const float relative = c.object == OBJECT_DTF ? 0.005f : 0.0f;
    // Counts the points outside the tolerance, so a bad trace gives one failure and not hundreds.
    // In DTF a value of 40 may differ by 0.002 + 0.005 * 40 = 0.202, in the other modes by 0.002.
    int off = 0;
    for (int k = 0; k < t1->points; ++k)
      off += std::fabs(t2->data[k] - t1->data[k]) > 0.002f + relative * std::fabs(t1->data[k]);
    EXPECT_EQ(off, 0);
    // T2 is emptied so that the next mode cannot pass on values left by this one.
    traceClearSlot(1);
  }
  enterMode(OBJECT_VSWR, VIEW_VSWR);
}

TEST_F(TraceFiles, RecallIntoLiveShowsTheFileAndEnterBringsTheLiveInstrumentBack) {
  connect(kAntenna);
  // A point count unlike the 1001 set later, so the checks can tell the file's sweep from the live
  // one.
  ASSERT_EQ(vswrSetSurveyPoint(126), 1);
  enterMode(OBJECT_VSWR, VIEW_RL);
  sweepAndHold();
  captureWithMarkers();
  // Copied out because T1 is cleared below and then filled again by the recall.
  const std::vector<float> saved(traceGet(0)->data, traceGet(0)->data + traceGet(0)->points);
  const std::uint32_t savedStart = vswrGet()->start, savedStop = vswrGet()->stop;
  proposeName(s.root(), "SITE7");
  // Queued before the menu call, since the box takes its answer while activate is running. The
  // file must exist as soon as the call returns.
  s.queueKey(KEY_SOFT0);
  ASSERT_EQ(activate(620, 621), 1);
  ASSERT_TRUE(s.root().exists(kFolder + "SITE7.tra"));
  // The braces have inner spaces here. The message for a save through entry 607, checked in a
  // later test, has none.
  EXPECT_EQ(lastText(), std::string(errscGetText(48)) + " { SITE7.tra }");

  // The live instrument moves on: another mode, range and trace.
  s.key(KEY_MODE_DTF);
  ASSERT_EQ(uiGetObject(), OBJECT_DTF);
  // An empty T1 is part of the live state that has to come back at the end.
  traceClearAll(true);
  markerAllOff();
  ASSERT_EQ(vswrSetSurveyPoint(1001), 1);
  const float liveDistance = dtfGet()->fStopDistance;
  // The sweep runs before the recall, so the return must also release the hold that the recall
  // view sets.
  vswrSetHold(false);

  // Browse, choose the live screen as the target, load.
  s.queueKey(KEY_SOFT4);  // the recall-target choice
  s.queueKey(KEY_SOFT4);  // "Screen"
  s.queueKey(KEY_ENTER);
  testing::internal::CaptureStdout();
  EXPECT_EQ(activate(700, 701), 1);
  const std::string console = testing::internal::GetCapturedStdout();
  EXPECT_NE(console.find("load trace SITE7.tra\r\n"), std::string::npos) << console;
  EXPECT_EQ(lastText(), std::string(errscGetText(46)) + " {SITE7.tra}");
  // Targets 0 to 3 are the slots T1 to T4, and 4 is the live screen.
  EXPECT_EQ(listRecallTarget(), 4);

  ASSERT_EQ(statusGet()->recallView, 1u);
  EXPECT_EQ(uiGetObject(), OBJECT_VSWR);
  EXPECT_EQ(globalGetScaleType(), VIEW_RL);
  // The range comes from the file along with the mode and the point count, replacing the 1001
  // point setup.
  EXPECT_EQ(vswrGet()->start, savedStart);
  EXPECT_EQ(vswrGet()->stop, savedStop);
  EXPECT_EQ(vswrGet()->points, 126);
  EXPECT_STREQ(traceGet(0)->label, "SITE7.tra");
  // Taken once here and used twice: against the saved values now, and against the screen after
  // three more passes.
  const std::vector<float> live = shown();
  ASSERT_EQ(live.size(), saved.size());
  for (std::size_t k = 0; k < saved.size(); ++k) EXPECT_NEAR(live[k], saved[k], 0.002f) << k;
  ASSERT_EQ(markerGet(0)->on, 1);
  EXPECT_EQ(markerGetPoint(0), 50);
  EXPECT_EQ(markerGetPoint(1), 120);
  s.passes(3);
  EXPECT_EQ(live, shown()) << "the sweep stays held in the recall view";
  s.png("trace-recall-live");

  // Enter ends the recall view. All that was changed before the load has to return: mode,
  // distance, point count, hold and the empty T1.
  s.key(KEY_ENTER);
  EXPECT_EQ(statusGet()->recallView, 0u);
  EXPECT_EQ(uiGetObject(), OBJECT_DTF);
  EXPECT_FLOAT_EQ(dtfGet()->fStopDistance, liveDistance);
  EXPECT_EQ(vswrGet()->points, 1001);
  EXPECT_FALSE(vswrGetHold());
  EXPECT_EQ(traceGet(0)->state, 0) << "T1 as it was before the recall";
  s.passes(3);
  s.png("trace-recall-returned");
}

TEST_F(TraceFiles, TwoRecalledSlotsAreDrawnBesideTheLiveTraceAndTakeTraceMath) {
  enterMode(OBJECT_ILOSS, VIEW_LOSS);
  const char* devices[] = {"attenuator 10 port2", "attenuator 3 port2"};
  // The mean of the 10 dB trace as displayed, kept to prove later which file ended up in T1.
  double firstMean = 0;
  for (int i = 0; i < 2; ++i) {
    connect(devices[i]);
    sweepAndHold();
    traceSelect(0);
    ASSERT_EQ(traceCaptureIntoCurrent(), 1);
    if (i == 0) {
      const std::vector<float> data = shown();
      for (float v : data) firstMean += v / data.size();
    }
    // Saved inside the loop because the next round captures over T1.
    ASSERT_EQ(traceSave(0, (kFolder + "att" + std::to_string(i) + ".tra").c_str(), TRACE_SAVE_INTERNAL), 1);
  }
  // From here on T1 and T2 can get their values only from the files, while a third device supplies
  // the live trace.
  traceClearAll(true);
  connect("attenuator 6 port2");
  sweepAndHold();
  for (int i = 0; i < 2; ++i) {
    traceSetRecallSlot(i);
    ASSERT_EQ(traceLoad((kFolder + "att" + std::to_string(i) + ".tra").c_str(), false), 1);
  }
  // T3 and T4 are turned on and T1 is selected again before traceMath is called. The checks below
  // look at T3, which receives T2 minus T1.
  for (int n : {2, 3}) {
    traceSelect(n);
    traceShow(1);
  }
  traceSelect(0);
  ASSERT_EQ(traceMath(), 1);
  const stTRACE *t1 = traceGet(0), *t2 = traceGet(1), *t3 = traceGet(2);
  double mean1 = 0, mean3 = 0;
  for (int k = 0; k < t1->points; ++k) {
    mean1 += t1->data[k];
    mean3 += t3->data[k];
    EXPECT_NEAR(t3->data[k], t2->data[k] - t1->data[k], 0.01) << k;
  }
  EXPECT_NEAR(mean1 / t1->points, firstMean, 0.01) << "T1 is the 10 dB file";
  // Loss is drawn as negative dB: -3 - (-10) = 7.
  EXPECT_NEAR(mean3 / t1->points, 7.0, 0.5);
  s.passes(2);
  EXPECT_EQ(traceDrawable(0), 1);
  EXPECT_EQ(traceDrawable(1), 1);
  s.png("trace-recall-slots");
  enterMode(OBJECT_VSWR, VIEW_VSWR);
}

TEST_F(TraceFiles, SaveMenuEntriesFollowTheSlotsAndTheStickIsUsedWhenChosen) {
  connect(kAntenna);
  sweepAndHold();
  captureWithMarkers();
  EXPECT_EQ(activate(600, 601), 1);
  // Entry 621 saves T1, which holds data, and 622 saves T2, which is empty. The kind of the entry
  // tells them apart once the menu has been opened.
  EXPECT_EQ(menuscFindItem(621)->kind, 3000);
  EXPECT_EQ(menuscFindItem(622)->kind, 3500);
  // An empty trace is not saved.
  EXPECT_EQ(activate(620, 622), 1);
  EXPECT_EQ(lastText(), errscGetText(36));
  EXPECT_EQ(lastColour(), uiGetColor(COLOR_RED));

  // The stick chosen in the save box but missing: text 20, and nothing is saved.
  menuscFindItem(609)->valueIndex = 1;
  proposeName(s.root(), "STICK");
  s.queueKey(KEY_SOFT5);
  activate(600, 607);
  EXPECT_EQ(lastText(), errscGetText(20));
  EXPECT_EQ(lastColour(), uiGetColor(COLOR_RED));
  // A missing stick must not make the save fall back to flash.
  EXPECT_FALSE(s.root().exists(kFolder + "STICK.tra"));

  std::string error;
  ASSERT_TRUE(sim::usbInsert(s.root().folder(), error)) << error;
  // No new name is proposed: the box still offers STICK after the failed attempt.
  s.queueKey(KEY_SOFT0);
  ASSERT_EQ(activate(600, 607), 1);
  EXPECT_EQ(lastText(), std::string(errscGetText(48)) + " {STICK.tra}");
  ASSERT_TRUE(s.root().exists("/mnt/usb/SavedTrace/STICK.tra"));
  EXPECT_FALSE(s.root().exists(kFolder + "STICK.tra"));
  // The stick is mounted only for the time of the save, so it is free again afterwards.
  EXPECT_FALSE(fileUsbMounted());

  // Loaded from the stick into T3.
  activate(700, 705);  // storage: USB
  // The first key opens the choice of target, the second picks T3, and Enter loads the chosen
  // file.
  s.queueKey(KEY_SOFT4);
  s.queueKey(KEY_SOFT2);  // T3
  s.queueKey(KEY_ENTER);
  ASSERT_EQ(activate(700, 701), 1);
  EXPECT_EQ(lastText(), std::string(errscGetText(46)) + " {STICK.tra}");
  EXPECT_EQ(traceGet(2)->state, TRACE_HOLDS_DATA);
  EXPECT_STREQ(traceGet(2)->label, "STICK.tra");
  // A load into a slot leaves the live instrument alone, so no recall view opens.
  EXPECT_EQ(statusGet()->recallView, 0u);

  // The power meter has no traces.
  uiSetObject(OBJECT_POWER);
  EXPECT_EQ(activate(600, 601), 0);
  EXPECT_EQ(lastText(), errscGetText(329));
  uiSetObject(OBJECT_VSWR);
}

TEST_F(TraceFiles, FlashHoldsAtMost400TraceFiles) {
  connect(kAntenna);
  sweepAndHold();
  captureWithMarkers();
  // Only the number of files matters, so one byte each is enough. With a limit of 400 these are f0
  // to f398, last.tra is the 400th, and the next save is refused with 0. The folder has to hold no
  // other traces at the start.
  for (int i = 0; i < TRACE_MAX_INTERNAL - 1; ++i) s.root().writeFile(kFolder + "f" + std::to_string(i) + ".tra", {1});
  ASSERT_EQ(traceSave(0, (kFolder + "last.tra").c_str(), TRACE_SAVE_INTERNAL), 1);
  ASSERT_EQ(traceSave(0, (kFolder + "default.tra").c_str(), TRACE_SAVE_INTERNAL), 0);
  EXPECT_FALSE(s.root().exists(kFolder + "default.tra"));
  EXPECT_STREQ(traceGet(0)->label, "last.tra") << "a refused save keeps the label";
  // Removing any one file makes room for exactly one more.
  fileRemove(kFolder + "f0.tra");
  ASSERT_EQ(traceSave(0, (kFolder + "default.tra").c_str(), TRACE_SAVE_INTERNAL), 1);
  // default.tra is the exception to the label rule: the slot is called current.tra instead of the
  // file's name.
  EXPECT_STREQ(traceGet(0)->label, "current.tra");
}

TEST_F(TraceFiles, RefusedFilesGiveTheirCodeAndLeaveTheSlotsAsTheyWere) {
  connect(kAntenna);
  sweepAndHold();
  captureWithMarkers();
  const std::string good = kFolder + "good.tra";
  ASSERT_EQ(traceSave(0, good.c_str(), TRACE_SAVE_INTERNAL), 1);
  TraceImage image{};
  ASSERT_EQ(traceFileReadImage(good, image), TRACE_FILE_OK);

  // Patches a copy of the good image and writes it compressed, so the file unpacks properly and
  // only the changed field is wrong. The terminating zero of `text` is not copied.
  const auto variant = [&](const std::string& name, std::size_t offset, const char* text) {
    TraceImage changed = image;
    std::memcpy(changed.data() + offset, text, std::strlen(text));
    EXPECT_EQ(fileWriteCompressed(kFolder + name, changed.data(), changed.size(), true), 1);
    return kFolder + name;
  };
  const std::string month13 = variant("month13.tra", 4, "13");
  const std::string unknown = variant("unknown.tra", 229, "XV9");
  // A code that ends inside a run: cut right after a marker byte.
  const Bytes code = hostBytes(platform::path(good));
  // The file opens with its own marker byte, so the search for a run starts at the second byte.
  const auto marker = std::find(code.begin() + 1, code.end(), code[0]);
  ASSERT_NE(marker, code.end());
  // The range ends one past the marker, which makes the marker the last byte: a run is announced
  // but its contents are absent.
  s.root().writeFile(kFolder + "cut.tra", Bytes(code.begin(), marker + 1));
  s.root().writeFile(kFolder + "large.tra", Bytes(30001, 0x41));

  struct RefusedCase {
    std::string path;
    int result;
  };
  const RefusedCase cases[] = {{kFolder + "large.tra", TRACE_READ_FAILED},
                               {month13, TRACE_INVALID},
                               {kFolder + "cut.tra", TRACE_READ_FAILED},
                               {unknown, TRACE_BAD_SIGNATURE},
                               {kFolder + "missing.tra", TRACE_READ_FAILED}};
  // The target is T1, which holds data, so even a partly written slot would differ from the
  // snapshot.
  traceSetRecallSlot(0);
  const Bytes before = slots();
  for (const RefusedCase& c : cases) {
    SCOPED_TRACE(c.path);
    // A bad file must fail alike for both targets, and the live attempt must not leave the recall
    // view open.
    for (bool live : {false, true}) {
      EXPECT_EQ(traceLoad(c.path.c_str(), live), c.result);
      EXPECT_TRUE(slots() == before);
      EXPECT_EQ(statusGet()->recallView, 0u);
    }
  }

  // Mismatches refuse a load into a slot only.
  const float start = float(vswrGet()->start / 1e6);
  // A start 10 MHz higher no longer matches the file's range. It is set back before the next
  // check, so that there only the mode differs.
  ASSERT_GT(vswrSetStartFREQ(start + 10), 0);
  EXPECT_EQ(traceLoad(good.c_str(), false), TRACE_FREQ_MISMATCH);
  ASSERT_GT(vswrSetStartFREQ(start), 0);
  uiSetObject(OBJECT_CABLE);
  EXPECT_EQ(traceLoad(good.c_str(), false), TRACE_MODE_MISMATCH);
  EXPECT_TRUE(slots() == before);
  uiSetObject(OBJECT_VSWR);

  enterMode(OBJECT_DTF, DTF_DISPLAY_VSWR);
  sweepAndHold();
  // Captured into T2, so T1 keeps the VSWR trace.
  traceSelect(1);
  ASSERT_EQ(traceCaptureIntoCurrent(), 1);
  const std::string dtfFile = kFolder + "dtf.tra";
  ASSERT_EQ(traceSave(1, dtfFile.c_str(), TRACE_SAVE_INTERNAL), 1);
  // A new snapshot is needed because the capture and its save changed T2.
  const Bytes withDtf = slots();
  // Only the distance is changed: mode and frequency range still match the file.
  ASSERT_EQ(dtfSetDistance(dtfGet()->fStopDistance / 2), 1);
  EXPECT_EQ(traceLoad(dtfFile.c_str(), false), TRACE_DISTANCE_MISMATCH);
  EXPECT_TRUE(slots() == withDtf);
  enterMode(OBJECT_VSWR, VIEW_VSWR);
}

}  // namespace
