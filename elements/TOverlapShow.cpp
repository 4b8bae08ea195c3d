// The overlap search window; the search itself comes with the line search functions.
#include "elements/TOverlapShow.h"

#include "app/window_common.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

using namespace orvane::ui;

TOverlapShow::TOverlapShow(QWidget* parent) : QWidget(parent)
{
    initWindow(this, QStringLiteral("OverlapShow"), QStringLiteral("Orvane (overlap query)"),
               360, 300);
    auto* v = new QVBoxLayout(this);
    auto* row = new QHBoxLayout;
    LabelElementLine = label(this, QStringLiteral("LabelElementLine"));
    EditRange = named<QLineEdit>(this, QStringLiteral("EditRange"), QStringLiteral("100"));
    EditRange->setMaximumWidth(60);
    CheckBoxAll = named<QCheckBox>(this, QStringLiteral("CheckBoxAll"), QStringLiteral("all"));
    CheckBoxEsc = named<QCheckBox>(this, QStringLiteral("CheckBoxEsc"), QStringLiteral("Esc"));
    row->addWidget(LabelElementLine);
    row->addWidget(EditRange);
    row->addWidget(CheckBoxAll);
    row->addWidget(CheckBoxEsc);
    row->addStretch(1);
    v->addLayout(row);
    v->addStretch(1);
}

void TOverlapShow::FormActivate(QObject*) {}
