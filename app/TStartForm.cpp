// The start window. Its texts follow the language each time it is shown.
#include "app/TStartForm.h"

#include "app/TORVANE.h"
#include "app/program_state.h"
#include "app/startup_sequence.h"
#include "app/window_common.h"
#include "app/windows.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QScreen>
#include <QVBoxLayout>

using namespace orvane::ui;

// Builds a small fixed-size white window with logo, title, version and a hidden red note, and
// refreshes its texts whenever it is shown or activated. The constructor lays out the widgets and
// ends with FormCreate, which takes over the main window's icon. FormActivate does the text work
// and is reached both from the activation hook and from showEvent. It sets the note's text but
// leaves its visibility alone, so whoever wants the note seen must show the label.
TStartForm::TStartForm(QWidget* parent) : QWidget(parent)
{
    initWindow(this, QStringLiteral("StartForm"), QStringLiteral("Orvane"), 374, 90);
    orvane::ui::fillOnActivation(this, [this] { FormActivate(this); });
    setWindowFlags(Qt::Dialog | Qt::WindowStaysOnTopHint | Qt::WindowSystemMenuHint
                   | Qt::WindowCloseButtonHint);
    setFixedSize(374, 90);
    // Without this the palette's white Window colour would not be painted behind the labels.
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 8, 12, 8);
    row->setSpacing(12);
    auto* logo = new QLabel(this);
    logo->setPixmap(QIcon(QStringLiteral(":/icons/orvane.png")).pixmap(48, 48));
    row->addWidget(logo, 0, Qt::AlignVCenter);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    title_ = new QLabel(QStringLiteral("Orvane"), this);
    QFont big = title_->font();
    big.setPointSize(big.pointSize() + 6);
    big.setBold(true);
    title_->setFont(big);
    version_ = new QLabel(this);
    LabelChangedDatabase = label(this, QStringLiteral("LabelChangedDatabase"));
    LabelChangedDatabase->setStyleSheet(QStringLiteral("color: red; font-weight: bold;"));
    LabelChangedDatabase->hide();
    texts->addWidget(title_);
    texts->addWidget(version_);
    texts->addWidget(LabelChangedDatabase);
    texts->addStretch(1);
    row->addLayout(texts, 1);
    FormCreate(this);
}

void TStartForm::FormCreate(QObject*)
{
    // With no main window yet, the default icon stays.
    if (ORVANE)
        setWindowIcon(ORVANE->windowIcon());
}

void TStartForm::FormActivate(QObject*)
{
    ActiveFormCode = 0;
    setWindowTitle(StartFormCaption(VersionText, VersionDateText));
    version_->setText(VersionText + VersionDateText);
    LabelChangedDatabase->setText(ChangedDatabaseText(LanguageGerman));
}

void TStartForm::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Half the size is subtracted because move() takes the top left corner: with 1920 x 1040
    // available at (0, 0) the centre is (959, 519) and the window goes to (772, 474).
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - QPoint(width() / 2, height() / 2));
    // Shown without being activated (it stays on top of the main window): the texts are
    // set here as well.
    FormActivate(this);
}

