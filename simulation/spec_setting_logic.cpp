/*
 * Pure helpers that turn typed text, a stored scheme number or a spectrum into values and strings
 * to show. The lasting state is the AcquisitionClock, which the caller owns: StartAcquisitionClock
 * must succeed first, then each TickAcquisitionClock takes one second off until it reports
 * finished. SpecColorGradient and NextSpecColor both pass their argument through StoredSpecColor,
 * which keeps the table index in range.
 */
#include "simulation/spec_setting_logic.h"

#include "app/text_helpers.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>

namespace orvane::sim {

CompoundPerCent ParseCompoundPerCent(const QString& typed)
{
    CompoundPerCent r;
    bool ok = false;
    // A decimal comma is accepted: "2,5" reads as 2.5, while fieldText keeps the comma as typed.
    const float v = QString(typed).replace(QLatin1Char(','), QLatin1Char('.')).trimmed().toFloat(&ok);
    // toFloat accepts "nan" and "inf" as numbers, so ok alone is not enough.
    if (!ok || !std::isfinite(v)) {
        r.percent = 0.0f;
        r.fieldText.clear();
    } else if (v > 50.0f) {
        r.percent = 50.0f;
        r.fieldText = QStringLiteral("50");
    } else if (v < 0.0f) {
        r.percent = 0.0f;
        r.fieldText = QStringLiteral("0");
    } else {
        r.percent = v;
        r.fieldText = typed;
    }
    r.fieldChanged = r.fieldText != typed;
    return r;
}

bool StartAcquisitionClock(AcquisitionClock& clock, float acquisitionTimeS)
{
    // Written as a negated comparison so that NaN is refused too.
    if (!(acquisitionTimeS > 1.0f) || !std::isfinite(acquisitionTimeS))
        return false;
    clock.lengthS = std::trunc(acquisitionTimeS);
    clock.remainingS = clock.lengthS;
    clock.pieAngle = 89;
    return true;
}

double AcquiredFraction(float lengthS, float remainingS)
{
    if (!(lengthS > 0.0f))
        return 0.0;
    return std::clamp(1.0 - static_cast<double>(remainingS) / lengthS, 0.0, 1.0);
}

AcquisitionTick TickAcquisitionClock(AcquisitionClock& clock)
{
    AcquisitionTick t;
    clock.remainingS -= 1.0f;
    // Ticks past the end make remainingS negative; the clamp holds the elapsed time at lengthS.
    const float done = std::clamp(clock.lengthS - clock.remainingS, 0.0f, clock.lengthS);
    t.elapsedS = static_cast<int>(done);
    t.label = QString::number(t.elapsedS) + QStringLiteral(" s /") + FloatToStr(clock.lengthS) +
              QStringLiteral(" s");
    // The tiny addend keeps a product just below a whole number from being truncated to one
    // percent less.
    t.progress = static_cast<int>(AcquiredFraction(clock.lengthS, clock.remainingS) * 100.0 + 1e-9);
    // Ten ticks make a full turn: 89, 53, 17, then -19, which wraps to 341.
    clock.pieAngle -= 36;
    if (clock.pieAngle < 0)
        clock.pieAngle += 360;
    t.pieAngle = clock.pieAngle;
    t.finished = clock.remainingS <= 0.0f;
    return t;
}

ChartGradient SpecColorGradient(int scheme)
{
    static constexpr std::array<ChartGradient, kSpecColorSchemes> table{{
        {true, 0xFFFFFF, 0x80FFFF},
        {true, 0x80FFFF, 0x80FFFF},
        {false, 0xFFFFFF, 0xFFFFFF},
        {true, 0xFFFFFF, 0x95BDFF},
        {true, 0xBBD5FF, 0xBBD5FF},
        {true, 0xFFFFFF, 0xFFFF80},
        {true, 0xFFFF80, 0xFFFF80},
    }};
    return table[static_cast<std::size_t>(StoredSpecColor(scheme))];
}

int NextSpecColor(int scheme)
{
    // An invalid scheme is mapped before the step: 9 reads as 3, so the next is 4.
    const int next = StoredSpecColor(scheme) + 1;
    return next >= kSpecColorSchemes ? 0 : next;
}

int StoredSpecColor(int stored)
{
    return stored >= 0 && stored < kSpecColorSchemes ? stored : kDefaultSpecColor;
}

QString SpectrumTextExport(std::span<const double> spectrum, bool highResolution)
{
    const std::size_t last = highResolution ? 11999 : 5999;
    QByteArray out;
    // 21 bytes a line: 20 characters and the line feed.
    out.reserve(static_cast<qsizetype>(last * 21));
    char line[64];
    for (std::size_t c = 1; c <= last; ++c) {
        const double v = c < spectrum.size() ? spectrum[c] : 0.0;
        // "%20.1f" is independent of the locale's separator only under the C locale's
        // rules; write the digits and the point ourselves to be safe.
        const int n = std::snprintf(line, sizeof line, "%20.1f", v);
        for (int i = 0; i < n; ++i)
            if (line[i] == ',')
                line[i] = '.';
        out.append(line, n);
        if (c < last)
            out.append('\n');
    }
    return QString::fromLatin1(out);
}

QString SpecimenConcentrationText(float massFraction)
{
    const double c = static_cast<double>(massFraction) * 100.0;
    return FloatToStrF(c, FloatFormat::Fixed, 5, c < 0.3 ? 3 : 2);
}

}  // namespace orvane::sim
