// Message boxes: the scripted responder answers and records, nested responders restore
// each other, and without a window system a box neither blocks nor crashes.
#include "platform/dialogs.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

#include <unistd.h>

using namespace orvane::dialogs;

namespace {

// Exercises the message-box functions with a responder in place, which answers instead of a
// window, and without one. The plain tests create no QApplication, so a box without a responder
// goes to stderr; the death tests build one in a child process and work a real QMessageBox from a
// timer. The responder is reached through free functions rather than passed in, so a test that
// installs one has to leave none behind for the next. Children report by exit code: the 90s stand
// for a failed check, lower codes for the outcome.
TEST(Dialogs, ScriptedResponderAnswersInOrderAndRecordsEveryBox)
{
    // Constructing the object already installs it, so it has to exist before the first box is
    // asked for.
    ScriptedResponder r;
    r.push(Answer::Yes);
    r.push(Answer::Cancel);

    EXPECT_EQ(question("Do you really like to delete all stored compositions?", Buttons::YesNo),
              Answer::Yes);
    EXPECT_EQ(messageBox("Data Error\rNo atomic data access", "Warning (Orvane)",
                         Buttons::OkCancel, Icon::Warning),
              Answer::Cancel);
    // Both scripted answers are used up here. The box is still recorded, with a lone Ok button and
    // no icon.
    showMessage("Automatic restart of Orvane. Please wait some seconds!");

    // An ASSERT, because the indexing below would run past the end of a shorter list.
    ASSERT_EQ(r.shown().size(), 3u);
    EXPECT_EQ(r.shown()[0].text, "Do you really like to delete all stored compositions?");
    EXPECT_EQ(r.shown()[0].title, "");
    EXPECT_EQ(r.shown()[0].buttons, Buttons::YesNo);
    EXPECT_EQ(r.shown()[0].icon, Icon::Question);
    // The record holds the text as the caller passed it, with the carriage return not yet turned
    // into a line break.
    EXPECT_EQ(r.shown()[1].text, "Data Error\rNo atomic data access");
    EXPECT_EQ(r.shown()[1].title, "Warning (Orvane)");
    EXPECT_EQ(r.shown()[1].buttons, Buttons::OkCancel);
    EXPECT_EQ(r.shown()[1].icon, Icon::Warning);
    EXPECT_EQ(r.shown()[2].text, "Automatic restart of Orvane. Please wait some seconds!");
    EXPECT_EQ(r.shown()[2].buttons, Buttons::Ok);
    EXPECT_EQ(r.shown()[2].icon, Icon::None);
    r.clear();
    EXPECT_TRUE(r.shown().empty());
}

TEST(Dialogs, EmptyScriptGivesTheAnswerOfClosingTheBox)
{
    ScriptedResponder r;
    EXPECT_EQ(messageBox("t", "", Buttons::Ok, Icon::Information), Answer::Ok);
    EXPECT_EQ(messageBox("t", "", Buttons::OkCancel, Icon::Warning), Answer::Cancel);
    // Yes/No has no Cancel to fall back on, so closing counts as No; with Cancel present, as in
    // the next line, it counts as Cancel.
    EXPECT_EQ(messageBox("t", "", Buttons::YesNo, Icon::Question), Answer::No);
    EXPECT_EQ(messageBox("t", "", Buttons::YesNoCancel, Icon::Question), Answer::Cancel);
    EXPECT_EQ(r.shown().size(), 4u);
}

TEST(Dialogs, NestedRespondersRestoreTheOuterOne)
{
    // Starting with no responder matters: one left over from elsewhere would make the later check
    // for a restored responder pass for the wrong reason.
    EXPECT_FALSE(hasResponder());
    ScriptedResponder outer;
    {
        ScriptedResponder inner;
        showMessage("inner");
        EXPECT_EQ(inner.shown().size(), 1u);
    }
    EXPECT_TRUE(hasResponder());
    showMessage("outer");
    // Exactly one entry shows both halves: "inner" did not reach the outer responder, and "outer"
    // did once the inner one was destroyed.
    ASSERT_EQ(outer.shown().size(), 1u);
    EXPECT_EQ(outer.shown()[0].text, "outer");
}

TEST(Dialogs, CustomResponderAndItsRemoval)
{
    int calls = 0;
    // The lambda refers to the local counter, so it must be removed before this test returns.
    setResponder([&](const Shown&) { ++calls; return Answer::Yes; });
    EXPECT_TRUE(hasResponder());
    EXPECT_EQ(question("q", Buttons::YesNoCancel), Answer::Yes);
    setResponder({});
    EXPECT_FALSE(hasResponder());
    EXPECT_EQ(calls, 1);
}

TEST(Dialogs, WithoutWindowsABoxGoesToStderrAndDoesNotBlock)
{
    // With a responder installed the box would be answered there and nothing would reach stderr to
    // compare.
    ASSERT_FALSE(hasResponder());
    testing::internal::CaptureStderr();
    const Answer a = messageBox("This program path does not exist:\r/opt/x", "", Buttons::YesNo,
                                Icon::Error);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(a, Answer::No);
    EXPECT_EQ(err, "Orvane: This program path does not exist:\n/opt/x\n");
}

// A real box, in a child process so that its application object does not outlive the test.
// The timer plays the user: it checks what the box shows and presses a button or closes it.
int runRealBox(Buttons buttons, const char* press)
{
    // Qt picks its platform plugin while QApplication is constructed, so this has to be set first.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    int argc = 1;
    // QApplication keeps referring to argc and argv, so they are locals that outlive it, and the
    // name is a writable array.
    char name[] = "dialogs_test";
    char* argv[] = {name, nullptr};
    QApplication app(argc, argv);
    bool shownRight = false;
    // Queued before the blocking call below, the timer fires only when the box runs its event
    // loop, and by then the box is the active modal widget.
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box)
            _exit(90);
        shownRight = box->windowTitle() == "Question" && box->text() == "line 1\nline 2";
        // A word other than "close" or "yes" presses Ok, so the button set must then contain Ok:
        // button() returns null for one that is absent.
        if (QString(press) == "close")
            box->close();
        else if (QString(press) == "yes")
            box->button(QMessageBox::Yes)->click();
        else
            box->button(QMessageBox::Ok)->click();
    });
    const Answer a = messageBox("line 1\rline 2", "Question", buttons, Icon::Question);
    if (!shownRight)
        _exit(91);
    // The offset of 10 keeps an answer apart from the 0 of a normal end. _exit also skips
    // destructors and exit handlers.
    _exit(10 + static_cast<int>(a));
}

