// Logic of the detector window: the texts it shows in either language, the values it puts
// into its edits, the reading of the typed values back into the detector description, and
// the window sizes of its compact and pile-up layouts. No widgets here; the window applies
// the results.
#pragma once

#include "simulation/simulation_state.h"

#include <QString>
#include <array>
#include <optional>

namespace orvane::details {

// Contact material of the front contact as atomic number: 79 gold, 28 nickel, 13 aluminium.
// Combo item index for a stored Z (0 "Au", 1 "Ni", 2 "Al"); other values give no index.
std::optional<int> ContactItemIndex(float contactZ);
// Z for the combo text: "Ni" 28, "Al" 13, anything else gold (79).
float ContactZForText(const QString& text);

// The smallest active-volume thickness, mm; smaller typed values are stored as this.
inline constexpr float kMinimumActiveThicknessMm = 0.01f;

// Caption of the dead-layer label: SiO2 layer or silicon dead layer.
QString DeadLayerCaption(bool sio2, bool german);
// Caption of the thin-window label for window code det5 (2, 6, 7); "" for other codes.
QString ThinWindowCaption(float windowCode);
// Hint of the thin-window factor edit for window code det5; "" for other codes.
QString ThinWindowHint(float windowCode, bool german);

// Fixed captions and hints in the current language. Keys are the control names.
struct DetailsTexts {
    QString label1, label3, label4, label8;          // Label_1, Label_3, Label_4, Label_8
    QString checkBoxPileUp, labelRecognition, labelThreshold;  // CheckBoxPileUp, Label1, Label3
    QString hintEdit1, hintEdit3, hintEdit4, hintEdit5, hintEdit8;
    QString hintContact, hintPulsePair, hintPulseEnergy, hintPileUp, hintOK, hintCps;
    QString hintICC, hintShelf, hintTail, hintSiO2;
};
DetailsTexts BuildDetailsTexts(bool german);

// What the window shows for the stored values. Numbers are formatted with '.' whatever the
// program's decimal separator; the separator is the same afterwards.
struct DetailsView {
    QString edit1, edit3, edit4, edit5, edit7, edit8, pulsePair, pulseEnergy;
    // Check state of the SiO2 box: set for a negative dead layer, cleared for a positive
    // one; no value for 0 (the box stays as it is).
    std::optional<bool> sio2;
    bool edit7Visible = false;   // only for a thin-window code (det5 != 0)
    QString label7, hintEdit7;
    bool thinWindow = true;      // thin window: Be edit off, factor and CO2 edits on
};
DetailsView BuildDetailsView(const std::array<float, 8>& det, float pulsePairUs,
                             float thresholdKeV, bool thinWindow, bool german);

// The typed texts of the window.
struct DetailsInput {
    QString edit1, edit3, edit4, edit5, edit7, edit8, pulsePair, pulseEnergy;
    QString contactText;
    bool sio2 = false;
    std::optional<QString> shelf;  // only while the shelf edit is visible
    std::optional<QString> tail;   // only while the tail edit is visible
};

// Edit fields in the order they are read.
enum class DetailsField {
    Edit1, Edit3, Edit4, Edit5, Edit7, Edit8, PulsePair, PulseEnergy, Shelf, Tail
};

struct DetailsValues {
    std::array<float, 8> det{};
    float pulsePairUs = 0.0f;
    float thresholdKeV = 0.0f;
    float shelf = 0.0f;
    float tail = 0.0f;
};

struct DetailsResult {
    std::optional<DetailsValues> values;  // all fields read; nothing when one failed
    DetailsField field = DetailsField::Edit1;  // the failing field
    QString errorText;                         // message for the failing field
};

// Reads every field. Texts take ',' or '.'; empty texts read 0. A text that is not a number,
// or a negative, infinite or unrepresentable value, fails: the result names the first such
// field and carries no values, so the caller changes nothing. det5 is kept from `current`,
// and so are the shelf and tail factors whose edits are hidden. The active thickness is at
// least kMinimumActiveThicknessMm; the dead layer is negated when the SiO2 box is set.
DetailsResult ReadDetails(const DetailsInput& input, const std::array<float, 8>& current,
                          float currentShelf, float currentTail, bool german);

// Window heights and control tops (pixels) of the two layouts, for a screen scale factor.
struct DetailsLayout {
    int height = 0;
    int panel3Top = 0;
    int okTop = 0;
    int iccTop = 0;  // the ICC button and the shelf and tail edits
};
DetailsLayout CompactLayout(float screenScale);
DetailsLayout PileUpLayout(float screenScale);

// A value as the window shows it: general format, 7 significant digits, '.' as separator.
QString DetailsNumberText(float value);

// Text of the spectrum window's count-rate label while pile-up is simulated.
QString PileUpRateLabel(float countRateKcps);

}  // namespace orvane::details
