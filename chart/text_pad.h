// The text pad's work without a window: its texts, saving the text as a .txt file (and
// remembering the name under "TextName"), and the page layout of a print with its
// "Page n" footers. The window (memo, printer, clipboard) only applies these results.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <vector>

namespace orvane::textpad {

// ---- texts --------------------------------------------------------------------------

// Hints hold a short part for the tooltip and, after '|', a long part for the status bar.
struct WindowTexts {
    QString caption;           // "Orvane (print)" / "Orvane (Druck)"
    QString hintSave;          // SpeedButton2
    QString hintPrint;         // SpeedButton5
    QString hintPrinterSetup;  // SpeedButton6
    QString hintCopy;          // CopyButton
    QString hintTextSize;      // TextSizeSpinEdit
    QString statusTable;       // status panel 0: "Table Print" / "Druck der Tabelle"
    QString saveTitle;         // save dialog title: "Store" / "Speichern"
};
WindowTexts PadTexts(int languageGerman);

// The part of a hint shown in the status bar: the text after the first '|', or the whole
// hint when it has none.
QString LongHint(const QString& hint);
// The tooltip part: the text before the first '|'.
QString ShortHint(const QString& hint);

inline constexpr int kTextSizeMin = 11;      // memo font height, pixels
inline constexpr int kTextSizeMax = 20;
inline constexpr int kTextSizeDefault = 13;

// ---- save ---------------------------------------------------------------------------

// The name saved under: ".txt" is appended unless the name ends exactly (case-sensitively)
// with ".txt" ("a.TXT" becomes "a.TXT.txt").
QString TextFileName(const QString& chosen);

// The file content: each line followed by CR LF, Latin-1; a character outside Latin-1
// becomes '?'.
QByteArray EncodeText(const QStringList& lines);

struct SaveOutcome {
    QString fileName;             // TextFileName of the chosen name
    bool saved = false;           // the file holds the text (an old file was replaced)
    bool nameRemembered = false;  // "TextName" was written to the settings
    QString errorText;            // when !saved: the message for the user
};
// Remembers the name as registry value "TextName", then writes the file completely or not
// at all. A settings store that cannot be written does not stop the saving; a file that
// cannot be written leaves any old file unchanged and is reported in errorText. An empty
// chosen name is treated as a cancelled dialog: nothing happens, saved stays false and
// errorText empty.
SaveOutcome SaveText(const QString& chosenName, const QStringList& lines, int languageGerman);

// Writes registry value "TextName" under the program's key; false when the store fails.
bool RememberTextName(const QString& fileName);

// ---- print --------------------------------------------------------------------------

// Line height in printer pixels for a font of `pointSize` points at `dpiY` dots per inch:
// |pointSize x dpiY / 72| (rounded to the nearest pixel) x 1.4, truncated. 0 when either
// value is 0 or negative.
int PrintLineHeight(int pointSize, int dpiY);

// The point size that lets every line fit across the page: `pointSize` when the widest
// line, `widestAtPointSize` printer pixels wide at that size, fits in `availableWidth`;
// otherwise the largest whole size (at least 1) at which it fits, the width scaling with
// the size. A wide table is printed smaller rather than cut at the page edge. Invalid
// widths (<= 0) keep `pointSize`.
int FitPrintPointSize(int pointSize, double widestAtPointSize, int availableWidth);

struct PrintPage {
    int number = 1;     // page number for the footer, 1-based
    int firstLine = 0;  // index of its first text line
    int lineCount = 0;
    int firstY = 0;     // y of its first line; line j at firstY + j x lineHeight
};

struct PrintPlan {
    bool valid = false;    // false: print nothing, show `problem`
    int lineHeight = 0;    // h
    int linesPerPage = 0;  // n = pageHeight div h - 4
    std::vector<PrintPage> pages;  // at least one page, also for an empty text
    QString problem;
};
// The first page holds n - 2 lines from y = 3h on, each further page n - 1 lines from
// y = 2h on. Invalid when h < 1 or n < 2 (the font is too large for the page: lines would
// run past the footer).
PrintPlan PlanPrint(int lineCount, int pageHeight, int lineHeight, int languageGerman);

inline constexpr int kPrintLeftX = 100;  // x of every text line, printer pixels

struct PageFooter {
    QString text;  // "Page 3"
    // The rectangle the text is centred in: left 20, right = page width,
    // top = page height - 2h, bottom = top + h.
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    int ruleY = 0;  // a rule across the page width at top - 2
};
PageFooter MakePageFooter(int pageNumber, int pageWidth, int pageHeight, int lineHeight);

}  // namespace orvane::textpad
