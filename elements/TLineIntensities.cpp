// The line intensities window. Its content and placement come from line_intensities; this
// file lays out the labels and applies them.
#include "elements/TLineIntensities.h"

#include "app/TORVANE.h"
#include "app/program_state.h"
#include "app/window_common.h"
#include "app/windows.h"
#include "elements/TElementSelection.h"
#include "elements/TFormMasco.h"
#include "elements/current_element.h"
#include "elements/line_intensities.h"
#include "platform/dialogs.h"
#include "platform/registry.h"
#include "simulation/TSpectDisplay.h"

#include <QCloseEvent>
#include <QEvent>
#include <QFrame>
#include <QLabel>

#include <exception>

using namespace orvane::ui;
using namespace orvane::elements;

namespace {

// Three columns fill the fixed window width exactly: they start at x = 6, 128 and 250, and 250 +
// 115 + 6 gives the 371 pixels set in the constructor. A change to one of these values needs the
// window size changed too.
constexpr int kLineMargin = 6;
constexpr int kLineColumnWidth = 115;
constexpr int kLineColumnGap = 7;
constexpr int kTop = 50;
constexpr int kLineRowPitch = 20;
constexpr int kPadding = 5;

int lineColumnX(int c) { return kLineMargin + c * (kLineColumnWidth + kLineColumnGap); }

// The height follows from the row count, so that row() can place its labels by index alone: 5 rows
// give 5 * 20 + 2 * 5 = 110 pixels. A row index beyond the count would be clipped by the frame.
QFrame* box(QWidget* parent, const QString& name, int column, int top, int rows)
{
    auto* f = named<QFrame>(parent, name);
    f->setFrameShape(QFrame::StyledPanel);
    f->setFrameShadow(QFrame::Sunken);
    // A child widget does not paint its own background by default; without this the white set
    // below would not show.
    f->setAutoFillBackground(true);
    QPalette p = f->palette();
    p.setColor(QPalette::Window, Qt::white);
    f->setPalette(p);
    f->setGeometry(lineColumnX(column), top, kLineColumnWidth, rows * kLineRowPitch + 2 * kPadding);
    return f;
}

void row(QFrame* f, int index, const QString& valueName, const QString& caption, const QColor& colour)
{
    const int y = kPadding + index * kLineRowPitch;
    // The suffix keeps the caption's object name apart from the value's, so valueLabel() finds the
    // label whose text changes and not the fixed caption.
    QLabel* c = label(f, valueName + QStringLiteral("_Caption"), caption);
    c->setGeometry(8, y, 58, kLineRowPitch);
    QLabel* v = label(f, valueName);
    v->setGeometry(62, y, kLineColumnWidth - 70, kLineRowPitch);
    v->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    QPalette p = v->palette();
    p.setColor(QPalette::WindowText, colour);
    v->setPalette(p);
}

}  // namespace

TLineIntensities::TLineIntensities(QWidget* parent) : QWidget(parent)
{
    initWindow(this, QStringLiteral("LineIntensities"),
               QStringLiteral("Orvane (relative line hights)"), 371, 389);
    orvane::ui::fillOnActivation(this, [this] { FormActivate(this); });
    setFixedSize(371, 389);
    // Changing a window flag hides a window that is already visible, so this belongs here, before
    // the first show.
    setWindowFlag(Qt::WindowMaximizeButtonHint, false);
    QFont base(QStringLiteral("Liberation Sans"));
    base.setPointSize(9);
    // Labels created later inherit this font unless they set their own, as the two large ones do.
    setFont(base);

    QFont big = base;
    big.setPointSize(18);
    big.setBold(true);
    AtNumber = label(this, QStringLiteral("AtNumber"));
    AtNumber->setFont(big);
    AtNumber->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    AtNumber->setGeometry(kLineMargin, 8, 44, 32);
    ElementSymbol = label(this, QStringLiteral("ElementSymbol"));
    ElementSymbol->setFont(big);
    ElementSymbol->setGeometry(kLineMargin + 52, 8, 60, 32);
    QPalette sym = ElementSymbol->palette();
    sym.setColor(QPalette::WindowText, QColor(0, 0, 128));
    ElementSymbol->setPalette(sym);

    // Looked up by control name below; a name without an entry yields an empty caption, not an
    // error.
    QHash<QString, QString> captions;
    for (const ControlText& c : LineIntensitiesStaticCaptions())
        captions.insert(c.control, c.text);
    const QColor lineColour(0, 0, 255);
    const QColor yieldColour(0, 128, 128);

    QFrame* k = box(this, QStringLiteral("BevelK"), 0, kTop, 5);
    QFrame* l = box(this, QStringLiteral("BevelL"), 1, kTop, 12);
    QFrame* m = box(this, QStringLiteral("BevelM"), 2, kTop, 9);
    // Each box counts its own rows instead of deriving them from the slot number, so a slot number
    // missing from kLineSlots leaves no blank row. Slots up to 5 go to the first box, 6 to 18 to
    // the second and higher ones to the third.
    int kRow = 0, lRow = 0, mRow = 0;
    for (const LineSlot& s : kLineSlots) {
        const QString field = QString::fromLatin1(s.field);
        if (s.slot <= 5)
            row(k, kRow++, field, captions.value(field), lineColour);
        else if (s.slot <= 18)
            row(l, lRow++, field, captions.value(field), lineColour);
        else
            row(m, mRow++, field, captions.value(field), lineColour);
    }
    // QRect::bottom() is the last pixel row inside the rectangle, so + 9 leaves a gap of 8: the K
    // box covers 50 to 159 and this one starts at 168.
    QFrame* omega = box(this, QStringLiteral("BevelOmega"), 0, k->geometry().bottom() + 9, 9);
    int oRow = 0;
    for (const char* f : {"OMEGA_K", "OMEGA_L3", "OMEGA_L2", "OMEGA_L1", "OMEGA_M5", "OMEGA_M4",
                          "OMEGA_M3", "OMEGA_M2", "OMEGA_M1"})
        row(omega, oRow++, QString::fromLatin1(f), captions.value(QString::fromLatin1(f)), yieldColour);
    QFrame* ck = box(this, QStringLiteral("BevelCoster"), 2, m->geometry().bottom() + 9, 3);
    int cRow = 0;
    for (const char* f : {"COSTER_F13", "COSTER_F12", "COSTER_F23"})
        row(ck, cRow++, QString::fromLatin1(f), captions.value(QString::fromLatin1(f)), yieldColour);

    FormCreate(this);
}

