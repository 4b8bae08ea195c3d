// The detector window. Texts, number formats, reading of the typed values and the layout
// sizes come from detector_dialog; this file puts them into the controls.
#include "simulation/TFormDetails.h"

#include "app/TFormSettings.h"
#include "app/TORVANE.h"
#include "app/program_state.h"
#include "app/window_common.h"
#include "app/windows.h"
#include "elements/TElementSelection.h"
#include "platform/dialogs.h"
#include "simulation/TSpecComposer.h"
#include "simulation/TSpecComposerMDL.h"
#include "simulation/TSpecSetting.h"
#include "simulation/TSpectDisplay.h"
#include "simulation/detector_dialog.h"
#include "simulation/simulation_state.h"

#include <QAction>
#include <QCloseEvent>
#include <QComboBox>
#include <QGuiApplication>
#include <QScreen>
#include <QSpinBox>
#include <cmath>

using namespace orvane::ui;
namespace dt = orvane::details;

namespace {

// Design coordinates (pixels at 96 dpi) scaled to the screen.
int px(int v)
{
    // The product is cut towards zero, not rounded: at a ScreenScale of 1.25 the width 322 gives
    // 402.5 and so 402. Values that are already in screen pixels must not pass through here a
    // second time.
    return static_cast<int>(static_cast<float>(v) * ScreenScale);
}

// Position and size are scaled and cut separately, so neighbours that touch in the design can end
// a pixel apart. At 1.25 a label at 30 with width 82 gets 37 and 102 and ends at 139, while an
// edit at 112 starts at 140.
void place(QWidget* w, int x, int y, int width, int height)
{
    w->setGeometry(px(x), px(y), px(width), px(height));
}

// The panels are 314 wide and start at 4, which leaves the same margin of 4 on the right.
constexpr int kWidth = 322;
// The layout heights are outer window heights; the frame takes this much of them.
constexpr int kFrameHeight = 32;

// A spin box that tells its window when the user, not the program, changes its value.
class CountRateSpin : public QSpinBox {
public:
    using QSpinBox::QSpinBox;
    // A flag of the window, not owned here; null means that steps are not marked.
    bool* userStep = nullptr;
    // Arrow buttons, keys and the wheel change the value through stepBy(), while setValue() does
    // not. QSpinBox emits valueChanged inside the base call, so the flag is true exactly while the
    // window's handler runs. It has to be cleared right afterwards, or a later setValue() from
    // code would count as a user's step.
    void stepBy(int steps) override
    {
        if (userStep)
            *userStep = true;
        QSpinBox::stepBy(steps);
        if (userStep)
            *userStep = false;
    }
};

// A check mark or the count-rate label of the spectrum window, looked up by name so the
// window needs nothing else of it.
QAction* spectrumAction(const char* name)
{
    // Null both when the window does not exist and when it has no action of that name, so callers
    // need only one test.
    return SpectDisplay ? SpectDisplay->findChild<QAction*>(QLatin1String(name)) : nullptr;
}

QLabel* spectrumRateLabel()
{
    return SpectDisplay ? SpectDisplay->findChild<QLabel*>(QStringLiteral("LabelKCPS")) : nullptr;
}

}  // namespace

