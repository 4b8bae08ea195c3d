// The text pad window. Saving, the page plan and the footers are chart/text_pad; the
// report lines are chart/line_energy_report. The pad follows the hint of any control of
// the program through an application-wide event filter.
#include "chart/TScratchPad.h"

#include "app/TORVANE.h"
#include "app/program_state.h"
#include "app/tag_timer.h"
#include "app/window_common.h"
#include "app/windows.h"
#include "chart/line_energy_report.h"
#include "chart/text_pad.h"
#include "platform/dialogs.h"

#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QFileDialog>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPageSetupDialog>
#include <QPlainTextEdit>
#include <QPrintDialog>
#include <QPrinter>
#include <QScreen>
#include <QSpinBox>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

namespace tp = orvane::textpad;

namespace {

// Every tool bar button gets the same 30 x 28 size with a 20 x 20 icon, which is also the size of
// the pixmap that copyIcon paints.
QToolButton* padButton(QWidget* parent, const QString& name, const QIcon& icon)
{
    auto* b = orvane::ui::speedButton(parent, name, QString());
    b->setIcon(icon);
    b->setIconSize(QSize(20, 20));
    b->setFixedSize(30, 28);
    return b;
}

// Two overlapping sheets: the copy command.
QIcon copyIcon()
{
    QPixmap pm(20, 20);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setPen(QPen(QColor(60, 60, 60), 1));
    // The lower right sheet is drawn second, and its white fill covers the overlapped corner of
    // the first. Each sheet gets three text lines: for the sheet at y = 2 they lie at 5, 8 and 11,
    // since the loop ends before 13.
    for (const QPoint at : {QPoint(2, 2), QPoint(7, 6)}) {
        p.setBrush(Qt::white);
        p.drawRect(at.x(), at.y(), 10, 12);
        for (int y = at.y() + 3; y < at.y() + 11; y += 3)
            p.drawLine(at.x() + 2, y, at.x() + 8, y);
    }
    return QIcon(pm);
}

// The hint of a control: its own, or that of the nearest enclosing control with one.
QString hintOf(QWidget* w)
{
    // The window itself is still asked, then the climb stops, so a control never shows a hint from
    // the owner of its window. On each level the status tip wins over the tool tip. A null widget,
    // or a chain without hints, gives an empty string.
    for (; w; w = w->isWindow() ? nullptr : w->parentWidget()) {
        if (!w->statusTip().isEmpty())
            return w->statusTip();
        if (!w->toolTip().isEmpty())
            return w->toolTip();
    }
    return {};
}

}  // namespace

