// Decisions of the energy input window.
#include "elements/energy_input.h"

#include "app/text_helpers.h"

#include <cmath>

namespace orvane::energyinput {

namespace {

// Cuts toward zero, so -2.7 becomes -2. The limits are tested before the cast because converting a
// double that does not fit an int is undefined; the negated comparison also catches NaN, which
// fails every ordering test.
int truncated(double value)
{
    // Window coordinates; far outside any screen the value only has to stay defined.
    if (!(value > -1e9))
        return -1000000000;
    if (value > 1e9)
        return 1000000000;
    return static_cast<int>(std::trunc(value));
}

}  // namespace

QString CleanEnergyText(const QString& text)
{
    // The spectrum window writes its cursor energy with the unit ("2.30 keV").
    QString clean = text.trimmed();
    if (clean.endsWith(QStringLiteral("keV"), Qt::CaseInsensitive)) {
        // Chopping the unit from "2.30 keV" leaves "2.30 " with a blank at its end, hence the
        // second trim. A text of just "keV" becomes empty.
        clean.chop(3);
        clean = clean.trimmed();
    }
    return clean;
}

QString NegativeEnergyText(int languageGerman)
{
    return languageGerman != 0 ? QStringLiteral("Die Energie darf nicht negativ sein. Bitte eine Energie ab 0 keV eingeben.")
                               : QStringLiteral("The energy must not be negative. Please enter an energy of 0 keV or more.");
}

SearchDecision DecideEnergySearch(const QString& inputText, int languageGerman, bool hostControl)
{
    SetDecimalSeparator('.');
    SearchDecision d;
    d.selectedLineEnergyText = CleanEnergyText(inputText);
    const std::optional<float> energy = StrToFloatChecked(d.selectedLineEnergyText);
    if (energy && *energy < 0.0f) {
        // No X-ray line lies below 0 keV: a negative energy is refused, not searched. The
        // text stays in the edit for the user to correct.
        d.selectedLineEnergy = 0.0f;
        // clearInput stays false in this branch, unlike the one for unreadable text. The log text
        // quotes the raw input, cut to 40 characters.
        d.selectedLineEnergyText.clear();
        if (hostControl)
            d.hostFault = QStringLiteral("host energy \"%1\" is negative: not searched").arg(inputText.left(40));
        else
            d.errorMessage = NegativeEnergyText(languageGerman);
    } else if (energy) {
        d.selectedLineEnergy = *energy;
    } else {
        d.selectedLineEnergy = 0.0f;
        d.selectedLineEnergyText.clear();
        d.clearInput = true;
        if (hostControl)
            d.hostFault = QStringLiteral("host energy \"%1\" is not a number: searched as 0")
                              .arg(inputText.left(40));
        else
            d.errorMessage = languageGerman != 0 ? QStringLiteral("*** Eingabefehler *** ")
                                                 : QStringLiteral("*** Input Error *** ");
    }
    // Set after the branches so that the name is emptied along with a refused or unreadable text.
    d.selectedLineName = d.selectedLineEnergyText;
    d.labelElementLine = QStringLiteral(" ?");
    d.showOverlapWindow = d.selectedLineEnergy != 0.0f;
    return d;
}

WindowPosition OverlapWindowPlacement(int inputLeft, int inputTop, float screenScale)
{
    // The factor 1.15 applies only away from scale 1.0: at 1.25 the offset is 103.5, so an input
    // top of 100 gives 203.
    if (screenScale == 1.0f)
        return {inputLeft, inputTop + 72};
    return {inputLeft, truncated(inputTop + 72.0 * static_cast<double>(screenScale) * 1.15)};
}

std::optional<WindowPosition> ActivationPlacement(int inputTop, int inputWidth, int mainLeft,
                                                  int mainTop, int mainWidth, float screenScale)
{
    if (inputTop != 0)
        return std::nullopt;
    WindowPosition p;
    p.top = truncated(mainTop + 180.0 * static_cast<double>(screenScale));
    // Each width is halved separately in integers: main left 10, widths 1001 and 301 give 10 + 500
    // - 150 = 360. An input window wider than the main window starts to the left of it.
    p.left = mainLeft + mainWidth / 2 - inputWidth / 2;
    return p;
}

WindowTexts EnergyInputTexts(int languageGerman)
{
    // The values fill WindowTexts by position: label, button, caption.
    if (languageGerman != 0)
        return {QStringLiteral("Energie [keV]:"), QStringLiteral("Suche"), QStringLiteral("Energieeingabe")};
    return {QStringLiteral("Energy [keV]:"), QStringLiteral("Search"), QStringLiteral("Energy input")};
}

}  // namespace orvane::energyinput
