// Host control over orvane.ctr: reading, checking and deciding. The file is read once
// per tick into memory and parsed once, so that a host rewriting it meanwhile cannot mix
// two requests, and nothing the host writes can make the program index outside its arrays.
#include "chart/external_control.h"

#include "app/text_helpers.h"
#include "platform/system.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>

#include <algorithm>
#include <cmath>
#include <cstdint>

#include <cerrno>
#include <sys/stat.h>

namespace orvane::extctl {

int HideDelayCount = 1;
int QuellixEnabled = 0;
int QuellixKeyRead = 0;
FileIdentity LastRejectedFile;
std::optional<Snapshot> UnansweredRequest;

void ResetExternalControlState()
{
    UnansweredRequest.reset();
    HideDelayCount = 1;
    QuellixEnabled = 0;
    QuellixKeyRead = 0;
    LastRejectedFile = FileIdentity();
}

QString ControlFilePath(const QString& programDir)
{
    return programDir + QLatin1String(kControlFileName);
}

int OverlapColour(int seriesCode)
{
    switch (seriesCode) {
    case 1: return 0x00E100;
    case 2: return 0xFF00FF;
    case 3: return 0x4080FF;
    default: return 0x000000;
    }
}

std::optional<int> MarkableAtomicNumber(const QString& text)
{
    // The chart's element keys are exact texts: "026", "26.0" or "+26" name no element.
    const QString t = text.trimmed();
    if (t.isEmpty() || t.size() > 2)
        return std::nullopt;
    int z = 0;
    for (const QChar c : t) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return std::nullopt;
        z = z * 10 + (c.unicode() - '0');
    }
    if (z < 3 || z > 95 || QString::number(z) != t)
        return std::nullopt;
    return z;
}

namespace {

// A host's pixel position or count: rounded, and kept where int arithmetic stays safe.
int ClampedRounded(const QString& text, int limit)
{
    return std::clamp(StrToIntRounded(text), -limit, limit);
}

// A host's value as the log shows it: at most 40 characters, control characters as '?'.
QString Shown(const QString& text)
{
    QString t = text.left(40);
    for (QChar& c : t)
        if (!c.isPrint())
            c = QLatin1Char('?');
    return text.size() > 40 ? t + QStringLiteral("...") : t;
}

// A numeric value of the host: its text when it is empty or a number; anything else reads
// as the key's default `def` (the text of an absent key) and is listed in `faults`.
QString NumberText(const Snapshot& s, const char* section, const QString& key, const QString& def,
                   QStringList& faults)
{
    const QString text = s.text(section, key, def);
    if (text.isEmpty() || IsNumberText(text))
        return text;
    faults << QStringLiteral("%1 \"%2\" is no number: read as if absent").arg(key, Shown(text));
    return def;
}

}  // namespace

FileIdentity IdentityOf(const QString& path)
{
    FileIdentity id;
    struct stat st {};
    const QByteArray native = QFile::encodeName(path);
    if (::stat(native.constData(), &st) != 0 || !S_ISREG(st.st_mode))
        return id;
    id.exists = true;
    id.device = static_cast<quint64>(st.st_dev);
    id.inode = static_cast<quint64>(st.st_ino);
    id.size = static_cast<qint64>(st.st_size);
    id.modifiedNs = static_cast<qint64>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    return id;
}

namespace {

// The file's bytes, up to the INI layer's own limit (the answer rewrites the file through
// it); an oversized request is only compared, never parsed.
constexpr qint64 kMaxCompareBytes = 16 * 1024 * 1024;

std::optional<QByteArray> readControlBytes(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return std::nullopt;
    QByteArray bytes = f.read(std::min(f.size(), kMaxCompareBytes) + 1);
    if (f.error() != QFileDevice::NoError)
        return std::nullopt;
    return bytes;
}

// The lines of a control file that make up the request: every line but those of the
// [PSESet] section, which the program itself writes during a tick (the element window's
// signal to the host), and trailing blank lines; line ends do not count.
QList<QByteArray> requestLines(const QByteArray& bytes)
{
    QList<QByteArray> lines;
    bool inPseSet = false;
    for (QByteArray line : bytes.split('\n')) {
        if (line.endsWith('\r'))
            line.chop(1);
        const QByteArray t = line.trimmed();
        if (t.startsWith('[')) {
            const qsizetype close = t.indexOf(']');
            inPseSet = close > 0 && t.mid(1, close - 1).trimmed().compare("PSESet", Qt::CaseInsensitive) == 0;
        }
        if (!inPseSet)
            lines << line;
    }
    while (!lines.isEmpty() && lines.last().trimmed().isEmpty())
        lines.removeLast();
    return lines;
}

}  // namespace

