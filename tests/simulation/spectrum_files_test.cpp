// Spectrum files: reading EMSA/MSA, EDAX SPC, AMPTEK MCA and EDAX WDS files into the import
// state, writing the .spc record, and the reader's behaviour on damaged or lying files
// (failure result with the import state untouched, or a clamp; never a read past the data).
#include "simulation/spectrum_files.h"

#include "app/program_state.h"
#include "app/text_helpers.h"
#include "platform/registry.h"
#include "platform/system.h"
#include "simulation/simulation_state.h"

#include <gtest/gtest.h>

#include <cerrno>

#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <random>
#include <sys/stat.h>
#include <vector>

using namespace orvane::sim;

namespace {

// A previous import that every test starts from: a failed read must leave it exactly so.
constexpr double kOldChannel = 7.0;
// The old width, offset and count differ from the 0.01 keV width and the 0 or -0.2 keV offsets
// that most files here declare, so a reader that stores one header value before it fails shows up
// in OldImportKept.
constexpr float kOldWidth = 0.02f;
constexpr float kOldOffset = -0.1f;
constexpr float kOldCount = 1234.0f;

// Puts the program-wide import variables into a known state. They outlive a test, so SetUp calls
// this, and tests that read several files call it again before a new read; otherwise a read that
// stored nothing could pass on the values of the read before it. ChannelWidthKeV belongs to the
// simulation's grid, not to the import.
void SetOldImport()
{
    ImportedSpectrum.fill(kOldChannel);
    ImportedChannelWidthKeV = kOldWidth;
    ImportedOffsetKeV = kOldOffset;
    ImportedChannelCount = kOldCount;
    ImportedFileExtension = QStringLiteral("old");
    ImportedSpectrumScale = 2.5;
    ChannelWidthKeV = 0.01f;
}

// Compares exactly, which is sound because the values were stored from the same constants and no
// arithmetic touches them. The extension, the scale and ChannelWidthKeV are left out: a read with
// an unknown filter index resets the scale to 1.0 and still counts as having kept the import.
// Tests that care about those three check them separately.
bool OldImportKept()
{
    for (double v : ImportedSpectrum)
        if (v != kOldChannel)
            return false;
    return ImportedChannelWidthKeV == kOldWidth && ImportedOffsetKeV == kOldOffset &&
           ImportedChannelCount == kOldCount;
}

// Counts of a peak of 130 eV FWHM at 6.4 keV (Fe K-alpha) on a flat background of 10.
int GaussCounts(double energyKeV)
{
    // A Gaussian's full width at half maximum is 2 * sqrt(2 * ln 2), about 2.355, times its sigma,
    // so 0.130 keV gives a sigma of about 0.0552 keV.
    const double sigma = 0.130 / (2.0 * std::sqrt(2.0 * std::log(2.0)));
    const double d = (energyKeV - 6.4) / sigma;
    // Rounding to a whole count lets the number pass through a text file and compare exactly
    // afterwards. At 6.4 keV this gives 1000 + 10 = 1010; one 10 eV channel away it is 984 + 10 =
    // 994, so a spectrum shifted by a single channel is noticed.
    return static_cast<int>(std::lround(1000.0 * std::exp(-0.5 * d * d))) + 10;
}

// An EMSA/MSA file of 2048 channels of 10 eV from -0.2 keV, five values a line, each line
// ending in a comma as many writers do.
QByteArray EmsaGaussian(const char* eol = "\n", const char* xPerChan = "0.01")
{
    QByteArray f;
    // The line end is a parameter, so the same contents can be written for the three conventions,
    // including a lone carriage return.
    auto line = [&](const QByteArray& text) { f += text + eol; };
    line("#FORMAT      : EMSA/MAS Spectral Data File");
    line("#VERSION     : 1.0");
    line("#TITLE       : Fe, 15 kV");
    line("#DATE        : 12-DEC-2026");
    // The counts carry a trailing decimal point here and in the next line, so the reader has to
    // take them as real numbers rather than as plain integers.
    line("#NPOINTS     : 2048.");
    line("#NCOLUMNS    : 5.");
    line("#XUNITS      : keV");
    line("#DATATYPE    : Y");
    line(QByteArray("#XPERCHAN    : ") + xPerChan);
    line("#OFFSET      : -0.2");
    line("#SIGNALTYPE  : EDS");
    // The unit stands between the key and the colon, so a reader has to find the key at the start
    // of the line and the value after the colon. The two time lines have the same form.
    line("#BEAMKV   -kV: 15.0");
    line("#LIVETIME  -s: 99.6");
    line("#REALTIME  -s: 120.0");
    line("#SPECTRUM    : Spectral Data Starts Here");
    QByteArray row;
    // Channel i lies at -0.2 + i * 0.01 keV, which puts the 6.4 keV peak in channel 660. With five
    // values to a line, 2048 values make 409 full lines and leave three values for the flush after
    // the loop.
    for (int i = 0; i < 2048; ++i) {
        row += QByteArray::number(GaussCounts(-0.2 + i * 0.01)) + ", ";
        if (i % 5 == 4) {
            line(row);
            row.clear();
        }
    }
    if (!row.isEmpty())
        line(row);
    line("#ENDOFDATA   : ");
    return f;
}

// EMSA header with the given extra lines before #SPECTRUM, then the data lines.
QByteArray Emsa(const QByteArrayList& header, const QByteArrayList& data)
{
    // No end mark is written unless the caller puts one in the data list, so in most tests the
    // data end through the declared point count or at the end of the file.
    QByteArray f;
    for (const QByteArray& h : header)
        f += h + "\n";
    f += "#SPECTRUM    : Spectral Data Starts Here\n";
    for (const QByteArray& d : data)
        f += d + "\n";
    return f;
}

// Builds a file with the given calibration points, each a "channel energy" pair. An empty list
// leaves out the whole calibration section, which the tests use as an unreadable file. The channel
// contents do not depend on the calibration.
QByteArray McaFile(const QByteArrayList& calibration, int channels, const char* eol = "\n")
{
    QByteArray f;
    auto line = [&](const QByteArray& text) { f += text + eol; };
    line("<<PMCA SPECTRUM>>");
    line("TAG - live_data");
    line("GAIN - 20");
    line("LIVE_TIME - 99.6");
    line("REAL_TIME - 101.2");
    line("START_TIME - 12/12/2026 10:00:00");
    if (!calibration.isEmpty()) {
        line("<<CALIBRATION>>");
        line("LABEL - Channel");
        for (const QByteArray& c : calibration)
            line(c);
    }
    line("<<DATA>>");
    // Contents repeat with a period of 97, so channel 96 holds 96 and channel 97 holds 0 again. A
    // spectrum shifted by a few channels therefore differs from the expected one.
    for (int i = 0; i < channels; ++i)
        line(QByteArray::number(i % 97));
    // Text goes on after the end mark. Its lines must not become channels: the tests expect
    // exactly the number of channels written before this mark.
    line("<<END>>");
    line("<<DP5 CONFIGURATION>>");
    line("CLCK=80; Clock setting");
    return f;
}

// The region line comes in whole, so that a test can leave out its number or declare more points
// than there are lines. The data lines are "position count" pairs; positions count in channels of
// 1 eV.
QByteArray WdsFile(const QByteArray& regionLine, const QByteArrayList& data)
{
    QByteArray f = "WDS scan\nCrystal = LIF\n" + regionLine + "\n";
    for (const QByteArray& d : data)
        f += d + "\n";
    return f;
}

// Copies the bytes instead of casting the pointer, because an offset in the record need not be
// aligned for the type. There is no bounds check: the caller must know that offset + 4 lies within
// the array.
std::int32_t Int32At(const QByteArray& b, int offset)
{
    std::int32_t v;
    std::memcpy(&v, b.constData() + offset, 4);  // the test machine is little-endian
    return v;
}
// The result is signed, so a stored value above 32767 comes back negative; a test that wants the
// unsigned reading casts the result.
std::int16_t Int16At(const QByteArray& b, int offset)
{
    std::int16_t v;
    std::memcpy(&v, b.constData() + offset, 2);
    return v;
}
// Returns the stored bit pattern unchanged, which is why tests may compare the result with
// EXPECT_EQ instead of allowing a tolerance.
float FloatAt(const QByteArray& b, int offset)
{
    float v;
    std::memcpy(&v, b.constData() + offset, 4);
    return v;
}
// The three setters overwrite bytes in place and do not lengthen the array, so the field must
// already lie inside it. The non-const data() detaches a shared QByteArray first; patching a copy
// therefore leaves the record it was copied from intact.
void SetInt32(QByteArray& b, int offset, std::int32_t v) { std::memcpy(b.data() + offset, &v, 4); }
void SetInt16(QByteArray& b, int offset, std::int16_t v) { std::memcpy(b.data() + offset, &v, 2); }
void SetFloat(QByteArray& b, int offset, float v) { std::memcpy(b.data() + offset, &v, 4); }

// Gives a test its own temporary folder and resets the program-wide state that reading and writing
// depend on: the settings file, the decimal separator and the import variables. Its helpers write
// a file and read it back by the path the program uses, or build the input for the SPC writer.
class SpectrumFilesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp keeps the test body from running, so no test writes to a path
        // built from a folder that was not created.
        ASSERT_TRUE(dir.isValid());
        // A successful export stores its file name in the settings. Pointing the store into the
        // temporary folder keeps the tests out of the user's own settings and starts each test
        // with an empty store.
        orvane::registry::setStorageFile(dir.filePath(QStringLiteral("settings.conf")));
        SetDecimalSeparator('.');
        SetOldImport();
    }
    // Runs also when an assertion ended the test early, so a changed separator does not leak into
    // the next test. It comes before dir is destroyed, so the settings store is off the temporary
    // file by the time the folder is removed.
    void TearDown() override
    {
        orvane::registry::setStorageFile(QString());
        SetDecimalSeparator('.');
    }

    // Replaces a file of the same name. The QFile is closed when the function returns, so the
    // contents are flushed before a caller opens the returned path.
    QString Write(const QString& name, const QByteArray& contents)
    {
        const QString path = dir.filePath(name);
        QFile f(path);
        // A non-fatal check, because gtest's ASSERT macros need a function that returns void.
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(contents);
        return path;
    }

    // Sends the bytes through a real file, so the checks made on the file before parsing are
    // covered as well. The format's number serves twice: as the index of a matching file name and
    // as the filter index passed to the reader. E0 defaults to 20, unlike the beam energies of
    // most test files, so taking one over is visible.
    SpectrumReadResult Read(const QByteArray& contents, SpectrumFormat format,
                            const QString& e0 = QStringLiteral("20"), bool autoImport = false)
    {
        // The formats are numbered from 1 to 4, so entry 0 is a filler. A further format needs an
        // entry here too, or the index runs past the array.
        static const char* names[] = {"", "test.msa", "test.spc", "test.mca", "test.wds"};
        const QString path = Write(QLatin1String(names[static_cast<int>(format)]), contents);
        return ReadSpectrumFile({path, static_cast<int>(format), autoImport, e0});
    }

    // A record as the writer builds it: the peak of GaussCounts on 10 eV channels (channel
    // i at i * 0.01 keV), a fractional count and content beyond the 4096 channels it holds.
    SpcWriteInput SpcInput()
    {
        // Filled anew on each call. It is a member because tests compare it, truncated to whole
        // counts, with what comes back from the file.
        simulated.assign(12000, 0.0);
        // Starts at 1, so channel 0 stays at zero. The added 0.75 tells truncation from rounding:
        // the peak holds 1010.75, which must be stored as 1010 and not as 1011.
        for (int i = 1; i < 6000; ++i)
            simulated[i] = GaussCounts(i * 0.01) + 0.75;
        SpcWriteInput in;
        in.fileName = dir.filePath(QStringLiteral("Fe sample.spc"));
        in.spectrum = simulated;
        in.channelWidthKeV = 0.01f;
        // A decimal comma although the program's separator is a point at this time; the record
        // must still hold 15.5.
        in.primEnergyText = QStringLiteral("15,5");
        in.fwhmText = QStringLiteral("130");
        in.acquisitionTimeS = 100.0f;
        in.specimenTilt = 10.0f;
        in.takeOffAngle = 40.0f;  // a detector other than the common 35 degrees
        // Several distinct values let the layout test see which parameter reached which field: 5.0
        // comes back as 5.0 * 0.001 and 3.0 as 3.0 * 0.1. The second entry is the atomic number of
        // the contact, 79 for gold.
        in.detectorParams = {8.0f, 79.0f, 3.0f, 5.0f, 0.05f, 2.0f, 1.0f, 0.0f};
        in.specimenName = QStringLiteral("Fe");
        // A fixed time makes the record reproducible. Day 7, month 3, hour 14, minute 35 and
        // second 21 all differ, so two swapped date bytes are noticed.
        in.now = QDateTime(QDate(2025, 3, 7), QTime(14, 35, 21));
        return in;
    }

    // Removes its folder with everything in it when the test object is destroyed, which happens
    // after TearDown.
    QTemporaryDir dir;
    std::vector<double> simulated;
};

