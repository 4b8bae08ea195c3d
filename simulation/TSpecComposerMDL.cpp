// The detection-limit report window: the grid of limits and third quantities, the check boxes
// that choose what the third quantity is, and the acquisition labels of the simulation.
#include "simulation/TSpecComposerMDL.h"

#include "app/program_state.h"
#include "app/text_helpers.h"
#include "app/window_common.h"
#include "app/windows.h"
#include "simulation/TSpecComposer.h"
#include "simulation/TSpecSetting.h"
#include "simulation/TSpectDisplay.h"
#include "simulation/detection_limit_report.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QScreen>
#include <QSignalBlocker>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

using orvane::sim::kReportColumns;
using orvane::sim::kReportRows;

// The parent owns the label. The object name is what findChild or a style sheet would find it by.
QLabel* makeLabel(QWidget* parent, const char* name, const QString& text)
{
    auto* l = new QLabel(text, parent);
    l->setObjectName(QLatin1String(name));
    return l;
}

void setBackground(QWidget* w, const QColor& c)
{
    // Starts from the widget's own palette, so that only the one role changes. A child widget
    // paints its Window colour only with auto-fill on; without it the new colour would not show.
    QPalette p = w->palette();
    p.setColor(QPalette::Window, c);
    w->setAutoFillBackground(true);
    w->setPalette(p);
}

void setWindowTextColour(QWidget* w, const QColor& c)
{
    QPalette p = w->palette();
    p.setColor(QPalette::WindowText, c);
    w->setPalette(p);
}

// Small pictures beside the panels: a bar chart for the limits, the pear-shaped interaction
// volume under the beam for depths, and the beam arrow over an edge for the overvoltage.
QPixmap picture(int kind)
{
    QPixmap pm(28, 22);
    // A new pixmap has undefined contents, so it is cleared before the painter opens on it.
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    if (kind == 0) {
        p.setBrush(QColor(0, 0, 128));
        p.setPen(Qt::NoPen);
        // Bar heights in pixels, standing on y = 20: bar i starts at x = 3 + 6i and is 4 wide. The
        // last one (i = 3, height 18) covers x 21 to 25 from y = 2 down.
        const int h[] = {6, 14, 9, 18};
        for (int i = 0; i < 4; ++i) p.drawRect(3 + i * 6, 20 - h[i], 4, h[i]);
    } else if (kind == 1) {
        p.setPen(QPen(QColor(96, 64, 0), 1));
        p.drawLine(2, 5, 26, 5);
        p.setBrush(QColor(255, 200, 80));
        p.drawEllipse(QRectF(7, 6, 14, 14));
        // Drawn last, so that the beam line ends visibly inside the volume instead of being
        // covered by its fill.
        p.setPen(QPen(QColor(200, 0, 0), 2));
        p.drawLine(14, 0, 14, 8);
    } else {
        p.setPen(QPen(QColor(200, 0, 0), 2));
        p.drawLine(4, 18, 4, 4);
        p.drawLine(4, 4, 1, 8);
        p.drawLine(4, 4, 7, 8);
        p.setPen(QPen(QColor(0, 0, 128), 2));
        p.drawLine(12, 14, 26, 14);
        p.drawLine(12, 14, 12, 20);
    }
    return pm;
}

}  // namespace