Snapshot::Snapshot(const QString& path) : path_(path)
{
    capture();
}

void Snapshot::capture()
{
    exists_ = false;
    oversized_ = false;
    ini_ = ini::IniSnapshot();
    bytes_.clear();
    // The identity before the read: a replacement between the two shows up as a changed
    // identity or changed bytes when the answer is due.
    identity_ = IdentityOf(path_);
    if (!identity_.exists)
        return;
    const std::optional<QByteArray> bytes = readControlBytes(path_);
    if (!bytes)
        return;
    bytes_ = *bytes;
    exists_ = true;
    oversized_ = bytes_.size() > kMaxRequestBytes;
    if (!oversized_)
        ini_ = ini::IniSnapshot(bytes_);
}

QString Snapshot::text(const char* section, const QString& key, const QString& def) const
{
    return ini_.readString(QLatin1String(section), key, def);
}

int Snapshot::integer(const char* section, const QString& key, int def) const
{
    return ini_.readInteger(QLatin1String(section), key, def);
}

bool Snapshot::stillInPlace() const
{
    if (!exists_)
        return false;
    const FileIdentity id = IdentityOf(path_);
    if (!id.exists)
        return false;
    const std::optional<QByteArray> now = readControlBytes(path_);
    if (!now)
        return false;
    if (id == identity_ && *now == bytes_)
        return true;
    // Changed only by the program's own element signal: still the request that was read.
    return !oversized_ && now->size() <= kMaxRequestBytes && requestLines(*now) == requestLines(bytes_);
}

bool Snapshot::sameFileAs(const Snapshot& other) const
{
    return exists_ && other.exists_ && path_ == other.path_ && identity_ == other.identity_
           && bytes_ == other.bytes_;
}

bool Snapshot::answer(const char* section, const char* key, const char* value)
{
    answerError_ = 0;
    if (!stillInPlace())
        return false;
    ini::IniFile f(path_);
    sys::setLastWriteError(0);
    const bool written = f.writeStrings(QLatin1String(section),
                                        {{QLatin1String(key), QLatin1String(value)}},
                                        /*onlyIfPresent=*/true);
    if (!written) {
        // Gone between the check and the write, or not writable.
        if (!IdentityOf(path_).exists)
            return false;
        int error = sys::lastWriteError();
        if (error == 0)
            error = sys::probeWriteFailure(path_);
        answerError_ = error != 0 ? error : EIO;
    }
    if (written) {
        // The file is now the one we wrote; its request is the one already read.
        identity_ = IdentityOf(path_);
        if (const std::optional<QByteArray> bytes = readControlBytes(path_))
            bytes_ = *bytes;
    }
    return written;
}

Function ParseFunction(const QString& text)
{
    if (text == QLatin1String("PSE")) return Function::Pse;
    if (text == QLatin1String("PSE2")) return Function::Pse2;
    if (text == QLatin1String("MDL")) return Function::Mdl;
    if (text == QLatin1String("energy")) return Function::Energy;
    if (text == QLatin1String("element")) return Function::Element;
    if (text == QLatin1String("series")) return Function::Series;
    if (text == QLatin1String("Simul")) return Function::Simul;
    return Function::None;
}