// ---- EMSA/MSA ------------------------------------------------------------------------------

TEST_F(SpectrumFilesTest, EmsaGaussianIsReadWithEveryLineEnd)
{
    for (const char* eol : {"\n", "\r\n", "\r"}) {
        // Line ends do not show in a failure message, so the trace prints them in hex, for example
        // 0d0a.
        SCOPED_TRACE(QByteArray(eol).toHex().toStdString());
        // Without this the second and third pass could succeed on the spectrum left by the first.
        SetOldImport();
        const SpectrumReadResult r = Read(EmsaGaussian(eol), SpectrumFormat::Emsa);
        ASSERT_FALSE(r.failed);
        EXPECT_FLOAT_EQ(ImportedChannelWidthKeV, 0.01f);
        EXPECT_FLOAT_EQ(ImportedOffsetKeV, -0.2f);
        EXPECT_EQ(ImportedChannelCount, 2048.0f);
        for (int i = 0; i < 2048; ++i)
            ASSERT_EQ(ImportedSpectrum[i], GaussCounts(-0.2 + i * 0.01)) << i;
        // Nothing of the previous import survives beyond the new data.
        EXPECT_EQ(ImportedSpectrum[2048], 0.0);
        EXPECT_EQ(ImportedSpectrum[11999], 0.0);
        // The peak lies at 6.4 keV on the chart.
        ASSERT_EQ(r.x.size(), 2048);
        ASSERT_EQ(r.y.size(), 2048);
        // -0.2 + 660 * 0.01 = 6.4. A tolerance is needed because width and offset are kept as
        // floats, in which neither 0.01 nor 0.2 is exact.
        EXPECT_NEAR(r.x[660], 6.4, 1e-5);
        EXPECT_EQ(r.y[660], 1010.0);
        EXPECT_EQ(r.primEnergyText, QStringLiteral("15"));
        // The file also gives a real time of 120 s, so a text of 100 shows both that the live time
        // comes first and that 99.6 is rounded rather than cut.
        EXPECT_EQ(r.acqTimeText, QStringLiteral("100"));  // live time 99.6 s
        EXPECT_TRUE(r.noticeText.isEmpty());
        EXPECT_EQ(ImportedFileExtension, QStringLiteral("msa"));
        EXPECT_EQ(ImportedSpectrumScale, 1.0);
        EXPECT_FLOAT_EQ(ChannelWidthKeV, 0.01f);
        EXPECT_EQ(r.panelText, QStringLiteral("test.msa"));
    }
}

TEST_F(SpectrumFilesTest, EmsaReadsTheSameWithCommaAsProgramSeparator)
{
    // The comma now has two meanings in one file: it marks the decimals of "0,01" in the header
    // and still separates the values in the data lines. The offset keeps its point, so both
    // decimal marks must be understood whatever the program's separator is.
    SetDecimalSeparator(',');
    QByteArray f = EmsaGaussian("\n", "0,01");
    const SpectrumReadResult r = Read(f, SpectrumFormat::Emsa);
    ASSERT_FALSE(r.failed);
    EXPECT_FLOAT_EQ(ImportedChannelWidthKeV, 0.01f);
    EXPECT_FLOAT_EQ(ImportedOffsetKeV, -0.2f);
    EXPECT_EQ(ImportedSpectrum[660], 1010.0);
}

TEST_F(SpectrumFilesTest, EmsaCalibrationInEvIsConvertedWithANotice)
{
    // There is no unit line here. A width of 10 keV is not plausible, so 10 and -200 are taken as
    // eV and become 0.01 and -0.2 keV. The notice first shows the width as it would be in keV, 10
    // * 1000 = 10000 eV, then the one used.
    const SpectrumReadResult r = Read(
        Emsa({"#NPOINTS : 3", "#NCOLUMNS : 1", "#XPERCHAN : 10", "#OFFSET : -200"}, {"1", "2", "3"}),
        SpectrumFormat::Emsa);
    ASSERT_FALSE(r.failed);
    EXPECT_TRUE(r.beep);
    EXPECT_EQ(r.noticeText, QStringLiteral("10000 eV/chan  -> 10 eV/chan"));
    EXPECT_FLOAT_EQ(ImportedChannelWidthKeV, 0.01f);
    EXPECT_FLOAT_EQ(ImportedOffsetKeV, -0.2f);
}

// The declared unit decides; only without one does the size of the width, with a notice.
TEST_F(SpectrumFilesTest, EmsaUnitsDecideTheCalibration)
{
    struct Case {
        QByteArrayList header;
        float width;
        float offset;
        const char* notice;  // nullptr: no notice and no beep
    };
    // The first and fourth case show that a declared unit beats the size of the number: 0.4 with
    // eV becomes 0.0004 keV although it is small, and 0.6 with keV stays 0.6. Upper or lower case
    // and blanks around the unit do not matter. A unit such as "Channel" says nothing about energy
    // and is handled as if none were given.
    const Case cases[] = {
        {{"#XUNITS : eV", "#XPERCHAN : 0.4", "#OFFSET : 100"}, 0.0004f, 0.1f, nullptr},
        {{"#XUNITS : eV", "#XPERCHAN : 10", "#OFFSET : -200"}, 0.01f, -0.2f, nullptr},
        {{"#XUNITS :   EV   ", "#XPERCHAN : 20", "#OFFSET : 0"}, 0.02f, 0.0f, nullptr},
        {{"#XUNITS : keV", "#XPERCHAN : 0.6", "#OFFSET : -0.2"}, 0.6f, -0.2f, nullptr},
        {{"#XUNITS : KEV", "#XPERCHAN : 0.01", "#OFFSET : -0.2"}, 0.01f, -0.2f, nullptr},
        {{"#XPERCHAN : 10", "#OFFSET : 0"}, 0.01f, 0.0f, "10000 eV/chan  -> 10 eV/chan"},
        {{"#XUNITS : Channel", "#XPERCHAN : 10", "#OFFSET : 0"}, 0.01f, 0.0f, "10000 eV/chan  -> 10 eV/chan"},
        {{"#XPERCHAN : 0.01", "#OFFSET : 0"}, 0.01f, 0.0f, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.header.front().toStdString());
        const QByteArrayList header = QByteArrayList{"#NPOINTS : 3", "#NCOLUMNS : 1"} + c.header;
        const SpectrumReadResult r = Read(Emsa(header, {"1", "2", "3"}), SpectrumFormat::Emsa);
        ASSERT_FALSE(r.failed);
        EXPECT_NEAR(ImportedChannelWidthKeV, c.width, 1e-7);
        EXPECT_NEAR(ImportedOffsetKeV, c.offset, 1e-6);
        // Beep and notice go together: a conversion the file itself declares is silent, while a
        // guessed one is reported.
        EXPECT_EQ(r.beep, c.notice != nullptr);
        EXPECT_EQ(r.noticeText, c.notice ? QString::fromLatin1(c.notice) : QString());
    }
}

// "#NPOINTS" ends the data also in the middle of a line of several values.
TEST_F(SpectrumFilesTest, EmsaPointCountEndsTheDataWithinALine)
{
    // The first line gives four values and the second only its first one, which completes the five
    // declared points; 6, 7 and 8 are dropped. Channel 5 must then be 0, neither 6 nor the old 7.
    const SpectrumReadResult r = Read(
        Emsa({"#NPOINTS : 5", "#NCOLUMNS : 4", "#XPERCHAN : 0.01"}, {"1, 2, 3, 4", "5, 6, 7, 8"}),
        SpectrumFormat::Emsa);
    ASSERT_FALSE(r.failed);
    EXPECT_EQ(ImportedChannelCount, 5.0f);
    EXPECT_EQ(r.y, (QList<double>{1, 2, 3, 4, 5}));
    EXPECT_EQ(ImportedSpectrum[5], 0.0);
}

TEST_F(SpectrumFilesTest, EmsaXyDataTakeTheWidthFromTheXValues)
{
    // Without "#XPERCHAN" the width comes from the second and third X values (the first is 0).
    const SpectrumReadResult r = Read(
        Emsa({"#NPOINTS : 5", "#NCOLUMNS : 1", "#DATATYPE : XY   "},
             {"0.0, 11", "0.01, 12", "0.02, 13", "0.03, 14", "0.04, 15", "#ENDOFDATA : "}),
        SpectrumFormat::Emsa);
    ASSERT_FALSE(r.failed);
    // The width is 0.02 - 0.01. Although one column is declared, a line holds a pair here, and
    // only its second number goes into the channels, in the order of the lines.
    EXPECT_NEAR(ImportedChannelWidthKeV, 0.01, 1e-7);
    EXPECT_EQ(ImportedChannelCount, 5.0f);
    EXPECT_EQ(ImportedSpectrum[0], 11.0);
    EXPECT_EQ(ImportedSpectrum[4], 15.0);
    EXPECT_EQ(ImportedSpectrum[5], 0.0);
}

TEST_F(SpectrumFilesTest, EmsaBeamEnergySetsE0OnlyWhenItMatters)
{
    // The expected value is the new text for E0, or nullopt when the field must stay as it is. The
    // energy is cut, not rounded: 25.7 gives "25". An E0 that is not a number, such as "all", does
    // not block the file's value. A beam energy of 1e30 is ignored without making the read fail.
    struct Case {
        const char* beam;
        const char* e0;
        bool autoImport;
        std::optional<QString> expected;
    } cases[] = {
        {"15.0", "20", false, QStringLiteral("15")},
        {"25.7", "all", false, QStringLiteral("25")},
        {"3.5", "20", false, std::nullopt},    // below 4 kV
        {"20.9", "20.3", false, std::nullopt},  // same integer part
        {"15.0", "20", true, std::nullopt},    // automatic import keeps E0
        {"1e30", "20", false, std::nullopt},   // no beam energy
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.beam);
        const SpectrumReadResult r =
            Read(Emsa({"#NPOINTS : 1", "#NCOLUMNS : 1", "#XPERCHAN : 0.01",
                       QByteArray("#BEAMKV -kV: ") + c.beam},
                      {"5"}),
                 SpectrumFormat::Emsa, QLatin1String(c.e0), c.autoImport);
        ASSERT_FALSE(r.failed);
        EXPECT_EQ(r.primEnergyText, c.expected);
    }
}

