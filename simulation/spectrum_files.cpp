// Spectrum file reader (EMSA/MSA, EDAX SPC, AMPTEK MCA, EDAX WDS) and .spc writer.
#include "simulation/spectrum_files.h"

#include "app/program_state.h"
#include "app/text_helpers.h"
#include "platform/registry.h"
#include "platform/dialogs.h"
#include "platform/system.h"
#include "simulation/simulation_state.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

namespace orvane::sim {

QString SpectrumOpenFilter()
{
    return QStringLiteral("EMSA spectra code |*.EMSA; *.MSA; *.EMS; *.MAS; *.TXT|EDAX spectra code|"
                          "*.SPC|AMPTEK spectra code|*.MCA|EDAX WDS code|*.WDS");
}

std::optional<SpectrumFormat> FormatOfFileName(const QString& fileName)
{
    const QStringList parts = SpectrumOpenFilter().split(QLatin1Char('|'));
    const QString suffix = QStringLiteral("*.") + QFileInfo(fileName).suffix().toUpper();
    if (suffix.size() <= 2)
        return std::nullopt;
    for (qsizetype i = 1; i < parts.size(); i += 2)
        for (const QString& p : parts[i].split(QLatin1Char(';'), Qt::SkipEmptyParts))
            if (p.trimmed() == suffix)
                return static_cast<SpectrumFormat>(i / 2 + 1);
    return std::nullopt;
}

QString FormatName(int filterIndex)
{
    const QStringList parts = SpectrumOpenFilter().split(QLatin1Char('|'));
    if (filterIndex < 1 || filterIndex > 4 || 2 * (filterIndex - 1) >= parts.size())
        return QString();
    return parts[2 * (filterIndex - 1)].trimmed();
}

QString UnreadableSpectrumText() { return QStringLiteral("Keine lesbare Spektrendatei!"); }
QString UnreadableSpectrumCaption() { return QStringLiteral("Fehler"); }

QString ImportSeriesTitle(const QString& name)
{
    return name.size() > 14 ? name.left(11) + QStringLiteral("..") : name;
}

namespace {

// Thrown inside a format branch for anything that makes the file unreadable; the branch's
// guard turns it into the failure result.
struct ParseFailure {
    QString reason;  // for a value no detector gives; empty for a damaged file
};

QString inLanguage(const char* english, const char* german)
{
    return QString::fromUtf8(LanguageGerman ? german : english);
}

QString valueText(double v)
{
    return QString::number(v, 'g', 7);
}

// Live and real times of a header: their magnitude is at most kMaxAcquisitionTimeS.
void checkAcquisitionTime(double seconds)
{
    if (seconds < 0.0)
        throw ParseFailure{
            inLanguage("Acquisition time %1 s: a detector never counts for less than no time.",
                       "Messzeit %1 s: kein Detektor zählt weniger als gar nicht.")
                .arg(valueText(seconds))};
    if (seconds <= kMaxAcquisitionTimeS)
        return;
    throw ParseFailure{
        inLanguage("Acquisition time %1 s: no detector counts that long (at most %2 s).",
                   "Messzeit %1 s: so lange zählt kein Detektor (höchstens %2 s).")
            .arg(valueText(seconds), valueText(kMaxAcquisitionTimeS))};
}

// The reader works on a copy of the import state and commits it only after a complete
// read, so that a bad file never leaves half of itself mixed with the previous import.
struct ImportState {
    std::array<double, kImportChannels> spectrum{};
    float widthKeV = 0.01f;
    float offsetKeV = 0.0f;
    float channelCount = 0.0f;
};

struct BranchOutput {
    std::optional<QString> primEnergyText;
    std::optional<QString> acqTimeText;
    QString notice;
    bool beep = false;
    // Channels 0..filled-1 came from the file; the others are cleared on commit (the whole
    // array was cleared up front when clearAll is set).
    int filled = 0;
    bool clearAll = false;
};

ImportState currentState()
{
    ImportState s;
    s.spectrum = ImportedSpectrum;
    s.widthKeV = ImportedChannelWidthKeV;
    s.offsetKeV = ImportedOffsetKeV;
    s.channelCount = ImportedChannelCount;
    return s;
}

// The program's text-to-number conversion; a text that is not a number (NaN, infinity and
// values beyond the float range included) makes the file unreadable. Surrounding white
// space, tabs included, is ignored.
float number(const QString& text)
{
    const std::optional<float> v = StrToFloatChecked(text.trimmed());
    if (!v)
        throw ParseFailure{};
    return *v;
}

// The content of channel `index` (counted from 0): a number of counts, never negative.
float counts(const QString& text, int index)
{
    const float y = number(text);
    if (y < 0.0f)
        throw ParseFailure{
            inLanguage("Channel %1 holds %2 counts: a detector never counts fewer than none.",
                       "Kanal %1 enthält %2 Impulse: ein Detektor zählt nie weniger als keine.")
                .arg(index + 1)
                .arg(valueText(y))};
    return y;
}

// Integer part of a float, clamped into [lo, hi] (a header may announce anything).
qint64 integerPart(float v, qint64 lo, qint64 hi)
{
    const double t = std::trunc(static_cast<double>(v));
    if (t <= static_cast<double>(lo))
        return lo;
    if (t >= static_cast<double>(hi))
        return hi;
    return static_cast<qint64>(t);
}

// Acquisition time as EditAcqTime shows it: live time, else real time, else empty.
QString acquisitionText(float liveTime, float realTime)
{
    if (liveTime != 0.0f)
        return FloatToStrF(liveTime, FloatFormat::Fixed, 6, 0);
    if (realTime != 0.0f)
        return FloatToStrF(realTime, FloatFormat::Fixed, 6, 0);
    return QString();
}

// Beam energies beyond this are not taken from a file header (the largest E0 the spectrum
// window itself allows).
constexpr double kMaxHeaderBeamKv = 1000.0;

bool beamDiffers(double beamKv, const QString& primEnergyText)
{
    const double current = std::trunc(static_cast<double>(StrToFloatTolerant(primEnergyText)));
    return std::trunc(beamKv) != current;
}

// Lines of a text file. LF, CR LF and a lone CR all end a line; the last line needs no line
// end. Bytes are Latin-1. A Ctrl-Z (0x1A) ends the text, as in files of DOS-era writers.
class LineReader {
public:
    explicit LineReader(const QByteArray& data) : data_(data)
    {
        const qsizetype eof = data_.indexOf('\x1A');
        size_ = eof < 0 ? data_.size() : eof;
    }
    bool next(QString& line)
    {
        const qsizetype n = size_;
        if (pos_ >= n)
            return false;
        const char* p = data_.constData();
        qsizetype end = pos_;
        while (end < n && p[end] != '\n' && p[end] != '\r')
            ++end;
        line = QString::fromLatin1(p + pos_, end - pos_);
        if (end < n && p[end] == '\r' && end + 1 < n && p[end + 1] == '\n')
            pos_ = end + 2;
        else
            pos_ = end + 1;
        return true;
    }

private:
    const QByteArray& data_;
    qsizetype size_ = 0;
    qsizetype pos_ = 0;
};

bool startsWithKey(const QString& line, const char* key)
{
    return line.startsWith(QLatin1String(key), Qt::CaseInsensitive);
}

// ---- EMSA/MSA ----------------------------------------------------------------------------

void readEmsa(const QByteArray& data, const SpectrumReadRequest& rq, ImportState& st,
              BranchOutput& out)
{
    float liveTime = 0.0f;
    float realTime = 0.0f;
    int index = 0;
    bool inData = false;
    bool xyData = false;
    float x1 = 0.0f;
    float x2 = 0.0f;
    qint64 nPoints = 0;
    qint64 nColumns = 0;
    float xPerChan = 0.0f;
    float offset = 0.0f;
    QString xUnits;
    bool hasXUnits = false;
    QString primEnergy = rq.primEnergyText;

    LineReader lines(data);
    QString line;
    while (lines.next(line)) {
        if (!inData) {
            const qsizetype colon = line.indexOf(QLatin1Char(':'));
            const QString value = colon < 0 ? line : line.mid(colon + 1);
            if (startsWithKey(line, "#NPOINTS")) {
                nPoints = integerPart(number(value), -1, kImportChannels + 1);
            } else if (startsWithKey(line, "#NCOLUMNS")) {
                nColumns = integerPart(number(value), 0, 1000);
            } else if (startsWithKey(line, "#XPERCHAN")) {
                xPerChan = number(value);
            } else if (startsWithKey(line, "#OFFSET")) {
                offset = number(value);
            } else if (startsWithKey(line, "#XUNITS")) {
                xUnits = value.trimmed();
                hasXUnits = true;
            } else if (startsWithKey(line, "#SPECTRUM")) {
                st.offsetKeV = offset;
                st.widthKeV = xPerChan;
                st.channelCount = static_cast<float>(std::clamp<qint64>(nPoints, 0, kTextImportChannels));
                inData = true;
            } else if (startsWithKey(line, "#DATATYPE")) {
                // Trailing blanks of a fixed-width header must not hide the type.
                QString type = value;
                while (!type.isEmpty() && type.back().isSpace())
                    type.chop(1);
                type = type.mid(type.lastIndexOf(QLatin1Char(' ')) + 1);
                xyData = type == QLatin1String("XY");
            } else if (startsWithKey(line, "#BEAMKV")) {
                const double beam = std::trunc(static_cast<double>(number(value)));
                if (!rq.autoImportChecked && beam >= 4.0 && beam <= kMaxHeaderBeamKv &&
                    beamDiffers(beam, primEnergy)) {
                    primEnergy = QString::number(static_cast<int>(beam));
                    out.primEnergyText = primEnergy;
                }
            } else if (startsWithKey(line, "#LIVETIME")) {
                liveTime = number(value);
            } else if (startsWithKey(line, "#REALTIME")) {
                realTime = number(value);
            }
            continue;
        }

        if (index >= static_cast<int>(st.channelCount))
            break;
        // Blank lines carry no values.
        if (line.trimmed().isEmpty())
            continue;
        bool end = false;
        if (xyData) {
            if (line.contains(QLatin1String("#ENDOFDATA"), Qt::CaseInsensitive))
                break;
            const qsizetype comma = line.indexOf(QLatin1Char(','));
            const QString xText = comma < 0 ? QString() : line.left(comma);
            const QString rest = comma < 0 ? line : line.mid(comma + 1);
            const QString yText = rest.section(QLatin1Char(','), 0, 0);
            if (st.widthKeV < 0.0005f) {
                const float x = number(xText);
                if (x1 == 0.0f) {
                    x1 = x;
                } else if (x2 == 0.0f) {
                    x2 = x;
                    st.widthKeV = x2 - x1;
                }
            }
            const float y = counts(yText, index);
            if (index < kTextImportChannels)
                st.spectrum[static_cast<std::size_t>(index)] = y;
            ++index;
        } else {
            QStringList values = line.split(QLatin1Char(','));
            // A line that ends in a comma has no value after it.
            if (values.size() > 1 && values.back().trimmed().isEmpty())
                values.removeLast();
            // A file without "#NCOLUMNS" has one value per line.
            const qint64 columns = std::max<qint64>(nColumns, 1);
            const qsizetype take = std::min<qsizetype>(values.size(), columns);
            for (qsizetype k = 0; k < take; ++k) {
                // "#NPOINTS" decides, also when a line holds more values.
                if (index >= static_cast<int>(st.channelCount)) {
                    end = true;
                    break;
                }
                if (values[k].contains(QLatin1String("#ENDOFDATA"), Qt::CaseInsensitive)) {
                    end = true;
                    break;
                }
                const float y = counts(values[k], index);
                if (index < kTextImportChannels)
                    st.spectrum[static_cast<std::size_t>(index)] = y;
                ++index;
            }
        }
        if (end)
            break;
    }

    // A text without the data section is no EMSA spectrum.
    if (!inData)
        throw ParseFailure{};
    out.filled = std::min(index, kTextImportChannels);

    const bool unitsEv = hasXUnits && xUnits.compare(QLatin1String("eV"), Qt::CaseInsensitive) == 0;
    const bool unitsKev = hasXUnits && xUnits.compare(QLatin1String("keV"), Qt::CaseInsensitive) == 0;
    if (unitsEv) {
        // The file declares eV: converted without a notice.
        st.widthKeV *= 0.001f;
        st.offsetKeV *= 0.001f;
    } else if (!unitsKev && st.widthKeV > 0.5f) {
        // No usable unit: a width above 0.5 can only be eV. The user is told, with up to
        // 15 significant digits of the numbers as read.
        out.beep = true;
        out.notice = FloatToStrF(static_cast<double>(st.widthKeV) * 1000.0, FloatFormat::General, 15, 0) +
                     QStringLiteral(" eV/chan  -> ") +
                     FloatToStrF(static_cast<double>(st.widthKeV), FloatFormat::General, 15, 0) +
                     QStringLiteral(" eV/chan");
        st.widthKeV *= 0.001f;
        st.offsetKeV *= 0.001f;
    }
    checkAcquisitionTime(liveTime);
    checkAcquisitionTime(realTime);
    out.acqTimeText = acquisitionText(liveTime, realTime);
}

// ---- EDAX SPC ----------------------------------------------------------------------------

std::int16_t getInt16(const QByteArray& d, int offset)
{
    std::uint16_t v = static_cast<std::uint8_t>(d[offset]) |
                      static_cast<std::uint16_t>(static_cast<std::uint8_t>(d[offset + 1]) << 8);
    return static_cast<std::int16_t>(v);
}

std::uint32_t getUInt32(const QByteArray& d, int offset)
{
    std::uint32_t v = 0;
    for (int i = 3; i >= 0; --i)
        v = (v << 8) | static_cast<std::uint8_t>(d[offset + i]);
    return v;
}

std::int32_t getInt32(const QByteArray& d, int offset)
{
    return static_cast<std::int32_t>(getUInt32(d, offset));
}

float getFloat(const QByteArray& d, int offset)
{
    const std::uint32_t bits = static_cast<std::uint32_t>(getInt32(d, offset));
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

void readSpc(const QByteArray& data, const SpectrumReadRequest& rq, ImportState& st,
             BranchOutput& out)
{
    const QByteArray record = data.left(kSpcRecordSize);
    // The header up to the channel data must be there, and every channel it announces.
    if (record.size() < kSpcDataOffset)
        throw ParseFailure{};
    const int announced = getInt16(record, 0x0020);
    if (announced <= 0)
        throw ParseFailure{};
    const int count = std::min(announced, kTextImportChannels);
    if (record.size() < kSpcDataOffset + 4 * count)
        throw ParseFailure{};

    st.channelCount = static_cast<float>(count);
    st.widthKeV = static_cast<float>(getInt32(record, 0x0180)) * 0.001f;
    // Energy of channel 0 (startEnergy, keV); a non-finite value fails the calibration check.
    st.offsetKeV = getFloat(record, 0x01C0);

    const float liveTime = getFloat(record, 0x01C8);
    if (liveTime > 0.0f)
        checkAcquisitionTime(liveTime);
    out.acqTimeText = std::isfinite(liveTime) && liveTime > 0.0f
                          ? FloatToStrF(liveTime, FloatFormat::Fixed, 6, 0)
                          : QString();

    const float beam = getFloat(record, 0x0214);
    if (std::isfinite(beam) && beam >= 4.0f && beam <= kMaxHeaderBeamKv && !rq.autoImportChecked &&
        beamDiffers(beam, rq.primEnergyText)) {
        // Seven significant digits: the float as written (15.5, 20.1), without float noise.
        out.primEnergyText = FloatToStrF(beam, FloatFormat::General, 7, 0);
    }

    for (int i = 0; i < count; ++i)
        st.spectrum[static_cast<std::size_t>(i)] = getUInt32(record, kSpcDataOffset + 4 * i);
    out.filled = count;
}

// ---- AMPTEK MCA --------------------------------------------------------------------------

void readMca(const QByteArray& data, ImportState& st, BranchOutput& out)
{
    float liveTime = 0.0f;
    float realTime = 0.0f;
    bool inData = false;
    int countdown = 0;
    float chA = 0.0f, eA = 0.0f, chB = 0.0f, eB = 0.0f;
    int n = 0;

    auto beginData = [&] {
        // Without two calibration points on different channels there is no channel width.
        if (chA == chB)
            throw ParseFailure{};
        st.widthKeV = (eA - eB) / (chA - chB);
        st.offsetKeV = eB - st.widthKeV * chB;
        inData = true;
    };

    LineReader lines(data);
    QString line;
    while (lines.next(line)) {
        if (!inData) {
            if (countdown > 0) {
                --countdown;
                if (countdown == 9)
                    continue;  // the label line after "<<CALIBRATION>>"
                const qsizetype blank = line.indexOf(QLatin1Char(' '));
                if (blank < 0) {
                    countdown = 0;
                    if (line == QLatin1String("<<DATA>>"))
                        beginData();
                    continue;
                }
                const float ch = number(line.left(blank));
                const float e = number(line.mid(blank + 1));
                if (chA == 0.0f) {
                    chA = ch;
                    eA = e;
                } else {
                    chB = ch;
                    eB = e;
                }
                continue;
            }
            if (startsWithKey(line, "LIVE_TIME")) {
                liveTime = std::fabs(number(line.mid(11)));
            } else if (startsWithKey(line, "REAL_TIME")) {
                realTime = std::fabs(number(line.mid(11)));
            } else if (startsWithKey(line, "<<CALIBRATION>>")) {
                countdown = 10;
            } else if (startsWithKey(line, "<<DATA>>")) {
                beginData();
            } else if (startsWithKey(line, "<<END>>")) {
                break;
            }
            continue;
        }
        if (line.contains(QLatin1String("<<END>>"), Qt::CaseInsensitive))
            break;
        st.spectrum[static_cast<std::size_t>(n)] = number(line);
        if (++n >= kTextImportChannels)
            break;
    }

    // A text without the data section is no MCA spectrum.
    if (!inData)
        throw ParseFailure{};
    st.channelCount = static_cast<float>(n);
    out.filled = n;
    if (st.widthKeV > 0.5f) {  // calibration in eV
        st.widthKeV *= 0.001f;
        st.offsetKeV *= 0.001f;
    }
    checkAcquisitionTime(liveTime);
    checkAcquisitionTime(realTime);
    out.acqTimeText = acquisitionText(liveTime, realTime);
}

// ---- EDAX WDS ----------------------------------------------------------------------------

void readWds(const QByteArray& data, ImportState& st, BranchOutput& out)
{
    st.spectrum.fill(0.0);
    st.widthKeV = 0.001f;
    st.offsetKeV = 0.0f;
    out.clearAll = true;

    // Positions are eV; anything beyond this is far outside the channels and only clamped.
    constexpr qint64 kPositionLimit = 1000000000;
    bool inData = false;
    qint64 points = 0;
    qint64 lineNo = 0;
    qint64 p0 = 0;
    qint64 step = 0;
    double previousCount = 0.0;

    auto setCount = [&](double channels) {
        st.channelCount = static_cast<float>(std::clamp(channels, 0.0, double(kImportChannels)));
    };

    // The channel writes in file order: each line writes its staircase (when the step is
    // 2 or more) and then its own channel. A later write wins; they are applied at the end,
    // last first, each channel written once, so that a file whose lines all cover the same
    // channels costs no more than any other.
    struct Write { qint64 lo; qint64 hi; double value; };
    std::vector<Write> writes;

    LineReader lines(data);
    QString line;
    while (lines.next(line)) {
        if (!inData) {
            if (line.left(8).compare(QLatin1String("Region_1"), Qt::CaseInsensitive) == 0) {
                const qsizetype eq = line.indexOf(QLatin1Char('='));
                points = integerPart(number(eq < 0 ? line : line.mid(eq + 1)), 0, kPositionLimit);
                if (points < 1)
                    throw ParseFailure{};
                inData = true;
            }
            continue;
        }
        const qsizetype blank = line.indexOf(QLatin1Char(' '));
        const qint64 p = integerPart(number(blank < 0 ? QString() : line.left(blank)),
                                     -kPositionLimit, kPositionLimit);
        const float count = number(blank < 0 ? line : line.mid(blank + 1));
        if (lineNo == 0) {
            p0 = p;
            setCount(double(p0) + double(points));
        } else {
            if (lineNo == 1) {
                step = p - p0;
                setCount(double(p0) + double(points) * double(step));
            }
            if (step >= 2) {
                // Staircase: the channels below this position keep the previous count.
                const qint64 lo = std::max<qint64>(p - step + 1, 0);
                const qint64 hi = std::min<qint64>(p - 1, kImportChannels - 1);
                if (lo <= hi)
                    writes.push_back({lo, hi, previousCount});
            }
        }
        if (p >= 0 && p < kImportChannels)
            writes.push_back({p, p, count});
        previousCount = count;
        if (++lineNo >= points)
            break;
    }

    if (!inData || lineNo == 0)
        throw ParseFailure{};

    // nextFree[c]: the first channel >= c not written yet (kImportChannels: none).
    std::vector<qint64> nextFree(kImportChannels + 1);
    for (qint64 c = 0; c <= kImportChannels; ++c)
        nextFree[static_cast<std::size_t>(c)] = c;
    auto findFree = [&nextFree](qint64 c) {
        qint64 root = c;
        while (nextFree[static_cast<std::size_t>(root)] != root)
            root = nextFree[static_cast<std::size_t>(root)];
        while (nextFree[static_cast<std::size_t>(c)] != root) {
            const qint64 up = nextFree[static_cast<std::size_t>(c)];
            nextFree[static_cast<std::size_t>(c)] = root;
            c = up;
        }
        return root;
    };
    for (auto w = writes.rbegin(); w != writes.rend(); ++w) {
        for (qint64 c = findFree(w->lo); c <= w->hi; c = findFree(c + 1)) {
            st.spectrum[static_cast<std::size_t>(c)] = w->value;
            nextFree[static_cast<std::size_t>(c)] = c + 1;
        }
    }
    st.offsetKeV = step > 1 ? static_cast<float>(-double(step) * 0.5 * 0.001) : 0.0f;
}

// A branch's calibration must give a usable channel grid.
void checkCalibration(const ImportState& st)
{
    if (!std::isfinite(st.widthKeV) || st.widthKeV <= 0.0f || !std::isfinite(st.offsetKeV))
        throw ParseFailure{};
    if (st.widthKeV > kMaxSpectrumEnergyKeV)
        throw ParseFailure{
            inLanguage("Channel width %1 keV: no detector spectrum has channels that wide (at most %2 keV).",
                       "Kanalbreite %1 keV: so breite Kanäle hat kein Detektorspektrum (höchstens %2 keV).")
                .arg(valueText(st.widthKeV), valueText(kMaxSpectrumEnergyKeV))};
    if (std::fabs(st.offsetKeV) > kMaxSpectrumEnergyKeV)
        throw ParseFailure{
            inLanguage("Energy of the first channel %1 keV: beyond any beam energy (at most %2 keV from 0).",
                       "Energie des ersten Kanals %1 keV: jenseits jeder Strahlenergie (höchstens %2 keV von 0).")
                .arg(valueText(st.offsetKeV), valueText(kMaxSpectrumEnergyKeV))};
    // The channels' energies are kept as floats: a width below the smallest full-precision
    // float, or below the float spacing at the first channel's energy, gives channels
    // whose energies cannot be told apart.
    const float finest = std::max(std::numeric_limits<float>::min(),
                                  std::fabs(st.offsetKeV) * std::numeric_limits<float>::epsilon());
    if (st.widthKeV < finest)
        throw ParseFailure{
            inLanguage("Channel width %1 keV: too narrow to tell the channels' energies apart (at least %2 keV).",
                       "Kanalbreite %1 keV: zu schmal, um die Energien der Kanäle zu unterscheiden (mindestens %2 keV).")
                .arg(valueText(st.widthKeV), valueText(finest))};
}

void commit(const ImportState& st, const BranchOutput& out)
{
    ImportedSpectrum = st.spectrum;
    if (!out.clearAll)
        std::fill(ImportedSpectrum.begin() + std::clamp(out.filled, 0, kImportChannels),
                  ImportedSpectrum.end(), 0.0);
    ImportedChannelWidthKeV = st.widthKeV;
    ImportedOffsetKeV = st.offsetKeV;
    ImportedChannelCount = st.channelCount;
}

QString fileNamePart(const QString& path) { return QFileInfo(path).fileName(); }

// One import: `contents` is null when the file could not be opened or read.
SpectrumReadResult runImport(const QByteArray* contents, const SpectrumReadRequest& rq)
{
    SpectrumReadResult r;
    const int filter = rq.filterIndex;
    if (filter >= 1 && filter <= 4) {
        ImportState st = currentState();
        BranchOutput out;
        try {
            if (!contents)
                throw ParseFailure{};
            if (filter != static_cast<int>(SpectrumFormat::Spc) && contents->size() > kMaxTextFileBytes)
                throw ParseFailure{};
            if (filter == static_cast<int>(SpectrumFormat::Wds) && contents->size() > kMaxWdsFileBytes)
                throw ParseFailure{};
            switch (static_cast<SpectrumFormat>(filter)) {
            case SpectrumFormat::Emsa: readEmsa(*contents, rq, st, out); break;
            case SpectrumFormat::Spc: readSpc(*contents, rq, st, out); break;
            case SpectrumFormat::Mca: readMca(*contents, st, out); break;
            case SpectrumFormat::Wds: readWds(*contents, st, out); break;
            }
            checkCalibration(st);
            commit(st, out);
            ImportedFileExtension = FileExtension(rq.fileName);
            r.primEnergyText = out.primEnergyText;
            r.acqTimeText = out.acqTimeText;
            r.noticeText = out.notice;
            r.beep = out.beep;
        } catch (const ParseFailure& failure) {
            // The import state, the chart's series and its panel stay as they were.
            r.failed = true;
            r.failureReason = failure.reason;
            return r;
        }
    }

    // Completion. The simulation's own grid (ChannelWidthKeV) is the driver's alone.
    ImportedSpectrumScale = 1.0;
    const int count = static_cast<int>(std::clamp(ImportedChannelCount, 0.0f, float(kImportChannels)));
    r.x.reserve(count);
    r.y.reserve(count);
    for (int i = 0; i < count; ++i) {
        r.x.append(i * static_cast<double>(ImportedChannelWidthKeV) + static_cast<double>(ImportedOffsetKeV));
        r.y.append(ImportedSpectrum[static_cast<std::size_t>(i)]);
    }
    r.panelText = fileNamePart(rq.fileName);
    r.seriesTitle = ImportSeriesTitle(r.panelText);
    return r;
}

}  // namespace

SpectrumReadResult ReadSpectrumBytes(const QByteArray& contents, const SpectrumReadRequest& request)
{
    return runImport(&contents, request);
}

SpectrumReadResult ReadSpectrumFile(const SpectrumReadRequest& request)
{
    const QFileInfo info(request.fileName);
    if (request.fileName.isEmpty() || !info.exists()) {
        SpectrumReadResult r;
        r.fileMissing = true;
        return r;
    }
    if (request.filterIndex < 1 || request.filterIndex > 4)
        return runImport(nullptr, request);
    // Folders, pipes and devices are no spectrum files (a pipe would block the reader).
    if (!info.isFile())
        return runImport(nullptr, request);

    QFile file(request.fileName);
    if (!file.open(QIODevice::ReadOnly))
        return runImport(nullptr, request);
    QByteArray contents;
    if (request.filterIndex == static_cast<int>(SpectrumFormat::Spc)) {
        contents = file.read(kSpcRecordSize);
    } else {
        const qint64 limit = request.filterIndex == static_cast<int>(SpectrumFormat::Wds)
                                 ? kMaxWdsFileBytes : kMaxTextFileBytes;
        if (file.size() > limit)
            return runImport(nullptr, request);
        contents = file.readAll();
    }
    if (file.error() != QFileDevice::NoError)
        return runImport(nullptr, request);
    return runImport(&contents, request);
}

// ---- writer ------------------------------------------------------------------------------

namespace {

void putInt16(QByteArray& b, int offset, int v)
{
    const auto u = static_cast<std::uint16_t>(static_cast<std::int16_t>(v));
    b[offset] = static_cast<char>(u & 0xFF);
    b[offset + 1] = static_cast<char>(u >> 8);
}

void putInt32(QByteArray& b, int offset, std::int32_t v)
{
    const auto u = static_cast<std::uint32_t>(v);
    for (int i = 0; i < 4; ++i)
        b[offset + i] = static_cast<char>((u >> (8 * i)) & 0xFF);
}

void putFloat(QByteArray& b, int offset, float f)
{
    std::uint32_t bits;
    std::memcpy(&bits, &f, sizeof bits);
    putInt32(b, offset, static_cast<std::int32_t>(bits));
}

void putBlanks(QByteArray& b, int offset, int count)
{
    for (int i = 0; i < count; ++i)
        b[offset + i] = ' ';
}

// Latin-1 text at `offset`, at most `maxChars` characters; the rest of the field as it is.
void putText(QByteArray& b, int offset, const QString& text, int maxChars)
{
    const QByteArray bytes = text.left(maxChars).toLatin1();
    for (qsizetype i = 0; i < bytes.size(); ++i)
        b[offset + static_cast<int>(i)] = bytes[i];
}

// Text padded with blanks to exactly `width` characters.
void putPadded(QByteArray& b, int offset, const QString& text, int width)
{
    putBlanks(b, offset, width);
    putText(b, offset, text, width);
}

std::int32_t toInt32(double v)
{
    if (std::isnan(v))
        return 0;
    const double t = std::trunc(v);
    if (t >= 2147483647.0)
        return std::numeric_limits<std::int32_t>::max();
    if (t <= -2147483648.0)
        return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(t);
}

// A channel content: other readers take the data as unsigned, so a negative value (a
// background-subtracted simulation) is written as 0; the top stays within int32 for
// readers that take it as signed.
std::int32_t toCount(double v) { return std::max<std::int32_t>(0, toInt32(v)); }

}  // namespace

QByteArray BuildSpcRecord(const SpcWriteInput& in)
{
    QByteArray b(kSpcRecordSize, '\0');

    const float e0 = StrToFloatTolerant(in.primEnergyText);
    const std::int32_t evPerChannel =
        toInt32(std::ceil(static_cast<double>(in.channelWidthKeV) * 1000.0 - 0.5));
    const QDateTime now = in.now && in.now->isValid() ? *in.now : orvane::sys::services().now();
    QString baseName = QFileInfo(in.fileName).fileName();
    const qsizetype spc = baseName.indexOf(QLatin1String(".spc"));
    if (spc >= 0)
        baseName.remove(spc, 4);

    // The v0.70 fields (0x5100 on) are written, so the record declares that version.
    putFloat(b, 0x0000, 0.70f);
    putFloat(b, 0x0004, 3.2f);
    putPadded(b, 0x0008, baseName, 8);
    putInt16(b, 0x0010, now.date().year());
    b[0x0012] = static_cast<char>(now.date().day());
    b[0x0013] = static_cast<char>(now.date().month());
    b[0x0014] = static_cast<char>(now.time().minute());
    b[0x0015] = static_cast<char>(now.time().hour());
    b[0x0017] = static_cast<char>(now.time().second());
    putInt32(b, 0x0018, kSpcRecordSize);
    putInt32(b, 0x001C, kSpcDataOffset);
    putInt16(b, 0x0020, kSpcChannels);
    putBlanks(b, 0x0022, 30);
    putText(b, 0x0040, in.specimenName, 39);
    putText(b, 0x0068, QStringLiteral("Orvane simulated spectrum"), 100);
    putBlanks(b, 0x014E, 50);
    putInt32(b, 0x0180, evPerChannel);
    putInt16(b, 0x0184, 10);
    putInt16(b, 0x0186, 4);
    putFloat(b, 0x0188, 20.0f);

    std::int32_t maxContent = 0;
    std::int32_t maxChannel = 0;
    for (int i = 0; i < kSpcChannels; ++i) {
        const double v = static_cast<std::size_t>(i) < in.spectrum.size() ? in.spectrum[static_cast<std::size_t>(i)] : 0.0;
        const std::int32_t c = toCount(v);
        putInt32(b, kSpcDataOffset + 4 * i, c);
        if (i == 0 || c > maxContent) {
            maxContent = c;
            maxChannel = i;
        }
    }
    putInt32(b, 0x018C, maxContent);
    putInt32(b, 0x0190, maxChannel);
    putFloat(b, 0x0198, 100.0f);
    putFloat(b, 0x01C4, static_cast<float>(std::min(static_cast<double>(e0),
                                                    kSpcChannels * static_cast<double>(evPerChannel) / 1000.0)));
    putFloat(b, 0x01C8, in.acquisitionTimeS);
    putFloat(b, 0x01CC, in.specimenTilt);
    putFloat(b, 0x01D0, in.takeOffAngle);
    putFloat(b, 0x01D4, 1.0f);
    putFloat(b, 0x01D8, StrToFloatTolerant(in.fwhmText));
    const float contact = in.detectorParams[1];
    putInt32(b, 0x01DC, contact == 79.0f ? 1001 : contact == 28.0f ? 1002 : contact == 13.0f ? 1003 : 0);
    putFloat(b, 0x01E4, 0.04f);
    putFloat(b, 0x01E8, in.detectorParams[0]);
    putFloat(b, 0x01EC, in.detectorParams[3] * 0.001f);
    putFloat(b, 0x01F0, in.detectorParams[4]);
    putFloat(b, 0x01F4, in.detectorParams[2] * 0.1f);
    // The detector's elevation: readers that take the take-off angle from here rather
    // than from 0x01D0 get the one the spectrum was simulated with.
    putFloat(b, 0x0200, in.takeOffAngle);
    putFloat(b, 0x0204, 0.6055f);
    putFloat(b, 0x0208, 1.0f);
    putFloat(b, 0x020C, 6.0f);
    putFloat(b, 0x0210, 3.0f);
    putFloat(b, 0x0214, e0);
    putFloat(b, 0x0218, in.detectorParams[6] * 0.3f);
    putBlanks(b, 0x021C, 36);
    putBlanks(b, 0x0258, 38);
    // The element list every reader takes (numElem, at[]); the same as at 0x5140.
    const int n = static_cast<int>(std::min<std::size_t>(in.specimenZ.size(), 30));
    putInt16(b, 0x027E, n);
    for (int k = 0; k < n; ++k)
        putInt16(b, 0x0280 + 2 * k, in.specimenZ[static_cast<std::size_t>(k)]);
    putBlanks(b, 0x0520, 30);
    putBlanks(b, 0x08A0, 12);
    putInt32(b, 0x0940, 1);
    b[0x094C] = '1';
    putBlanks(b, 0x094D, 49);
    putBlanks(b, 0x0CAA, 598);
    putPadded(b, 0x4F00, baseName, 256);
    putFloat(b, 0x5100, 100.0f);
    putBlanks(b, 0x5104, 60);

    putInt16(b, 0x5140, n);
    for (int k = 0; k < n; ++k) {
        const int z = in.specimenZ[static_cast<std::size_t>(k)];
        putInt16(b, 0x5142 + 2 * k, z);
        putInt16(b, 0x51A2 + 2 * k, z <= 35 ? 1 : z <= 77 ? 2 : 3);
    }
    return b;
}

SpcWriteResult WriteSpcSpectrum(const SpcWriteInput& in)
{
    SpcWriteResult r;
    if (in.fileName.isEmpty() || !orvane::sys::writeFileAtomic(in.fileName, BuildSpcRecord(in))) {
        const int error = in.fileName.isEmpty() ? ENOENT : orvane::sys::lastWriteError();
        r.errorText = orvane::dialogs::writeFailureText(
            in.german ? QStringLiteral("Die Datei \"%1\" kann nicht angelegt werden.").arg(in.fileName)
                      : QStringLiteral("Cannot create file \"%1\".").arg(in.fileName),
            error, in.german);
        return r;
    }
    r.ok = true;
    try {
        orvane::registry::Registry reg;
        if (reg.openKey(QLatin1String(orvane::registry::kProgramKey), true))
            reg.writeString(QLatin1String(kLastSpectrumValue), in.fileName);
    } catch (...) {
        // The file is written; a settings store that cannot be written changes nothing.
    }
    return r;
}

}  // namespace orvane::sim