TEST(DialogsDeathTest, RealBoxShowsTitleAndLinesAndMapsTheButtons)
{
    // This style runs the test binary anew for the child instead of only forking, so QApplication
    // starts in a fresh process.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const int ok = 10 + static_cast<int>(Answer::Ok);
    const int cancel = 10 + static_cast<int>(Answer::Cancel);
    const int yes = 10 + static_cast<int>(Answer::Yes);
    const int no = 10 + static_cast<int>(Answer::No);
    EXPECT_EXIT(runRealBox(Buttons::YesNo, "yes"), testing::ExitedWithCode(yes), "");
    EXPECT_EXIT(runRealBox(Buttons::YesNo, "close"), testing::ExitedWithCode(no), "");
    EXPECT_EXIT(runRealBox(Buttons::YesNoCancel, "close"), testing::ExitedWithCode(cancel), "");
    EXPECT_EXIT(runRealBox(Buttons::OkCancel, "close"), testing::ExitedWithCode(cancel), "");
    EXPECT_EXIT(runRealBox(Buttons::OkCancel, "ok"), testing::ExitedWithCode(ok), "");
    EXPECT_EXIT(runRealBox(Buttons::Ok, "close"), testing::ExitedWithCode(ok), "");
}

// A real German question box, in a child process as above: the standard buttons are
// German, and so are Qt's own dialogs where the system has their translations.
int runGermanBox(bool german)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    int argc = 1;
    char name[] = "dialogs_test";
    char* argv[] = {name, nullptr};
    QApplication app(argc, argv);
    setGerman(german);
    QStringList texts;
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box)
            _exit(90);
        // The order matches the expected list below. The ampersand marks the shortcut letter and
        // would spoil the comparison.
        for (QMessageBox::StandardButton b : {QMessageBox::Yes, QMessageBox::No, QMessageBox::Cancel})
            texts << box->button(b)->text().remove(QLatin1Char('&'));
        box->button(QMessageBox::No)->click();
    });
    const Answer a = messageBox("'Abbrechen' w\u00e4hlen", "Frage", Buttons::YesNoCancel, Icon::Question);
    if (a != Answer::No)
        _exit(91);
    const QStringList expected = german ? QStringList{"Ja", "Nein", "Abbrechen"} : QStringList{"Yes", "No", "Cancel"};
    if (texts != expected)
        _exit(92);
    // Qt's print and file dialogs speak the same language.
    const QString print = QCoreApplication::translate("QPrintDialog", "Print");
    // The German run needs Qt's own German translations installed; without them translate()
    // returns the source text "Print" and the child ends with 93.
    if (print != (german ? QStringLiteral("Drucken") : QStringLiteral("Print")))
        _exit(93);
    setGerman(false);
    // Switching back has to work within the running application, so the same lookup must give
    // English again.
    if (QCoreApplication::translate("QPrintDialog", "Print") != QStringLiteral("Print"))
        _exit(94);
    _exit(0);
}

TEST(DialogsDeathTest, GermanBoxesHaveGermanButtons)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(runGermanBox(true), testing::ExitedWithCode(0), "");
    EXPECT_EXIT(runGermanBox(false), testing::ExitedWithCode(0), "");
}

TEST(Dialogs, CarriageReturnsBecomeLineBreaks)
{
    struct Case {
        const char* in;
        const char* out;
    };
    // A carriage return with its line feed is one break, while two carriage returns in a row are
    // two and keep the blank line between paragraphs.
    const Case cases[] = {
        {"a\rb", "a\nb"},
        {"path\r\rEnglish\r\rDeutsch", "path\n\nEnglish\n\nDeutsch"},
        {"a\r\nb", "a\nb"},
        {"plain", "plain"},
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(displayText(c.in), c.out);
}

}  // namespace
