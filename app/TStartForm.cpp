// The start window; its texts come with the start-up sequence.
#include "app/TStartForm.h"

#include "app/window_common.h"

#include <QVBoxLayout>

using namespace orvane::ui;

TStartForm::TStartForm(QWidget* parent) : QWidget(parent)
{
    initWindow(this, QStringLiteral("StartForm"), QStringLiteral("Orvane"), 374, 90);
    setWindowFlags(Qt::Dialog | Qt::WindowStaysOnTopHint | Qt::WindowSystemMenuHint
                   | Qt::WindowCloseButtonHint);
    auto* v = new QVBoxLayout(this);
    LabelChangedDatabase = label(this, QStringLiteral("LabelChangedDatabase"));
    LabelChangedDatabase->setStyleSheet(QStringLiteral("color: red;"));
    LabelChangedDatabase->hide();
    v->addWidget(LabelChangedDatabase);
    FormCreate(this);
}

void TStartForm::FormCreate(QObject*) {}
void TStartForm::FormActivate(QObject*) {}
