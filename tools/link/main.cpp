// moonfish-link: the PC companion of the analyzer. Lists, fetches and
// uploads files over the LAN or a serial line, reads the current
// measurement, and exports or plots trace files offline.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "bytes/lebytes.h"
#include "linkclient.h"
#include "traceexport.h"

namespace {

// Exit codes a script can test.
enum Exit {
  EXIT_OK = 0,
  EXIT_USAGE = 1,
  EXIT_UNREACHABLE = 2,
  EXIT_TIMEOUT = 3,
  EXIT_REFUSED = 4,
  EXIT_FILE = 5,
  EXIT_LINK = 6,
};

const char* const kUsage = R"(usage: moonfish-link [CONNECTION] [--timeout SEC] [--quiet] COMMAND ...

connection (commands that talk to the instrument):
  --lan HOST[:PORT]        TCP, port 66 unless given
  --serial DEVICE          serial line, 8N1 raw
  --baud N                 9600, 19200, 38400, 57600 or 115200 (default 115200)

commands:
  info                               identity of the instrument
  ls traces|screens|msl              stored files: name, size, date
  get trace|screen|msl NAME [-o FILE]  fetch a file (default: NAME here; "-o -" stdout)
                                     ("get trace default.tra" captures the current trace)
  current [-o FILE]                  the current measurement: frequency, real, imaginary
  current --s1p|--csv [-o FILE]      the same as Touchstone, or as CSV of the view's values
  put bands|cables|msl FILE          replace the band list, the cable list or an MSL file;
                                     the instrument's copy is read back and compared
  export FILE.tra --s1p|--csv [-o FILE]  offline: a trace file as Touchstone 1.1 (MHz, RI,
                                     50 ohm) or as CSV (frequency or distance, view's values)
  plot FILE.tra -o FILE.png          offline: a chart of the trace as the instrument shows it

  --timeout SEC  wait for each reply frame (default 10)
  --quiet        no progress line on stderr

exit codes:
  0 done   1 usage error   2 instrument unreachable   3 timeout (no reply)
  4 refused by the instrument (missing file, bad name, wrong mode)
  5 local file error (cannot read, write or decode)   6 link error (broken transfer,
  read-back differs)
)";

// The check in cmdPut counts the name field too, so an MSL file may hold 200000 - 128 = 199872
// bytes, a band or cable list the full 200000.
constexpr std::size_t kTransferMax = 200000;  // the instrument's transfer buffer
// The identity block holds the model in bytes 0 to 19 and the serial number in bytes 20 to 39,
// both NUL-padded text.
constexpr std::size_t kIdentityName = 20, kIdentity = 40;
// A list entry is the name (50 bytes), the date (30 bytes, at offset 50) and the size as a 32-bit
// number at offset 80: 50 + 30 + 4 = 84.
constexpr std::size_t kListEntry = 84, kListName = 50, kListDate = 30, kListSize = 80;
// Requests by name carry an 84-byte field; an MSL upload begins with a wider one of 128 bytes,
// followed by the file.
constexpr std::size_t kNameField = 84, kMslNameField = 128;

struct Kind {
  std::uint8_t list, get;
  const char* extension;
};
// Singular and plural are both keys, so "ls trace" and "get traces" work as well as the forms in
// the usage text.
const std::map<std::string, Kind> kKinds = {
    {"trace", {0x01, 0x11, ".tra"}},  {"traces", {0x01, 0x11, ".tra"}}, {"screen", {0x02, 0x12, ".jpg"}},
    {"screens", {0x02, 0x12, ".jpg"}}, {"msl", {0x05, 0x15, ".msl"}},
};
// The upload command of a kind and the request that fetches the same data again for the comparison
// in cmdPut.
struct PutKind {
  std::uint8_t upload, readBack;
};
const std::map<std::string, PutKind> kPuts = {{"bands", {0x32, 0x21}}, {"cables", {0x34, 0x23}}, {"msl", {0x39, 0x15}}};
constexpr std::uint8_t kIdentityCommand = 0x50, kCurrentCommand = 0x80;
const char* const kCurrentTrace = "default.tra";

// An empty `lan`, `serial` or `output` means the option was not given. `args` holds the command
// word at index 0 and its operands after it.
struct Options {
  std::string lan, serial, output;
  int baud = LINK_DEFAULT_BAUD;
  int timeoutMs = 10000;
  bool quiet = false, s1p = false, csv = false;
  std::vector<std::string> args;
};

// Carries an exit code and its message from any depth up to main(). Being thrown rather than
// calling exit(), it lets the Session and its link be destroyed on the way.
struct Failure {
  int code;
  std::string text;
};

// The noreturn mark lets functions with a result, such as number() and Session::ask(), end in a
// call of fail() without a return.
[[noreturn]] void fail(int code, const std::string& text) { throw Failure{code, text}; }

// Takes a whole positive decimal number. "10s" fails because stoi stops after 2 of 3 characters,
// "0" and "-5" fail the sign test, and text without digits or beyond int throws; all end in the
// same usage error.
int number(const std::string& text, const char* what) {
  try {
    std::size_t used = 0;
    const int v = std::stoi(text, &used);
    if (used == text.size() && v > 0) return v;
  } catch (const std::exception&) {
  }
  fail(EXIT_USAGE, std::string("bad ") + what + " \"" + text + "\"");
}

Options parse(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    // Takes the next argument whatever it looks like and moves `i` past it, so the "-" of "-o -"
    // is never examined as an option or a command word.
    const auto value = [&]() -> std::string {
      if (i + 1 >= argc) fail(EXIT_USAGE, a + " needs a value");
      return argv[++i];
    };
    if (a == "--help" || a == "-h") {
      std::cout << kUsage;
      std::exit(EXIT_OK);
    } else if (a == "--lan") {
      o.lan = value();
    } else if (a == "--serial") {
      o.serial = value();
    } else if (a == "--baud") {
      o.baud = number(value(), "baud rate");
    } else if (a == "--timeout") {
      // Seconds on the command line, milliseconds in the link: 10 becomes 10000.
      o.timeoutMs = number(value(), "timeout") * 1000;
    } else if (a == "-o") {
      o.output = value();
    } else if (a == "--quiet") {
      o.quiet = true;
    } else if (a == "--s1p") {
      o.s1p = true;
    } else if (a == "--csv") {
      o.csv = true;
    } else if (a.size() > 1 && a[0] == '-' && a != "-") {
      // A lone "-" is too short to match this branch and is kept as a plain word.
      fail(EXIT_USAGE, "unknown option " + a);
    } else {
      o.args.push_back(a);
    }
  }
  // Tested after the loop, so the order of the two options does not matter.
  if (o.s1p && o.csv) fail(EXIT_USAGE, "--s1p and --csv exclude each other");
  return o;
}