// Creates the controls, connects them, and only then fills them through refresh(). The fill
// therefore already runs the change handlers, and filling_ and the saved state of BitBtnOK keep it
// from looking like an edit.
TFormDetails::TFormDetails(QWidget* parent) : QWidget(parent)
{
    // The height from CompactLayout is already in screen pixels, since the function is given
    // ScreenScale. Only the width goes through px().
    initWindow(this, QStringLiteral("FormDetails"), QStringLiteral("Detector"), px(kWidth),
               dt::CompactLayout(ScreenScale).height - kFrameHeight);
    setWindowFlag(Qt::WindowStaysOnTopHint, true);
    orvane::ui::fillOnActivation(this, [this] { FormActivate(this); });

    auto frame = [this](const char* name) {
        auto* f = named<QFrame>(this, QLatin1String(name));
        f->setFrameShape(QFrame::StyledPanel);
        f->setFrameShadow(QFrame::Sunken);
        return f;
    };
    auto edit = [this](const char* name) {
        auto* e = named<QLineEdit>(this, QLatin1String(name), QString());
        e->setAlignment(Qt::AlignRight);
        return e;
    };
    // The panels are made before the fields because they are siblings of them, not their parents:
    // Qt stacks a later sibling on top, so panels made last would cover the fields. Panel3 gets
    // its geometry from applyLayout(), as its size depends on the layout.
    Panel1 = frame("Panel1");
    Panel2 = frame("Panel2");
    Panel3 = frame("Panel3");
    place(Panel1, 4, 4, 314, 58);
    place(Panel2, 4, 66, 314, 84);

    // Entrance window.
    Label_1 = label(this, QStringLiteral("Label_1"));
    Edit_1 = edit("Edit_1");
    Label_8 = label(this, QStringLiteral("Label_8"));
    Edit_8 = edit("Edit_8");
    Label_7 = label(this, QStringLiteral("Label_7"));
    Edit_7 = edit("Edit_7");
    place(Label_1, 12, 10, 98, 22);
    place(Edit_1, 112, 10, 56, 22);
    place(Label_8, 178, 10, 72, 22);
    place(Edit_8, 252, 10, 56, 22);
    place(Label_7, 12, 36, 98, 22);
    place(Edit_7, 112, 36, 56, 22);

    // Contact, dead layer, active volume.
    ComboBoxContactMaterial = named<QComboBox>(this, QStringLiteral("ComboBoxContactMaterial"));
    // The order counts, since FormCreate() selects an entry by the index from ContactItemIndex.
    // The texts count too, because BitBtnOKClick() hands over the current text and not the index.
    ComboBoxContactMaterial->addItems({QStringLiteral("Au"), QStringLiteral("Ni"), QStringLiteral("Al")});
    Label_4 = label(this, QStringLiteral("Label_4"));
    Edit_4 = edit("Edit_4");
    CheckBoxSiO2 = named<QCheckBox>(this, QStringLiteral("CheckBoxSiO2"), QString());
    Label_5 = label(this, QStringLiteral("Label_5"));
    Edit_5 = edit("Edit_5");
    Label_3 = label(this, QStringLiteral("Label_3"));
    Edit_3 = edit("Edit_3");
    place(ComboBoxContactMaterial, 12, 72, 54, 22);
    place(Label_4, 72, 72, 34, 22);
    place(Edit_4, 112, 72, 56, 22);
    place(CheckBoxSiO2, 12, 98, 18, 22);
    place(Label_5, 30, 98, 82, 22);
    place(Edit_5, 112, 98, 56, 22);
    place(Label_3, 178, 72, 72, 22);
    place(Edit_3, 252, 72, 56, 22);

    CheckBoxPileUp = named<QCheckBox>(this, QStringLiteral("CheckBoxPileUp"), QString());
    place(CheckBoxPileUp, 12, 124, 296, 22);

    // Pile-up controls below, shown when pile-up is ticked.
    auto* spin = new CountRateSpin(this);
    spin->setObjectName(QStringLiteral("CSpinEditCps"));
    spin->userStep = &userStep_;
    CSpinEditCps = spin;
    // The range goes before the value: QSpinBox clamps to its range, and the default of 0 to 99
    // would turn 2000 into 99.
    CSpinEditCps->setRange(1000, 500000);
    CSpinEditCps->setSingleStep(1000);
    CSpinEditCps->setValue(2000);
    CSpinEditCps->setAlignment(Qt::AlignRight);
    // Typed digits would not pass through stepBy(), so the change would reach the window with
    // userStep_ false and would not count as the user's.
    if (QLineEdit* text = CSpinEditCps->findChild<QLineEdit*>())
        text->setReadOnly(true);  // stepped only, never typed
    Label2 = label(this, QStringLiteral("Label2"), QStringLiteral("cps:"));
    Label1 = label(this, QStringLiteral("Label1"));
    Edit_PulsePairResolving = edit("Edit_PulsePairResolving");
    Label3 = label(this, QStringLiteral("Label3"));
    EditPulsePairEnergy = edit("EditPulsePairEnergy");
    place(Label2, 12, 156, 150, 22);
    place(CSpinEditCps, 168, 156, 88, 22);
    place(Label1, 12, 182, 150, 22);
    place(Edit_PulsePairResolving, 168, 182, 88, 22);
    place(Label3, 12, 208, 150, 22);
    place(EditPulsePairEnergy, 168, 208, 88, 22);
    // That CSpinEditCps is hidden also tells CheckBoxPileUpClick() that the larger layout has not
    // been applied yet.
    for (QWidget* w : std::initializer_list<QWidget*>{CSpinEditCps, Edit_PulsePairResolving,
                                                      EditPulsePairEnergy, Label1, Label2, Label3})
        w->hide();

    ButtonICC = named<QPushButton>(this, QStringLiteral("ButtonICC"), QStringLiteral("ICC"));
    EditShelf = edit("EditShelf");
    EditTail = edit("EditTail");
    // While these two are hidden, BitBtnOKClick() does not read them; ButtonICCClick() fills and
    // shows them.
    EditShelf->hide();
    EditTail->hide();
    BitBtnOK = named<QPushButton>(this, QStringLiteral("BitBtnOK"), QStringLiteral("OK"));
    BitBtnOK->setEnabled(false);
    const dt::DetailsLayout compact = dt::CompactLayout(ScreenScale);
    applyLayout(compact.height, compact.panel3Top, compact.okTop, compact.iccTop);

    for (QLineEdit* e : {Edit_1, Edit_3, Edit_4, Edit_5, Edit_7, Edit_8, Edit_PulsePairResolving,
                         EditPulsePairEnergy}) {
        connect(e, &QLineEdit::textChanged, this, [this] { Edit_1Change(this); });
        // textEdited comes only from the user's typing, textChanged also from setText(). The first
        // therefore decides which texts refresh() must spare, the second marks the window as
        // having something to apply.
        connect(e, &QLineEdit::textEdited, this, [this, e] { typed_.insert(e); });
    }
    // These two need no entry in typed_, because refresh() never writes their texts.
    connect(EditShelf, &QLineEdit::textChanged, this, [this] { EditShelfChange(this); });
    connect(EditTail, &QLineEdit::textChanged, this, [this] { EditTailChange(this); });
    connect(ComboBoxContactMaterial, &QComboBox::currentIndexChanged, this,
            [this] { ComboBoxContactMaterialChange(this); });
    // Set from code, these boxes run their handlers as a click does.
    connect(CheckBoxSiO2, &QCheckBox::toggled, this, [this] { CheckBoxSiO2Click(this); });
    connect(CheckBoxPileUp, &QCheckBox::toggled, this, [this] { CheckBoxPileUpClick(this); });
    // Only the user's steps count as an edit of this window; the settings dialog sets the
    // value without making it a pending edit here.
    connect(CSpinEditCps, &QSpinBox::valueChanged, this, [this] {
        if (userStep_)
            CSpinEditCpsChange(this);
    });
    connect(ButtonICC, &QPushButton::clicked, this, [this] { ButtonICCClick(this); });
    connect(BitBtnOK, &QPushButton::clicked, this, [this] { BitBtnOKClick(this); });

    // Texts of the language at start; every activation sets them again.
    refresh();
    BitBtnOK->setEnabled(false);
    // From here on at the latest maximumWidth() is below QWIDGETSIZE_MAX, which is how
    // applyLayout() tells a fixed window from a sizeable one.
    setFixedSize(size());

    // Centred on the desktop.
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    FormCreate(this);
}