TScratchPad::TScratchPad(QWidget* parent) : QWidget(parent)
{
    orvane::ui::initWindow(this, QStringLiteral("ScratchPad"), QStringLiteral("Orvane (print)"), 760, 520);
    orvane::ui::fillOnActivation(this, [this] { FormActivate(this); }, orvane::ui::FillOn::ShowAndActivation);

    CoolBar = orvane::ui::named<QFrame>(this, QStringLiteral("CoolBar"));
    CoolBar->setFrameStyle(QFrame::StyledPanel | QFrame::Raised);
    Panel1 = orvane::ui::named<QFrame>(CoolBar, QStringLiteral("Panel1"));
    Panel2 = orvane::ui::named<QFrame>(CoolBar, QStringLiteral("Panel2"));
    SpeedButton5 = padButton(Panel1, QStringLiteral("SpeedButton5"), QIcon(QStringLiteral(":/icons/print.png")));
    SpeedButton6 = padButton(Panel1, QStringLiteral("SpeedButton6"),
                             style()->standardIcon(QStyle::SP_FileDialogDetailedView));
    SpeedButton2 = padButton(Panel2, QStringLiteral("SpeedButton2"), style()->standardIcon(QStyle::SP_DialogSaveButton));
    CopyButton = padButton(Panel2, QStringLiteral("CopyButton"), copyIcon());
    TextSizeSpinEdit = orvane::ui::named<QSpinBox>(Panel2, QStringLiteral("TextSizeSpinEdit"));
    TextSizeSpinEdit->setRange(tp::kTextSizeMin, tp::kTextSizeMax);
    TextSizeSpinEdit->setFont(QFont(QStringLiteral("Arial"), 9));
    TextSizeSpinEdit->setFixedWidth(52);
    auto* l1 = new QHBoxLayout(Panel1);
    l1->setContentsMargins(4, 2, 4, 2);
    l1->addWidget(SpeedButton5);
    l1->addWidget(SpeedButton6);
    auto* l2 = new QHBoxLayout(Panel2);
    l2->setContentsMargins(4, 2, 4, 2);
    l2->addWidget(SpeedButton2);
    l2->addWidget(CopyButton);
    l2->addSpacing(6);
    l2->addWidget(TextSizeSpinEdit);
    auto* bar = new QHBoxLayout(CoolBar);
    bar->setContentsMargins(2, 1, 2, 1);
    bar->addWidget(Panel1);
    auto* sep = new QFrame(CoolBar);
    sep->setFrameStyle(QFrame::VLine | QFrame::Sunken);
    bar->addWidget(sep);
    bar->addWidget(Panel2);
    bar->addStretch();

    Memo = orvane::ui::named<QPlainTextEdit>(this, QStringLiteral("Memo"));
    Memo->setReadOnly(true);
    Memo->setLineWrapMode(QPlainTextEdit::NoWrap);
    Memo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);

    StatusBar = orvane::ui::named<QFrame>(this, QStringLiteral("StatusBar"));
    StatusPanel0 = orvane::ui::label(StatusBar, QStringLiteral("StatusPanel0"), QStringLiteral("Table Print"));
    StatusPanel1 = orvane::ui::label(StatusBar, QStringLiteral("StatusPanel1"));
    StatusPanel0->setFixedWidth(200);
    StatusPanel0->setAlignment(Qt::AlignCenter);
    StatusPanel1->setMinimumWidth(25);
    StatusPanel1->setAlignment(Qt::AlignCenter);
    for (QLabel* p : {StatusPanel0, StatusPanel1})
        p->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    auto* sl = new QHBoxLayout(StatusBar);
    sl->setContentsMargins(0, 1, 0, 1);
    sl->setSpacing(2);
    sl->addWidget(StatusPanel0);
    sl->addWidget(StatusPanel1, 1);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(CoolBar);
    layout->addWidget(Memo, 1);
    layout->addWidget(StatusBar);

    // One printer object is kept for the life of the window. The page setup dialog and the print
    // command both work on it, so a setup made first applies to the next print.
    printer_ = std::make_unique<QPrinter>(QPrinter::HighResolution);
    // A replaceable callback: SpeedButton5Click prints only if it is set and returns true. It must
    // leave its choices in the printer it is handed.
    ChoosePrinter = [this](QPrinter& printer) {
        QPrintDialog dialog(&printer, this);
        orvane::ui::keepDialogInFront(&dialog);
        return dialog.exec() == QDialog::Accepted;
    };
    // A cancelled dialog gives an empty name, which FileSaveAsClick takes as "do not save".
    ChooseSaveFileName = [this](const QString& title) {
        QFileDialog dialog(this, title, QString(), QStringLiteral("*.txt"));
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setOption(QFileDialog::DontConfirmOverwrite, false);
        dialog.setOption(QFileDialog::ReadOnly, false);
        dialog.setSizeGripEnabled(true);
        orvane::ui::keepDialogInFront(&dialog);
        return dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty()
                   ? dialog.selectedFiles().front()
                   : QString();
    };

    connect(SpeedButton5, &QToolButton::clicked, this, [this] { SpeedButton5Click(this); });
    connect(SpeedButton6, &QToolButton::clicked, this, [this] { SpeedButton6Click(this); });
    connect(SpeedButton2, &QToolButton::clicked, this, [this] { FileSaveAsClick(this); });
    connect(CopyButton, &QToolButton::clicked, this, [this] { CopyToClipClick(this); });
    connect(TextSizeSpinEdit, &QSpinBox::valueChanged, this, [this] { TextSizeSpinEditChange(this); });
    // While the memo has the focus, key presses go to it first, so eventFilter catches Escape
    // there; keyPressEvent covers the keys that reach the window.
    Memo->installEventFilter(this);

    // Must come after the widgets and connections exist: setting the text size can call
    // TextSizeSpinEditChange, which uses Memo, and the application-wide filter installed there
    // writes to the status panels without a null check.
    FormCreate(this);
    applyTexts();  // texts and hints before the first activation
}