// `n` counts the command word too: "get trace NAME" needs 3. The message reads args[0], so run()
// must have turned down an empty list first.
void needArgs(const Options& o, std::size_t n) {
  if (o.args.size() != n) fail(EXIT_USAGE, "wrong number of arguments for \"" + o.args[0] + "\" (see --help)");
}

// An empty file gives an empty result without an error; what that means is left to the caller, and
// cmdPut refuses it.
LinkBytes readLocal(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) fail(EXIT_FILE, "cannot read " + path + ": " + std::strerror(errno));
  return LinkBytes(std::istreambuf_iterator<char>(in), {});
}

// Writes to the file, or to stdout for "-".
void writeLocal(const std::string& path, const std::string& bytes) {
  if (path == "-") {
    std::cout.write(bytes.data(), std::streamsize(bytes.size()));
    // Output may still sit in the stream's buffer; the flush brings a full disk to light before
    // the test.
    std::cout.flush();
    if (!std::cout) fail(EXIT_FILE, "cannot write to stdout");
    return;
  }
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), std::streamsize(bytes.size()));
  // Closed before the test, because the last buffered bytes are written here and their failure
  // would otherwise go unnoticed in the destructor.
  out.close();
  if (!out) fail(EXIT_FILE, "cannot write " + path + ": " + std::strerror(errno));
}

// Built from the range, not from a C string, so NUL bytes in binary files survive.
std::string asText(const LinkBytes& b) { return std::string(b.begin(), b.end()); }

// ---- the instrument

