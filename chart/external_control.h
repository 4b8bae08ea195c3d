// Host control through the control file orvane.ctr in the program folder: what one tick
// of the main window's control timer reads, checks and decides, and the answers it writes
// back. The windows only apply the decisions.
//
// The host's file is untrusted: every value is checked here, before the windows show it
// or a file stores it. Atomic numbers outside 3..95 and entries beyond 30 are dropped,
// a numeric value that is not a number ("nan(0x7ff)", "inf", "abc", "1e39") reads as the
// key's default, concentrations that are not finite numbers >= 0 are not shown, window
// positions are clamped to +-100000 pixels; each of these is listed in `faults`, for the
// log. An empty value is no fault: it means what the protocol says of it. A file larger than
// any request (kMaxRequestBytes) is not parsed at all. A request is read from one snapshot
// of the file, so a host that rewrites the file during a tick never mixes two requests,
// and the answer goes only into the file that was read: when the host has replaced or
// removed it meanwhile, nothing is written (a new request is read on the next tick, and a
// removed file is never created again). The answer takes the file's place in one exchange
// of names, undone at once when what it took out is not the file read, so that a request
// the host writes at any moment is never lost under an answer.
#pragma once

#include "platform/ini.h"
#include "simulation/host_detection_limits.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace orvane::extctl {

inline constexpr int kActivationPollMs = 100;  // interval while the first activation runs
inline constexpr int kPollMs = 1000;           // interval from the first regular tick on
inline constexpr int kMaxEntries = 30;         // element entries of one request
inline constexpr int kPositionLimit = 100000;  // |pixel position| accepted from the host
inline constexpr char kControlFileName[] = "orvane.ctr";
inline constexpr char kAlreadyRunningText[] =
    "This Orvane installation is already running as a plugin!";
inline constexpr char kPluginCaption[] = "Orvane (plugin)";

// Program-wide state of the protocol (user-interface thread only).
extern int HideDelayCount;   // ticks until the main window is hidden; 0 = done       (1)
extern int QuellixEnabled;   // the host has a Quellix attachment                     (0)
extern int QuellixKeyRead;   // the NoQuellix key was read in this run                (0)
void ResetExternalControlState();

QString ControlFilePath(const QString& programDir);

// Chart colour (0x00BBGGRR) of a series code: 1 K green, 2 L magenta, 3 M orange, else black.
int OverlapColour(int seriesCode);

// The atomic number of a host's element text when it is the exact decimal text "3".."95";
// surrounding blanks are ignored (" 26 " is 26). Any other text ("026", "26.0", "+26",
// "2.6e1") names no element.
std::optional<int> MarkableAtomicNumber(const QString& text);

inline constexpr qint64 kMaxRequestBytes = 64 * 1024;  // a request takes a few kilobytes

// Which file a snapshot read: the same identity and the same bytes mean the same request.
struct FileIdentity {
    bool exists = false;
    quint64 device = 0;
    quint64 inode = 0;
    qint64 size = -1;
    qint64 modifiedNs = 0;
    bool operator==(const FileIdentity&) const = default;
};
FileIdentity IdentityOf(const QString& path);

// One consistent reading of the control file. A missing or unreadable file reads as empty.
class Snapshot {
public:
    explicit Snapshot(const QString& path);
    bool exists() const { return exists_; }
    // The file is larger than kMaxRequestBytes: nothing of it was parsed, every value reads
    // as its default.
    bool oversized() const { return oversized_; }
    QString text(const char* section, const QString& key, const QString& def = QString()) const;
    int integer(const char* section, const QString& key, int def) const;

    // The file on disk is still the one this snapshot read: same identity and bytes, or
    // changed only in the [PSESet] section, which the program itself writes during a tick.
    bool stillInPlace() const;
    // Writes one answer into the file, only if it is still the one read; afterwards the
    // snapshot stands for the file as answered, so that a second answer of the same tick
    // goes in too. false when the file was replaced or removed, or the write failed;
    // answerError() then tells which.
    bool answer(const char* section, const char* key, const char* value);
    // After a failed answer: 0 when the file was replaced or removed meanwhile, otherwise why
    // the write failed (an errno value as sys::lastWriteError gives it; EIO when not known).
    int answerError() const { return answerError_; }
    // The same file, unchanged, as `other` read: the same request, still unanswered.
    bool sameFileAs(const Snapshot& other) const;
    // The file as read (after an answer: as answered).
    const FileIdentity& identity() const { return identity_; }

private:
    void capture();
    QString path_;
    bool exists_ = false;
    bool oversized_ = false;
    FileIdentity identity_;
    QByteArray bytes_;
    ini::IniSnapshot ini_;
    int answerError_ = 0;
};

// Writes into `to` the text of `from` with `key` = `value` in `section`, the same text the
// INI layer's write of that key gives, reading `from` piece by piece (for a file too large
// to be held in memory). false when a read or write fails.
bool AnsweredCopy(const QString& from, const QString& to, const char* section, const char* key,
                  const char* value);
// Runs `hook` inside each answer, after the answer is prepared and before it replaces the
// file: a test's host writes there. An empty hook ends it.
void SetAnswerHookForTests(std::function<void()> hook);

// A request that was carried out but whose answer could not be written (a full disk): the
// file as it was read. While the host leaves that file as it is, the request is not run
// again; each tick only tries to write the answer. Empty after ResetExternalControlState.
extern std::optional<Snapshot> UnansweredRequest;