// The height and the three tops arrive in screen pixels and are used as they are; the other
// numbers are design values and go through px(). The height is the outer one, so the frame is
// taken off before the window is sized.
void TFormDetails::applyLayout(int height, int panel3Top, int okTop, int iccTop)
{
    // The panel reaches 34 design pixels below the top of the OK button, which is 26 high, so 8
    // remain under it.
    Panel3->setGeometry(px(4), panel3Top, px(314), okTop - panel3Top + px(34));
    BitBtnOK->setGeometry(px(228), okTop, px(80), px(26));
    ButtonICC->setGeometry(px(12), iccTop, px(40), px(22));
    EditShelf->setGeometry(px(60), iccTop, px(52), px(22));
    EditTail->setGeometry(px(118), iccTop, px(52), px(22));
    const QSize size(width(), height - kFrameHeight);
    // Fixed border, unless every window was made sizeable in the settings dialog.
    if (maximumWidth() < QWIDGETSIZE_MAX)
        setFixedSize(size);
    else
        resize(size);
}

void TFormDetails::FormCreate(QObject*)
{
    // Without a matching entry the box keeps its current one. refresh() does not touch this box.
    if (const std::optional<int> item = dt::ContactItemIndex(DetectorParams[1]))
        ComboBoxContactMaterial->setCurrentIndex(*item);
    // Selecting another contact above runs ComboBoxContactMaterialChange(), which enables the
    // button although the user has changed nothing.
    BitBtnOK->setEnabled(false);
    if (ORVANE)
        setWindowIcon(ORVANE->windowIcon());
}

