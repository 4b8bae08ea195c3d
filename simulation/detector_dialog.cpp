// Logic of the detector window.
#include "simulation/detector_dialog.h"

#include "app/text_helpers.h"

#include <algorithm>
#include <cmath>


namespace orvane::details {

namespace {

// Takes the English text first and the German one second. Both literals hold UTF-8, which the
// German umlauts need, so they are decoded with fromUtf8 and not as Latin-1.
QString pick(bool german, const char* en, const char* de)
{
    return QString::fromUtf8(german ? de : en);
}

// The window shows its numbers with '.' whatever separator the rest of the program uses
// at the moment, and leaves that separator as it found it.
class PointSeparator {
public:
    // The old separator is stored in the initialiser, before the body overwrites it; the
    // destructor puts it back on every way out of the scope.
    PointSeparator() : saved_(DecimalSeparator()) { SetDecimalSeparator('.'); }
    ~PointSeparator() { SetDecimalSeparator(saved_); }
    // A copy would restore the separator a second time, possibly after other code had changed it.
    PointSeparator(const PointSeparator&) = delete;
    PointSeparator& operator=(const PointSeparator&) = delete;

private:
    char saved_;
};

// Formats with the separator in force at the moment of the call, so a caller that needs '.' must
// hold a PointSeparator around it.
QString general(double value, int digits)
{
    return FloatToStrF(value, FloatFormat::General, digits, 0);
}

}  // namespace

// Exact float comparison works here because 79, 28 and 13 are whole numbers that a float holds
// exactly, and ContactZForText yields just these. Another atomic number has no list item and gives
// nullopt.
std::optional<int> ContactItemIndex(float contactZ)
{
    if (contactZ == 79.0f)
        return 0;
    if (contactZ == 28.0f)
        return 1;
    if (contactZ == 13.0f)
        return 2;
    return std::nullopt;
}

// Counterpart of ContactItemIndex. The match is case-sensitive, and text other than "Ni" or "Al",
// empty text included, falls through to 79.
float ContactZForText(const QString& text)
{
    if (text == QLatin1String("Ni"))
        return 28.0f;
    if (text == QLatin1String("Al"))
        return 13.0f;
    return 79.0f;
}

QString DeadLayerCaption(bool sio2, bool german)
{
    if (sio2)
        return QStringLiteral("SiO2 [um]");
    return german ? QStringLiteral("Si-tot [um]") : QStringLiteral("Si-dead [um]");
}

// The codes are the values of det[5]. ThinWindowHint tests the same three, so a new window type
// needs an entry in both; other codes give an empty caption.
QString ThinWindowCaption(float windowCode)
{
    if (windowCode == 2.0f)
        return QStringLiteral("utw/slew    x");
    if (windowCode == 6.0f)
        return QStringLiteral("light-shield  x");
    if (windowCode == 7.0f)
        return QStringLiteral("Si3N4 C2   x");
    return {};
}

QString ThinWindowHint(float windowCode, bool german)
{
    if (windowCode == 2.0f)
        return pick(german, "... thickness factor of MOXTEK sutw window",
                    "... Dickenfaktor des MOXTEK sutw Strahleneintrittsfensters");
    if (windowCode == 6.0f)
        return pick(german, "... thickness factor of Parlodion light shield window",
                    "... Dickenfaktor des Parlodion Light-Shield Strahleneintrittsfensters");
    if (windowCode == 7.0f)
        return pick(german, "... thickness factor of Si3N4 window",
                    "... Dickenfaktor des Si3N4 Strahleneintrittsfensters");
    return {};
}

// Labels made of a symbol and a unit are the same in both languages and skip pick.
DetailsTexts BuildDetailsTexts(bool german)
{
    DetailsTexts t;
    t.label1 = QStringLiteral("Be [um]");
    t.label3 = pick(german, "thick [mm]", "Dicke [mm]");
    t.label4 = QStringLiteral("[nm]");
    t.label8 = QStringLiteral("CO2 [um]");
    t.checkBoxPileUp = pick(german, "with pile-up calculation", "mit pile-up Berechnung");
    t.labelRecognition = pick(german, "recognition time:", "Ereigniserkennungszeit:");
    t.labelThreshold = pick(german, "energy threshold:", "Energieschwelle:");
    t.hintEdit1 = pick(german, "... Be window thickness", "... Be Fensterdicke");
    t.hintEdit4 = pick(german, "... thickness of contact layer", "... Dicke der Kontaktschicht");
    t.hintEdit5 = pick(german, "... thickness Si dead layer", "... Dicke der Si Totschicht");
    t.hintEdit8 = pick(german, "... thickness of CO2 contamination", "... Dicke der CO2 Kontamination");
    t.hintEdit3 = pick(german, "... detector active volumen thickness",
                       "... Dicke des aktiven Detektorvolumens");
    t.hintContact = pick(german, "... detector contact layer material",
                         "... Material der Detektorkontaktschicht");
    t.hintPulsePair = pick(german, "... pulse processor two events resolving time [us]",
                           "... Impulsprozessor Auflösungszeit für zwei Röntgenquanten [us]");
    t.hintPulseEnergy = pick(german,
        "... pulse processor pile-up rejection: two events recognition threshold energy [keV] / "
        "0 means ideal pile-up rejection work",
        "... Impulsprozessor pile-up rejection: Erkennungsschwelle für zwei Röntgenquanten [keV] / "
        "0 bedeutet ideale pile-up rejection");
    t.hintPileUp = pick(german, "... with pile-up calculation for each spectrum (time consuming !)",
                        "... mit pile-up Berechnung für jedes Spektrum (zeitaufwendig !)");
    t.hintOK = pick(german,
        "... keep the window open, but apply the changes for spectra simulation",
        "... dieses Fenster offen halten, aber die Änderungen zur Spektrensimulation anwenden");
    t.hintCps = pick(german, "... select input count rate (cps)", "... wähle die Eingangszählrate aus");
    t.hintICC = pick(german, "Edit used Shelf- and Tail- correction factor...",
                     "Editieren des Shelf- and Tail- Korrekturfaktors...");
    t.hintShelf = pick(german, "... used Shelf-factor", "... der benutzte Shelf-Faktor");
    t.hintTail = pick(german, "... used Tail-factor", "... der benutzte Tail-Faktor");
    t.hintSiO2 = pick(german, "... switch on SiO2", "... SiO2 einschalten");
    return t;
}

// Turns the stored detector array into window texts. det[1], the contact's atomic number, is not
// handled here; ContactItemIndex maps it to a list item. det[5] is the window code and sets the
// visibility, caption and hint of edit7, while det[6] is the number shown in it.
DetailsView BuildDetailsView(const std::array<float, 8>& det, float pulsePairUs,
                             float thresholdKeV, bool thinWindow, bool german)
{
    DetailsView v;
    {
        // The inner block ends the '.' setting as soon as the numbers are formatted.
        const PointSeparator point;
        // Three significant digits here against seven for the other fields: 12.345 shows as 12.3.
        v.edit1 = general(det[0], 3);
        v.edit3 = general(det[2], 7);
        v.edit4 = general(det[3], 7);
        v.edit7 = general(det[6], 7);
        v.edit8 = general(det[7], 7);
        v.pulsePair = general(pulsePairUs, 7);
        v.pulseEnergy = general(thresholdKeV, 7);
        // The sign of det[4] only marks SiO2, so the thickness is shown without it.
        v.edit5 = general(std::fabs(det[4]), 7);
    }
    // Zero carries no readable sign, so v.sio2 keeps its initial value. The -0.0 that ReadDetails
    // stores for a zero SiO2 layer also ends up here.
    if (det[4] < 0.0f)
        v.sio2 = true;
    else if (det[4] > 0.0f)
        v.sio2 = false;
    v.edit7Visible = det[5] != 0.0f;
    v.label7 = ThinWindowCaption(det[5]);
    v.hintEdit7 = ThinWindowHint(det[5], german);
    v.thinWindow = thinWindow;
    return v;
}

// All or nothing: values is set only when every field read is valid, otherwise the result names
// the first bad field and its error text.
DetailsResult ReadDetails(const DetailsInput& input, const std::array<float, 8>& current,
                          float currentShelf, float currentTail, bool german)
{
    DetailsResult r;
    bool failed = false;
    auto read = [&](const QString& text, DetailsField field) -> float {
        // After the first failure later reads return at once, so the order of the calls below
        // decides which field is reported.
        if (failed)
            return 0.0f;
        const std::optional<float> v = StrToFloatChecked(text);
        if (!v) {
            failed = true;
            r.field = field;
            r.errorText = QStringLiteral("'%1' is not a valid floating point value").arg(text);
            return 0.0f;
        }
        // Thicknesses, times and factors below zero have no physical meaning; a typed
        // minus sign would otherwise turn a silicon dead layer into SiO2 unnoticed.
        if (*v < 0.0f) {
            failed = true;
            r.field = field;
            r.errorText = german
                ? QStringLiteral("'%1': negative Werte sind hier nicht erlaubt.").arg(text)
                : QStringLiteral("'%1': negative values are not allowed here.").arg(text);
            return 0.0f;
        }
        return *v;
    };

    DetailsValues out;
    // Starting from the current array keeps det[5], the window code, which has no input field
    // here.
    out.det = current;
    out.det[0] = read(input.edit1, DetailsField::Edit1);
    out.det[1] = ContactZForText(input.contactText);
    // Thinner entries, zero included, are raised to the minimum. A failed read also passes through
    // as 0, but that result is discarded at the end.
    out.det[2] = std::max(read(input.edit3, DetailsField::Edit3), kMinimumActiveThicknessMm);
    out.det[3] = read(input.edit4, DetailsField::Edit4);
    const float dead = read(input.edit5, DetailsField::Edit5);
    // Packs layer type and thickness into one number: 0.5 with SiO2 ticked is stored as -0.5,
    // which BuildDetailsView shows as 0.5 with sio2 true.
    out.det[4] = input.sio2 ? -dead : dead;
    out.det[6] = read(input.edit7, DetailsField::Edit7);
    out.det[7] = read(input.edit8, DetailsField::Edit8);
    out.pulsePairUs = read(input.pulsePair, DetailsField::PulsePair);
    out.thresholdKeV = read(input.pulseEnergy, DetailsField::PulseEnergy);
    // Without a text for the factor the current value stays and no check runs on it; the same
    // holds for the tail.
    out.shelf = input.shelf ? read(*input.shelf, DetailsField::Shelf) : currentShelf;
    out.tail = input.tail ? read(*input.tail, DetailsField::Tail) : currentTail;
    if (!failed)
        r.values = out;
    return r;
}

namespace {

// Scales design pixels and cuts off fractions. The height gets 3 % extra only above scale 1: at
// 1.25 a design height of 250 becomes 321 (from 321.875), and a panel top of 176 becomes 220. At
// or below 1 the height stays as designed, while the tops still scale.
DetailsLayout layoutFor(float screenScale, int designHeight, int panelTop, int okTop)
{
    DetailsLayout l;
    l.height = screenScale > 1.0f
        ? static_cast<int>(static_cast<double>(designHeight) * screenScale * 1.03)
        : designHeight;
    l.panel3Top = static_cast<int>(static_cast<double>(panelTop) * screenScale);
    l.okTop = static_cast<int>(static_cast<double>(okTop) * screenScale);
    // The offset of 2 pixels is added after scaling and does not grow with it.
    l.iccTop = l.okTop + 2;
    return l;
}

}  // namespace

DetailsLayout CompactLayout(float screenScale)
{
    return layoutFor(screenScale, 250, 176, 184);
}

// Against the compact layout the window is 70 design pixels higher, and the panel and OK button
// sit 72 lower.
DetailsLayout PileUpLayout(float screenScale)
{
    return layoutFor(screenScale, 320, 248, 256);
}

QString DetailsNumberText(float value)
{
    // The guard lives until the return value has been built, so the text gets '.' before the old
    // separator returns.
    const PointSeparator point;
    return general(value, 7);
}

// Sets no PointSeparator, so the rate follows the separator the program is using at the time.
QString PileUpRateLabel(float countRateKcps)
{
    // Seven digits: the rate is a float, and more digits would only show its rounding.
    return general(countRateKcps, 7) + QStringLiteral(" kcps PileUp");
}

}  // namespace orvane::details