TEST_F(SpectrumFilesTest, EmsaAcquisitionTimeIsLiveElseRealElseEmpty)
{
    // A live time of 0 counts as not given, so the second file falls back to its real time, 50.2
    // s, shown as "50".
    struct Case {
        QByteArrayList header;
        QString expected;
    } cases[] = {
        {{"#LIVETIME : 99.6", "#REALTIME : 120"}, QStringLiteral("100")},
        {{"#LIVETIME : 0", "#REALTIME : 50.2"}, QStringLiteral("50")},
        {{}, QString()},
    };
    for (const Case& c : cases) {
        QByteArrayList header = {"#NPOINTS : 1", "#NCOLUMNS : 1", "#XPERCHAN : 0.01"};
        header += c.header;
        const SpectrumReadResult r = Read(Emsa(header, {"5"}), SpectrumFormat::Emsa);
        ASSERT_FALSE(r.failed);
        // QString() equals an optional that holds an empty text, not nullopt. A file without times
        // thus yields an empty time, whereas a failed read yields no value at all.
        EXPECT_EQ(r.acqTimeText, c.expected);
    }
}

TEST_F(SpectrumFilesTest, EmsaKeepsEveryCharacterOfLongAndUnterminatedLines)
{
    // Last line without a line end, and a data line far longer than 99 characters.
    QByteArray longLine;
    // Ten pieces of 16 characters make a line of 160.
    for (int i = 0; i < 10; ++i)
        longLine += "      1234567.0,";
    // Twelve points are declared but eleven are present: ten in the long line and one in the last
    // line, which has no line end. The last number must reach channel 10, and channel 11 is filled
    // with 0.
    const QByteArray f = "#NPOINTS : 12\n#NCOLUMNS : 10\n#XPERCHAN : 0.01\n#SPECTRUM :\n" + longLine +
                         "\n123";
    const SpectrumReadResult r = Read(f, SpectrumFormat::Emsa);
    ASSERT_FALSE(r.failed);
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(ImportedSpectrum[i], 1234567.0) << i;
    EXPECT_EQ(ImportedSpectrum[10], 123.0);

    // A Ctrl-Z after the last line ends the text (DOS-era writers add one).
    SetOldImport();
    // The control character stands on a line of its own. Were it taken as data, it would be text
    // that is not a number and the read would fail.
    ASSERT_FALSE(Read(f + "\r\n\x1A", SpectrumFormat::Emsa).failed);
    EXPECT_EQ(ImportedSpectrum[10], 123.0);
    EXPECT_EQ(ImportedSpectrum[11], 0.0);
}

TEST_F(SpectrumFilesTest, EmsaPointCountsAreClamped)
{
    // Values start at 1, so channel i holds i + 1 and a missing value, which reads as 0, cannot be
    // mistaken for data.
    auto values = [](int n) {
        QByteArrayList d;
        for (int i = 0; i < n; ++i)
            d << QByteArray::number(i + 1);
        return d;
    };
    // The count and the filled channels are separate because they can differ. A declared 100 with
    // 50 lines keeps a count of 100 and fills 50 channels; 8192 and 1e30 are cut to 4096; a
    // negative number becomes 0 and the read still succeeds.
    struct Case {
        const char* nPoints;
        int dataLines;
        float count;
        int filled;  // channels holding file data; all others 0
    } cases[] = {
        {"8192", 8192, 4096.0f, 4096},
        {"1e30", 5000, 4096.0f, 4096},
        {"-5", 3, 0.0f, 0},
        {"100", 50, 100.0f, 50},  // truncated file: the missing channels are 0, not old data
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.nPoints);
        SetOldImport();
        const SpectrumReadResult r =
            Read(Emsa({QByteArray("#NPOINTS : ") + c.nPoints, "#NCOLUMNS : 1", "#XPERCHAN : 0.01"},
                      values(c.dataLines)),
                 SpectrumFormat::Emsa);
        ASSERT_FALSE(r.failed);
        EXPECT_EQ(ImportedChannelCount, c.count);
        EXPECT_EQ(r.y.size(), static_cast<qsizetype>(c.count));
        // Runs over the whole import array and not just the declared channels, so leftovers of the
        // old import behind the new data are caught as well.
        for (int i = 0; i < kImportChannels; ++i)
            ASSERT_EQ(ImportedSpectrum[i], i < c.filled ? i + 1.0 : 0.0) << i;
    }
}

TEST_F(SpectrumFilesTest, EmsaLinesWithFewerOrMissingColumnsTakeTheValuesPresent)
{
    // No "#NCOLUMNS": one value a line. Short lines and blank lines add only what they hold.
    const SpectrumReadResult r =
        Read(Emsa({"#NPOINTS : 6", "#XPERCHAN : 0.01"}, {"1", "", "2, 99", "3"}), SpectrumFormat::Emsa);
    ASSERT_FALSE(r.failed);
    // The 99 in the line "2, 99" is beyond the single column and is dropped, while the blank line
    // takes up no channel, so 3 lands in channel 2.
    EXPECT_EQ(ImportedSpectrum[0], 1.0);
    EXPECT_EQ(ImportedSpectrum[1], 2.0);
    EXPECT_EQ(ImportedSpectrum[2], 3.0);

    // Five columns are declared, but the second line holds two values. The trailing commas must
    // not add empty values, and the end mark must not be read as data.
    SetOldImport();
    const SpectrumReadResult r5 = Read(Emsa({"#NPOINTS : 7", "#NCOLUMNS : 5", "#XPERCHAN : 0.01"},
                                            {"1, 2, 3, 4, 5,", "6, 7,", "#ENDOFDATA :"}),
                                       SpectrumFormat::Emsa);
    ASSERT_FALSE(r5.failed);
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(ImportedSpectrum[i], i + 1.0);
    EXPECT_EQ(ImportedSpectrum[7], 0.0);
}

