// The text pad's texts, saving and print layout.
#include "chart/text_pad.h"

#include "platform/registry.h"
#include "platform/dialogs.h"
#include "platform/system.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace orvane::textpad {

// Any nonzero languageGerman selects German and zero selects English, the same test SaveText and
// PlanPrint use for their messages. Each hint must keep its '|', since ShortHint and LongHint
// split there.
WindowTexts PadTexts(int languageGerman)
{
    WindowTexts t;
    if (languageGerman != 0) {
        t.caption = QStringLiteral("Orvane (Druck)");
        t.hintSave = QStringLiteral("Speichern|Speichern der Tabelle");
        t.hintPrint = QStringLiteral("Drucken|Drucken der Tabelle");
        t.hintPrinterSetup = QStringLiteral("Drucker SetUp|Druckereinstellungen wählen");
        t.hintCopy = QStringLiteral("Kopieren|Kopieren in den Zwischenspeicher");
        t.hintTextSize = QStringLiteral("Schriftgröße|Änderung der Schriftgröße");
        t.statusTable = QStringLiteral("Druck der Tabelle");
        t.saveTitle = QStringLiteral("Speichern");
    } else {
        t.caption = QStringLiteral("Orvane (print)");
        t.hintSave = QStringLiteral("Store|Store table");
        t.hintPrint = QStringLiteral("Print|Printing of table");
        t.hintPrinterSetup = QStringLiteral("Printer SetUp|Choose printer setup");
        t.hintCopy = QStringLiteral("Copy|Copy into clip board");
        t.hintTextSize = QStringLiteral("Font size|Changes the size of all fonts");
        t.statusTable = QStringLiteral("Table Print");
        t.saveTitle = QStringLiteral("Store");
    }
    return t;
}

// Only the first '|' splits, so a later one stays in the long part, and a hint that ends with its
// '|' gives an empty text.
QString LongHint(const QString& hint)
{
    const qsizetype bar = hint.indexOf(QLatin1Char('|'));
    return bar < 0 ? hint : hint.mid(bar + 1);
}

QString ShortHint(const QString& hint)
{
    const qsizetype bar = hint.indexOf(QLatin1Char('|'));
    return bar < 0 ? hint : hint.left(bar);
}

// An empty name would become ".txt", which is why SaveText returns before calling this.
QString TextFileName(const QString& chosen)
{
    return chosen.endsWith(QStringLiteral(".txt"), Qt::CaseSensitive) ? chosen
                                                                      : chosen + QStringLiteral(".txt");
}

// The loop sees UTF-16 units, so a character stored as a surrogate pair becomes two '?'. The last
// line also gets its CR LF, and an empty list gives an empty array.
QByteArray EncodeText(const QStringList& lines)
{
    QByteArray out;
    for (const QString& line : lines) {
        for (const QChar ch : line) {
            const char16_t u = ch.unicode();
            out.append(u <= 0xFF ? static_cast<char>(u) : '?');
        }
        out.append("\r\n");
    }
    return out;
}

// A RegistryError ends here as false, so SaveText can go on to write the file.
bool RememberTextName(const QString& fileName)
{
    try {
        registry::Registry reg;
        if (!reg.openKey(QString::fromLatin1(registry::kProgramKey), true))
            return false;
        reg.writeString(QStringLiteral("TextName"), fileName);
        return true;
    } catch (const registry::RegistryError&) {
        return false;
    }
}

SaveOutcome SaveText(const QString& chosenName, const QStringList& lines, int languageGerman)
{
    SaveOutcome r;
    if (chosenName.isEmpty())
        return r;
    r.fileName = TextFileName(chosenName);
    // The remembered name is never read back, so a settings store that cannot be written
    // must not cost the user the file.
    r.nameRemembered = RememberTextName(r.fileName);
    // The user's message depends on this result alone; a failed nameRemembered adds nothing to
    // errorText.
    r.saved = sys::writeFileAtomic(r.fileName, EncodeText(lines));
    if (!r.saved)
        r.errorText = dialogs::writeFailureText(
            languageGerman != 0
                ? QStringLiteral("Die Tabelle konnte nicht in \"%1\" gespeichert werden.").arg(r.fileName)
                : QStringLiteral("The table could not be saved to \"%1\".").arg(r.fileName),
            sys::lastWriteError(), languageGerman != 0);
    return r;
}