// The filter comes off before the members and child widgets are destroyed. qApp is null if the
// application object is already gone.
TScratchPad::~TScratchPad()
{
    if (qApp)
        qApp->removeEventFilter(this);
}

void TScratchPad::FormCreate(QObject*)
{
    if (qApp)
        qApp->installEventFilter(this);
    TextSizeSpinEdit->setValue(tp::kTextSizeDefault);
    QFont f(QStringLiteral("Courier New"));
    f.setStyleHint(QFont::TypeWriter);
    // The size is read back from the spin box after it was set, so the memo and the box agree even
    // if the box limited the value to its range.
    f.setPixelSize(TextSizeSpinEdit->value());
    Memo->setFont(f);
    if (ORVANE)
        setWindowIcon(ORVANE->windowIcon());
}

// Puts the pad's code into the shared ActiveFormCode, which FormClose sets back to 0. The texts
// are applied again each time, so a changed LanguageGerman shows at the next activation.
void TScratchPad::FormActivate(QObject*)
{
    ActiveFormCode = 7;
    applyTexts();
}

void TScratchPad::applyTexts()
{
    const tp::WindowTexts t = tp::PadTexts(LanguageGerman);
    setWindowTitle(t.caption);
    const std::pair<QWidget*, QString> hints[] = {{SpeedButton2, t.hintSave},
                                                  {SpeedButton5, t.hintPrint},
                                                  {SpeedButton6, t.hintPrinterSetup},
                                                  {CopyButton, t.hintCopy},
                                                  {TextSizeSpinEdit, t.hintTextSize}};
    // The short part of each hint becomes the tool tip and the long part the status tip. hintOf
    // looks at the status tip first, so hovering over these controls puts the long part in the
    // status bar.
    for (const auto& [w, hint] : hints) {
        w->setToolTip(tp::ShortHint(hint));
        w->setStatusTip(tp::LongHint(hint));
    }
    StatusPanel0->setText(t.statusTable);
}

void TScratchPad::FormClose(QObject*) { ActiveFormCode = 0; }

// Closing by Escape also ends here, because both key handlers call close(); ActiveFormCode is
// therefore reset on either path.
void TScratchPad::closeEvent(QCloseEvent* event)
{
    FormClose(this);
    QWidget::closeEvent(event);
}

void TScratchPad::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

// Installed on the application as well as on the memo, so it runs for events of the whole program
// and has to stay cheap. Returning true swallows Escape in the memo; everything else goes on to
// its receiver. The widget check makes the cast valid, since other objects can get Enter events
// too.
bool TScratchPad::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == Memo && event->type() == QEvent::KeyPress
        && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
        close();
        return true;
    }
    // Hints of every control of the program show in the status bar.
    if (event->type() == QEvent::Enter && watched->isWidgetType())
        ShowHint(hintOf(static_cast<QWidget*>(watched)));
    return QWidget::eventFilter(watched, event);
}