TEST_F(SpectrumFilesTest, UnreadableEmsaFilesFailAndKeepThePreviousImport)
{
    QByteArray garbage;
    // 37 is odd, so i * 37 modulo 256 runs through all 256 byte values, zero bytes and both
    // line-end characters included, before it repeats; 3000 bytes cover that cycle more than
    // eleven times.
    for (int i = 0; i < 3000; ++i)
        garbage += static_cast<char>((i * 37) & 0xFF);
    // This header is valid in itself, so the cases that use it can fail only through their data.
    const QByteArrayList header = {"#NPOINTS : 3", "#NCOLUMNS : 1", "#XPERCHAN : 0.01"};
    // The last case has a single X value. Without a declared width, the width is the difference of
    // the second and third X, so there is nothing to derive it from.
    struct Case {
        const char* what;
        QByteArray file;
    } cases[] = {
        {"empty file", QByteArray()},
        {"binary garbage", garbage},
        {"no #SPECTRUM", "#NPOINTS : 3\n#XPERCHAN : 0.01\n1\n2\n3\n"},
        {"text in the data", Emsa(header, {"1", "abc", "3"})},
        {"NaN", Emsa(header, {"1", "nan", "3"})},
        {"infinity", Emsa(header, {"1", "inf", "3"})},
        {"beyond float", Emsa(header, {"1", "1e999", "3"})},
        {"header not a number", Emsa({"#NPOINTS : many", "#XPERCHAN : 0.01"}, {"1"})},
        {"no channel width", Emsa({"#NPOINTS : 3", "#NCOLUMNS : 1"}, {"1", "2", "3"})},
        {"negative width", Emsa({"#NPOINTS : 3", "#XPERCHAN : -0.01"}, {"1", "2", "3"})},
        {"width of a lone X value", Emsa({"#NPOINTS : 1", "#DATATYPE : XY"}, {"0.5, 3"})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetOldImport();
        const SpectrumReadResult r = Read(c.file, SpectrumFormat::Emsa);
        EXPECT_TRUE(r.failed);
        EXPECT_TRUE(OldImportKept());
        // Both stay without a value, so a refused file does not overwrite the beam energy and
        // acquisition time already entered.
        EXPECT_FALSE(r.primEnergyText.has_value());
        EXPECT_FALSE(r.acqTimeText.has_value());
        // Nothing to show: the chart, its title and panel keep the previous import, and
        // neither the simulation's grid nor the import's scale and extension change.
        EXPECT_TRUE(r.y.isEmpty());
        EXPECT_TRUE(r.seriesTitle.isEmpty());
        EXPECT_TRUE(r.panelText.isEmpty());
        EXPECT_FLOAT_EQ(ChannelWidthKeV, 0.01f);
        EXPECT_EQ(ImportedSpectrumScale, 2.5);
        EXPECT_EQ(ImportedFileExtension, QStringLiteral("old"));
    }
    EXPECT_EQ(UnreadableSpectrumText(), QStringLiteral("Keine lesbare Spektrendatei!"));
    EXPECT_EQ(UnreadableSpectrumCaption(), QStringLiteral("Fehler"));
}

TEST_F(SpectrumFilesTest, OversizedTextIsRefused)
{
    QByteArray f = Emsa({"#NPOINTS : 1", "#XPERCHAN : 0.01"}, {"1"});
    // Blanks after valid contents exceed the limit by the length of the file itself. The contents
    // would be readable, so the size is the reason for the refusal. The bytes are passed directly
    // and do not go through the disk.
    f += QByteArray(kMaxTextFileBytes, ' ');
    const SpectrumReadResult r = ReadSpectrumBytes(f, {QStringLiteral("big.msa"), 1, false, "20"});
    EXPECT_TRUE(r.failed);
    EXPECT_TRUE(OldImportKept());
}

// ---- choosing the file ---------------------------------------------------------------------

TEST_F(SpectrumFilesTest, MissingFileChangesNothing)
{
    const SpectrumReadResult r =
        ReadSpectrumFile({dir.filePath(QStringLiteral("08.msa")), 1, true, QStringLiteral("20")});
    // A missing file is reported apart from an unreadable one: fileMissing is set and failed is
    // not, so a caller can tell the two outcomes apart.
    EXPECT_TRUE(r.fileMissing);
    EXPECT_FALSE(r.failed);
    EXPECT_TRUE(OldImportKept());
    EXPECT_EQ(ImportedFileExtension, QStringLiteral("old"));
    EXPECT_EQ(ImportedSpectrumScale, 2.5);
}

TEST_F(SpectrumFilesTest, AFolderOrPipeInPlaceOfTheFileFails)
{
    // The path exists, so fileMissing must stay false, but there is nothing to read in a folder
    // and the read fails.
    QDir(dir.path()).mkdir(QStringLiteral("x.spc"));
    const SpectrumReadResult r =
        ReadSpectrumFile({dir.filePath(QStringLiteral("x.spc")), 2, false, QStringLiteral("20")});
    EXPECT_FALSE(r.fileMissing);
    EXPECT_TRUE(r.failed);
    EXPECT_TRUE(OldImportKept());

    // A named pipe without a writer would block a reader that opened it.
    const QString pipe = dir.filePath(QStringLiteral("p.msa"));
    // Asserted, because without the pipe the path would count as a missing file and the next check
    // would fail for a misleading reason. A reader that opened the pipe would hang here instead of
    // returning.
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    EXPECT_TRUE(ReadSpectrumFile({pipe, 1, false, QStringLiteral("20")}).failed);
    EXPECT_TRUE(OldImportKept());
}

TEST_F(SpectrumFilesTest, UnknownFilterIndexReadsNothingButCompletes)
{
    const QString path = Write(QStringLiteral("a.msa"), EmsaGaussian());
    // The four formats use the indexes 1 to 4, so 5 selects no reader. The call still completes:
    // it returns the 1234 channels of the old import for the chart and resets the scale to 1.0,
    // while the extension remains "old".
    const SpectrumReadResult r = ReadSpectrumFile({path, 5, false, QStringLiteral("20")});
    EXPECT_FALSE(r.failed);
    EXPECT_TRUE(OldImportKept());
    EXPECT_EQ(ImportedFileExtension, QStringLiteral("old"));
    EXPECT_EQ(r.y.size(), static_cast<qsizetype>(kOldCount));
    EXPECT_EQ(ImportedSpectrumScale, 1.0);
}

TEST_F(SpectrumFilesTest, NamesOfTheImportedFile)
{
    // Names up to 14 characters are kept whole, and this one has exactly 14. The next has 15 and
    // is cut to its first 11 characters plus two dots.
    EXPECT_EQ(ImportSeriesTitle(QStringLiteral("abcdefghij.msa")), QStringLiteral("abcdefghij.msa"));
    EXPECT_EQ(ImportSeriesTitle(QStringLiteral("abcdefghijk.msa")), QStringLiteral("abcdefghijk.."));
    const QString path = Write(QStringLiteral("Steel sample 12.EMSA"), EmsaGaussian());
    const SpectrumReadResult r = ReadSpectrumFile({path, 1, false, QStringLiteral("20")});
    EXPECT_EQ(r.panelText, QStringLiteral("Steel sample 12.EMSA"));
    EXPECT_EQ(r.seriesTitle, QStringLiteral("Steel sampl.."));
    // The stored extension is cut to three characters and keeps its case, so "EMSA" becomes "EMS".
    EXPECT_EQ(ImportedFileExtension, QStringLiteral("EMS"));
    EXPECT_TRUE(SpectrumOpenFilter().startsWith(QStringLiteral("EMSA spectra code |*.EMSA; *.MSA;")));
}

// ---- SPC writer and reader -----------------------------------------------------------------

TEST_F(SpectrumFilesTest, SpcRecordHoldsTheFieldsOfTheLayout)
{
    // Checks the record byte by byte, so a field that moves or changes its type is noticed here
    // even if the program's own reader would move along with it. Text areas are checked for their
    // padding too: some are filled with blanks, others with zero bytes.
    SpcWriteInput in = SpcInput();
    const std::vector<int> z = {26, 42, 79};
    in.specimenZ = z;
    const QByteArray b = BuildSpcRecord(in);
    // Fatal, because the checks below read at fixed offsets without a bounds check.
    ASSERT_EQ(b.size(), 20994);

    EXPECT_EQ(FloatAt(b, 0x0000), 0.70f);
    EXPECT_EQ(FloatAt(b, 0x0004), 3.2f);
    // The field holds eight characters, so "Fe sample" loses its last letter here; the longer
    // field at 0x4F00 holds the whole name.
    EXPECT_EQ(b.mid(0x0008, 8), QByteArray("Fe sampl"));
    EXPECT_EQ(Int16At(b, 0x0010), 2025);
    EXPECT_EQ(b[0x0012], 7);   // day
    EXPECT_EQ(b[0x0013], 3);   // month
    EXPECT_EQ(b[0x0014], 35);  // minute
    EXPECT_EQ(b[0x0015], 14);  // hour
    EXPECT_EQ(b[0x0016], 0);
    EXPECT_EQ(b[0x0017], 21);  // second
    EXPECT_EQ(Int32At(b, 0x0018), 20994);
    // 3840 is 0x0F00, where the channels start. 4096 channels of 4 bytes take 0x4000 bytes and end
    // at 0x4F00, the offset of the next text field.
    EXPECT_EQ(Int32At(b, 0x001C), 3840);
    EXPECT_EQ(Int16At(b, 0x0020), 4096);
    EXPECT_EQ(b.mid(0x0022, 30), QByteArray(30, ' '));
    // Building the array from a plain char pointer stops at the first zero byte, so this also
    // checks that the text is terminated.
    EXPECT_EQ(QByteArray(b.constData() + 0x0040), QByteArray("Fe"));
    EXPECT_EQ(QByteArray(b.constData() + 0x0068), QByteArray("Orvane simulated spectrum"));
    EXPECT_EQ(b.mid(0x0140, 14), QByteArray(14, '\0'));
    EXPECT_EQ(b.mid(0x014E, 50), QByteArray(50, ' '));
    EXPECT_EQ(Int32At(b, 0x0180), 10);  // eV per channel
    EXPECT_EQ(Int16At(b, 0x0184), 10);
    EXPECT_EQ(Int16At(b, 0x0186), 4);
    EXPECT_EQ(FloatAt(b, 0x0188), 20.0f);
    EXPECT_EQ(Int32At(b, 0x018C), 1010);  // the peak: 1000 + 10 + 0.75, truncated
    EXPECT_EQ(Int32At(b, 0x0190), 640);   // at 6.4 keV
    EXPECT_EQ(FloatAt(b, 0x0198), 100.0f);
    // 4096 channels of 0.01 keV reach 40.96 keV, above the 15.5 keV beam, so the beam energy is
    // the smaller value here.
    EXPECT_EQ(FloatAt(b, 0x01C4), 15.5f);  // min(E0, 40.96 keV)
    EXPECT_EQ(FloatAt(b, 0x01C8), 100.0f);
    EXPECT_EQ(FloatAt(b, 0x01CC), 10.0f);
    EXPECT_EQ(FloatAt(b, 0x01D0), 40.0f);  // take-off
    EXPECT_EQ(FloatAt(b, 0x01D4), 1.0f);
    EXPECT_EQ(FloatAt(b, 0x01D8), 130.0f);
    EXPECT_EQ(Int32At(b, 0x01DC), 1001);  // gold contact
    EXPECT_EQ(FloatAt(b, 0x01E4), 0.04f);
    EXPECT_EQ(FloatAt(b, 0x01E8), 8.0f);
    // The expected value is formed by the same float multiplication as in the record; a literal
    // 0.005f might differ in the last bit and fail an exact comparison.
    EXPECT_EQ(FloatAt(b, 0x01EC), 5.0f * 0.001f);
    EXPECT_EQ(FloatAt(b, 0x01F0), 0.05f);
    EXPECT_EQ(FloatAt(b, 0x01F4), 3.0f * 0.1f);
    EXPECT_EQ(FloatAt(b, 0x0200), 40.0f);  // the detector's elevation: the take-off again
    EXPECT_EQ(FloatAt(b, 0x0204), 0.6055f);
    EXPECT_EQ(FloatAt(b, 0x020C), 6.0f);
    EXPECT_EQ(FloatAt(b, 0x0210), 3.0f);
    EXPECT_EQ(FloatAt(b, 0x0214), 15.5f);
    EXPECT_EQ(FloatAt(b, 0x0218), 1.0f * 0.3f);
    EXPECT_EQ(b.mid(0x021C, 36), QByteArray(36, ' '));
    EXPECT_EQ(b.mid(0x0258, 38), QByteArray(38, ' '));
    EXPECT_EQ(b.mid(0x0520, 30), QByteArray(30, ' '));
    EXPECT_EQ(b.mid(0x08A0, 12), QByteArray(12, ' '));
    EXPECT_EQ(Int32At(b, 0x0940), 1);
    EXPECT_EQ(b[0x094C], '1');
    EXPECT_EQ(b.mid(0x094D, 49), QByteArray(49, ' '));
    EXPECT_EQ(b.mid(0x0CAA, 598), QByteArray(598, ' '));
    EXPECT_EQ(Int32At(b, 0x0F00), 0);  // channel 0 carries no counts
    EXPECT_EQ(Int32At(b, 0x0F00 + 4 * 640), 1010);
    // The last channel the record holds. The input goes on to index 5999, and that part must not
    // spill into the text that follows the channels.
    EXPECT_EQ(Int32At(b, 0x0F00 + 4 * 4095), GaussCounts(40.95));
    EXPECT_EQ(b.mid(0x4F00, 256), QByteArray("Fe sample").leftJustified(256, ' '));
    EXPECT_EQ(FloatAt(b, 0x5100), 100.0f);
    EXPECT_EQ(b.mid(0x5104, 60), QByteArray(60, ' '));
    EXPECT_EQ(Int16At(b, 0x5140), 3);
    EXPECT_EQ(Int16At(b, 0x5142), 26);
    EXPECT_EQ(Int16At(b, 0x5144), 42);
    EXPECT_EQ(Int16At(b, 0x5146), 79);
    EXPECT_EQ(Int16At(b, 0x51A2), 1);  // K lines
    EXPECT_EQ(Int16At(b, 0x51A4), 2);  // L lines
    EXPECT_EQ(Int16At(b, 0x51A6), 3);  // M lines
    EXPECT_EQ(b.mid(0x51A8), QByteArray(20994 - 0x51A8, '\0'));
}

TEST_F(SpectrumFilesTest, SpcRecordVariants)
{
    // No specimen: element count 0. 1 eV channels: eV per channel 1, E0 limited to 4.096 keV.
    SpcWriteInput in = SpcInput();
    // The channels now end at 4096 * 0.001 = 4.096 keV, below the 15.5 keV beam, so the other side
    // of the minimum is taken.
    in.channelWidthKeV = 0.001f;
    const QByteArray b = BuildSpcRecord(in);
    EXPECT_EQ(Int16At(b, 0x5140), 0);
    EXPECT_EQ(Int32At(b, 0x0180), 1);
    EXPECT_EQ(FloatAt(b, 0x01C4), 4.096f);

    // Atomic numbers 79, 28 and 13 have codes of their own; 14 stands for a contact without one
    // and gives 0.
    struct Contact {
        float z;
        int code;
    } contacts[] = {{79.0f, 1001}, {28.0f, 1002}, {13.0f, 1003}, {14.0f, 0}};
    for (const Contact& c : contacts) {
        in.detectorParams[1] = c.z;
        EXPECT_EQ(Int32At(BuildSpcRecord(in), 0x01DC), c.code);
    }

    // Contents a 32-bit channel cannot hold are clamped, negative ones are 0 (readers take
    // the channels as unsigned); the first of equal maxima counts.
    std::vector<double> s(4096, 0.0);
    // NaN needs a case of its own, since it compares false with either limit and would slip
    // through a plain clamp. It must become 0.
    s[1] = std::numeric_limits<double>::quiet_NaN();
    s[2] = 1e12;
    s[3] = -5.7;
    s[4] = -1e12;
    s[5] = 1e12;
    in.spectrum = s;
    const QByteArray c = BuildSpcRecord(in);
    EXPECT_EQ(Int32At(c, 0x0F00 + 4), 0);
    EXPECT_EQ(Int32At(c, 0x0F00 + 8), std::numeric_limits<std::int32_t>::max());
    EXPECT_EQ(Int32At(c, 0x0F00 + 12), 0);
    EXPECT_EQ(Int32At(c, 0x0F00 + 16), 0);
    // Channels 2 and 5 are both clamped to the same largest value, so the peak position below is 2
    // and not 5.
    EXPECT_EQ(Int32At(c, 0x018C), std::numeric_limits<std::int32_t>::max());
    EXPECT_EQ(Int32At(c, 0x0190), 2);

    // A short spectrum counts as zeros beyond its end.
    std::vector<double> shortSpectrum(10, 3.0);
    // Index 9 is the last element present. The record keeps its 4096 channels, so index 10 is
    // still a valid channel to ask for.
    in.spectrum = shortSpectrum;
    const QByteArray d = BuildSpcRecord(in);
    EXPECT_EQ(Int32At(d, 0x0F00 + 4 * 9), 3);
    EXPECT_EQ(Int32At(d, 0x0F00 + 4 * 10), 0);
}

TEST_F(SpectrumFilesTest, SpcWrittenAndReadBackGivesTheSameSpectrum)
{
    SpcWriteInput in = SpcInput();
    // The measured spectrum on the chart keeps its own grid through an export.
    ImportedChannelWidthKeV = 0.02f;
    // The width of the import was set to 0.02 just before, while the exported grid is 0.01. An
    // export that stored its own grid in the import variable would therefore be seen below.
    const SpcWriteResult w = WriteSpcSpectrum(in);
    ASSERT_TRUE(w.ok) << w.errorText.toStdString();
    EXPECT_EQ(QFileInfo(in.fileName).size(), 20994);
    EXPECT_EQ(ImportedChannelWidthKeV, 0.02f);
    orvane::registry::Registry reg;
    ASSERT_TRUE(reg.openKey(QLatin1String(orvane::registry::kProgramKey), false));
    EXPECT_EQ(reg.readString(QStringLiteral("LastSpectrum")), in.fileName);

    // Puts an offset of -0.1 and other old values in place before the file is read back, so the
    // expected numbers must come from the file.
    SetOldImport();
    const SpectrumReadResult r = ReadSpectrumFile({in.fileName, 2, false, QStringLiteral("20")});
    ASSERT_FALSE(r.failed);
    EXPECT_EQ(ImportedChannelCount, 4096.0f);
    EXPECT_FLOAT_EQ(ImportedChannelWidthKeV, 0.01f);
    EXPECT_EQ(ImportedOffsetKeV, 0.0f);  // the file's start energy, never the previous offset
    for (int i = 0; i < 4096; ++i)
        ASSERT_EQ(ImportedSpectrum[i], std::trunc(simulated[i])) << i;
    EXPECT_EQ(ImportedSpectrum[4096], 0.0);
    EXPECT_EQ(r.acqTimeText, QStringLiteral("100"));
    // The decimals are kept here, unlike the EMSA reader, which cuts the beam energy to whole kV.
    EXPECT_EQ(r.primEnergyText, QStringLiteral("15.5"));
    EXPECT_EQ(ImportedFileExtension, QStringLiteral("spc"));
}

// The record decoded by the published SPC layout, independently of this program's reader:
// what other programs see of an exported spectrum.
TEST_F(SpectrumFilesTest, SpcRecordReadByThePublishedLayout)
{
    SpcWriteInput in = SpcInput();
    in.primEnergyText = QStringLiteral("20");
    const QByteArray b = BuildSpcRecord(in);
    EXPECT_EQ(FloatAt(b, 0x0000), 0.70f);         // fVersion
    // The channels are found below through this stored offset rather than through a constant, as
    // another program would find them.
    const int dataStart = Int32At(b, 0x001C);     // dataStart
    const int numPts = Int16At(b, 0x0020);        // numPts
    const int evPerChan = Int32At(b, 0x0180);     // evPerChan
    const float startEnergy = FloatAt(b, 0x01C0); // startEnergy
    EXPECT_EQ(dataStart, 3840);
    EXPECT_EQ(numPts, 4096);
    EXPECT_EQ(evPerChan, 10);
    EXPECT_EQ(startEnergy, 0.0f);
    EXPECT_EQ(FloatAt(b, 0x0214), 20.0f);         // kV
    EXPECT_EQ(FloatAt(b, 0x01CC), 10.0f);         // tilt
    EXPECT_EQ(FloatAt(b, 0x01D0), 40.0f);         // takeoff
    EXPECT_EQ(FloatAt(b, 0x01FC), 0.0f);          // azimuth
    EXPECT_EQ(FloatAt(b, 0x0200), 40.0f);         // elevation
    EXPECT_EQ(Int16At(b, 0x027E), 0);             // numElem
    EXPECT_EQ(Int16At(b, 0x5140), 0);

    // Reads unsigned, so a negative count stored as it is would appear here as a number above two
    // thousand million. dataStart comes from the first record and also serves the second one,
    // because the builder puts the channels at the same place in both.
    auto channel = [&](const QByteArray& rec, int k) {
        std::uint32_t v;
        std::memcpy(&v, rec.constData() + dataStart + 4 * k, 4);
        return v;
    };
    // The apex between 6.0 and 6.8 keV lies at Fe K-alpha1 (xraylib: 6.4039 keV).
    int apex = 600;
    // The strict comparison keeps the first of equal maxima. The apex is channel 640, or 6.40 keV,
    // which is 0.0039 keV from the line and thus within the one channel of 0.010 keV allowed.
    for (int k = 600; k <= 680; ++k)
        if (channel(b, k) > channel(b, apex))
            apex = k;
    EXPECT_NEAR(apex * evPerChan / 1000.0 + startEnergy, 6.4039, 0.010);

    // A composed specimen: the element list in both places.
    const std::vector<int> z = {26, 28};
    in.specimenZ = z;
    // Works on a copy, so the spectrum the fixture built stays as it was.
    std::vector<double> s = simulated;
    s[100] = -5.5;
    // The value fits a 32-bit channel and is larger than the iron peak, so the peak fields must
    // move from channel 640 to channel 101.
    s[101] = 1.2e8;
    in.spectrum = s;
    const QByteArray c = BuildSpcRecord(in);
    EXPECT_EQ(Int16At(c, 0x027E), 2);
    EXPECT_EQ(static_cast<std::uint16_t>(Int16At(c, 0x0280)), 26);
    EXPECT_EQ(static_cast<std::uint16_t>(Int16At(c, 0x0282)), 28);
    EXPECT_EQ(Int16At(c, 0x0284), 0);
    EXPECT_EQ(Int16At(c, 0x5140), 2);
    EXPECT_EQ(Int16At(c, 0x5142), 26);
    EXPECT_EQ(Int16At(c, 0x5144), 28);
    // Counts as unsigned readers see them.
    EXPECT_EQ(channel(c, 100), 0u);
    EXPECT_EQ(channel(c, 101), 120000000u);
    EXPECT_EQ(Int32At(c, 0x018C), 120000000);
    EXPECT_EQ(Int32At(c, 0x0190), 101);
}

// An exported spectrum taken at 40 degrees take-off says 40 wherever a reader looks for the
// angle: as take-off (0x01D0) and as the detector's elevation (0x0200), which HyperSpy
// takes; the project's own reader gets the spectrum back unchanged.
TEST_F(SpectrumFilesTest, SpcExportKeepsTheTakeOffAngleForEveryReader)
{
    // The three angles are exact in a float, so the stored fields can be compared without a
    // tolerance.
    for (const float takeOff : {40.0f, 35.0f, 18.5f}) {
        SCOPED_TRACE(takeOff);
        SpcWriteInput in = SpcInput();
        in.takeOffAngle = takeOff;
        // The same file name is used in each round, so from the second round on this also covers
        // writing over an existing export.
        ASSERT_TRUE(WriteSpcSpectrum(in).ok);
        QFile f(in.fileName);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QByteArray b = f.readAll();
        EXPECT_EQ(FloatAt(b, 0x01D0), takeOff);
        EXPECT_EQ(FloatAt(b, 0x0200), takeOff);
        EXPECT_EQ(FloatAt(b, 0x01CC), 10.0f);  // the tilt stays apart

        // The angle must not influence what is read back: the width, the counts and the live time
        // are the same in the three rounds.
        SetOldImport();
        const SpectrumReadResult r = ReadSpectrumFile({in.fileName, 2, false, QStringLiteral("20")});
        ASSERT_FALSE(r.failed);
        EXPECT_FLOAT_EQ(ImportedChannelWidthKeV, 0.01f);
        for (int i = 0; i < 4096; ++i)
            ASSERT_EQ(ImportedSpectrum[i], std::trunc(simulated[i])) << i;
        EXPECT_EQ(r.acqTimeText, QStringLiteral("100"));
    }
}

// The same export read by HyperSpy, where it is installed (Debian: python3-hyperspy); the
// test is skipped elsewhere. HyperSpy takes the elevation from 0x0200, the stage tilt from
// 0x01CC, the beam energy from 0x0214 and the channels from the data offset.
TEST_F(SpectrumFilesTest, SpcExportReadByHyperSpy)
{
    SpcWriteInput in = SpcInput();
    in.primEnergyText = QStringLiteral("20");
    ASSERT_TRUE(WriteSpcSpectrum(in).ok);
    // Exit code 77 is this script's own sign that HyperSpy cannot be imported. An error while
    // loading the file ends Python with another code, so a file HyperSpy rejects fails the test
    // instead of skipping it. The eight values come out on one line, separated by blanks.
    static const char* script =
        "import sys\n"
        "try:\n"
        "    import hyperspy.api as hs\n"
        "except Exception:\n"
        "    sys.exit(77)\n"
        "s = hs.load(sys.argv[1])\n"
        "sem = s.metadata.Acquisition_instrument.SEM\n"
        "ax = s.axes_manager.signal_axes[0]\n"
        "print(sem.Detector.EDS.elevation_angle, sem.Stage.tilt_alpha, sem.beam_energy,\n"
        "      sem.Detector.EDS.live_time, s.data.shape[0], int(s.data[640]), ax.scale, ax.offset)\n";
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Selects a matplotlib backend that draws without a display, so the import also works on a
    // machine without a screen.
    env.insert(QStringLiteral("MPLBACKEND"), QStringLiteral("Agg"));
    env.insert(QStringLiteral("HOME"), dir.path());  // HyperSpy keeps its settings there
    // The system's interpreter first: the Debian package installs for it, whatever other
    // python3 comes first on the PATH.
    QByteArray output;
    for (const QString& interpreter : {QStringLiteral("/usr/bin/python3"), QStringLiteral("python3")}) {
        QProcess python;
        python.setProcessEnvironment(env);
        python.start(interpreter, {QStringLiteral("-c"), QLatin1String(script), in.fileName});
        // An interpreter that does not exist or does not start within ten seconds is passed over
        // in favour of the next one.
        if (!python.waitForStarted(10000))
            continue;
        // Two minutes, because a first import of a large Python package can be slow. Running out
        // of time is a failure, not a reason to skip.
        ASSERT_TRUE(python.waitForFinished(120000));
        if (python.exitStatus() == QProcess::NormalExit && python.exitCode() == 77)
            continue;
        // Reached when HyperSpy was imported, so any other non-zero code is a real failure;
        // Python's own error text is shown with it.
        ASSERT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
        output = python.readAllStandardOutput();
        break;
    }
    // The output stays empty when neither interpreter got past the two continue branches. A
    // successful run prints its values and leaves the loop.
    if (output.isEmpty())
        GTEST_SKIP() << "HyperSpy is not installed";
    // simplified() removes the line end and joins runs of blanks, so the split yields exactly one
    // entry for each printed value.
    const QStringList v = QString::fromUtf8(output).simplified().split(QLatin1Char(' '));
    ASSERT_EQ(v.size(), 8) << v.join(QLatin1Char(' ')).toStdString();
    EXPECT_EQ(v[0].toDouble(), 40.0);   // elevation angle = the take-off
    EXPECT_EQ(v[1].toDouble(), 10.0);   // stage tilt
    EXPECT_EQ(v[2].toDouble(), 20.0);   // beam energy, kV
    EXPECT_EQ(v[3].toDouble(), 100.0);  // live time, s
    EXPECT_EQ(v[4].toInt(), 4096);
    EXPECT_EQ(v[5].toInt(), static_cast<int>(std::trunc(simulated[640])));  // the Fe K-alpha apex
    EXPECT_DOUBLE_EQ(v[6].toDouble(), 0.01);
    EXPECT_EQ(v[7].toDouble(), 0.0);
}

// Channel 0 of an SPC file lies at the file's start energy, whatever was imported before.
TEST_F(SpectrumFilesTest, SpcStartEnergyIsTheImportOffset)
{
    SpcWriteInput in = SpcInput();
    QByteArray b = BuildSpcRecord(in);
    // Patches the finished record, since the writer itself stores a start energy of 0. Together
    // with 5 eV per channel, channel 100 lies at -0.15 + 100 * 0.005 = 0.35 keV.
    SetFloat(b, 0x01C0, -0.15f);
    SetInt32(b, 0x0180, 5);
    SpectrumReadResult r = Read(b, SpectrumFormat::Spc);
    ASSERT_FALSE(r.failed);
    EXPECT_FLOAT_EQ(ImportedChannelWidthKeV, 0.005f);
    EXPECT_FLOAT_EQ(ImportedOffsetKeV, -0.15f);
    ASSERT_FALSE(r.x.isEmpty());
    EXPECT_FLOAT_EQ(r.x[0], -0.15f);
    EXPECT_NEAR(r.x[100], 0.35, 1e-6);

    // An EMSA import from -0.2 keV, then a file this program wrote: plotted from 0.
    r = Read(Emsa({"#NPOINTS : 3", "#XPERCHAN : 0.01", "#OFFSET : -0.2"}, {"1", "2", "3"}),
             SpectrumFormat::Emsa);
    ASSERT_FALSE(r.failed);
    EXPECT_FLOAT_EQ(ImportedOffsetKeV, -0.2f);
    // Built anew from the input, so it has none of the patches made above: its start energy is 0
    // and must replace the -0.2 keV of the EMSA file.
    r = Read(BuildSpcRecord(in), SpectrumFormat::Spc);
    ASSERT_FALSE(r.failed);
    EXPECT_EQ(ImportedOffsetKeV, 0.0f);
    EXPECT_EQ(r.x[0], 0.0);
}

TEST_F(SpectrumFilesTest, FailedSpcWriteChangesNothing)
{
    SpcWriteInput in = SpcInput();
    // The parent folders do not exist, and the writer must report that rather than create them.
    in.fileName = dir.filePath(QStringLiteral("missing/folder/x.spc"));
    const SpcWriteResult w = WriteSpcSpectrum(in);
    EXPECT_FALSE(w.ok);
    EXPECT_TRUE(w.errorText.contains(in.fileName));
    EXPECT_FALSE(QFileInfo::exists(in.fileName));
    EXPECT_EQ(ImportedChannelWidthKeV, kOldWidth);
    orvane::registry::Registry reg;
    // Accepts both outcomes that mean nothing was stored: the key is missing altogether, or it
    // exists without this value. The second test runs only if the key could be opened.
    EXPECT_FALSE(reg.openKey(QLatin1String(orvane::registry::kProgramKey), false) &&
                 reg.valueExists(QStringLiteral("LastSpectrum")));

    // The target name is taken by a folder, so the file cannot be put in its place.
    QDir(dir.path()).mkdir(QStringLiteral("folder.spc"));
    in.fileName = dir.filePath(QStringLiteral("folder.spc"));
    EXPECT_FALSE(WriteSpcSpectrum(in).ok);
}

// An export that fails says why, in the user's language, and leaves the old file.
TEST_F(SpectrumFilesTest, FailedSpcWriteSaysWhy)
{
    SpcWriteInput in = SpcInput();
    in.fileName = dir.filePath(QStringLiteral("spec.spc"));
    // This first export creates the good file that the failing ones below must leave alone.
    ASSERT_TRUE(WriteSpcSpectrum(in).ok);
    const struct {
        int error;
        bool german;
        const char* reason;
    } cases[] = {
        {ENOSPC, false, "\rReason: no space is left on the disk."},
        {EFBIG, false, "\rReason: the file would exceed the file-size limit."},
        {EACCES, true, "\rGrund: keine Schreibberechtigung für diesen Ordner oder diese Datei."},
    };
    for (const auto& c : cases) {
        in.german = c.german;
        // Makes the next write fail with the given error code. It is cleared right after the
        // single call, before any check, so no later write in this process inherits the failure.
        orvane::sys::setWriteFailureForTests(c.error);
        const SpcWriteResult w = WriteSpcSpectrum(in);
        orvane::sys::setWriteFailureForTests(0);
        EXPECT_FALSE(w.ok);
        const QString first = c.german ? QStringLiteral("Die Datei \"%1\" kann nicht angelegt werden.")
                                       : QStringLiteral("Cannot create file \"%1\".");
        // The message is the sentence with the file name followed directly by the reason, which
        // starts with a carriage return as its line break.
        EXPECT_EQ(w.errorText, first.arg(in.fileName) + QString::fromUtf8(c.reason));
        EXPECT_EQ(QFileInfo(in.fileName).size(), 20994);
    }
    // The pattern also matches names that continue after the extension, so a temporary file left
    // beside the target by a failed write would be found.
    EXPECT_EQ(QDir(dir.path()).entryList({QStringLiteral("spec.spc*")}, QDir::Files),
              QStringList({QStringLiteral("spec.spc")}));
}

TEST_F(SpectrumFilesTest, SpcWriteSucceedsWhenTheSettingsStoreCannotBeWritten)
{
    // The settings store is a folder: the registry write fails and is ignored.
    QDir(dir.path()).mkdir(QStringLiteral("store"));
    // Replaces the store set in SetUp; TearDown resets it. The last file name is only a
    // convenience, so failing to store it must not turn a finished export into an error.
    orvane::registry::setStorageFile(dir.filePath(QStringLiteral("store")));
    SpcWriteInput in = SpcInput();
    EXPECT_TRUE(WriteSpcSpectrum(in).ok);
    EXPECT_EQ(QFileInfo(in.fileName).size(), 20994);
}

TEST_F(SpectrumFilesTest, SpcHeadersThatLieFailOrAreClamped)
{
    SpcWriteInput in = SpcInput();
    const QByteArray good = BuildSpcRecord(in);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // The file is made by a function, so a case can patch its own copy of the good record. For the
    // two optional values, nullopt means that nothing is set, while an empty text means that the
    // file gives no usable time.
    struct Case {
        const char* what;
        std::function<QByteArray()> file;
        bool fails;
        float count;
        std::optional<QString> acq;
        std::optional<QString> e0;
    };
    // The size that matters is header plus declared channels: 3840 + 4 * 4096 bytes less one
    // fails, while 3840 + 400 bytes with a count of 100 is read although the rest of the record is
    // missing. A NaN or negative live time gives an empty time, but an infinite one refuses the
    // file. A bad beam energy merely leaves E0 alone.
    const Case cases[] = {
        {"empty", [] { return QByteArray(); }, true, 0, {}, {}},
        {"header only", [&] { return good.left(0x0F00); }, true, 0, {}, {}},
        {"one channel short", [&] { return good.left(0x0F00 + 4 * 4096 - 1); }, true, 0, {}, {}},
        {"no count", [&] { QByteArray b = good; SetInt16(b, 0x20, 0); return b; }, true, 0, {}, {}},
        {"negative count", [&] { QByteArray b = good; SetInt16(b, 0x20, -1); return b; }, true, 0, {}, {}},
        {"zero eV per channel", [&] { QByteArray b = good; SetInt32(b, 0x180, 0); return b; }, true, 0, {}, {}},
        {"negative eV per channel", [&] { QByteArray b = good; SetInt32(b, 0x180, -10); return b; }, true, 0, {}, {}},
        {"short record holding its channels",
         [&] { QByteArray b = good.left(0x0F00 + 4 * 100); SetInt16(b, 0x20, 100); return b; },
         false, 100, QStringLiteral("100"), QStringLiteral("15.5")},
        {"count beyond 4096", [&] { QByteArray b = good; SetInt16(b, 0x20, 30000); return b; },
         false, 4096, QStringLiteral("100"), QStringLiteral("15.5")},
        {"trailing bytes", [&] { return good + QByteArray(100000, 'x'); },
         false, 4096, QStringLiteral("100"), QStringLiteral("15.5")},
        {"NaN times", [&] { QByteArray b = good; SetFloat(b, 0x1C8, nan); SetFloat(b, 0x214, nan); return b; },
         false, 4096, QString(), std::nullopt},
        {"infinite times", [&] { QByteArray b = good; SetFloat(b, 0x1C8, inf); SetFloat(b, 0x214, inf); return b; },
         true, 0, {}, {}},
        {"infinite beam", [&] { QByteArray b = good; SetFloat(b, 0x214, inf); return b; },
         false, 4096, QStringLiteral("100"), std::nullopt},
        {"negative live time, huge beam",
         [&] { QByteArray b = good; SetFloat(b, 0x1C8, -3.0f); SetFloat(b, 0x214, 1e30f); return b; },
         false, 4096, QString(), std::nullopt},
        {"beam below 4 kV", [&] { QByteArray b = good; SetFloat(b, 0x214, 3.9f); return b; },
         false, 4096, QStringLiteral("100"), std::nullopt},
        {"NaN start energy", [&] { QByteArray b = good; SetFloat(b, 0x1C0, nan); return b; }, true, 0, {}, {}},
        {"infinite start energy", [&] { QByteArray b = good; SetFloat(b, 0x1C0, -inf); return b; }, true, 0, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetOldImport();
        const SpectrumReadResult r = Read(c.file(), SpectrumFormat::Spc);
        EXPECT_EQ(r.failed, c.fails);
        if (c.fails) {
            EXPECT_TRUE(OldImportKept());
            continue;
        }
        EXPECT_EQ(ImportedChannelCount, c.count);
        for (int i = 0; i < static_cast<int>(c.count); ++i)
            ASSERT_EQ(ImportedSpectrum[i], std::trunc(simulated[i])) << i;
        // The channel right behind the data must be cleared. For the record of 100 channels this
        // is channel 100, which held 7 before the read.
        EXPECT_EQ(ImportedSpectrum[static_cast<int>(c.count)], 0.0);
        EXPECT_EQ(r.acqTimeText, c.acq);
        EXPECT_EQ(r.primEnergyText, c.e0);
    }
}

// Values no detector gives are refused with the reason, in the program's language: a live
// or real time beyond what the acquisition-time field shows as whole seconds (999999 s), a
// channel width or first-channel energy beyond the largest beam energy (1000 keV). The
// previous import stays; values at the limits are read.
TEST_F(SpectrumFilesTest, ValuesNoDetectorGivesAreRefusedWithTheReason)
{
    const QByteArrayList data = {"1", "2", "3"};
    // Adds lines to a header that is valid in itself, so a refusal comes from the added line.
    auto emsa = [&](const QByteArrayList& extra) {
        QByteArrayList header = {"#NPOINTS : 3", "#NCOLUMNS : 1", "#XUNITS : keV", "#XPERCHAN : 0.01"};
        header += extra;
        return Emsa(header, data);
    };
    auto emsaNoUnit = [&](const QByteArray& xPerChan) {
        return Emsa({"#NPOINTS : 3", "#NCOLUMNS : 1", "#XPERCHAN : " + xPerChan}, data);
    };
    const QByteArray spc = BuildSpcRecord(SpcInput());
    // Changes a copy, so the base record stays good for the next case.
    auto spcWith = [&](const std::function<void(QByteArray&)>& change) {
        QByteArray b = spc;
        change(b);
        return b;
    };
    auto mca = [&](const QByteArray& liveLine, const QByteArrayList& calibration) {
        QByteArray f = McaFile(calibration, 10);
        // The text searched for must be exactly the line McaFile writes. If that line changes
        // there, replace finds nothing and the cases would run with the ordinary live time.
        f.replace("LIVE_TIME - 99.6", liveLine);
        return f;
    };
    const QByteArrayList header = {"#NPOINTS : 3", "#NCOLUMNS : 1", "#XUNITS : keV", "#XPERCHAN : 0.01"};
    const QByteArrayList xyHeader = {"#NPOINTS : 3", "#NCOLUMNS : 1", "#DATATYPE : XY", "#XUNITS : keV",
                                     "#XPERCHAN : 0.01"};
    // The order matters: the value is the index into the two word lists below, whose entry for
    // Accepted is a null pointer and is not used.
    enum Kind { Accepted, Time, Width, Offset, Counts };
    // Limits are tried from both sides: 999999 s passes and 1000000 s does not, -1000 keV passes
    // and -1001 keV does not. Near 5 keV neighbouring floats lie about 5e-7 apart, so a width of
    // 1e-10 keV would put the channels on one energy. In the last MCA case the slope is 0.01 keV
    // and the line meets channel 0 at 1000001 - 1 = 1000000 keV, so the offset is at fault and not
    // the width.
    const struct {
        const char* what;
        SpectrumFormat format;
        QByteArray file;
        Kind kind;
    } cases[] = {
        {"EMSA live time 1e38", SpectrumFormat::Emsa, emsa({"#LIVETIME -s: 1e38"}), Time},
        {"EMSA live time -1e38", SpectrumFormat::Emsa, emsa({"#LIVETIME -s: -1e38"}), Time},
        {"EMSA real time 1e38", SpectrumFormat::Emsa, emsa({"#REALTIME -s: 1e38"}), Time},
        {"EMSA live time 1000000", SpectrumFormat::Emsa, emsa({"#LIVETIME -s: 1000000"}), Time},
        {"EMSA live time 999999", SpectrumFormat::Emsa, emsa({"#LIVETIME -s: 999999"}), Accepted},
        {"EMSA live time -1", SpectrumFormat::Emsa, emsa({"#LIVETIME -s: -1"}), Time},
        {"EMSA real time -1", SpectrumFormat::Emsa, emsa({"#REALTIME -s: -1"}), Time},
        {"EMSA live time 0", SpectrumFormat::Emsa, emsa({"#LIVETIME -s: 0"}), Accepted},
        {"EMSA counts -2", SpectrumFormat::Emsa, Emsa(header, {"1", "-2", "3"}), Counts},
        {"EMSA XY counts -2", SpectrumFormat::Emsa, Emsa(xyHeader, {"0.00, 1", "0.01, -2", "0.02, 3"}), Counts},
        {"EMSA counts 0", SpectrumFormat::Emsa, Emsa(header, {"0", "0", "0"}), Accepted},
        {"EMSA width 1e-45 keV", SpectrumFormat::Emsa, Emsa({"#NPOINTS : 3", "#XUNITS : keV", "#XPERCHAN : 1e-45"}, data), Width},
        {"EMSA width 1e-40 eV", SpectrumFormat::Emsa, Emsa({"#NPOINTS : 3", "#XUNITS : eV", "#XPERCHAN : 1e-40"}, data), Width},
        {"EMSA width 1e-10 keV at 5 keV", SpectrumFormat::Emsa,
         Emsa({"#NPOINTS : 3", "#XUNITS : keV", "#XPERCHAN : 1e-10", "#OFFSET : 5"}, data), Width},
        {"EMSA width 1e-6 keV", SpectrumFormat::Emsa, Emsa({"#NPOINTS : 3", "#XUNITS : keV", "#XPERCHAN : 1e-6"}, data), Accepted},
        {"EMSA offset 1e38 keV", SpectrumFormat::Emsa, emsa({"#OFFSET : 1e38"}), Offset},
        {"EMSA offset -1001 keV", SpectrumFormat::Emsa, emsa({"#OFFSET : -1001"}), Offset},
        {"EMSA offset -1000 keV", SpectrumFormat::Emsa, emsa({"#OFFSET : -1000"}), Accepted},
        {"EMSA width 1e38 keV", SpectrumFormat::Emsa, Emsa({"#NPOINTS : 3", "#XUNITS : keV", "#XPERCHAN : 1e38"}, data), Width},
        {"EMSA width 1e38 without unit", SpectrumFormat::Emsa, emsaNoUnit("1e38"), Width},
        {"EMSA width 1000 keV", SpectrumFormat::Emsa, Emsa({"#NPOINTS : 3", "#XUNITS : keV", "#XPERCHAN : 1000"}, data), Accepted},
        {"SPC live time 3.4e38", SpectrumFormat::Spc, spcWith([](QByteArray& b) { SetFloat(b, 0x1C8, 3.4e38f); }), Time},
        {"SPC eV per channel 2e9", SpectrumFormat::Spc, spcWith([](QByteArray& b) { SetInt32(b, 0x180, 2000000000); }), Width},
        {"SPC start energy 1e38", SpectrumFormat::Spc, spcWith([](QByteArray& b) { SetFloat(b, 0x1C0, 1e38f); }), Offset},
        {"MCA live time 3.4e38", SpectrumFormat::Mca, mca("LIVE_TIME - 3.4e38", {"100 1.0", "200 2.0"}), Time},
        {"MCA live time 99.6", SpectrumFormat::Mca, mca("LIVE_TIME - 99.6", {"100 1.0", "200 2.0"}), Accepted},
        {"MCA calibration 1e38 keV wide", SpectrumFormat::Mca, mca("LIVE_TIME - 99.6", {"1 0", "2 1e38"}), Width},
        {"MCA offset 1e6 keV", SpectrumFormat::Mca, mca("LIVE_TIME - 99.6", {"100 1000001", "200 1000002"}), Offset},
    };
    const char* const words[] = {nullptr, "Acquisition time", "Channel width", "Energy of the first channel",
                                 "Channel 2 holds -2 counts"};
    const char* const germanWords[] = {nullptr, "Messzeit", "Kanalbreite", "Energie des ersten Kanals",
                                       "Kanal 2 enthält -2 Impulse"};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        for (const int german : {0, 1}) {
            // The language is program-wide state. It is set just for the read and put back before
            // the checks, so a failed check cannot leave the next case or test in German.
            LanguageGerman = german;
            SetOldImport();
            const SpectrumReadResult r = Read(c.file, c.format);
            LanguageGerman = 0;
            if (c.kind == Accepted) {
                EXPECT_FALSE(r.failed);
                EXPECT_TRUE(r.failureReason.isEmpty());
                continue;
            }
            EXPECT_TRUE(r.failed);
            EXPECT_TRUE(OldImportKept());
            EXPECT_TRUE(r.noticeText.isEmpty());
            EXPECT_FALSE(r.acqTimeText.has_value());
            // Only the start of the text is compared, as the rest quotes the number in question.
            // Channels are counted from 1 in the message: the -2 is the second value, at index 1,
            // and is reported as channel 2.
            EXPECT_TRUE(r.failureReason.startsWith(QString::fromUtf8(german ? germanWords[c.kind] : words[c.kind])))
                << r.failureReason.toStdString();
        }
    }

    // The whole message for a live time, in both languages.
    EXPECT_EQ(Read(emsa({"#LIVETIME -s: 1e38"}), SpectrumFormat::Emsa).failureReason,
              QStringLiteral("Acquisition time 1e+38 s: no detector counts that long (at most 999999 s)."));
    LanguageGerman = 1;
    EXPECT_EQ(Read(emsa({"#LIVETIME -s: 1e38"}), SpectrumFormat::Emsa).failureReason,
              QStringLiteral("Messzeit 1e+38 s: so lange zählt kein Detektor (höchstens 999999 s)."));
    LanguageGerman = 0;
    EXPECT_EQ(Read(emsa({"#LIVETIME -s: -1"}), SpectrumFormat::Emsa).failureReason,
              QStringLiteral("Acquisition time -1 s: a detector never counts for less than no time."));
    // A damaged file has no such reason: only the box's own text.
    EXPECT_TRUE(Read(emsa({"#LIVETIME -s: abc"}), SpectrumFormat::Emsa).failureReason.isEmpty());
}

// ---- AMPTEK MCA ----------------------------------------------------------------------------

TEST_F(SpectrumFilesTest, McaCalibrationAndData)
{
    // The line runs through the first and last point. In the offset case the slope is (11.2 - 1.2)
    // / (1100 - 100) = 0.01 and channel 0 lies at 1.2 - 100 * 0.01 = 0.2 keV. Points in eV give a
    // slope of 10, too wide for keV, and are divided by 1000. The middle point of the last case
    // lies off the line and must have no effect.
    struct Case {
        const char* what;
        QByteArrayList calibration;
        float width;
        float offset;
    } cases[] = {
        {"two points in keV", {"100 1.0", "1000 10.0"}, 0.01f, 0.0f},
        {"offset", {"100 1.2", "1100 11.2"}, 0.01f, 0.2f},
        {"one point: a line through the origin", {"1000 10.0"}, 0.01f, 0.0f},
        {"points in eV", {"100 1000", "1000 10000"}, 0.01f, 0.0f},
        {"the last point is B", {"100 1.0", "500 7.0", "1000 10.0"}, 0.01f, 0.0f},
    };
    for (const char* eol : {"\n", "\r\n"}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.what);
            SetOldImport();
            const SpectrumReadResult r = Read(McaFile(c.calibration, 1024, eol), SpectrumFormat::Mca);
            ASSERT_FALSE(r.failed);
            EXPECT_NEAR(ImportedChannelWidthKeV, c.width, 1e-7);
            EXPECT_NEAR(ImportedOffsetKeV, c.offset, 1e-5);
            EXPECT_EQ(ImportedChannelCount, 1024.0f);
            EXPECT_EQ(ImportedSpectrum[96], 96.0);
            EXPECT_EQ(ImportedSpectrum[97], 0.0);
            // 1023 is 10 * 97 + 53, so the last channel holds 53 and differs from the cleared
            // channel after it.
            EXPECT_EQ(ImportedSpectrum[1023], 1023 % 97);
            EXPECT_EQ(ImportedSpectrum[1024], 0.0);
            EXPECT_EQ(r.acqTimeText, QStringLiteral("100"));  // live time 99.6 s
            // Conversion from eV is silent here, unlike in an EMSA file without a unit.
            EXPECT_TRUE(r.noticeText.isEmpty());
        }
    }
}