// FormClose() has to run before the test, since it sets lastApplyOk_ on each of its paths, either
// itself or through BitBtnOKClick().
void TFormDetails::closeEvent(QCloseEvent* event)
{
    FormClose(this);
    // A field the window could not take keeps the window open with the text in place.
    if (!lastApplyOk_)
        event->ignore();
    else
        QWidget::closeEvent(event);
}

void TFormDetails::FormActivate(QObject*)
{
    // refresh() may switch CheckBoxSiO2, whose handler calls this method again. The flag ends that
    // inner call at once.
    if (activating_)
        return;
    activating_ = true;
    ActiveFormCode = 0;
    refresh();
    if (QAction* item = spectrumAction("EDXparameters"))
        item->setChecked(true);
    // The compact layout is applied here once in a run. If pile-up is ticked by then, the larger
    // layout set by CheckBoxPileUpClick() stays.
    if (DetailsFirstLayout) {
        DetailsFirstLayout = false;
        if (!CheckBoxPileUp->isChecked()) {
            const dt::DetailsLayout l = dt::CompactLayout(ScreenScale);
            applyLayout(l.height, l.panel3Top, l.okTop, l.iccTop);
        }
    }
    activating_ = false;
}

// Gives up what was typed in Edit_1 and Edit_7, so that refresh() can show the stored values
// there. Typed texts in the other fields stay, and so does the state of BitBtnOK.
void TFormDetails::WindowChosen()
{
    typed_.remove(Edit_1);
    typed_.remove(Edit_7);
    refresh();
}

void TFormDetails::refresh()
{
    const bool german = LanguageGerman != 0;
    const dt::DetailsView v = dt::BuildDetailsView(DetectorParams, PulsePairTimeUs,
                                                   PileUpThresholdKeV, ThinWindow != 0, german);
    // What the user typed and has not applied yet stays in its edit.
    const bool okWasEnabled = BitBtnOK->isEnabled();
    // Keeps Edit_1Change() from taking the setText() calls below for edits.
    filling_ = true;
    auto fill = [this](QLineEdit* e, const QString& text) {
        if (!typed_.contains(e))
            e->setText(text);
    };
    fill(Edit_1, v.edit1);
    fill(Edit_3, v.edit3);
    fill(Edit_4, v.edit4);
    fill(Edit_7, v.edit7);
    fill(Edit_8, v.edit8);
    fill(Edit_PulsePairResolving, v.pulsePair);
    fill(EditPulsePairEnergy, v.pulseEnergy);
    // No value leaves the box as it is. A changed state runs CheckBoxSiO2Click() before
    // setChecked() returns.
    if (v.sio2)
        CheckBoxSiO2->setChecked(*v.sio2);
    fill(Edit_5, v.edit5);
    filling_ = false;
    // CheckBoxSiO2Click() enables the button without looking at filling_, so the state from before
    // the fill is put back.
    BitBtnOK->setEnabled(okWasEnabled);

    const dt::DetailsTexts t = dt::BuildDetailsTexts(german);
    Label_1->setText(t.label1);
    Label_3->setText(t.label3);
    Label_4->setText(t.label4);
    // The caption follows the box, so the box has to be set first.
    Label_5->setText(dt::DeadLayerCaption(CheckBoxSiO2->isChecked(), german));
    Label_8->setText(t.label8);
    CheckBoxPileUp->setText(t.checkBoxPileUp);
    Label1->setText(t.labelRecognition);
    Label3->setText(t.labelThreshold);
    Edit_7->setVisible(v.edit7Visible);
    Label_7->setText(v.label7);
    Edit_7->setToolTip(v.hintEdit7);
    Edit_1->setToolTip(t.hintEdit1);
    Edit_3->setToolTip(t.hintEdit3);
    Edit_4->setToolTip(t.hintEdit4);
    Edit_5->setToolTip(t.hintEdit5);
    Edit_8->setToolTip(t.hintEdit8);
    ComboBoxContactMaterial->setToolTip(t.hintContact);
    Edit_PulsePairResolving->setToolTip(t.hintPulsePair);
    EditPulsePairEnergy->setToolTip(t.hintPulseEnergy);
    CheckBoxPileUp->setToolTip(t.hintPileUp);
    BitBtnOK->setToolTip(t.hintOK);
    CSpinEditCps->setToolTip(t.hintCps);
    ButtonICC->setToolTip(t.hintICC);
    EditShelf->setToolTip(t.hintShelf);
    EditTail->setToolTip(t.hintTail);
    CheckBoxSiO2->setToolTip(t.hintSiO2);

    // Edit_1 on one side and Edit_7 with Edit_8 on the other exclude each other. The disabled side
    // keeps its text, and BitBtnOKClick() still passes it to ReadDetails.
    Edit_1->setEnabled(!v.thinWindow);
    Label_1->setEnabled(!v.thinWindow);
    for (QWidget* w : std::initializer_list<QWidget*>{Edit_7, Label_7, Edit_8, Label_8})
        w->setEnabled(v.thinWindow);
}

