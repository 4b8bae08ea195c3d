// What the element data window shows and what it writes into the current-element state
// when it refreshes: built from the element's records of EdxData1.DBF and EdxData2.DBF,
// the atomic number, the N check box and the language. The window only applies the
// result to its controls (by object name) and copies the state into the program-wide
// variables.
//
// Texts are the tables' display texts; energies in keV; an empty text means the line or
// edge does not exist. No Qt Widgets here.
#pragma once

#include "elements/line_intensities.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <array>
#include <cstdint>
#include <optional>

namespace orvane::dbase { class Query; }

// [0] K, [1] L3, [2] L2, [3] L1, [4] M5 ... [8] M1, [9] N7 ... [15] N1 (keV as text).
inline constexpr int kEdgeTextCount = 16;
using EdgeTextArray = std::array<QString, kEdgeTextCount>;

namespace orvane::elements {

// The part of the current-element state that a refresh rewrites (names as the
// program-wide variables).
struct ElementState {
    QString ElementNumberText;       // the AtNumber caption the refresh read
    float ElementDensity = 0.0f;     // g/cm3; 10.0 when the table gives 0 or nothing
    LineTableArray LineTable;        // energy texts from EdxData1, intensities from EdxData2
    EdgeTextArray EdgeEnergyTexts;
    YieldTextArray YieldTexts;
    std::uint8_t LineIntensitiesLoaded = 0;
};

// Font colours the refresh gives the value labels of the main L and M lines.
enum class LabelColour { Red, Blue };
struct ControlColour {
    QString control;
    LabelColour colour;
};

// Where LabelKEV1 goes: below PanelN1 (N lines hidden) or below PanelN2 (shown); see
// StackBelow for the pixel value.
enum class KevLabelPlace { BelowPanelN1, BelowPanelN2 };

// The content of the element data window after a refresh.
struct ElementWindowView {
    // Element part: only when the element record was read (recordShown). Otherwise the
    // window keeps its labels, pickers and N display as they are.
    bool recordShown = false;
    // Captions by control name: ElementSymbol, ElementName, the 26 line value labels
    // (K_ALPHA1 ... M_N1_M3) and the 9 edge labels (K_EC ... M5_EC); while the N lines are
    // shown also N1_EC ... N7_EC and LabelN1 ... LabelN4.
    QList<ControlText> labels;
    QString elementSymbol;          // also for the simulation control window's LabelElement
    QString mainFormElementLabel;   // the main window's LabelElementMainForm: "26  Fe"
    QStringList comboBox1;          // K lines, or N lines while N is shown
    QStringList comboBox2;          // L lines
    QStringList comboBox3;          // M lines
    bool checkBoxNVisible = false;  // atomic number 40 and above
    bool nPanelsVisible = false;    // PanelN1 and PanelN2: N ticked and visible
    KevLabelPlace kevLabel = KevLabelPlace::BelowPanelN1;

    // Marking part: always applied, also when the element query failed (it then works on
    // the labels as they stand). First the colours, then the listed labels are emptied.
    QList<ControlColour> colours;   // L_L, L_ALPHA1, M_Z, M_ALPHA1_2, M_BETA
    QStringList blankedLabels;      // main lines that have an energy but no intensity
};

// The fields of EdxData1.DBF a refresh reads: EL_SYMB, the element name of the language
// (EL_NAME_GE when languageGerman is 1, else EL_NAME_EN), EL_DENSITY, the 26 lines and the
// 9 edges.
QStringList ElementRecordFields(int languageGerman);

// Builds the window content and updates `state` from the two records of one element.
//  - elementRecord: the EdxData1.DBF record, or nullopt when its query failed (then the
//    energies, edges and density in `state` keep their values);
//  - intensityRecord: the EdxData2.DBF record, or nullopt when its query failed (then the
//    intensities, yields and LineIntensitiesLoaded keep their values);
//  - atNumberCaption: the window's AtNumber caption (becomes ElementNumberText);
//  - currentAtomicNumber: CurrentAtomicNumber, which selects the built-in N-shell rows
//    (rounded; any text is accepted, a non-number gives no rows);
//  - nTicked: the N check box; languageGerman: 1 German element name, otherwise English.
// The strongest-line colours and the blanking of main lines without intensity compare the
// intensity texts in text order, as the program always has (for the generated tables this
// is the numeric order).
ElementWindowView BuildElementView(const std::optional<FieldTexts>& elementRecord,
                                   const std::optional<FieldTexts>& intensityRecord,
                                   const QString& atNumberCaption,
                                   const QString& currentAtomicNumber, bool nTicked,
                                   int languageGerman, ElementState& state);

// One refresh of the element data window with its table access: reads the element record
// through `elementQuery` and the intensity record through `intensityQuery` (tables in
// tableFolder), builds the view, updates `state`, and while a host drives the program
// (externalControlMode) writes [PSESet] New=yes, Element=currentAtomicNumber into
// tableFolder + "orvane.ctr" (also after a failed query).
struct RefreshRequest {
    QString tableFolder;          // ProgramDir, with trailing separator
    QString atNumberCaption;
    QString currentAtomicNumber;
    bool nTicked = false;
    int languageGerman = 0;
    bool externalControlMode = false;
};
struct RefreshOutcome {
    ElementWindowView view;
    std::optional<DataErrorAction> elementError;    // "*** Data Error #2b *** "
    std::optional<DataErrorAction> intensityError;  // "*** Data Error #3 *** "
    bool controlFileWritten = false;  // [PSESet] was written
    bool controlFileFailed = false;   // writing it was due but failed
};
RefreshOutcome RefreshElement(orvane::dbase::Query& elementQuery,
                              orvane::dbase::Query& intensityQuery,
                              const RefreshRequest& request, ElementState& state);

// Writes [PSESet] New=yes and Element=atomicNumber into programDir + "orvane.ctr" (the
// host's signal that the element changed), both in one replacement of the file. false when
// the file is missing (the host ended the exchange; it is not created) or could not be
// written.
bool WriteElementToControlFile(const QString& programDir, const QString& atomicNumber);

// Texts of the window by language (0 English, otherwise German): the form caption,
// Label33's caption and the hints. The pickers' hint depends on whether the mass
// absorption window is visible; SpeedButtonSpectrum takes spectrumButtonHint (the main
// window's SpeedButtonSpect hint) and Panel that hint with " (settings)" /
// " (Einstellungen)".
struct ElementWindowTexts {
    QString formCaption;
    QList<ControlText> captions;
    QList<ControlText> hints;
};
ElementWindowTexts BuildElementWindowTexts(int languageGerman, bool macWindowVisible,
                                           const QString& spectrumButtonHint);

// The fixed captions of the window (line names Label1 ... Label3N, edge names Label24 ...
// Label32, N names LabelNEc01 ... LabelNEc07 and LabelN01 ... LabelN04, "keV", "N").
QList<ControlText> ElementWindowStaticCaptions();

// A position below a control: top + height + gap × screenScale, computed in floating
// point and truncated toward zero. LabelKEV1 uses gap 4 below the shown N panel; the N
// check box stacks PanelN2 with gap 5 below PanelN1.
int StackBelow(int top, int height, int gap, float screenScale);

// Registry values of the window position; defaults when they are missing.
inline const QString kElSelectPrefix = QStringLiteral("ElSelect");
inline const QString kElSelect_LeftPos = QStringLiteral("ElSelect_LeftPos");
inline const QString kElSelect_TopPos = QStringLiteral("ElSelect_TopPos");
inline constexpr int kElSelectDefaultLeft = 2;
inline constexpr int kElSelectDefaultTop = 180;

}  // namespace orvane::elements