// Example: 10 points at 600 dpi give (6000 + 36) / 72 = 83 pixels, and 83 x 1.4 = 116.2 becomes
// 116. Adding 36, half the divisor, turns the truncating division into rounding, and the product
// is formed in long long so that it cannot overflow int. Very small inputs can still give 0, which
// PlanPrint rejects.
int PrintLineHeight(int pointSize, int dpiY)
{
    if (pointSize <= 0 || dpiY <= 0)
        return 0;
    // Integer multiply-divide rounds to the nearest integer.
    const long long scaled = (static_cast<long long>(pointSize) * dpiY + 36) / 72;
    return static_cast<int>(std::trunc(static_cast<double>(std::llabs(scaled)) * 1.4));
}

int FitPrintPointSize(int pointSize, double widestAtPointSize, int availableWidth)
{
    if (pointSize <= 1 || widestAtPointSize <= 0.0 || availableWidth <= 0 || widestAtPointSize <= availableWidth)
        return pointSize;
    // Rounding down keeps the line inside the page: 10 points, 6000 wide, with 4500 available give
    // 7.5 and so 7, about 4200 wide, while 8 would need 4800.
    const int fitted = static_cast<int>(std::floor(pointSize * (availableWidth / widestAtPointSize)));
    // The early return leaves pointSize at 2 or more here, so the bounds are in order. At the
    // lower bound of 1 the line may still be too wide.
    return std::clamp(fitted, 1, pointSize);
}

PrintPlan PlanPrint(int lineCount, int pageHeight, int lineHeight, int languageGerman)
{
    PrintPlan plan;
    plan.lineHeight = lineHeight;
    // The test also guards the division; for a smaller height linesPerPage keeps its 0 and the
    // plan is refused below.
    if (lineHeight >= 1)
        plan.linesPerPage = pageHeight / lineHeight - 4;
    if (lineHeight < 1 || plan.linesPerPage < 2) {
        plan.problem = languageGerman != 0
                           ? QStringLiteral("Der Text kann nicht gedruckt werden: die Schrift ist zu groß für die Seite.")
                           : QStringLiteral("The text cannot be printed: the font is too large for the page.");
        return plan;
    }
    plan.valid = true;
    const int n = plan.linesPerPage;

    // The counter runs from 2; a line whose counter reaches n before it is drawn starts a
    // new page. Page 1 therefore begins one line lower than the pages after it.
    PrintPage page{1, 0, 0, 3 * lineHeight};
    int c = 2;
    for (int i = 0; i < std::max(lineCount, 0); ++i) {
        const int old = c++;
        if (old == n) {
            plan.pages.push_back(page);
            page = PrintPage{page.number + 1, i, 0, 2 * lineHeight};
            // The line that opens the page is not counted here, so a later page holds one line
            // more than the first.
            c = 2;
        }
        ++page.lineCount;
    }
    // The page in progress is stored only here, which is also how an empty text or a negative
    // lineCount still gets its one page.
    plan.pages.push_back(page);
    return plan;
}

// Pass the lineHeight given to PlanPrint, since its 4 reserved lines keep the text clear of this
// footer. For a pageHeight of 1000 and a lineHeight of 100 the text box runs from 800 to 900 and
// the rule lies at 798.
PageFooter MakePageFooter(int pageNumber, int pageWidth, int pageHeight, int lineHeight)
{
    PageFooter f;
    f.text = QStringLiteral("Page %1").arg(pageNumber);
    f.left = 20;
    f.right = pageWidth;
    f.top = pageHeight - 2 * lineHeight;
    f.bottom = f.top + lineHeight;
    f.ruleY = f.top - 2;
    return f;
}

}  // namespace orvane::textpad