// The order matters. The grid comes first, then the labels, check boxes and separator frames,
// because the two calls at the end (SetSmallGridFont, which places the separators, and
// UpdateDepthColumn) work on all of them.
TSpecComposerMDL::TSpecComposerMDL(QWidget* parent) : QWidget(parent)
{
    orvane::ui::initWindow(this, QStringLiteral("SpecComposerMDL"),
                           QStringLiteral("Detection limits / analysis depths / excitation"), 420, 420);
    setWindowFlag(Qt::WindowStaysOnTopHint, true);

    Grid = new QTableWidget(kReportRows, kReportColumns, this);
    Grid->setObjectName(QStringLiteral("StringGridSpecimen"));
    Grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Grid->verticalHeader()->hide();
    Grid->setSelectionMode(QAbstractItemView::NoSelection);
    Grid->setFocusPolicy(Qt::NoFocus);
    QStringList headers;
    for (const QString& h : orvane::sim::kReportHeaders) headers << h;
    Grid->setHorizontalHeaderLabels(headers);
    Grid->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    Grid->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    Grid->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Every cell gets its item here, since a table returns null for a cell without one and
    // RunReport writes through item() unchecked.
    for (int r = 0; r < kReportRows; ++r)
        for (int c = 0; c < kReportColumns; ++c) Grid->setItem(r, c, new QTableWidgetItem);

    Panel1 = makeLabel(this, "Panel1", QStringLiteral("MDL [%]"));
    Panel2 = makeLabel(this, "Panel2", QString());
    // The two panels are plain labels that act as buttons: eventFilter turns a left press on them
    // into a toggle of a check box, hence the raised frame and the hand cursor.
    for (QLabel* p : {Panel1, Panel2}) {
        p->setFrameShape(QFrame::Panel);
        p->setFrameShadow(QFrame::Raised);
        p->setAlignment(Qt::AlignCenter);
        p->setMinimumHeight(24);
        p->setCursor(Qt::PointingHandCursor);
    }
    setBackground(Panel1, QColor(217, 236, 255));
    ImageMDL = makeLabel(this, "ImageMDL", QString());
    ImageMDL->setPixmap(picture(0));
    ImageBulp = makeLabel(this, "ImageBulp", QString());
    ImageBulp->setPixmap(picture(1));
    ImageE0 = makeLabel(this, "ImageE0", QString());
    ImageE0->setPixmap(picture(2));
    ImageE0->hide();

    CheckBoxBestMDL = orvane::ui::named<QCheckBox>(this, QStringLiteral("CheckBoxBestMDL"), QStringLiteral("best MDL"));
    CheckBoxU0 = orvane::ui::named<QCheckBox>(this, QStringLiteral("CheckBoxU0"), QStringLiteral("Uo (Eo/Ec)"));
    CheckBoxLateral = orvane::ui::named<QCheckBox>(this, QStringLiteral("CheckBoxLateral"), QStringLiteral("lateral resolution"));
    LabelMethod = makeLabel(this, "LabelMethod", QStringLiteral("EPMA"));
    QFont bold = LabelMethod->font();
    bold.setBold(true);
    LabelMethod->setFont(bold);
    LabelMin = makeLabel(this, "LabelMin", QStringLiteral("min"));
    LabelSek = makeLabel(this, "LabelSek", QStringLiteral("sek"));
    LabelCPS = makeLabel(this, "LabelCPS", QStringLiteral("(with 2000 cps)"));
    LabelMTime = makeLabel(this, "LabelMTime", QStringLiteral("1 / 25"));
    LabelMassPercent = makeLabel(this, "LabelMassPercent", QStringLiteral("mass%"));
    LabelSpecName = makeLabel(this, "LabelSpecName", QString());
    // Hidden until there is a report: RunReport shows the check boxes and acquisition labels, and
    // closeEvent hides them again. RunReport leaves LabelMassPercent and LabelSpecName hidden.
    for (QWidget* w : std::initializer_list<QWidget*>{CheckBoxBestMDL, CheckBoxU0, CheckBoxLateral, LabelMin, LabelSek,
                                                      LabelCPS, LabelMTime, LabelMassPercent, LabelSpecName})
        w->hide();

    // These frames are not put into the layout below. They lie over the grid, and PlaceSeparators
    // sets their geometry by hand.
    Panel3 = orvane::ui::named<QFrame>(this, QStringLiteral("Panel3"));
    Panel4 = orvane::ui::named<QFrame>(this, QStringLiteral("Panel4"));
    Panel5 = orvane::ui::named<QFrame>(this, QStringLiteral("Panel5"));
    for (QFrame* f : {Panel3, Panel4, Panel5}) setBackground(f, QColor(0, 160, 0));

    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(6, 6, 6, 6);
    v->addWidget(Grid, 1);
    auto* panels = new QHBoxLayout;
    panels->addWidget(ImageMDL);
    panels->addWidget(Panel1, 1);
    panels->addWidget(Panel2, 1);
    panels->addWidget(ImageBulp);
    panels->addWidget(ImageE0);
    v->addLayout(panels);
    auto* boxes = new QHBoxLayout;
    boxes->addWidget(LabelMethod);
    boxes->addWidget(CheckBoxBestMDL);
    boxes->addWidget(CheckBoxU0);
    boxes->addWidget(CheckBoxLateral);
    boxes->addStretch(1);
    v->addLayout(boxes);
    auto* labels = new QHBoxLayout;
    labels->addWidget(LabelMassPercent);
    labels->addWidget(LabelSpecName);
    labels->addStretch(1);
    labels->addWidget(LabelMin);
    labels->addWidget(LabelSek);
    labels->addWidget(LabelCPS);
    labels->addWidget(LabelMTime);
    v->addLayout(labels);

    // toggled is also emitted when code changes a box, so the toggles made by eventFilter reach
    // the same handler as a click on the box itself.
    for (QCheckBox* b : {CheckBoxBestMDL, CheckBoxU0, CheckBoxLateral})
        connect(b, &QCheckBox::toggled, this, [this, b] { CheckBoxBestMDLClick(b); });
    for (QWidget* w : std::initializer_list<QWidget*>{Panel1, ImageMDL, Panel2, ImageE0})
        w->installEventFilter(this);
    // Without tracking, move events come only while a button is held. Moves over the cells go to
    // the grid's viewport and not to this window, so the viewport needs its own tracking and the
    // event filter.
    setMouseTracking(true);
    Grid->viewport()->setMouseTracking(true);
    Grid->viewport()->installEventFilter(this);
    orvane::ui::fillOnActivation(this, [this] { FormActivate(this); });
    // The report shares the spectrum window's pop-up menu.
    setContextMenuPolicy(Qt::CustomContextMenu);
    // The menu is looked up at each request, so the spectrum window may be created after this one
    // or be missing; then nothing pops up. popup() needs screen coordinates, while pos is relative
    // to this window.
    connect(this, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
        if (SpectDisplay && SpectDisplay->PopupMenuSpectrum) SpectDisplay->PopupMenuSpectrum->popup(mapToGlobal(pos));
    });

    SetSmallGridFont(TableFontsSmaller > 0);
    UpdateDepthColumn();
}

