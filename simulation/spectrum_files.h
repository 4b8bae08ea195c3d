// Spectrum files: the reader that brings a measured spectrum (EMSA/MSA text, EDAX .SPC
// binary, AMPTEK .MCA text, EDAX .WDS text) into the import state of simulation_state.h,
// and the writer of the simulated spectrum as a 20994-byte EDAX .spc record.
//
// Both are plain logic: they never show a box. The spectrum window runs its open dialog,
// calls ReadSpectrumFile with the chosen name and applies the returned result (messages,
// edit texts, the points of the imported series); for an export it fills SpcWriteInput
// from its controls and the program-wide values and shows the returned error text.
//
// Input files are untrusted. Every failure (a file that cannot be opened or read, a number
// that is not a number, a file without its data section, a calibration that gives no
// usable channel width, a record too short for the fields it announces) ends in the
// reader's failure result, and the import state is then left exactly as it was: a file is
// imported completely or not at all. Nothing is ever read outside the file's bytes or
// written outside the 12000 import channels.
#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

#include <array>
#include <optional>
#include <span>

namespace orvane::sim {

inline constexpr int kImportChannels = 12000;     // size of ImportedSpectrum
inline constexpr int kTextImportChannels = 4096;  // channel limit of EMSA, SPC and MCA imports
inline constexpr int kSpcRecordSize = 20994;      // bytes of a written .spc record
inline constexpr int kSpcDataOffset = 0x0F00;     // first channel (int32) in the record
inline constexpr int kSpcChannels = 4096;         // channels a .spc record holds
// Text files larger than this are refused (no spectrum file of these formats comes near).
inline constexpr qint64 kMaxTextFileBytes = 16 * 1024 * 1024;
// A WDS scan has one line ("position count", a few dozen bytes) per point, and only the
// 12000 channels of 1 eV can take points: 1 MiB leaves room for 12000 lines of over 80
// bytes and a header. Larger WDS files are refused before they are parsed.
inline constexpr qint64 kMaxWdsFileBytes = 1024 * 1024;

// What a detector's spectrum can carry; a file that claims more is refused with the reason.
// No photon of a spectrum has more energy than the beam that excites it, and the spectrum
// window takes beam energies up to 1000 kV: no channel is wider than that, and the first
// channel lies no further from 0 keV.
inline constexpr double kMaxSpectrumEnergyKeV = 1000.0;
// The acquisition-time field shows a live (or real) time as whole seconds with six digits:
// 999999 s, eleven and a half days of counting, is the longest time it can show as such,
// far beyond one acquisition, which the drift of beam and specimen keep within hours.
inline constexpr double kMaxAcquisitionTimeS = 999999.0;

// The open dialog's filter list; filter index 1 EMSA/MSA, 2 EDAX SPC, 3 AMPTEK MCA, 4 WDS.
QString SpectrumOpenFilter();
// Stop box of a failed import: text "Keine lesbare Spektrendatei!", caption "Fehler"
// (German in both languages).
QString UnreadableSpectrumText();
QString UnreadableSpectrumCaption();
// Registry value (under the program's key) that receives the name of the last export.
inline constexpr const char* kLastSpectrumValue = "LastSpectrum";

enum class SpectrumFormat { Emsa = 1, Spc = 2, Mca = 3, Wds = 4 };

// The format a file name's extension names, as the open dialog's filters list them (any
// case): .emsa .msa .ems .mas .txt EMSA, .spc SPC, .mca MCA, .wds WDS; none otherwise.
std::optional<SpectrumFormat> FormatOfFileName(const QString& fileName);
// The filter's name of format index 1..4 ("EDAX spectra code"); "" for other indexes.
QString FormatName(int filterIndex);

// What the window holds when it reads a file.
struct SpectrumReadRequest {
    QString fileName;         // the chosen or automatic file name (not empty)
    int filterIndex = 1;      // OpenDialog.FilterIndex: 1..4 (SpectrumFormat); others read nothing
    bool autoImportChecked = false;  // "Auto *.spc import" carries its check mark
    QString primEnergyText;   // text of EditPrimEnergy (beam energy, kV)
};

// What the window does with a read, in this order:
//  1. fileMissing: clear series 1 of the chart and stop (nothing else below applies).
//  2. primEnergyText set: EditPrimEnergy := it (its change handling runs).
//  3. beep, then showMessage(noticeText) when noticeText is not empty.
//  4. failed: messageBox(UnreadableSpectrumText(), UnreadableSpectrumCaption(), Ok, Error).
//  5. acqTimeText set: EditAcqTime := it (may be empty: the edit is emptied).
//  6. Completion: series 1 cleared and filled with (x[i], y[i]); ComparisonSpectrumCount
//     raised to 1 when below 1; PanelSpectrumLoad shows panelText (also as hint) and is
//     made visible; series 1 titled seriesTitle and made active; EditFitEnergy "3" when
//     empty; the simulation and then the fit run again; the navigation buttons shown.
// failed: only the box (step 4) applies; series 1, its title, PanelSpectrumLoad,
// EditFitEnergy and the import state stay as they were, and nothing is recomputed.
// ImportedSpectrumScale := 1.0 is already done by the reader whenever completion applies.
// The reader never writes ChannelWidthKeV (the simulation's grid, the driver's alone).
struct SpectrumReadResult {
    bool fileMissing = false;
    bool failed = false;
    // Why a failed file was refused, in the program's language, when a value in it is one
    // no detector gives (a live time, channel width or offset beyond the limits above);
    // empty otherwise. The window adds it to the box of step 4.
    QString failureReason;
    bool beep = false;
    QString noticeText;
    std::optional<QString> primEnergyText;
    std::optional<QString> acqTimeText;
    QList<double> x;  // keV: i * ImportedChannelWidthKeV + ImportedOffsetKeV
    QList<double> y;  // ImportedSpectrum[i], i = 0 .. ImportedChannelCount - 1
    QString panelText;    // the file's name without its folder
    QString seriesTitle;  // that name; longer than 14 characters: first 11 + ".."
};

// Reads `request.fileName` in the format of the filter index into the import state
// (ImportedSpectrum, ImportedChannelWidthKeV, ImportedOffsetKeV, ImportedChannelCount,
// ImportedFileExtension, ImportedSpectrumScale); a failed read changes none of them.
// A missing file gives fileMissing and changes nothing.
//
// After a successful read: ImportedChannelCount is a whole number in 0..4096 (WDS: 0..12000),
// ImportedChannelWidthKeV is finite and > 0, ImportedOffsetKeV finite, and every channel
// the file did not fill is 0.
SpectrumReadResult ReadSpectrumFile(const SpectrumReadRequest& request);

// The same on file contents already in memory (the first 20994 bytes count for SPC).
// `request.fileName` only names the file (extension, panel text); it is not opened.
SpectrumReadResult ReadSpectrumBytes(const QByteArray& contents, const SpectrumReadRequest& request);

// The series title of an imported file name (without folder).
QString ImportSeriesTitle(const QString& name);

// What the writer takes from the window and the program-wide values.
struct SpcWriteInput {
    QString fileName;                    // target path, with its extension
    std::span<const double> spectrum;    // SimulatedSpectrum; channels beyond it count as 0
    float channelWidthKeV = 0.01f;       // ChannelWidthKeV
    QString primEnergyText;              // EditPrimEnergy text (kV); tolerant conversion
    QString fwhmText;                    // EditFWHM text (eV); tolerant conversion
    float acquisitionTimeS = 0.0f;       // AcquisitionTimeS (live time, s)
    float specimenTilt = 0.0f;           // SpecimenTilt (degrees)
    float takeOffAngle = 35.0f;          // elevation the lines were simulated with (degrees)
    std::array<float, 8> detectorParams{};  // DetectorParams det0..det7
    // LabelComposer1 text in specimen mode, else the ElementSymbol text (first 39 kept).
    QString specimenName;
    std::span<const int> specimenZ;      // SpecimenZ[0 .. SpecimenElementCount-1]; at most 30 used
    std::optional<QDateTime> now;        // stamp of the record; default: the services' clock
    bool german = false;                 // language of the error text
};

// The 20994-byte record for `in`. Channel i (0..4095) holds max(0, spectrum[i] truncated
// toward zero), clamped to the int32 range; a NaN gives 0. Version 0.70; the element list
// is written both at 0x027E/0x0280 (numElem, at) and at 0x5140/0x5142.
QByteArray BuildSpcRecord(const SpcWriteInput& in);

struct SpcWriteResult {
    bool ok = false;
    QString errorText;  // when !ok: the error box text of the export command
};

// Writes BuildSpcRecord(in) to in.fileName completely or not at all. On success the
// registry value "LastSpectrum" becomes in.fileName (a registry failure is ignored); the
// import state is never touched. On failure nothing changes and an old
// file of that name stays as it was.
SpcWriteResult WriteSpcSpectrum(const SpcWriteInput& in);

}  // namespace orvane::sim