void TFormDetails::FormClose(QObject*)
{
    // Closing takes what is pending; with nothing pending there is nothing to store and
    // no reason to simulate again.
    if (BitBtnOK->isEnabled()) {
        // This call sets lastApplyOk_ and, on success, clears the menu mark itself. On failure the
        // mark stays, as the window stays open.
        BitBtnOKClick(this);
        return;
    }
    lastApplyOk_ = true;
    if (QAction* item = spectrumAction("EDXparameters"))
        item->setChecked(false);
}

// Shared by the eight edits connected in the constructor. The enabled OK button is the window's
// record of pending changes, which FormClose() reads.
void TFormDetails::Edit_1Change(QObject*)
{
    if (!filling_)
        BitBtnOK->setEnabled(true);
}

void TFormDetails::ComboBoxContactMaterialChange(QObject*)
{
    BitBtnOK->setEnabled(true);
}

void TFormDetails::EditShelfChange(QObject*)
{
    BitBtnOK->setEnabled(true);
}

void TFormDetails::EditTailChange(QObject*)
{
    BitBtnOK->setEnabled(true);
}

void TFormDetails::CheckBoxSiO2Click(QObject*)
{
    // The sign of DetectorParams[4] carries the state of the box and the magnitude the number
    // itself: 0.05 becomes -0.05 when ticked and 0.05 again when unticked. Taking the absolute
    // value first makes a repeated call harmless. The sign is stored at once, without waiting for
    // OK.
    const float magnitude = std::abs(DetectorParams[4]);
    DetectorParams[4] = CheckBoxSiO2->isChecked() ? -magnitude : magnitude;
    FormActivate(this);
    // Run from inside the activation, the caption is set there already.
    Label_5->setText(dt::DeadLayerCaption(CheckBoxSiO2->isChecked(), LanguageGerman != 0));
    BitBtnOK->setEnabled(true);
}

void TFormDetails::CheckBoxPileUpClick(QObject*)
{
    const bool on = CheckBoxPileUp->isChecked();
    if (SpecComposer)
        if (auto* item = SpecComposer->findChild<QAction*>(QStringLiteral("withpileup")))
            item->setChecked(on);
    BitBtnOK->setEnabled(true);
    // Unticking leaves the lower controls visible and the window at its larger size.
    if (!on)
        return;
    if (SpecSetting)
        SpecSetting->SpeedButtonFixCR->setChecked(true);
    // isHidden() asks whether the control itself was hidden, not whether it is on screen, so this
    // also works while the window is closed. Later ticks skip the block.
    if (CSpinEditCps->isHidden()) {
        for (QWidget* w : std::initializer_list<QWidget*>{CSpinEditCps, Edit_PulsePairResolving,
                                                          EditPulsePairEnergy, Label1, Label2, Label3})
            w->show();
        const dt::DetailsLayout l = dt::PileUpLayout(ScreenScale);
        applyLayout(l.height, l.panel3Top, l.okTop, l.iccTop);
    }
}

void TFormDetails::CSpinEditCpsChange(QObject*)
{
    BitBtnOK->setEnabled(true);
    DetailsCountRateEdited = 1;
    if (CheckBoxPileUp->isChecked()) {
        // Kept until the next successful BitBtnOKClick(), which then hands the rate to the
        // settings dialog before it writes the rate label.
        PileUpCountRateChanged = true;
        PileUpEnabled = 1;
    } else {
        PileUpEnabled = 0;
    }
}

void TFormDetails::ButtonICCClick(QObject*)
{
    // Each click puts the stored factors back over whatever was typed here. If that changes a
    // text, the change handler enables OK.
    EditShelf->setText(dt::DetailsNumberText(ShelfFactor));
    EditTail->setText(dt::DetailsNumberText(TailFactor));
    EditShelf->show();
    EditTail->show();
}