enum class Function { None, Pse, Pse2, Mdl, Energy, Element, Series, Simul };
// Exact, case-sensitive match of the Function value; anything else is None.
Function ParseFunction(const QString& text);

struct Placement {
    bool apply = false;  // Pos0_Top is not "-1000"
    int top = 0;
    int left = 0;        // Pos0_Left + Pos0_Width - 480
    QStringList faults;  // position values that are not numbers
};
Placement ReadPlacement(const Snapshot& s);

enum class TickAction {
    AnswerOnly,  // first activation still runs: answer "no", nothing else
    Reject,      // the file is larger than any request: answer "no", nothing else
    Refuse,      // another instance serves the file: stop, message, close
    Close,       // the host asks the program to end
    Idle,        // no request waits
    Run          // carry out `function` (and MDL when a request is pending)
};
struct TickPlan {
    TickAction action = TickAction::Idle;
    int intervalMs = kPollMs;
    bool firstTick = false;     // enter plug-in mode, write Running=yes, set the caption
    Placement placement;
    Function function = Function::None;
    bool runMdl = false;        // ControlRequestPending asks for MDL whatever Function says
};
TickPlan PlanTick(const Snapshot& s, bool activating, bool externalControlMode,
                  bool controlRequestPending);

// Another instance serves the file: its [Flags] Running is "yes" (written by the instance
// that took the file over on its first tick).
bool ServedByAnotherInstance(const Snapshot& s);
// The installation in `programDir` already serves a host: its orvane.ctr says Running=yes.
// Only reads that one file. A start that finds this is refused before it reads or writes
// anything else, so that nothing of the serving instance changes.
bool InstallationServesHost(const QString& programDir);

// Hide delay: the next count, and whether the main window is hidden on this tick.
struct HideStep { int count; bool hide; };
HideStep NextHideDelay(int count);

// Reads NoQuellix once per run (QuellixEnabled/QuellixKeyRead).
void ApplyQuellixKey(const Snapshot& s);

struct Mark {
    int row = -1;          // entry k - 1
    QString atomicNumber;  // "3".."95"
    int colour = 0;
    QString conc;          // concentration text (PSE2); empty when not shown
    float massFraction = 0;  // 0.01 x the concentration when shown, else 0 (PSE2)
};
struct MarkRequest {
    int count = 0;         // NrElements clamped to 0..30
    std::vector<Mark> marks;  // the entries with a valid element key, in order
    bool oxides = false;
    QStringList faults;    // entries that were dropped, and why
};
// "PSE": Element<k>/SeriesElement<k>. "PSE2" (`withConc`): Element<k>/Series<k>/Conc<k>.
MarkRequest ReadMarkRequest(const Snapshot& s, bool withConc);

struct ResultLabels {
    QString kindCaption;       // "concentrations in " + ConcKind + "%"; empty = unchanged
    bool atomUnits = false;
    QString barsAxisTitle;     // "atom%" / "mass%"; empty = unchanged
    bool showAnalysisType = false;
    QString analysisCaption;   // empty = unchanged
    bool placeAnalysisType = false;  // Left 240, Top 60
    QString kenoCaption;       // shown with this caption when not empty
    QString e0Text;            // empty = leave the beam energy; else a number
    QString tiltText;          // empty = leave the tilt; else a number
    QStringList faults;        // values that are not numbers
};
ResultLabels ReadResultLabels(const Snapshot& s, bool quellix);
// E0 text of a host: cut after the first character behind the first '.'.
QString CutE0Text(const QString& text);

struct EnergyRequest {
    int top = 0;
    int left = 0;
    QString energy;       // empty or a number
    QStringList faults;   // values that are not numbers
};
EnergyRequest ReadEnergyRequest(const Snapshot& s, bool quellix);

struct ElementRequest {
    bool valid = false;      // Element names an element 3..95
    QString atomicNumber;
    int series = 0;          // 1 K, 2 L, 3 M; other values select no line
    QStringList faults;
};
ElementRequest ReadElementRequest(const Snapshot& s);

// "MDL": the entries (NrElements clamped to 0..30, a larger count listed in `faults`),
// the detector resolution, the channel width as written, oxy, SpecName and Tilt. Values
// that are not numbers read as 0 (Conversion: 0.01, Element<k>: "0") and are listed in
// `faults`; absent Conversion reads as 0.01.
struct MdlRequestRead {
    orvane::sim::HostMdlRequest request;
    QStringList faults;
};
MdlRequestRead ReadMdlRequest(const Snapshot& s);

// "Simul": oxides only when oxy and xrf are both "yes" (xrf is read only then).
bool ReadSimulOxides(const Snapshot& s);

// Answers without a request read (first activation). Each is one atomic write; false when
// the file is gone or cannot be replaced. A tick that read a request answers through its
// Snapshot instead.
bool WriteStartNo(const QString& path);
bool WriteRunningYes(const QString& path);

// Values that look like a request or an order but are none, because values are compared
// exactly: Start other than "new" and "no" ("New"), Close other than "yes" and "no" ("Yes"),
// and, in a request, a Function that names none ("pse", "Energy"). One line for the log each.
QStringList NearMisses(const Snapshot& s);
// The file whose near misses were logged last, so that each is logged once per file the
// host writes (empty after ResetExternalControlState).
extern FileIdentity LastNearMissFile;

// The rejection of an oversized file is written once per file the host writes: the
// identity of the file as last rejected (empty after ResetExternalControlState).
extern FileIdentity LastRejectedFile;

}  // namespace orvane::extctl