class Session {
 public:
  // Opens the one link a command uses. The options are kept by reference and must outlive the
  // session; run() holds them until the command returns.
  explicit Session(const Options& o) : o_(o) {
    std::string error;
    if (!o.lan.empty() && !o.serial.empty()) fail(EXIT_USAGE, "give either --lan or --serial");
    if (!o.lan.empty())
      link_ = LinkConnection::openLan(o.lan, o.timeoutMs, error);
    else if (!o.serial.empty())
      link_ = LinkConnection::openSerial(o.serial, o.baud, error);
    else
      fail(EXIT_USAGE, "this command needs --lan HOST[:PORT] or --serial DEVICE");
    // The start of the error text decides between exit codes 1 and 2, so rewording these messages
    // in the link code changes what a script sees.
    const bool badArgument = error.rfind("unsupported", 0) == 0 || error.rfind("bad address", 0) == 0;
    if (!link_) fail(badArgument ? EXIT_USAGE : EXIT_UNREACHABLE, error);
  }

  // Turns the reply status into a result or an exit code. An EMPTY reply comes back as an empty
  // vector, not a failure: for "ls" it is a valid list, while cmdGet and cmdCurrent refuse it.
  LinkBytes ask(std::uint8_t command, const LinkBytes& data, const std::string& what) {
    LinkReply r = link_->request(command, data, o_.timeoutMs, progress(what));
    // Ends the progress line first, so that an error message starts on a line of its own.
    endProgress();
    switch (r.status) {
      case LinkReply::OK: return std::move(r.data);
      case LinkReply::EMPTY: return {};
      case LinkReply::REFUSED: fail(EXIT_REFUSED, what + ": the instrument refused: " + r.error);
      case LinkReply::TIMEOUT: fail(EXIT_TIMEOUT, what + ": " + r.error);
      case LinkReply::BROKEN: break;
    }
    fail(EXIT_LINK, what + ": " + r.error);
  }

  void upload(std::uint8_t command, const LinkBytes& payload, const std::string& what) {
    std::string error;
    const bool ok = link_->upload(command, payload, o_.timeoutMs, error, progress(what));
    endProgress();
    // The link reports an upload's failure as text alone; a text starting with "timeout" gives
    // exit code 3, anything else 6.
    if (!ok) fail(error.rfind("timeout", 0) == 0 ? EXIT_TIMEOUT : EXIT_LINK, what + ": " + error);
  }

 private:
  LinkProgress progress(const std::string& what) {
    if (o_.quiet) return {};
    // The callback keeps `this` to set shown_, so it must not outlive the session; `what` is
    // copied.
    return [this, what](std::size_t done, std::size_t total) {
      // A single-frame reply shows nothing. One of 3000 bytes takes 3 frames of up to 1024 and
      // counts up to 3/3.
      if (total < 2) return;
      // The carriage return overwrites the previous count. It goes to stderr so that data sent to
      // stdout stays unmixed.
      std::fprintf(stderr, "\r%s: frame %zu/%zu", what.c_str(), done, total);
      std::fflush(stderr);
      shown_ = true;
    };
  }
  void endProgress() {
    if (shown_) std::fputc('\n', stderr);
    shown_ = false;
  }
  const Options& o_;
  std::unique_ptr<LinkConnection> link_;
  bool shown_ = false;
};

// The text ends at the first NUL or after `n` bytes, so a field filled to its last byte is read
// correctly. The caller must have checked that `at + n` lies within the block.
std::string cText(const LinkBytes& b, std::size_t at, std::size_t n) {
  const auto begin = b.begin() + long(at), end = begin + long(n);
  return std::string(begin, std::find(begin, end, 0));
}

int cmdInfo(const Options& o) {
  needArgs(o, 1);
  Session s(o);
  const LinkBytes id = s.ask(kIdentityCommand, {}, "info");
  // An EMPTY reply fails here as well; bytes beyond the first 40 are ignored.
  if (id.size() < kIdentity) fail(EXIT_LINK, "info: a short identity block");
  std::cout << "model: " << cText(id, 0, kIdentityName) << "\nserial: " << cText(id, kIdentityName, kIdentityName)
            << "\n";
  return EXIT_OK;
}

// The reference points into kKinds, which lives as long as the program.
const Kind& kindOf(const std::string& name) {
  const auto k = kKinds.find(name);
  if (k == kKinds.end()) fail(EXIT_USAGE, "unknown kind \"" + name + "\" (traces, screens or msl)");
  return k->second;
}