// Finds the edit for the field that ReadDetails reports as bad. A value without an edit gives
// null, and the caller then shows only the message.
QLineEdit* TFormDetails::editFor(int field) const
{
    switch (static_cast<dt::DetailsField>(field)) {
    case dt::DetailsField::Edit1: return Edit_1;
    case dt::DetailsField::Edit3: return Edit_3;
    case dt::DetailsField::Edit4: return Edit_4;
    case dt::DetailsField::Edit5: return Edit_5;
    case dt::DetailsField::Edit7: return Edit_7;
    case dt::DetailsField::Edit8: return Edit_8;
    case dt::DetailsField::PulsePair: return Edit_PulsePairResolving;
    case dt::DetailsField::PulseEnergy: return EditPulsePairEnergy;
    case dt::DetailsField::Shelf: return EditShelf;
    case dt::DetailsField::Tail: return EditTail;
    }
    return nullptr;
}

// Runs for a click and, through FormClose(), for closing with changes pending. It collects the raw
// texts, lets ReadDetails check them all, and then either points to the bad field or stores the
// results and brings the spectrum up to date.
void TFormDetails::BitBtnOKClick(QObject*)
{
    dt::DetailsInput in;
    in.edit1 = Edit_1->text();
    in.edit3 = Edit_3->text();
    in.edit4 = Edit_4->text();
    in.edit5 = Edit_5->text();
    in.edit7 = Edit_7->text();
    in.edit8 = Edit_8->text();
    in.pulsePair = Edit_PulsePairResolving->text();
    in.pulseEnergy = EditPulsePairEnergy->text();
    in.contactText = ComboBoxContactMaterial->currentText();
    in.sio2 = CheckBoxSiO2->isChecked();
    // An edit that was never shown leaves its input unset; ReadDetails is given the present
    // factors as well.
    if (!EditShelf->isHidden())
        in.shelf = EditShelf->text();
    if (!EditTail->isHidden())
        in.tail = EditTail->text();
    // Everything is read before anything is stored: a bad field changes nothing.
    const dt::DetailsResult r =
        dt::ReadDetails(in, DetectorParams, ShelfFactor, TailFactor, LanguageGerman != 0);
    if (!r.values) {
        lastApplyOk_ = false;
        orvane::dialogs::showMessage(r.errorText);
        if (QLineEdit* e = editFor(static_cast<int>(r.field))) {
            e->setFocus();
            e->selectAll();
        }
        // The change is still pending. With the button disabled, the next attempt to close would
        // pass FormClose() without applying anything and lose the text.
        BitBtnOK->setEnabled(true);
        return;
    }
    lastApplyOk_ = true;

    DetailsCountRateEdited = 0;
    // The rate goes from this window to the settings dialog, and only when the two differ, so a
    // second call after a successful first one does nothing.
    auto takeCountRate = [this] {
        if (FormSettings && FormSettings->CSpinEditCps->value() != CSpinEditCps->value())
            FormSettings->CSpinEditCps->setValue(CSpinEditCps->value());
    };
    QLabel* rateLabel = spectrumRateLabel();
    if (PileUpCountRateChanged) {
        PileUpCountRateChanged = false;
        takeCountRate();
        if (rateLabel)
            rateLabel->setText(dt::PileUpRateLabel(CountRateKcps));
    }
    if (rateLabel) {
        if (CheckBoxPileUp->isChecked()) {
            rateLabel->setText(dt::PileUpRateLabel(CountRateKcps));
            rateLabel->show();
        } else {
            rateLabel->hide();
        }
    }

    // Stored before the spectrum is computed again below, so that the new values are in place by
    // then.
    DetectorParams = r.values->det;
    PulsePairTimeUs = r.values->pulsePairUs;
    PileUpThresholdKeV = r.values->thresholdKeV;
    ShelfFactor = r.values->shelf;
    TailFactor = r.values->tail;
    // With nothing marked as typed, the next refresh() shows the stored values in every field it
    // fills.
    typed_.clear();
    BitBtnOK->setEnabled(false);

    // Without an active spectrum view the values are only stored and nothing is computed.
    if (SpectrumViewActive && ElementSelection) {
        ElementSelection->GetLineIntensities();
        ElementSelection->SpeedButtonSpectrumClick(this);
        if (SpectDisplay && SpectDisplay->isMinimized())
            SpectDisplay->showNormal();
        if (SpecComposer && SpecComposerMDL && SpecComposerMDL->isVisible())
            SpecComposer->BitBtnMDLClick(this);
    }
    if (QAction* item = spectrumAction("EDXparameters"))
        item->setChecked(false);
    // Covers the case in which PileUpCountRateChanged was not set, for example when the rate was
    // stepped with pile-up unticked.
    takeCountRate();
}