void TSpecComposerMDL::SetSmallGridFont(bool small)
{
    QFont f = Grid->font();
    f.setPointSize(small ? 8 : 10);
    Grid->setFont(f);
    const QFontMetrics fm(f);
    // Row height and column widths follow the font: a font 16 px high gives rows of 20 px. Column
    // 0 must hold an element label such as "Mm (88)", the others a number such as "8888.8", but at
    // least 52 px.
    Grid->verticalHeader()->setDefaultSectionSize(fm.height() + 4);
    const int width = std::max(52, fm.horizontalAdvance(QStringLiteral("8888.8")) + 10);
    for (int c = 0; c < kReportColumns; ++c)
        Grid->setColumnWidth(c, c == 0 ? fm.horizontalAdvance(QStringLiteral("Mm (88)")) + 12 : width);
    int total = 0;
    for (int c = 0; c < kReportColumns; ++c) total += Grid->columnWidth(c);
    Grid->setMinimumWidth(total + 2 * Grid->frameWidth() + 18);
    // Room for the header and ten rows at least, 200 px of rows in the example above; the
    // remaining rows are reached by scrolling.
    Grid->setMinimumHeight(Grid->horizontalHeader()->sizeHint().height() + 10 * (fm.height() + 4) +
                           2 * Grid->frameWidth());
    // New column widths move the column borders, and the separators do not follow by themselves.
    PlaceSeparators();
}

// Beside the composer, on its screen, with the composer's height; only when the composer
// has moved or changed size since the last docking, and never while a mouse button is down
// (a click on the report must land where it was aimed).
void TSpecComposerMDL::DockToComposer()
{
    if (!SpecComposer || !SpecComposer->isVisible())
        return;
    const QRect frame = SpecComposer->frameGeometry();
    // FormActivate calls this on every mouse move, so an unchanged composer frame ends it here,
    // and a report the user has moved aside stays where it is. With a button down the frame is not
    // recorded, so the docking is made up for at the next call after the release.
    if (frame == dockedTo_ || QGuiApplication::mouseButtons() != Qt::NoButton)
        return;
    dockedTo_ = frame;
    // The composer's height is taken only if this window's contents fit into it; the width stays.
    // This comes before the move because DockBeside is given the resulting frame size.
    if (height() != SpecComposer->height() && SpecComposer->height() >= minimumSizeHint().height())
        resize(width(), SpecComposer->height());
    const QScreen* screen = SpecComposer->screen();
    const QRect area = screen ? screen->availableGeometry() : QRect();
    move(orvane::sim::DockBeside(frame, frameGeometry().size(), DockingShift, area));
}