Placement ReadPlacement(const Snapshot& s)
{
    Placement p;
    const QString topText = NumberText(s, "Flags", QStringLiteral("Pos0_Top"), QStringLiteral("-1000"), p.faults);
    int left = 0, width = 0;
    if (!topText.isEmpty()) {
        p.top = ClampedRounded(topText, kPositionLimit);
        const QString leftText = NumberText(s, "Flags", QStringLiteral("Pos0_Left"), QString(), p.faults);
        if (!leftText.isEmpty())
            left = ClampedRounded(leftText, kPositionLimit);
        const QString widthText = NumberText(s, "Flags", QStringLiteral("Pos0_Width"), QString(), p.faults);
        if (!widthText.isEmpty())
            width = ClampedRounded(widthText, kPositionLimit);
    }
    p.apply = topText != QLatin1String("-1000");
    p.left = left + width - 480;
    return p;
}

TickPlan PlanTick(const Snapshot& s, bool activating, bool externalControlMode,
                  bool controlRequestPending)
{
    TickPlan plan;
    if (activating) {
        plan.action = TickAction::AnswerOnly;
        plan.intervalMs = kActivationPollMs;
        return plan;
    }
    plan.intervalMs = kPollMs;
    if (s.oversized()) {
        plan.action = TickAction::Reject;
        return plan;
    }
    if (!externalControlMode) {
        if (ServedByAnotherInstance(s)) {
            plan.action = TickAction::Refuse;
            return plan;
        }
        plan.firstTick = true;
    }
    plan.placement = ReadPlacement(s);
    if (s.text("Flags", QStringLiteral("Close")) == QLatin1String("yes")) {
        plan.action = TickAction::Close;
        return plan;
    }
    const bool requested = s.text("Handles", QStringLiteral("Start")) == QLatin1String("new");
    if (!requested && !controlRequestPending) {
        plan.action = TickAction::Idle;
        return plan;
    }
    plan.action = TickAction::Run;
    plan.function = ParseFunction(s.text("Handles", QStringLiteral("Function")));
    plan.runMdl = controlRequestPending && plan.function != Function::Mdl;
    return plan;
}

bool ServedByAnotherInstance(const Snapshot& s)
{
    return s.text("Flags", QStringLiteral("Running")) == QLatin1String("yes");
}

bool InstallationServesHost(const QString& programDir)
{
    return ServedByAnotherInstance(Snapshot(ControlFilePath(programDir)));
}

HideStep NextHideDelay(int count)
{
    if (count <= 0)
        return {count, false};
    if (count <= 5)
        return {count + 1, false};
    return {0, true};
}

void ApplyQuellixKey(const Snapshot& s)
{
    if (QuellixKeyRead != 0)
        return;
    QuellixEnabled = s.text("Handles", QStringLiteral("NoQuellix")).isEmpty() ? 1 : 0;
    QuellixKeyRead = 1;
}

MarkRequest ReadMarkRequest(const Snapshot& s, bool withConc)
{
    MarkRequest r;
    const int n = StrToIntRounded(NumberText(s, "Handles", QStringLiteral("NrElements"), QString(), r.faults));
    r.count = std::clamp(n, 0, kMaxEntries);
    if (n > kMaxEntries)
        r.faults << QStringLiteral("NrElements %1: only the first %2 entries are used")
                        .arg(n).arg(kMaxEntries);
    r.oxides = s.text("Handles", QStringLiteral("oxy"), QStringLiteral("no")) == QLatin1String("yes");
    const QString seriesKey = withConc ? QStringLiteral("Series%1") : QStringLiteral("SeriesElement%1");
    for (int k = 1; k <= r.count; ++k) {
        const QString e = s.text("Handles", QStringLiteral("Element%1").arg(k));
        const std::optional<int> z = MarkableAtomicNumber(e);
        if (!z) {
            r.faults << QStringLiteral("Element%1 \"%2\" is no element 3..95").arg(k).arg(Shown(e));
            continue;
        }
        Mark m;
        m.row = k - 1;
        m.atomicNumber = QString::number(*z);
        m.colour = OverlapColour(StrToIntRounded(NumberText(s, "Handles", seriesKey.arg(k), QString(), r.faults)));
        if (withConc) {
            const QString c = s.text("Handles", QStringLiteral("Conc%1").arg(k));
            const std::optional<float> v = StrToFloatChecked(c);
            if (v && std::isfinite(*v) && *v >= 0 && !c.trimmed().isEmpty()) {
                m.conc = c.trimmed();
                m.massFraction = 0.01f * *v;
            } else
                r.faults << QStringLiteral("Conc%1 \"%2\" is no concentration").arg(k).arg(Shown(c));
        }
        r.marks.push_back(m);
    }
    return r;
}

