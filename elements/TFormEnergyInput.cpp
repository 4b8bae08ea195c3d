// The energy input window. The decisions are elements/energy_input; this window applies
// them to the program-wide selected line and to the overlap window.
#include "elements/TFormEnergyInput.h"

#include "app/TORVANE.h"
#include "app/program_state.h"
#include "app/window_common.h"
#include "app/windows.h"
#include "elements/TOverlapShow.h"
#include "elements/current_element.h"
#include "elements/energy_input.h"
#include "platform/dialogs.h"
#include "platform/registry.h"

#include <QCloseEvent>
#include <QHBoxLayout>

using namespace orvane::ui;
namespace ei = orvane::energyinput;
namespace reg = orvane::registry;

// Turns an energy typed in keV into the program-wide selected line and passes it on to the overlap
// window. The constructor builds and connects the controls, and calls FormCreate last, once the
// window has its final size. The button and Enter both lead to ButtonSearchClick, which reads the
// edit afresh and applies the decision it gets back. Activation sets ActiveFormCode to 1 and
// exchanges the German start texts for those of the chosen language; closing sets the code back to
// 0.
TFormEnergyInput::TFormEnergyInput(QWidget* parent) : QWidget(parent)
{
    initWindow(this, QStringLiteral("FormEnergyInput"), QStringLiteral("Energy input"), 290, 41);
    orvane::ui::fillOnActivation(this, [this] { FormActivate(this); });
    QFont font = this->font();
    font.setPixelSize(15);
    Label1 = label(this, QStringLiteral("Label1"), QStringLiteral("Energie [keV]:"));
    Label1->setFont(font);
    InputEnergy = named<QLineEdit>(this, QStringLiteral("InputEnergy"), QString());
    InputEnergy->setFont(font);
    InputEnergy->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    ButtonSearch = named<QPushButton>(this, QStringLiteral("ButtonSearch"), QStringLiteral("Suche"));
    ButtonSearch->setDefault(true);
    auto* h = new QHBoxLayout(this);
    h->setContentsMargins(8, 6, 8, 6);
    h->setSpacing(8);
    h->addWidget(Label1);
    h->addWidget(InputEnergy, 1);
    h->addWidget(ButtonSearch);
    // The size is fixed while the German start texts are in place. FormActivate changes the texts
    // later without measuring again, so the new ones have to fit in this width.
    setFixedSize(sizeHint().expandedTo(QSize(290, 41)));
    connect(ButtonSearch, &QPushButton::clicked, this, [this] { ButtonSearchClick(ButtonSearch); });
    // returnPressed carries no key code, so 13 is passed to satisfy the test in InputEnergyKeyUp.
    connect(InputEnergy, &QLineEdit::returnPressed, this, [this] { InputEnergyKeyUp(InputEnergy, 13); });
    FormCreate(this);
}

void TFormEnergyInput::FormCreate(QObject*)
{
    const auto stored = reg::readWindowPosition(QStringLiteral("EnInput"));
    orvane::ui::placeInsideScreen(this, QPoint(stored ? stored->first : 20, stored ? stored->second : 20));
}

void TFormEnergyInput::closeEvent(QCloseEvent* event)
{
    FormClose(this);
    QWidget::closeEvent(event);
}

void TFormEnergyInput::FormClose(QObject*)
{
    ActiveFormCode = 0;
    reg::writeWindowPosition(QStringLiteral("EnInput"), x(), y());
    if (OverlapShow)
        OverlapShow->close();
}

void TFormEnergyInput::FormActivate(QObject*)
{
    ActiveFormCode = 1;
    if (ORVANE) {
        const QRect main = ORVANE->frameGeometry();
        // Without a value the window stays where it is. This runs at each activation, so a
        // returned position can move the window again later.
        if (const std::optional<ei::WindowPosition> p = ei::ActivationPlacement(
                y(), frameGeometry().width(), main.x(), main.y(), main.width(), ScreenScale))
            orvane::ui::placeInsideScreen(this, QPoint(p->left, p->top));
    }
    const ei::WindowTexts texts = ei::EnergyInputTexts(LanguageGerman);
    Label1->setText(texts.label1);
    ButtonSearch->setText(texts.buttonSearch);
    setWindowTitle(texts.caption);
    InputEnergy->setFocus();
}

void TFormEnergyInput::InputEnergyKeyUp(QObject*, int key)
{
    if (key == 13)
        ButtonSearchClick(InputEnergy);
}

void TFormEnergyInput::ButtonSearchClick(QObject*)
{
    const ei::SearchDecision d =
        ei::DecideEnergySearch(InputEnergy->text(), LanguageGerman, ExternalControlMode != 0);
    // Assigned without a condition: a rejected text also replaces the previous selection with
    // whatever the decision carries.
    SelectedLineEnergyText = d.selectedLineEnergyText;
    SelectedLineEnergy = d.selectedLineEnergy;
    if (d.clearInput)
        InputEnergy->clear();
    if (!d.errorMessage.isEmpty())
        orvane::dialogs::showMessage(d.errorMessage);
    // This text goes to the log, not to a message box. The "%s" keeps percent signs in it from
    // being read as format codes.
    if (!d.hostFault.isEmpty())
        qWarning("%s", qUtf8Printable(d.hostFault));
    SelectedLineName = d.selectedLineName;
    if (!OverlapShow)
        return;
    OverlapShow->LabelElementLine->setText(d.labelElementLine);
    // A minimised overlap window is restored even when this search does not ask to show it.
    if (OverlapShow->isMinimized())
        OverlapShow->showNormal();
    if (d.showOverlapWindow) {
        OverlapShow->show();
        OverlapShow->raise();
        // Showing a window that is already open does not activate it again.
        OverlapShow->FormActivate(this);
    }
    const ei::WindowPosition p = ei::OverlapWindowPlacement(x(), y(), ScreenScale);
    orvane::ui::placeInsideScreen(OverlapShow, QPoint(p.left, p.top));
}