void TSpecComposerMDL::FormActivate(QObject*)
{
    if (SpecComposer && SpecComposer->isVisible()) {
        DockToComposer();
        if (SpecComposer->Grid)
            Grid->setVerticalScrollBarPolicy(SpecComposer->Grid->verticalScrollBarPolicy());
    }
    // In plug-in mode the label keeps the method it was given. Otherwise each activation sets it
    // again from the language.
    if (!PluginMode)
        LabelMethod->setText(LanguageGerman ? QStringLiteral("ESMA") : QStringLiteral("EPMA"));
    // The label's text serves as the method setting, so it must be up to date before this test.
    CheckBoxU0->setVisible(LabelMethod->text() != QLatin1String("uXRF"));
    // Once only: the scaled pixmap replaces the old one, so a second pass would shrink it further.
    // At a ScreenScale of 1.25 the 28 px picture becomes 22 px wide (22.4 cut off).
    if (firstActivation_) {
        firstActivation_ = false;
        // The pictures are drawn for 96 dpi and would crowd the panels on a scaled screen.
        if (ScreenScale != 1.0f && ScreenScale > 0.0f) {
            for (QLabel* image : {ImageMDL, ImageBulp, ImageE0}) {
                const QPixmap pm = image->pixmap();
                const int w = static_cast<int>(pm.width() / ScreenScale);
                if (w > 0 && !pm.isNull()) {
                    image->setPixmap(pm.scaledToWidth(w, Qt::SmoothTransformation));
                    image->setFixedWidth(w);
                }
            }
        }
    }
}

void TSpecComposerMDL::UpdateDepthColumn()
{
    const auto st = orvane::sim::DepthColumnStyleFor(CheckBoxU0->isChecked(), CheckBoxLateral->isChecked(),
                                                     LanguageGerman != 0);
    Panel2->setText(st.caption);
    setBackground(Panel2, st.panel);
    // When the style sets no colour, the check box keeps the one it had.
    if (st.lateralColourSet) setWindowTextColour(CheckBoxLateral, st.lateralFont);
    // The two pictures share one place beside the panel; exactly one of them is switched on.
    ImageE0->setVisible(st.showOvervoltageImage);
    ImageBulp->setVisible(!st.showOvervoltageImage);
}

void TSpecComposerMDL::RunReport(bool atomPercent, const std::array<float, 30>& atomToMass)
{
    // Kept for CheckBoxBestMDLClick, which repeats the report with them when there is neither a
    // callback nor a composer.
    lastAtomPercent_ = atomPercent;
    lastAtomToMass_ = atomToMass;
    UpdateDepthColumn();
    // The state supplies the starting values; the settings belonging to this window and its caller
    // are then written over them. Without a spectrum window the beam energy is 0.
    orvane::sim::DetectionLimitInput in = orvane::sim::DetectionLimitInputFromState();
    in.atomPercent = atomPercent;
    in.atomToMass = atomToMass;
    in.e0 = SpectDisplay ? StrToFloatTolerant(SpectDisplay->EditPrimEnergy->text()) : 0.0f;
    in.overvoltage = CheckBoxU0->isChecked();
    in.lateral = CheckBoxLateral->isChecked();
    in.bestOnly = CheckBoxBestMDL->isChecked();
    const auto rep = orvane::sim::BuildDetectionLimitReport(in);
    // All cells are written, blank ones too, so nothing of an earlier report remains.
    for (int r = 0; r < kReportRows; ++r)
        for (int c = 0; c < kReportColumns; ++c) Grid->item(r, c)->setText(rep.cells[r][c]);

    if (SpecSetting) {
        LabelMin->setText(SpecSetting->LabelMin->text());
        LabelSek->setText(SpecSetting->LabelSek->text());
        LabelCPS->setText(SpecSetting->LabelCPS->text());
        // isVisible() is also false while the window around the label is hidden; the previous text
        // then stays.
        if (SpecSetting->LabelMTime->isVisible()) LabelMTime->setText(SpecSetting->LabelMTime->text());
    }
    for (QWidget* w : std::initializer_list<QWidget*>{CheckBoxBestMDL, CheckBoxLateral, CheckBoxU0, LabelMin, LabelSek,
                                                      LabelCPS, LabelMTime})
        w->show();
    // Must follow the loop above, which has just shown the box regardless of the method.
    if (LabelMethod->text() == QLatin1String("uXRF")) CheckBoxU0->hide();
    show();
    raise();
}

