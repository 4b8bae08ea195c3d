// Message boxes through QMessageBox, or through the responder a test installed.
// Without a widget application (command-line tools, non-window tests) a box cannot be
// shown; its text goes to stderr and the answer is the one a user closing the box gives,
// so nothing blocks and nothing crashes.
#include "platform/dialogs.h"

#include "platform/system.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLibraryInfo>
#include <QMessageBox>
#include <QTranslator>

#include <cstdio>
#include <utility>

namespace orvane::dialogs {

namespace {

// An empty function means no responder is installed, so show() goes on to the real box. The static
// lives inside the function, so it is built on first use and is ready even for a caller that runs
// during static initialisation.
Responder& currentResponder()
{
    static Responder responder;
    return responder;
}

// Must agree with the escape buttons set in showReal(): YesNo gives No, and both sets with a
// Cancel button give Cancel. ScriptedResponder also falls back on it once its queue is empty.
Answer defaultAnswer(Buttons buttons)
{
    switch (buttons) {
    case Buttons::Ok: return Answer::Ok;
    case Buttons::OkCancel: return Answer::Cancel;
    case Buttons::YesNo: return Answer::No;
    case Buttons::YesNoCancel: return Answer::Cancel;
    }
    // Reached only by a value outside the four enumerators.
    return Answer::Cancel;
}

QString applicationTitle()
{
    const QString name = QCoreApplication::instance() ? QCoreApplication::applicationName()
                                                      : QString();
    return name.isEmpty() ? QStringLiteral("Orvane") : name;
}

bool& germanFlag()
{
    static bool german = false;
    return german;
}

// Qt's German translations while the program speaks German; owned by the application.
QTranslator*& qtTranslator()
{
    // Null while no translator is installed. Callers get a reference to the pointer itself, so
    // setGerman() and its destroyed handler change the same variable.
    static QTranslator* translator = nullptr;
    return translator;
}

// Call it after setStandardButtons(): button() returns null for a button the box does not have,
// and those entries are skipped. The German captions do not depend on the Qt translation having
// loaded.
void setButtonTexts(QMessageBox& mb)
{
    if (!germanFlag())
        return;
    const std::pair<QMessageBox::StandardButton, const char*> texts[] = {
        {QMessageBox::Yes, "Ja"}, {QMessageBox::No, "Nein"}, {QMessageBox::Cancel, "Abbrechen"},
        {QMessageBox::Ok, "OK"}};
    for (const auto& [button, text] : texts)
        if (QAbstractButton* b = mb.button(button))
            b->setText(QString::fromUtf8(text));
}

Answer showReal(const Shown& box)
{
    const QString title = box.title.isEmpty() ? applicationTitle() : box.title;
    // The cast gives null both without an application object and with one that is not a
    // QApplication, so both cases take the stderr path.
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) {
        std::fprintf(stderr, "%s: %s\n", title.toLocal8Bit().constData(),
                     displayText(box.text).toLocal8Bit().constData());
        return defaultAnswer(box.buttons);
    }

    QMessageBox mb;
    // Several tool windows stay on top (control window, composer, report, demonstration); a
    // question must not open behind them.
    mb.setWindowFlag(Qt::WindowStaysOnTopHint, true);
    mb.setWindowTitle(title);
    mb.setText(displayText(box.text));
    // Plain text keeps Qt from reading markup into a message, so a "<" in a file name or formula
    // is shown as it is.
    mb.setTextFormat(Qt::PlainText);
    switch (box.icon) {
    case Icon::None: mb.setIcon(QMessageBox::NoIcon); break;
    case Icon::Information: mb.setIcon(QMessageBox::Information); break;
    case Icon::Warning: mb.setIcon(QMessageBox::Warning); break;
    case Icon::Error: mb.setIcon(QMessageBox::Critical); break;
    case Icon::Question: mb.setIcon(QMessageBox::Question); break;
    }
    // The first button is the default one; closing the box presses the escape button.
    switch (box.buttons) {
    case Buttons::Ok:
        mb.setStandardButtons(QMessageBox::Ok);
        mb.setDefaultButton(QMessageBox::Ok);
        mb.setEscapeButton(QMessageBox::Ok);
        break;
    case Buttons::OkCancel:
        mb.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
        mb.setDefaultButton(QMessageBox::Ok);
        mb.setEscapeButton(QMessageBox::Cancel);
        break;
    case Buttons::YesNo:
        mb.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        mb.setDefaultButton(QMessageBox::Yes);
        mb.setEscapeButton(QMessageBox::No);
        break;
    case Buttons::YesNoCancel:
        mb.setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
        mb.setDefaultButton(QMessageBox::Yes);
        mb.setEscapeButton(QMessageBox::Cancel);
        break;
    }
    setButtonTexts(mb);
    mb.exec();
    // Closing the box counts as a click on the escape button, so it arrives here as an ordinary
    // answer. The default branch covers a result that is none of the four buttons.
    switch (mb.standardButton(mb.clickedButton())) {
    case QMessageBox::Ok: return Answer::Ok;
    case QMessageBox::Yes: return Answer::Yes;
    case QMessageBox::No: return Answer::No;
    case QMessageBox::Cancel: return Answer::Cancel;
    default: return defaultAnswer(box.buttons);
    }
}

Answer show(const Shown& box)
{
    // A copy, so a responder that replaces itself while answering stays alive.
    const Responder responder = currentResponder();
    // A responder gets the box as the caller filled it: an empty title stays empty and carriage
    // returns are not converted, since showReal() does both.
    if (responder)
        return responder(box);
    return showReal(box);
}

}  // namespace