int cmdLs(const Options& o) {
  needArgs(o, 2);
  const Kind& kind = kindOf(o.args[1]);
  Session s(o);
  const LinkBytes list = s.ask(kind.list, {}, "ls");
  // Guards the fixed offsets used below: 252 bytes are three entries, 250 are an error. An empty
  // list passes and prints nothing.
  if (list.size() % kListEntry != 0) fail(EXIT_LINK, "ls: a list of " + std::to_string(list.size()) + " bytes");
  for (std::size_t at = 0; at < list.size(); at += kListEntry)
    std::cout << cText(list, at, kListName) << "\t" << bytes::getU32(list.data(), at + kListSize) << "\t"
              << cText(list, at + kListName, kListDate) << "\n";
  return EXIT_OK;
}

// The terminating NUL takes a byte, so 83 characters fit the 84-byte field and 127 the 128-byte
// one.
LinkBytes nameField(const std::string& name, std::size_t size) {
  LinkBytes field;
  if (!linkNameField(name, size, field)) fail(EXIT_USAGE, "name too long: " + name);
  return field;
}

int cmdGet(const Options& o) {
  needArgs(o, 3);
  const Kind& kind = kindOf(o.args[1]);
  const std::string& name = o.args[2];
  Session s(o);
  const LinkBytes file = s.ask(kind.get, nameField(name, kNameField), "get " + name);
  // Refused before anything is written, so an existing local file of that name is not truncated.
  if (file.empty()) fail(EXIT_REFUSED, "get " + name + ": the file is empty");
  // Without -o the file lands in the current directory under the last part of its name: "a/b.tra"
  // is saved as "b.tra".
  writeLocal(o.output.empty() ? name.substr(name.find_last_of('/') + 1) : o.output, asText(file));
  return EXIT_OK;
}

// Writes text output: to -o, or to stdout.
void emit(const Options& o, const std::string& text) { writeLocal(o.output.empty() ? "-" : o.output, text); }

std::string touchstone(const LinkSamples& samples, const std::string& comment) {
  std::ostringstream out;
  linkWriteTouchstone(out, samples, comment);
  return out.str();
}

std::string csvOf(const stTRACEFILE& trace) {
  LinkSeries series;
  std::string error;
  if (!linkTraceSeries(trace, series, error)) fail(EXIT_FILE, error);
  std::ostringstream out;
  linkWriteCsv(out, series);
  return out.str();
}

// `what` is both the message prefix and the source: "current" came over the link and fails with
// code 6, any other value is a local path and fails with 5.
std::unique_ptr<stTRACEFILE> traceOf(const LinkBytes& code, const std::string& what) {
  std::string error;
  auto trace = linkTraceFromFile(code, error);
  if (!trace) fail(what == "current" ? EXIT_LINK : EXIT_FILE, what + ": " + error);
  return trace;
}

int cmdCurrent(const Options& o) {
  needArgs(o, 1);
  Session s(o);
  // 0x11 is the code kKinds uses to get a trace, so this fetches the same file as "get trace
  // default.tra". The other two outputs need just the samples and use the shorter block.
  if (o.csv) {
    // The view and the DTF parameters travel only in the trace file.
    emit(o, csvOf(*traceOf(s.ask(0x11, nameField(kCurrentTrace, kNameField), "current"), "current")));
    return EXIT_OK;
  }
  const LinkBytes block = s.ask(kCurrentCommand, {}, "current");
  if (block.empty()) fail(EXIT_REFUSED, "current: no measurement on screen");
  LinkSamples samples;
  std::string error;
  if (!linkBlockSamples(block, samples, error)) fail(EXIT_LINK, "current: " + error);
  if (o.s1p) {
    emit(o, touchstone(samples, "current measurement"));
    return EXIT_OK;
  }
  std::ostringstream out;
  out << "Frequency (MHz),Real,Imaginary\n";
  char line[80];
  for (std::size_t k = 0; k < samples.mhz.size(); ++k) {
    // Two and six decimals match the block's units of 0.01 MHz and 0.000001, so rounding drops
    // nothing.
    std::snprintf(line, sizeof line, "%.2f,%.6f,%.6f\n", samples.mhz[k], samples.re[k], samples.im[k]);
    out << line;
  }
  emit(o, out.str());
  return EXIT_OK;
}