QString CutE0Text(const QString& text)
{
    const qsizetype dot = text.indexOf(QLatin1Char('.'));
    if (dot < 0)
        return text;
    return text.left(dot + 2);
}

ResultLabels ReadResultLabels(const Snapshot& s, bool quellix)
{
    ResultLabels l;
    const QString kind = s.text("Flags", QStringLiteral("ConcKind"));
    if (!kind.isEmpty()) {
        l.kindCaption = QStringLiteral("concentrations in ") + kind + QStringLiteral("%");
        l.atomUnits = kind == QLatin1String("atom");
        l.barsAxisTitle = l.atomUnits ? QStringLiteral("atom%") : QStringLiteral("mass%");
    }
    const int rt = s.integer("Flags", QStringLiteral("ResultType"), 0);
    // Read with two defaults: a value that is no whole number gives each back.
    const QString rtText = s.text("Flags", QStringLiteral("ResultType"));
    if (!rtText.isEmpty() && rt == 0 && s.integer("Flags", QStringLiteral("ResultType"), 1) == 1)
        l.faults << QStringLiteral("ResultType \"%1\" is no whole number: read as if absent").arg(Shown(rtText));
    if (rt > 0) {
        l.showAnalysisType = true;
        if (!quellix) {
            l.analysisCaption = QStringLiteral("EPMA results");
            l.placeAnalysisType = true;
        } else {
            switch (rt) {
            case 1: l.analysisCaption = QStringLiteral("Quellix-Quant (EPMA-results)"); break;
            case 2: l.analysisCaption = QStringLiteral("Quellix-Quant (uXRF-results)"); break;
            case 3:
                l.analysisCaption = QStringLiteral("Quellix-Quant (uXRF-results with known elements)");
                l.kenoCaption = QStringLiteral("known elements");
                break;
            case 4:
                l.analysisCaption = QStringLiteral("Quellix-Quant (EPMA + uXRF-results combined)");
                l.kenoCaption = QStringLiteral("EPMA-elements");
                break;
            case 5:
                l.analysisCaption = QStringLiteral("Quellix-Quant (EPMA + uXRF-results combined)");
                l.kenoCaption = QStringLiteral("uXRF-elements");
                break;
            default: break;
            }
        }
    }
    // The beam energy is checked as it will stand in the edit: "1.e5" is cut to "1.e".
    const QString e0 = NumberText(s, "Flags", QStringLiteral("E0"), QString(), l.faults);
    l.e0Text = CutE0Text(e0);
    if (!l.e0Text.isEmpty() && !IsNumberText(l.e0Text)) {
        l.faults << QStringLiteral("E0 \"%1\" is no number when cut to \"%2\": read as if absent")
                        .arg(Shown(e0), Shown(l.e0Text));
        l.e0Text.clear();
    }
    l.tiltText = NumberText(s, "Handles", QStringLiteral("Tilt"), QString(), l.faults);
    return l;
}

EnergyRequest ReadEnergyRequest(const Snapshot& s, bool quellix)
{
    EnergyRequest r;
    const int top = ClampedRounded(NumberText(s, "Flags", QStringLiteral("Pos1_Top"), QStringLiteral("0"), r.faults),
                                   kPositionLimit);
    r.top = quellix ? top - 75 : top;
    r.left = ClampedRounded(NumberText(s, "Flags", QStringLiteral("Pos1_Left"), QStringLiteral("0"), r.faults),
                            kPositionLimit) - 148;
    r.energy = NumberText(s, "Handles", QStringLiteral("Energy"), QString(), r.faults);
    return r;
}

