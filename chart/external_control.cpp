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
#include <cstdio>
#include <fcntl.h>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

namespace orvane::extctl {

int HideDelayCount = 1;
int QuellixEnabled = 0;
int QuellixKeyRead = 0;
FileIdentity LastRejectedFile;
FileIdentity LastNearMissFile;
std::optional<Snapshot> UnansweredRequest;

void ResetExternalControlState()
{
    UnansweredRequest.reset();
    HideDelayCount = 1;
    QuellixEnabled = 0;
    QuellixKeyRead = 0;
    LastRejectedFile = FileIdentity();
    LastNearMissFile = FileIdentity();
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

// The bytes compared and parsed of a control file: one more than any request, so that an
// oversized file is seen as such without reading it whole.
std::optional<QByteArray> readControlBytes(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return std::nullopt;
    QByteArray bytes = f.read(kMaxRequestBytes + 1);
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

std::function<void()>& answerHook()
{
    static std::function<void()> hook;
    return hook;
}

bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

// One line of a text read piece by piece: how the INI layer classifies it, and its name
// when that is short enough to be one of the program's own section or key names.
class LineClass {
public:
    void add(const char* p, qsizetype n)
    {
        for (qsizetype i = 0; i < n; ++i)
            take(p[i]);
    }
    bool blank() const { return first_ == 0; }
    // "[name]": a section; "name=value": a key (comments and other lines are neither).
    bool section() const { return first_ == '[' && closeAt_ >= 0; }
    bool key() const { return !section() && first_ != ';' && first_ != '#' && eqAt_ > 0; }
    // The name (section: between the brackets; key: before the '='), blanks trimmed.
    QByteArray name() const
    {
        const qsizetype end = section() ? closeAt_ : eqAt_;
        if (end > head_.size())
            return QByteArray();  // longer than any name compared
        const qsizetype begin = section() ? 1 : 0;
        return head_.mid(begin, end - begin).trimmed();
    }

private:
    static constexpr qsizetype kHead = 256;
    void take(char c)
    {
        if (first_ == 0) {
            if (isBlank(c))
                return;
            first_ = c;
        }
        if (c == ']' && closeAt_ < 0)
            closeAt_ = seen_;
        if (c == '=' && eqAt_ < 0)
            eqAt_ = seen_;
        if (head_.size() < kHead)
            head_ += c;
        ++seen_;
    }
    char first_ = 0;
    qsizetype seen_ = 0;     // characters from the first non-blank one on
    qsizetype closeAt_ = -1;
    qsizetype eqAt_ = -1;
    QByteArray head_;
};

// Where an answer goes into a text too large to be held in memory: bytes [cutBegin, cutEnd)
// are replaced by `insert`, as the INI layer's write of the key would change them (the key's
// line when the section has it, else a new line after the section's last key, else a new
// section at the end).
struct Splice {
    qint64 cutBegin = 0;
    qint64 cutEnd = 0;
    QByteArray insert;
};

std::optional<Splice> planSplice(QFile& f, const QByteArray& section, const QByteArray& key,
                                 const QByteArray& value)
{
    const auto same = [](const QByteArray& a, const QByteArray& b) { return a.compare(b, Qt::CaseInsensitive) == 0; };
    qint64 pos = 0;
    QByteArray eol;
    bool inSection = false;
    bool firstSectionOpen = false;  // inside the first section of that name
    std::optional<qint64> insertAt;
    bool insertAfterOpenLine = false;  // the line before the insertion has no line end
    bool lastBlank = true;
    bool lastOpen = false;
    bool any = false;
    if (!f.seek(0))
        return std::nullopt;
    QByteArray piece;
    bool bomChecked = false;
    while (true) {
        const qint64 lineStart = pos;
        LineClass line;
        qint64 contentEnd = pos;
        bool ended = false;
        bool gotAny = false;
        while (true) {
            piece = f.readLine(1 << 16);
            if (piece.isEmpty())
                break;
            gotAny = true;
            qsizetype take = piece.size();
            if (!bomChecked) {
                bomChecked = true;
                if (piece.startsWith("\xEF\xBB\xBF")) {
                    pos += 3;
                    piece.remove(0, 3);
                    take -= 3;
                }
            }
            if (piece.endsWith('\n')) {
                ended = true;
                take -= 1;
                if (eol.isEmpty())
                    eol = take > 0 && piece[take - 1] == '\r' ? "\r\n" : "\n";
                if (take > 0 && piece[take - 1] == '\r')
                    take -= 1;
            }
            line.add(piece.constData(), take);
            contentEnd = pos + take;
            pos += piece.size();
            if (ended)
                break;
        }
        if (f.error() != QFileDevice::NoError)
            return std::nullopt;
        if (!gotAny)
            break;
        any = true;
        lastBlank = line.blank();
        lastOpen = !ended;
        if (line.section()) {
            inSection = same(line.name(), section);
            if (firstSectionOpen)
                firstSectionOpen = false;
            else if (inSection && !insertAt) {
                firstSectionOpen = true;
                insertAt = pos;
                insertAfterOpenLine = !ended;
            }
        } else if (line.key()) {
            if (inSection && same(line.name(), key)) {
                // The key's line, spelled as in the file; its line end stays.
                QFile probe(f.fileName());
                Splice s;
                s.cutBegin = lineStart;
                s.cutEnd = contentEnd;
                if (!probe.open(QIODevice::ReadOnly) || !probe.seek(lineStart))
                    return std::nullopt;
                QByteArray head = probe.read(std::min<qint64>(contentEnd - lineStart, 4096));
                const qsizetype eq = head.indexOf('=');
                s.insert = head.left(eq).trimmed() + '=' + value;
                return s;
            }
            if (firstSectionOpen) {
                insertAt = pos;
                insertAfterOpenLine = !ended;
            }
        }
        if (!ended)
            break;
    }
    if (eol.isEmpty())
        eol = "\n";
    Splice s;
    if (insertAt) {
        s.cutBegin = s.cutEnd = *insertAt;
        s.insert = (insertAfterOpenLine ? eol : QByteArray()) + key + '=' + value + eol;
        return s;
    }
    s.cutBegin = s.cutEnd = pos;
    if (any && lastOpen)
        s.insert += eol;
    if (any && !lastBlank)
        s.insert += eol;
    s.insert += '[' + section + ']' + eol + key + '=' + value + eol;
    return s;
}

// Copies `from` into `fd` with the splice applied. false with errno set when a read or
// write fails.
bool writeSpliced(QFile& from, const Splice& s, int fd)
{
    if (!from.seek(0)) {
        errno = EIO;
        return false;
    }
    const auto copy = [&](qint64 count) {
        QByteArray buf;
        while (count > 0) {
            buf = from.read(std::min<qint64>(count, 1 << 20));
            if (buf.isEmpty()) {
                errno = EIO;
                return false;
            }
            if (!sys::writeAll(fd, buf.constData(), buf.size()))
                return false;
            count -= buf.size();
        }
        return true;
    };
    if (!copy(s.cutBegin) || !sys::writeAll(fd, s.insert.constData(), s.insert.size()))
        return false;
    if (!from.seek(s.cutEnd)) {
        errno = EIO;
        return false;
    }
    return copy(from.size() - s.cutEnd);
}

// Exchanges two names atomically; false with errno when the file system cannot.
bool exchangeNames(const QByteArray& a, const QByteArray& b)
{
    return ::renameat2(AT_FDCWD, a.constData(), AT_FDCWD, b.constData(), RENAME_EXCHANGE) == 0;
}

}  // namespace

void SetAnswerHookForTests(std::function<void()> hook)
{
    answerHook() = std::move(hook);
}

bool AnsweredCopy(const QString& from, const QString& to, const char* section, const char* key,
                  const char* value)
{
    QFile in(from);
    if (!in.open(QIODevice::ReadOnly))
        return false;
    const std::optional<Splice> s = planSplice(in, section, key, value);
    if (!s)
        return false;
    const QByteArray native = QFile::encodeName(to);
    const int fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    const bool ok = writeSpliced(in, *s, fd);
    return ::close(fd) == 0 && ok;
}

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

// The answer replaces the file in one step and only when the file it replaces is the one
// that was checked: the answered copy is exchanged with the file (both names stay filled,
// so the host never finds the file missing), and when what came out is not the file
// checked, the host wrote a newer request in between and the exchange is undone at once.
bool Snapshot::answer(const char* section, const char* key, const char* value)
{
    answerError_ = 0;
    if (!stillInPlace())
        return false;
    const QString target = sys::writeTarget(path_);
    const QByteArray nativeTarget = QFile::encodeName(target);
    struct stat original {};
    if (::stat(nativeTarget.constData(), &original) != 0)
        return false;
    const FileIdentity checked = IdentityOf(target);
    const std::optional<QByteArray> checkedBytes = readControlBytes(target);
    if (!checkedBytes || !checked.exists)
        return false;

    // The answered copy, beside the file (a rename stays on one file system).
    // The program's own form of temporary: the start's clean-up knows it from a user's file.
    QByteArray temp;
    const int fd = sys::createTemporaryBeside(nativeTarget, &temp);
    if (fd < 0) {
        answerError_ = errno != 0 ? errno : EIO;
        return false;
    }
    const QString tempName = QFile::decodeName(temp);
    struct Cleanup {
        QByteArray name;
        ~Cleanup()
        {
            if (!name.isEmpty())
                ::unlink(name.constData());
        }
    } cleanup{temp};
    int error = 0;
    if (::fchmod(fd, original.st_mode & 07777) != 0)
        error = errno;
    bool copied = false;
    if (error == 0) {
        if (!oversized_) {
            // The request's text as checked, answered through the INI layer: every other
            // line stays byte for byte.
            copied = sys::writeAll(fd, checkedBytes->constData(), checkedBytes->size());
            if (!copied)
                error = errno;
        } else {
            // Larger than any request: copied piece by piece with the one line changed.
            QFile in(target);
            std::optional<Splice> s;
            if (in.open(QIODevice::ReadOnly))
                s = planSplice(in, section, key, value);
            copied = s && writeSpliced(in, *s, fd);
            if (!copied)
                error = s ? errno : EIO;
            // A full disk may show only when the data reach it.
            else if (::fsync(fd) != 0 && errno != EINVAL && errno != EROFS)
                error = errno;
        }
    }
    if (::close(fd) != 0 && error == 0 && copied && errno != EINTR)
        error = errno;
    if (error == 0 && copied && !oversized_) {
        ini::IniFile f(tempName);
        sys::setLastWriteError(0);
        if (!f.writeStrings(QLatin1String(section), {{QLatin1String(key), QLatin1String(value)}},
                            /*onlyIfPresent=*/true)) {
            error = sys::lastWriteError();
            if (error == 0)
                error = sys::probeWriteFailure(tempName);
            if (error == 0)
                error = EIO;
        }
    }
    if (error != 0 || !copied) {
        // The file went away or changed while it was copied, or the copy failed.
        if (error != 0 && IdentityOf(target).exists)
            answerError_ = error;
        return false;
    }
    const FileIdentity answered = IdentityOf(tempName);

    if (answerHook())
        answerHook()();

    if (!exchangeNames(temp, nativeTarget)) {
        if (errno == ENOENT)
            return false;  // removed by the host: not created again
        // A file system without the exchange: the rename, after one more check.
        if (!(IdentityOf(target) == checked) || readControlBytes(target) != checkedBytes)
            return false;
        if (::rename(temp.constData(), nativeTarget.constData()) != 0) {
            answerError_ = errno != 0 ? errno : EIO;
            return false;
        }
        cleanup.name.clear();
    } else {
        // What the exchange took out is now under the temporary name.
        const bool same = IdentityOf(tempName) == checked && readControlBytes(tempName) == checkedBytes;
        if (!same) {
            // A newer request came in between: it goes back, the answer is dropped.
            exchangeNames(temp, nativeTarget);
            if (!(IdentityOf(tempName) == answered)) {
                // Yet another file came in meanwhile: the latest one the host wrote stays.
                ::rename(temp.constData(), nativeTarget.constData());
                cleanup.name.clear();
            }
            return false;
        }
    }
    // The file is now the one we wrote; its request is the one already read.
    identity_ = IdentityOf(path_);
    if (const std::optional<QByteArray> bytes = readControlBytes(path_))
        bytes_ = *bytes;
    return true;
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

QStringList NearMisses(const Snapshot& s)
{
    QStringList misses;
    const QString start = s.text("Handles", QStringLiteral("Start"));
    if (!start.isEmpty() && start != QLatin1String("new") && start != QLatin1String("no"))
        misses << QStringLiteral("Start \"%1\" is neither \"new\" nor \"no\" (values are compared "
                                 "exactly): no request is read").arg(Shown(start));
    const QString close = s.text("Flags", QStringLiteral("Close"));
    if (!close.isEmpty() && close != QLatin1String("yes") && close != QLatin1String("no"))
        misses << QStringLiteral("Close \"%1\" is neither \"yes\" nor \"no\" (values are compared "
                                 "exactly): the program does not end").arg(Shown(close));
    const QString function = s.text("Handles", QStringLiteral("Function"));
    if (start == QLatin1String("new") && ParseFunction(function) == Function::None)
        misses << QStringLiteral("Function \"%1\" is none of PSE, PSE2, MDL, energy, element, series, "
                                 "Simul (compared exactly): nothing is carried out, the answer is "
                                 "\"no\"").arg(Shown(function));
    return misses;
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