TEST_F(SpectrumFilesTest, McaCalibrationEndedBeforeTheData)
{
    // The calibration ends at a line without a blank; later lines go through the key test.
    const QByteArray f =
        "LIVE_TIME - -12\n<<CALIBRATION>>\nLABEL - Channel\n100 1.0\n1000 10.0\n<<ROI>>\n10 20\n"
        "<<DATA>>\n5\n6\n<<END>>\n";
    // The line "10 20" looks like a calibration point but follows the ROI mark. Taken as the last
    // point, it would give a slope of (20 - 1) / (10 - 100), which is negative, so the width below
    // shows that it was ignored.
    const SpectrumReadResult r = Read(f, SpectrumFormat::Mca);
    ASSERT_FALSE(r.failed);
    EXPECT_NEAR(ImportedChannelWidthKeV, 0.01, 1e-7);
    EXPECT_EQ(ImportedChannelCount, 2.0f);
    EXPECT_EQ(r.acqTimeText, QStringLiteral("12"));  // the magnitude of the live time
}

TEST_F(SpectrumFilesTest, McaStopsAt4096Channels)
{
    // The file holds 5000 data lines; those after the 4096th are dropped and the read still
    // succeeds.
    const SpectrumReadResult r = Read(McaFile({"100 1.0", "1000 10.0"}, 5000), SpectrumFormat::Mca);
    ASSERT_FALSE(r.failed);
    EXPECT_EQ(ImportedChannelCount, 4096.0f);
    EXPECT_EQ(ImportedSpectrum[4095], 4095 % 97);
    EXPECT_EQ(ImportedSpectrum[4096], 0.0);
}