ElementRequest ReadElementRequest(const Snapshot& s)
{
    ElementRequest r;
    const QString e = s.text("Handles", QStringLiteral("Element"));
    const std::optional<int> z = MarkableAtomicNumber(e);
    if (z) {
        r.valid = true;
        r.atomicNumber = QString::number(*z);
    } else {
        r.faults << QStringLiteral("Element \"%1\" is no element 3..95").arg(Shown(e));
    }
    r.series = StrToIntRounded(NumberText(s, "Handles", QStringLiteral("Series"), QStringLiteral("0"), r.faults));
    return r;
}

MdlRequestRead ReadMdlRequest(const Snapshot& s)
{
    MdlRequestRead out;
    orvane::sim::HostMdlRequest& r = out.request;
    const auto text = [&s, &out](const QString& key, const char* def) {
        return NumberText(s, "Handles", key, QLatin1String(def), out.faults);
    };
    const auto number = [&text](const QString& key, const char* def = "") {
        return double(StrToFloatTolerant(text(key, def)));
    };
    const int n = StrToIntRounded(text(QStringLiteral("NrElements"), "0"));
    r.count = std::clamp(n, 0, kMaxEntries);
    if (n > kMaxEntries)
        out.faults << QStringLiteral("NrElements %1: only the first %2 entries are used").arg(n).arg(kMaxEntries);
    r.resultType = s.integer("Flags", QStringLiteral("ResultType"), 0);
    r.sl = number(QStringLiteral("SL"));
    r.sa = number(QStringLiteral("SA"));
    r.channelWidthKeV = number(QStringLiteral("Conversion"), "0.01");
    if (orvane::sim::RequestChannelWidth(r.channelWidthKeV) != r.channelWidthKeV)
        out.faults << QStringLiteral("Conversion \"%1\" is no channel width: 0.01 keV is used")
                          .arg(Shown(s.text("Handles", QStringLiteral("Conversion"))));
    r.oxides = s.text("Handles", QStringLiteral("oxy"), QStringLiteral("no")) == QLatin1String("yes");
    for (int k = 1; k <= r.count; ++k) {
        orvane::sim::HostMdlEntry& e = r.entries[static_cast<size_t>(k - 1)];
        e.lineEnergyKeV = number(QStringLiteral("MDLLineEnergy%1").arg(k));
        e.concPercent = number(QStringLiteral("Conc%1").arg(k));
        e.alphaCounts = number(QStringLiteral("MDLAlphaCounts%1").arg(k));
        e.channelContent = number(QStringLiteral("MDLChannelContent%1").arg(k));
        e.backgroundContent = number(QStringLiteral("MDLBackgrContent%1").arg(k));
        e.elementText = text(QStringLiteral("Element%1").arg(k), "0");
        e.seriesCode = StrToIntRounded(text(QStringLiteral("SeriesElement%1").arg(k), "0"));
    }
    r.specName = s.text("Handles", QStringLiteral("SpecName"));
    r.tiltDegrees = number(QStringLiteral("Tilt"), "0");
    return out;
}

bool ReadSimulOxides(const Snapshot& s)
{
    if (s.text("Handles", QStringLiteral("oxy"), QStringLiteral("no")) != QLatin1String("yes"))
        return false;
    return s.text("Handles", QStringLiteral("xrf"), QStringLiteral("no")) == QLatin1String("yes");
}

namespace {

bool WriteIfPresent(const QString& path, const char* section, const char* key, const char* value)
{
    // A host that removed the file has ended the exchange; writing would leave a stray
    // file behind.
    ini::IniFile f(path);
    return f.writeStrings(QLatin1String(section), {{QLatin1String(key), QLatin1String(value)}},
                          /*onlyIfPresent=*/true);
}

}  // namespace

bool WriteStartNo(const QString& path) { return WriteIfPresent(path, "Handles", "Start", "no"); }
bool WriteRunningYes(const QString& path) { return WriteIfPresent(path, "Flags", "Running", "yes"); }

}  // namespace orvane::extctl