void showMessage(const QString& text)
{
    Shown box;
    box.text = text;
    show(box);
}

Answer messageBox(const QString& text, const QString& title, Buttons buttons, Icon icon)
{
    Shown box;
    box.icon = icon;
    box.buttons = buttons;
    box.title = title;
    box.text = text;
    return show(box);
}

Answer question(const QString& text, Buttons buttons, Icon icon)
{
    return messageBox(text, QString(), buttons, icon);
}

void setGerman(bool german)
{
    // Set before the application check, so german() and the button captions follow the language
    // even when no translator can be installed yet.
    germanFlag() = german;
    QCoreApplication* app = QCoreApplication::instance();
    if (!app)
        return;
    QTranslator*& translator = qtTranslator();
    // A repeated call with true installs no second translator. After a failed load the pointer is
    // still null, so the next such call tries again.
    if (german && !translator) {
        auto* t = new QTranslator(app);
        if (t->load(QStringLiteral("qtbase_de"), QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
            QCoreApplication::installTranslator(t);
            translator = t;
            // Forgotten with the application that owns it.
            QObject::connect(t, &QObject::destroyed, [] { qtTranslator() = nullptr; });
        } else {
            delete t;
        }
    } else if (!german && translator) {
        QCoreApplication::removeTranslator(translator);
        // The delete emits destroyed, whose handler sets the pointer back to null, so a later
        // switch to German loads afresh.
        delete translator;
    }
}

bool german()
{
    return germanFlag();
}

void setResponder(Responder responder)
{
    currentResponder() = std::move(responder);
}

bool hasResponder()
{
    return static_cast<bool>(currentResponder());
}

// The lambda holds this, so the object must stay in place while installed. Nested objects must be
// destroyed in reverse order of creation, because each one puts back the responder it found.
ScriptedResponder::ScriptedResponder()
{
    previous_ = currentResponder();
    setResponder([this](const Shown& box) {
        // Recorded before the answer is chosen, so boxes answered by default are listed too.
        shown_.push_back(box);
        if (answers_.empty())
            return defaultAnswer(box.buttons);
        const Answer a = answers_.front();
        answers_.pop_front();
        return a;
    });
}

ScriptedResponder::~ScriptedResponder()
{
    setResponder(previous_);
}

void ScriptedResponder::push(Answer answer)
{
    answers_.push_back(answer);
}

// The pair is replaced first: "a\r\nb" becomes "a\nb", whereas converting single carriage returns
// first would give "a\n\nb".
QString displayText(const QString& text)
{
    QString t = text;
    t.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    t.replace(u'\r', u'\n');
    return t;
}

// Error 0 means there is no reason to add. Otherwise the reason follows a carriage return, which
// displayText() turns into a line break when the box is shown. The language comes from the
// argument, not from the flag setGerman() keeps.
QString writeFailureText(const QString& text, int error, bool german)
{
    if (error == 0)
        return text;
    return text + QLatin1Char('\r') + (german ? QStringLiteral("Grund: ") : QStringLiteral("Reason: "))
           + sys::writeErrorText(error, german) + QLatin1Char('.');
}

}  // namespace orvane::dialogs