TEST_F(SpectrumFilesTest, UnreadableMcaFilesFailAndKeepThePreviousImport)
{
    // Two points on one channel would mean a division by zero, and decreasing energies a negative
    // width. An end mark before the data section stops the reading, so the later data are not
    // reached. The case with the bad live time has a usable calibration and data, so the time
    // alone makes it fail.
    struct Case {
        const char* what;
        QByteArray file;
    } cases[] = {
        {"no calibration", McaFile({}, 10)},
        {"both points on one channel", McaFile({"100 1.0", "100 2.0"}, 10)},
        {"no data section", "LIVE_TIME - 1\n<<CALIBRATION>>\nLABEL - Channel\n100 1.0\n"},
        {"end before the data", "<<CALIBRATION>>\nLABEL - x\n100 1.0\n200 2.0\n<<ROI>>\n<<END>>\n<<DATA>>\n1\n"},
        {"text in the data", "<<CALIBRATION>>\nLABEL - x\n100 1.0\n200 2.0\n<<DATA>>\n1\nx\n<<END>>\n"},
        {"bad calibration number", McaFile({"100 one"}, 10)},
        {"bad live time", "LIVE_TIME - long\n<<CALIBRATION>>\nLABEL - x\n100 1.0\n<<DATA>>\n1\n"},
        {"decreasing energies", McaFile({"100 10.0", "1000 1.0"}, 10)},
        {"empty", QByteArray()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetOldImport();
        EXPECT_TRUE(Read(c.file, SpectrumFormat::Mca).failed);
        EXPECT_TRUE(OldImportKept());
    }
}

// ---- EDAX WDS ------------------------------------------------------------------------------

TEST_F(SpectrumFilesTest, WdsStepsBecomeAStaircaseHalfAStepEarly)
{
    // The step is the distance of the first two positions, 10 eV, and the offset is minus half of
    // it, -0.005 keV. Three points are declared, so the fourth line is not read.
    const SpectrumReadResult r =
        Read(WdsFile("Region_1 Points = 3", {"100 5", "110 7", "120 9", "130 11"}), SpectrumFormat::Wds);
    ASSERT_FALSE(r.failed);
    EXPECT_FLOAT_EQ(ImportedChannelWidthKeV, 0.001f);
    EXPECT_FLOAT_EQ(ImportedOffsetKeV, -0.005f);
    EXPECT_EQ(ImportedChannelCount, 130.0f);  // 100 + 3 points x 10 eV
    for (int c = 0; c < kImportChannels; ++c) {
        double expected = 0.0;
        if (c >= 100 && c <= 109) expected = 5.0;
        if (c >= 110 && c <= 119) expected = 7.0;
        // The last point fills just its own channel, because the fill between two points is made
        // when the later one is read. Channels 121 to 129 count as part of the spectrum but hold
        // 0.
        if (c == 120) expected = 9.0;
        ASSERT_EQ(ImportedSpectrum[c], expected) << c;
    }
}

TEST_F(SpectrumFilesTest, WdsPositionsOutsideTheChannelsAreClamped)
{
    // The count is the first position plus points times step, limited to 0 and 12000: 200 + 5 * 1
    // = 205, 100 + 100 * 10 = 1100, -20 + 3 * 10 = 10, while 11990 + 30 is cut to 12000. A step of
    // 1 leaves the offset at 0. Positions outside the array are skipped without failing the read.
    struct Case {
        const char* what;
        QByteArray file;
        float count;
        float offset;
    } cases[] = {
        {"unit steps", WdsFile("region_1 = 5", {"200 1", "201 2", "202 3", "203 4", "204 5"}), 205.0f, 0.0f},
        {"beyond 12000", WdsFile("Region_1 = 3", {"11990 1", "12000 2", "12010 3"}), 12000.0f, -0.005f},
        {"huge point count", WdsFile("Region_1 = 1e12", {"100 1", "110 2"}), 12000.0f, -0.005f},
        {"huge positions", WdsFile("Region_1 = 2", {"1e30 1", "-1e30 2"}), 0.0f, 0.0f},
        {"fewer lines than points", WdsFile("Region_1 = 100", {"100 1", "110 2"}), 1100.0f, -0.005f},
        {"negative positions", WdsFile("Region_1 = 3", {"-20 1", "-10 2", "0 3"}), 10.0f, -0.005f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetOldImport();
        const SpectrumReadResult r = Read(c.file, SpectrumFormat::Wds);
        ASSERT_FALSE(r.failed);
        EXPECT_EQ(ImportedChannelCount, c.count);
        EXPECT_FLOAT_EQ(ImportedOffsetKeV, c.offset);
        EXPECT_EQ(r.y.size(), static_cast<qsizetype>(c.count));
    }
    EXPECT_EQ(ImportedSpectrum[0], 3.0);  // the last case: only position 0 lies in the channels
}

TEST_F(SpectrumFilesTest, UnreadableWdsFilesFailAndKeepThePreviousImport)
{
    // A region line needs a positive number of points, at least one data line must follow, and a
    // count that is not a number spoils the whole file, even after a good first line.
    struct Case {
        const char* what;
        QByteArray file;
    } cases[] = {
        {"no region", "WDS scan\n100 5\n110 7\n"},
        {"no points", WdsFile("Region_1 = 0", {"100 5"})},
        {"no data lines", WdsFile("Region_1 = 3", {})},
        {"region without a number", WdsFile("Region_1", {"100 5"})},
        {"bad count", WdsFile("Region_1 = 2", {"100 5", "110 lots"})},
        {"empty", QByteArray()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetOldImport();
        EXPECT_TRUE(Read(c.file, SpectrumFormat::Wds).failed);
        EXPECT_TRUE(OldImportKept());
    }
}

// Scans with positions in any order (repeated, backwards, beyond the channels) give the
// spectrum of writing every line in turn: its staircase below it, then its own channel.
TEST_F(SpectrumFilesTest, WdsLinesInAnyOrderGiveTheSpectrumOfWritingThemInTurn)
{
    // A fixed seed repeats the same scans on each run. The output of mt19937 is laid down by the
    // C++ standard, and plain remainders are used instead of the library's distributions, whose
    // results may differ between implementations.
    std::mt19937 rng(1812);
    for (int trial = 0; trial < 60; ++trial) {
        // Gives 2 to 401 lines, with first positions from -200 to 12199. One trial in three takes
        // a step from 0 to 19999 and so often leaves the 12000 channels at once; the others use
        // steps from 1 to 60.
        const int n = 2 + static_cast<int>(rng() % 400);
        const int p0 = static_cast<int>(rng() % 12400) - 200;
        const int step = trial % 3 == 0 ? static_cast<int>(rng() % 20000) : 1 + static_cast<int>(rng() % 60);
        QByteArrayList lines;
        std::vector<std::pair<long long, double>> pts;
        for (int i = 0; i < n; ++i) {
            long long p = p0 + static_cast<long long>(i) * step;
            if (rng() % 4 == 0)
                p = static_cast<long long>(rng() % 12600) - 300;  // out of order
            const double c = static_cast<double>(rng() % 1000);
            pts.emplace_back(p, c);
            lines << QByteArray::number(p) + " " + QByteArray::number(c);
        }
        // The plain order of writes.
        std::array<double, kImportChannels> expected{};
        // The step comes from the first two lines as written, as the reader takes it. Either
        // position may have been replaced by a random one, so the step can be zero or negative,
        // and then no staircase is filled.
        const long long s = pts.size() > 1 ? pts[1].first - pts[0].first : 0;
        for (std::size_t i = 0; i < pts.size(); ++i) {
            const long long p = pts[i].first;
            // Carries the previous count through the channels just below this position. With a
            // step of 10 and a position of 110, channels 101 to 109 get the count of the line
            // before, and the write after this loop sets 110 itself. Later lines overwrite earlier
            // ones, so the order of the lines decides the result.
            if (i > 0 && s >= 2)
                for (long long c = std::max(p - s + 1, 0LL); c <= std::min<long long>(p - 1, kImportChannels - 1); ++c)
                    expected[static_cast<std::size_t>(c)] = pts[i - 1].second;
            if (p >= 0 && p < kImportChannels)
                expected[static_cast<std::size_t>(p)] = pts[i].second;
        }
        SCOPED_TRACE(trial);
        ASSERT_FALSE(Read(WdsFile("Region_1 = " + QByteArray::number(n), lines), SpectrumFormat::Wds).failed);
        for (int c = 0; c < kImportChannels; ++c)
            ASSERT_EQ(ImportedSpectrum[static_cast<std::size_t>(c)], expected[static_cast<std::size_t>(c)]) << c;
    }
}

// A WDS file beyond the size its 12000 channels can need is refused before it is parsed.
TEST_F(SpectrumFilesTest, OversizedWdsFileIsRefused)
{
    // The huge point count keeps the declared number from ending the data early. The lines added
    // are well formed, so the size is what refuses the file.
    QByteArray file = WdsFile("Region_1 = 100000000", {});
    while (file.size() <= kMaxWdsFileBytes)
        file += "11999 12345678\n";
    SetOldImport();
    EXPECT_TRUE(Read(file, SpectrumFormat::Wds).failed);
    EXPECT_TRUE(OldImportKept());
    // In memory too.
    SetOldImport();
    // The same limit must hold when the bytes are handed over directly, without a file whose size
    // could be checked first.
    EXPECT_TRUE(ReadSpectrumBytes(file, {QStringLiteral("x.wds"), 4, false, QStringLiteral("20")}).failed);
    EXPECT_TRUE(OldImportKept());
}

// ---- damaged files -------------------------------------------------------------------------

// Seeded random damage to valid files of all four formats: every read ends in a result whose
// import state is consistent, never in a crash or a read outside the data (the sanitizer
// run checks the latter).
TEST_F(SpectrumFilesTest, RandomlyDamagedFilesNeverBreakTheReader)
{
    SpcWriteInput in = SpcInput();
    // The order must match the format numbers, because the loop reads entry i as format i + 1. The
    // EMSA text is cut to 6000 bytes but still declares 2048 points, so that source is a truncated
    // file before any damage is done.
    const QByteArray sources[] = {
        EmsaGaussian("\r\n").left(6000) + "#ENDOFDATA :\n",
        BuildSpcRecord(in),
        McaFile({"100 1.0", "1000 10.0"}, 300),
        WdsFile("Region_1 = 40", [] {
            QByteArrayList d;
            for (int i = 0; i < 40; ++i) d << QByteArray::number(100 + 10 * i) + " " + QByteArray::number(i);
            return d;
        }()),
    };
    // Pieces with a meaning to the parsers, such as separators, line ends, section marks and
    // extreme numbers. Random bytes alone would seldom form them.
    const QByteArray tokens[] = {"1e38", "-", ",", "\r", "\n", ":", " ", "=", "nan", "<<DATA>>",
                                 "#SPECTRUM", "-99999999999", "0", "Region_1 = "};
    // Offsets of the channel count, the eV per channel, the live time and the beam energy, the
    // fields whose values steer the reader.
    const int spcFields[] = {0x20, 0x180, 0x1C8, 0x214};
    std::mt19937 rng(20261212);
    // Returns a number from 0 to n - 1. n must be positive, or the remainder divides by zero; the
    // edit loop therefore stops once the file has become empty.
    auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };

    int failures = 0;
    for (int iteration = 0; iteration < 2000; ++iteration) {
        const int format = iteration % 4;
        QByteArray f = sources[format];
        const int edits = 1 + pick(6);
        for (int e = 0; e < edits && !f.isEmpty(); ++e) {
            const int at = pick(static_cast<int>(f.size()));
            switch (pick(6)) {
            case 0: f[at] = static_cast<char>(pick(256)); break;
            case 1: f.insert(at, tokens[pick(static_cast<int>(std::size(tokens)))]); break;
            case 2: f.remove(at, 1 + pick(64)); break;
            case 3: f.truncate(at); break;
            case 4: f.insert(at, f.mid(pick(static_cast<int>(f.size())), pick(200))); break;
            case 5:
                // 0x218 is the end of the last field in the list, 0x214 + 4, so the copy stays
                // inside the record after earlier edits have shortened it. For the other formats
                // this edit does nothing.
                if (format == 1 && f.size() >= 0x218) {
                    const std::int32_t v = static_cast<std::int32_t>(rng());
                    std::memcpy(f.data() + spcFields[pick(4)], &v, pick(2) ? 4 : 2);
                }
                break;
            }
        }
        const SpectrumReadResult r = ReadSpectrumBytes(f, {QStringLiteral("x.dat"), format + 1, false, "20"});
        // The import is not reset between rounds. After a refused file the checks below therefore
        // look at what the last good read left, which has to be consistent too.
        failures += r.failed ? 1 : 0;
        const float count = ImportedChannelCount;
        ASSERT_TRUE(count >= 0.0f && count <= 12000.0f && std::floor(count) == count) << iteration;
        ASSERT_TRUE(std::isfinite(ImportedChannelWidthKeV) && ImportedChannelWidthKeV > 0.0f) << iteration;
        ASSERT_TRUE(std::isfinite(ImportedOffsetKeV)) << iteration;
        if (!r.failed) {
            // A successful read returns one point for each channel of the import, so chart and
            // import cannot disagree about the length; a failed one returns none.
            ASSERT_EQ(r.x.size(), static_cast<qsizetype>(count));
            ASSERT_EQ(r.y.size(), static_cast<qsizetype>(count));
        } else {
            ASSERT_TRUE(r.x.isEmpty() && r.y.isEmpty());
        }
    }
    // The damage must reach both outcomes, or the test proves little.
    EXPECT_GT(failures, 100);
    EXPECT_LT(failures, 1900);
}

}  // namespace