// An empty hint clears the right panel, so no old hint stays when the mouse enters a control
// without one. The left panel is rewritten in the current language.
void TScratchPad::ShowHint(const QString& hint)
{
    StatusPanel1->setText(tp::LongHint(hint));
    StatusPanel0->setText(tp::PadTexts(LanguageGerman).statusTable);
}

// An empty memo gives an empty list, whereas split alone would give one empty line. Blank lines
// inside the text are kept. A list holding a single empty string, passed to setLines, therefore
// comes back as no lines.
QStringList TScratchPad::lines() const
{
    const QString text = Memo->toPlainText();
    return text.isEmpty() && Memo->document()->blockCount() <= 1 ? QStringList() : text.split(QLatin1Char('\n'));
}

void TScratchPad::setLines(const QStringList& lines)
{
    Memo->setPlainText(lines.join(QLatin1Char('\n')));
}

// Changes the size only and keeps the font family. Printing starts from this size too, because
// SpeedButton5Click derives its point size from the memo's font.
void TScratchPad::TextSizeSpinEditChange(QObject*)
{
    QFont f = Memo->font();
    f.setPixelSize(TextSizeSpinEdit->value());
    Memo->setFont(f);
}

void TScratchPad::FileSaveAsClick(QObject*)
{
    const tp::WindowTexts t = tp::PadTexts(LanguageGerman);
    const QString chosen = ChooseSaveFileName ? ChooseSaveFileName(t.saveTitle) : QString();
    if (chosen.isEmpty())
        return;
    const tp::SaveOutcome r = tp::SaveText(chosen, lines(), LanguageGerman);
    if (!r.saved) {
        orvane::dialogs::messageBox(r.errorText, QString(), orvane::dialogs::Buttons::Ok,
                                    orvane::dialogs::Icon::Error);
        return;
    }
    // Reached only after a successful save; a cancelled or failed one leaves the modified mark as
    // it was.
    Memo->document()->setModified(false);
}

// The whole text is copied whatever was selected before. The selection only shows this to the user
// and stays afterwards.
void TScratchPad::CopyToClipClick(QObject*)
{
    Memo->selectAll();
    if (QClipboard* clipboard = QGuiApplication::clipboard())
        clipboard->setText(Memo->toPlainText());
}

