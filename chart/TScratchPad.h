// The text pad: generated text tables (line-energy report, host and simulation tables) to
// print page by page with "Page n" footers, save as a Latin-1 .txt file, copy to the
// clipboard, with a chosen font height. Other windows fill `Memo` and show the pad.
#pragma once

#include "platform/dbase.h"

#include <QWidget>

#include <functional>
#include <memory>

class QFrame;
class QLabel;
class QPlainTextEdit;
class QPrinter;
class QSpinBox;
class QToolButton;
class TagTimer;

class TScratchPad : public QWidget {
    Q_OBJECT
public:
    explicit TScratchPad(QWidget* parent = nullptr);
    ~TScratchPad() override;

    QFrame* StatusBar = nullptr;
    QLabel* StatusPanel0 = nullptr;  // "Table Print" / "Druck der Tabelle"
    QLabel* StatusPanel1 = nullptr;  // the long part of the hint under the mouse
    QPlainTextEdit* Memo = nullptr;  // read-only, no word wrap, "Courier New"
    QFrame* CoolBar = nullptr;
    QFrame* Panel1 = nullptr;
    QFrame* Panel2 = nullptr;
    QToolButton* SpeedButton5 = nullptr;  // print
    QToolButton* SpeedButton6 = nullptr;  // printer setup
    QToolButton* SpeedButton2 = nullptr;  // save
    QToolButton* CopyButton = nullptr;
    QSpinBox* TextSizeSpinEdit = nullptr;  // memo font height in pixels, 11..20

    // The printer the pad prints on (the system's default printer at first).
    QPrinter* printer() const { return printer_.get(); }
    // Asks for the printer to print on (or a PDF file), set into `printer`; false when the
    // user cancels, and then nothing is printed. Tests replace it; the default is the
    // print dialog.
    std::function<bool(QPrinter& printer)> ChoosePrinter;
    // Asks for the file name to save under, with the dialog title; "" = cancelled.
    // Tests replace it; the default is the file dialog ("*.txt", asks before overwriting).
    std::function<QString(const QString& title)> ChooseSaveFileName;

    // The memo's lines and setting them (what the filling windows use).
    QStringList lines() const;
    void setLines(const QStringList& lines);

    void FormCreate(QObject* Sender = nullptr);
    void FormActivate(QObject* Sender = nullptr);
    void FormClose(QObject* Sender = nullptr);
    void TextSizeSpinEditChange(QObject* Sender = nullptr);
    void FileSaveAsClick(QObject* Sender = nullptr);
    void CopyToClipClick(QObject* Sender = nullptr);
    void SpeedButton5Click(QObject* Sender = nullptr);  // print
    void SpeedButton6Click(QObject* Sender = nullptr);  // printer setup
    // The application's hint changed: panel 1 shows its long part, panel 0 the table text.
    void ShowHint(const QString& hint);

    // The main window's print button: the line-energy table of every element of
    // EdxData1.DBF (read through `query` in ProgramDir) into the memo, then the pad shown.
    // A table that cannot be read shows "*** Data Error #1 *** " (silent while
    // ExternalControlMode is set), arms `watchdog` with tag 2 and shows what was built.
    void ShowLineEnergyReport(orvane::dbase::Query& query, TagTimer* watchdog);

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void applyTexts();  // caption, hints and status text of the current language
    std::unique_ptr<QPrinter> printer_;
    bool placed_ = false;  // shown once: from then on the pad stays where the user put it
};
