// Host control over orvane.ctr: reading, checking and deciding. The file is read once
// per tick into a private copy so that a host rewriting it meanwhile cannot mix two
// requests, and nothing the host writes can make the program index outside its arrays.
#include "chart/external_control.h"

#include "app/text_helpers.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace orvane::extctl {

int HideDelayCount = 1;
int QuellixEnabled = 0;
int QuellixKeyRead = 0;

void ResetExternalControlState()
{
    HideDelayCount = 1;
    QuellixEnabled = 0;
    QuellixKeyRead = 0;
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
    const std::optional<float> v = StrToFloatChecked(text);
    if (!v || !std::isfinite(*v) || text.trimmed().isEmpty())
        return std::nullopt;
    const double r = std::floor(double(*v) + 0.5);
    if (r != double(*v) || r < 3 || r > 95)
        return std::nullopt;
    return int(r);
}

namespace {

// A host's pixel position or count: rounded, and kept where int arithmetic stays safe.
int ClampedRounded(const QString& text, int limit)
{
    return std::clamp(StrToIntRounded(text), -limit, limit);
}

}  // namespace

Snapshot::Snapshot(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return;
    // A control file is a few kilobytes; a huge one is not a request.
    if (f.size() > 1024 * 1024)
        return;
    const QByteArray bytes = f.readAll();
    f.close();
    QTemporaryFile tmp(QDir::tempPath() + QStringLiteral("/orvane_ctr_XXXXXX.ini"));
    tmp.setAutoRemove(false);
    if (!tmp.open())
        return;
    if (tmp.write(bytes) != bytes.size()) {
        tmp.remove();
        return;
    }
    tmp.close();
    tempPath_ = tmp.fileName();
    ini_ = std::make_unique<ini::IniFile>(tempPath_);
    exists_ = true;
}

Snapshot::~Snapshot()
{
    ini_.reset();
    if (!tempPath_.isEmpty())
        QFile::remove(tempPath_);
}

QString Snapshot::text(const char* section, const QString& key, const QString& def) const
{
    if (!ini_)
        return def;
    return ini_->readString(QLatin1String(section), key, def);
}

int Snapshot::integer(const char* section, const QString& key, int def) const
{
    if (!ini_)
        return def;
    return ini_->readInteger(QLatin1String(section), key, def);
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
    const QString topText = s.text("Flags", QStringLiteral("Pos0_Top"), QStringLiteral("-1000"));
    int left = 0, width = 0;
    if (!topText.isEmpty()) {
        p.top = ClampedRounded(topText, kPositionLimit);
        const QString leftText = s.text("Flags", QStringLiteral("Pos0_Left"));
        if (!leftText.isEmpty())
            left = ClampedRounded(leftText, kPositionLimit);
        const QString widthText = s.text("Flags", QStringLiteral("Pos0_Width"));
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
    if (!externalControlMode) {
        if (s.text("Flags", QStringLiteral("Running")) == QLatin1String("yes")) {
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
    const int n = StrToIntRounded(s.text("Handles", QStringLiteral("NrElements")));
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
            r.faults << QStringLiteral("Element%1 \"%2\" is no element 3..95").arg(k).arg(e);
            continue;
        }
        Mark m;
        m.row = k - 1;
        m.atomicNumber = QString::number(*z);
        m.colour = OverlapColour(StrToIntRounded(s.text("Handles", seriesKey.arg(k))));
        if (withConc) {
            const QString c = s.text("Handles", QStringLiteral("Conc%1").arg(k));
            const std::optional<float> v = StrToFloatChecked(c);
            if (v && std::isfinite(*v) && *v >= 0 && !c.trimmed().isEmpty())
                m.conc = c.trimmed();
            else
                r.faults << QStringLiteral("Conc%1 \"%2\" is no concentration").arg(k).arg(c);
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
    l.e0Text = CutE0Text(s.text("Flags", QStringLiteral("E0")));
    l.tiltText = s.text("Handles", QStringLiteral("Tilt"));
    return l;
}

EnergyRequest ReadEnergyRequest(const Snapshot& s, bool quellix)
{
    EnergyRequest r;
    const int top = ClampedRounded(s.text("Flags", QStringLiteral("Pos1_Top"), QStringLiteral("0")),
                                   kPositionLimit);
    r.top = quellix ? top - 75 : top;
    r.left = ClampedRounded(s.text("Flags", QStringLiteral("Pos1_Left"), QStringLiteral("0")),
                            kPositionLimit) - 148;
    r.energy = s.text("Handles", QStringLiteral("Energy"));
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
        r.fault = QStringLiteral("Element \"%1\" is no element 3..95").arg(e);
    }
    r.series = StrToIntRounded(s.text("Handles", QStringLiteral("Series"), QStringLiteral("0")));
    return r;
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
    if (!QFileInfo(path).isFile())
        return false;
    ini::IniFile f(path);
    return f.writeString(QLatin1String(section), QLatin1String(key), QLatin1String(value));
}

}  // namespace

bool WriteStartNo(const QString& path) { return WriteIfPresent(path, "Handles", "Start", "no"); }
bool WriteRunningYes(const QString& path) { return WriteIfPresent(path, "Flags", "Running", "yes"); }

}  // namespace orvane::extctl