void TSpecComposerMDL::CheckBoxBestMDLClick(QObject*)
{
    // In plug-in mode nothing is computed here: the request flag is set and only the caption,
    // colours and picture change, while the cells keep their values.
    if (PluginMode) {
        ControlRequestPending = 1;
        UpdateDepthColumn();
        return;
    }
    // First match wins: the callback, then the composer, which supplies the current unit, and last
    // the stored arguments. The sender is not needed, as RunReport reads all three boxes itself.
    if (RecomputeRequested)
        RecomputeRequested();
    else if (SpecComposer)
        SpecComposer->BitBtnMDLClick(this);
    else
        RunReport(lastAtomPercent_, lastAtomToMass_);
}

bool TSpecComposerMDL::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::MouseButtonPress &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        // toggle() runs the whole recomputation before it returns. Returning true ends the press
        // here, so the label does not see it.
        if (watched == Panel1 || watched == ImageMDL) {
            CheckBoxBestMDL->toggle();
            return true;
        }
        if (watched == Panel2 || watched == ImageE0) {
            CheckBoxU0->toggle();
            // Comes after the toggle and so has the last word over the colour UpdateDepthColumn
            // may have set: grey while the overvoltage is shown, blue otherwise.
            setWindowTextColour(CheckBoxLateral, CheckBoxU0->isChecked() ? QColor(128, 128, 128) : QColor(81, 81, 255));
            return true;
        }
    }
    // Not consumed: the grid still gets the move.
    if (event->type() == QEvent::MouseMove && watched == Grid->viewport()) FormActivate(this);
    return QWidget::eventFilter(watched, event);
}

void TSpecComposerMDL::mouseMoveEvent(QMouseEvent* event)
{
    // Over the window's own area as over its grid.
    FormActivate(this);
    QWidget::mouseMoveEvent(event);
}

void TSpecComposerMDL::closeEvent(QCloseEvent* event)
{
    for (QWidget* w : std::initializer_list<QWidget*>{CheckBoxBestMDL, CheckBoxLateral, CheckBoxU0, LabelMin, LabelSek,
                                                      LabelCPS, LabelMassPercent, LabelSpecName, LabelMTime})
        w->hide();
    // Releases the button in the simulation control, so that it does not stay pressed for a closed
    // report.
    if (SpecSetting) SpecSetting->SpeedButtonDepth->setChecked(false);
    dockedTo_ = QRect();  // opened again: beside the composer
    QWidget::closeEvent(event);
}

void TSpecComposerMDL::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The layout moves the grid but not the separators, which lie outside it.
    PlaceSeparators();
}

void TSpecComposerMDL::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Positions worked out while the window was hidden may predate its final layout, so they are
    // set again on showing.
    PlaceSeparators();
}

// The separators run down the grid left of the limit columns, between the limits and the
// third quantities, and right of the last column.
void TSpecComposerMDL::PlaceSeparators()
{
    // A resize or font change may come before the frames exist. Panel3 is created after Grid, so
    // this test covers the grid as well.
    if (!Panel3) return;
    // Column positions count from the viewport's left edge, but the frames are children of the
    // window, so the offset between the two is added. Top and height come from the whole grid, so
    // the lines cross the header too.
    const QPoint origin = Grid->viewport()->mapTo(this, QPoint(0, 0));
    const int top = Grid->geometry().top();
    const int h = Grid->geometry().height();
    // With column 0 at 70 px and the others at 52, the borders are at 70, 226 (70 + 3 × 52) and
    // 382 (70 + 6 × 52). Each line is 2 px wide and starts 1 px to the left, so it straddles its
    // border.
    const int xs[3] = {Grid->columnViewportPosition(1), Grid->columnViewportPosition(4),
                       Grid->columnViewportPosition(6) + Grid->columnWidth(6)};
    QFrame* frames[3] = {Panel3, Panel4, Panel5};
    for (int i = 0; i < 3; ++i) {
        frames[i]->setGeometry(origin.x() + xs[i] - 1, top, 2, h);
        frames[i]->raise();
    }
}