// Without a slash find_last_of() gives npos, and npos + 1 wraps to 0: the whole path is the name.
std::string baseName(const std::string& path) { return path.substr(path.find_last_of('/') + 1); }

// The local file is read and checked before the session opens, so a bad path or name never reaches
// the instrument.
int cmdPut(const Options& o) {
  needArgs(o, 3);
  const auto kind = kPuts.find(o.args[1]);
  if (kind == kPuts.end()) fail(EXIT_USAGE, "unknown kind \"" + o.args[1] + "\" (bands, cables or msl)");
  const std::string& path = o.args[2];
  const LinkBytes file = readLocal(path);
  const bool msl = kind->first == "msl";
  const std::string name = baseName(path);
  if (file.empty()) fail(EXIT_FILE, path + " is empty");
  // ".msl" may stand anywhere, so "a.msl.bak" passes. name[0] is read only once ".msl" was found,
  // hence never on an empty name.
  if (msl && (name.find(".msl") == std::string::npos || name[0] == '.'))
    fail(EXIT_USAGE, "an MSL file name must contain .msl and not begin with a dot: " + name);
  LinkBytes payload = msl ? nameField(name, kMslNameField) : LinkBytes{};
  payload.insert(payload.end(), file.begin(), file.end());
  if (payload.size() > kTransferMax) fail(EXIT_FILE, path + " is larger than the instrument takes");
  Session s(o);
  s.upload(kind->second.upload, payload, "put " + name);
  // Uploads have no reply: the instrument's copy read back tells it took the file.
  const LinkBytes back = s.ask(kind->second.readBack, msl ? nameField(name, kNameField) : LinkBytes{}, "read-back");
  // Compares length and content. An EMPTY read-back counts as a difference too, since an empty
  // `file` was refused above.
  if (back != file) fail(EXIT_LINK, "put " + name + ": the instrument's copy differs from " + path);
  return EXIT_OK;
}

int cmdExport(const Options& o) {
  needArgs(o, 2);
  if (!o.s1p && !o.csv) fail(EXIT_USAGE, "export needs --s1p or --csv");
  const std::string& path = o.args[1];
  const auto trace = traceOf(readLocal(path), path);
  if (o.csv) {
    emit(o, csvOf(*trace));
    return EXIT_OK;
  }
  LinkSamples samples;
  std::string error;
  if (!linkTraceSamples(*trace, samples, error)) fail(EXIT_FILE, path + ": " + error);
  emit(o, touchstone(samples, std::string(trace->modeName) + " " + trace->label + " " + trace->date + " " +
                                  trace->time));
  return EXIT_OK;
}

int cmdPlot(const Options& o) {
  needArgs(o, 2);
  // The chart goes to a named file only; unlike the text outputs it has no stdout default.
  if (o.output.empty() || o.output == "-") fail(EXIT_USAGE, "plot needs -o FILE.png");
  const std::string& path = o.args[1];
  const auto trace = traceOf(readLocal(path), path);
  LinkSeries series;
  std::string error;
  // The plot is written only if the series could be built; `error` holds the text of whichever
  // step failed.
  if (!linkTraceSeries(*trace, series, error) || !linkWritePlot(o.output, series, error))
    fail(EXIT_FILE, path + ": " + error);
  return EXIT_OK;
}

int run(int argc, char** argv) {
  const Options o = parse(argc, argv);
  if (o.args.empty()) fail(EXIT_USAGE, "no command (see --help)");
  const std::map<std::string, int (*)(const Options&)> commands = {
      {"info", cmdInfo}, {"ls", cmdLs},         {"get", cmdGet},   {"current", cmdCurrent},
      {"put", cmdPut},   {"export", cmdExport}, {"plot", cmdPlot},
  };
  // args[0] exists here because of the empty check above; the handlers check the number of
  // operands themselves.
  const auto c = commands.find(o.args[0]);
  if (c == commands.end()) fail(EXIT_USAGE, "unknown command \"" + o.args[0] + "\" (see --help)");
  return c->second(o);
}

}  // namespace

int main(int argc, char** argv) {
  try {
    return run(argc, argv);
  } catch (const Failure& f) {
    std::cerr << "moonfish-link: " << f.text << "\n";
    return f.code;
  }
}