// Prints in four steps: choose the printer, find a font size that fits, plan the pages, paint.
// Resolution and page size are read after the choice because they depend on the printer. No print
// job is begun until the plan is valid.
void TScratchPad::SpeedButton5Click(QObject*)
{
    QPrinter& pr = *printer_;
    if (!ChoosePrinter || !ChoosePrinter(pr))
        return;
    // The memo's own font, in points, decides the line height, so lines never overlap
    // whatever font the previous print used.
    const QFont memoFont = Memo->font();
    // Converts pixels to points at 96 pixels per inch: 16 px gives 16 * 72 / 96 = 12 pt.
    // pixelSize() is -1 for a font set in points, and then the point size is used directly. The
    // result is at least 1.
    const int memoPoints = std::max(1, qRound(memoFont.pixelSize() > 0 ? memoFont.pixelSize() * 72.0 / 96.0
                                                                         : memoFont.pointSizeF()));
    const QStringList text = lines();
    const QRect page = pr.pageLayout().paintRectPixels(pr.resolution());
    QFont printFont(memoFont.family());
    printFont.setStyleHint(QFont::TypeWriter);
    // A table wider than the page is printed in a smaller size, so that no column is cut
    // off at the right edge.
    const auto widest = [&](int points) {
        // Measuring changes printFont as a side effect, so the final size must be set again before
        // painting.
        printFont.setPointSize(points);
        // Metrics taken for the printer give widths in its own dots, the same unit as the page
        // width they are compared with.
        const QFontMetricsF metrics(printFont, &pr);
        double w = 0.0;
        for (const QString& line : text)
            w = std::max(w, metrics.horizontalAdvance(line));
        return w;
    };
    // Only the left margin is taken off; lines may run up to the right edge of the printable area.
    const int available = page.width() - tp::kPrintLeftX;
    int points = tp::FitPrintPointSize(memoPoints, widest(memoPoints), available);
    while (points > 1 && widest(points) > available)  // hinted widths need not scale exactly
        --points;
    // The last measurement may have left another size in the font: if 2 pt is still too wide, the
    // loop ends with points = 1 while the font is at 2.
    printFont.setPointSize(points);
    // The line height follows the size after fitting, so a reduced table also gets more lines on a
    // page.
    const int h = tp::PrintLineHeight(points, pr.resolution());
    const tp::PrintPlan plan = tp::PlanPrint(static_cast<int>(text.size()), page.height(), h, LanguageGerman);
    if (!plan.valid) {
        orvane::dialogs::messageBox(plan.problem, QString(), orvane::dialogs::Buttons::Ok,
                                    orvane::dialogs::Icon::Error);
        return;
    }
    QPainter painter;
    if (!painter.begin(&pr)) {
        orvane::dialogs::messageBox(LanguageGerman != 0 ? QStringLiteral("Der Drucker konnte nicht geöffnet werden.")
                                                        : QStringLiteral("The printer could not be opened."),
                                    QString(), orvane::dialogs::Buttons::Ok, orvane::dialogs::Icon::Error);
        return;
    }
    painter.setFont(printFont);
    // drawText at a point takes the baseline, while the plan gives the top of a line, so the
    // ascent is added.
    const int ascent = QFontMetrics(printFont, &pr).ascent();
    for (const tp::PrintPage& p : plan.pages) {
        // The painter starts on the first page; a new page there would put out a blank sheet.
        if (p.number > 1)
            pr.newPage();
        for (int j = 0; j < p.lineCount; ++j)
            painter.drawText(tp::kPrintLeftX, p.firstY + j * h + ascent, text[p.firstLine + j]);
        const tp::PageFooter f = tp::MakePageFooter(p.number, page.width(), page.height(), h);
        painter.drawText(QRect(f.left, f.top, f.right - f.left, f.bottom - f.top), Qt::AlignHCenter | Qt::AlignVCenter,
                         f.text);
        painter.drawLine(0, f.ruleY, page.width(), f.ruleY);
    }
    painter.end();
}

void TScratchPad::SpeedButton6Click(QObject*)
{
    QPageSetupDialog dialog(printer_.get(), this);
    orvane::ui::keepDialogInFront(&dialog);
    dialog.exec();
}

// Builds the report from the query and brings the pad to the front. After a data error the lines
// of the report are still shown, but the message box appears only when ExternalControlMode is 0.
// The watchdog may be null.
void TScratchPad::ShowLineEnergyReport(orvane::dbase::Query& query, TagTimer* watchdog)
{
    // show() alone would leave a minimised window minimised.
    if (isMinimized())
        showNormal();
    Memo->clear();
    const orvane::report::LineEnergyReport r = orvane::report::BuildLineEnergyReport(query, ProgramDir);
    if (r.dataError) {
        if (ExternalControlMode == 0)
            orvane::dialogs::showMessage(orvane::report::DataErrorText());
        if (watchdog) {
            // The tag is set before the timer is enabled, so it is in place when the timer first
            // fires.
            watchdog->Tag = 2;
            watchdog->setEnabled(true);
        }
    }
    setLines(r.lines);
    if (!placed_) {
        // The first opening centres the pad on the screen of the main window.
        placed_ = true;
        // Later openings leave the pad where the user moved it. With a screen centre of (960, 520)
        // and a frame of 760 x 520 the corner goes to (580, 260).
        const QScreen* screen = ORVANE ? ORVANE->screen() : QGuiApplication::primaryScreen();
        if (screen)
            move(screen->availableGeometry().center() - QPoint(frameGeometry().width() / 2,
                                                               frameGeometry().height() / 2));
    }
    show();
    raise();
    activateWindow();
}