QLabel* TLineIntensities::valueLabel(const QString& name) const
{
    // findChild() searches recursively, which is needed here: most value labels are children of
    // the frames, not of the window.
    return findChild<QLabel*>(name);
}

void TLineIntensities::FormCreate(QObject*)
{
    const QPoint elementPos = ElementSelection ? ElementSelection->pos() : QPoint(2, 180);
    QPoint pos = LineIntensitiesDefaultPosition(elementPos, ScreenScale);
    // A stored position takes precedence over the default one; it is the pair FormClose wrote
    // under the same prefix.
    if (const auto stored = orvane::registry::readWindowPosition(kElIntenPrefix))
        pos = QPoint(stored->first, stored->second);
    orvane::ui::placeInsideScreen(this, pos);
    if (ORVANE)
        setWindowIcon(ORVANE->windowIcon());
}

void TLineIntensities::FormActivate(QObject*)
{
    // A failed fill() must not keep the window from being placed, so the handler calls dock() as
    // well.
    try {
        ActiveFormCode = 0;
        fill();
        dock();
    } catch (const std::exception&) {
        const DataErrorAction error = DecideDataError(kDataError5b, ExternalControlMode != 0);
        if (error.showMessage)
            orvane::dialogs::showMessage(error.message);
        qTableDatabaseEDX2.close();
        if (error.armWatchdog && ORVANE) {
            // The tag is set before the timer is enabled, so a tick finds the new value.
            ORVANE->TimerTestDataHandling->Tag = error.watchdogTag;
            ORVANE->TimerTestDataHandling->setEnabled(true);
        }
        dock();
    }
}

void TLineIntensities::fill()
{
    const LineIntensitiesView view = BuildLineIntensitiesView(
        LineTable, YieldTexts, ElementSelection ? ElementSelection->ElementSymbol->text() : QString(),
        ElementSelection ? ElementSelection->AtNumber->text() : QString(), LanguageGerman);
    setWindowTitle(view.caption);
    for (const ControlText& c : view.labels)
        if (QLabel* l = valueLabel(c.control))
            l->setText(c.text);
}

void TLineIntensities::dock()
{
    if (!ElementSelection)
        return;
    // pos() and frameGeometry() both include the window frame, so their sum is the outer right
    // edge of the element window. An empty result leaves this window where it is.
    const std::optional<QPoint> pos = LineIntensitiesDockPosition(
        ElementSelection->isVisible(), MultiMonitor != 0, SpectDisplay && SpectDisplay->isVisible(),
        FormMasco && FormMasco->isVisible(), ElementSelection->pos(),
        ElementSelection->frameGeometry().width(), DockingShift);
    if (pos)
        orvane::ui::placeInsideScreen(this, *pos);
}

void TLineIntensities::closeEvent(QCloseEvent* event)
{
    // Hiding the window sends no close event, so only a real close ends the following and stores
    // the position.
    FormClose(this);
    event->accept();
}

void TLineIntensities::FormClose(QObject*)
{
    IntensityViewActive = 0;
    orvane::registry::writeWindowPosition(kElIntenPrefix, x(), y());
}
