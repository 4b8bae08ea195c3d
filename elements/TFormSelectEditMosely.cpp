// The data-base launcher; its Moseley and editing links come with the table editing.
#include "elements/TFormSelectEditMosely.h"

#include "app/program_state.h"
#include "app/window_common.h"
#include "app/windows.h"
#include "elements/TElementSelection.h"
#include "platform/system.h"

#include <QVBoxLayout>

using namespace orvane::ui;

TFormSelectEditMosely::TFormSelectEditMosely(QWidget* parent) : QWidget(parent)
{
    initWindow(this, QStringLiteral("FormSelectEditMosely"),
               QStringLiteral("Moseley-Plot/Edit data base"), 260, 90);
    auto* v = new QVBoxLayout(this);
    LabelChanged = label(this, QStringLiteral("LabelChanged"));
    LabelChanged->setStyleSheet(QStringLiteral("color: red;"));
    LabelChanged->hide();
    LabelStoreDat = label(this, QStringLiteral("LabelStoreDat"), QStringLiteral("Restore: OrvaneData3.dat"));
    LabelStoreDat->setStyleSheet(QStringLiteral("color: green;"));
    LabelStoreDat->hide();
    v->addWidget(LabelChanged);
    v->addWidget(LabelStoreDat);
    v->addStretch(1);

    // Over the whole window, outside the layout.
    PanelWait = label(this, QStringLiteral("PanelWait"),
                      LanguageGerman ? QStringLiteral("Bitte warten!") : QStringLiteral("Please wait!"));
    PanelWait->setAlignment(Qt::AlignCenter);
    PanelWait->setAutoFillBackground(true);
    PanelWait->setStyleSheet(QStringLiteral("background: yellow; font-weight: bold;"));
    PanelWait->setGeometry(rect());
    PanelWait->hide();
}

void TFormSelectEditMosely::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    PanelWait->setGeometry(rect());
}

void TFormSelectEditMosely::FormActivate(QObject*) {}

void TFormSelectEditMosely::LabelStoreDatClick(QObject*)
{
    PanelWait->setText(LanguageGerman ? QStringLiteral("Bitte warten!") : QStringLiteral("Please wait!"));
    PanelWait->raise();
    PanelWait->show();
    orvane::sys::processMessages();
    const int result = ElementSelection ? ElementSelection->WriteEngineDataBase() : -1;
    PanelWait->hide();
    close();
    if (result == 0 && ElementSelection)
        ElementSelection->LoadDataForEngine();
}
