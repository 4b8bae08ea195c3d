// Message boxes and questions. Every box of the program goes through here, so tests can
// install a scripted responder that answers and records what was shown. Without a widget
// application and without a responder, a box prints its title and text to stderr and
// returns the answer of closing it (Ok, or Cancel / No as below).
#pragma once

#include <QString>
#include <deque>
#include <functional>
#include <vector>

namespace orvane::dialogs {

enum class Icon { None, Information, Warning, Error, Question };
enum class Buttons { Ok, OkCancel, YesNo, YesNoCancel };
enum class Answer { Ok, Cancel, Yes, No };

// What a box showed.
struct Shown {
    Icon icon = Icon::None;
    Buttons buttons = Buttons::Ok;
    QString title;  // "" = the application title
    QString text;   // lines joined with '\r' (character 13) as the program builds them
};

// A plain message with an OK button and the application's title.
void showMessage(const QString& text);
// A box with a title, an icon and buttons; returns the button pressed.
// Closing the box without a button counts as Cancel (or No for Yes/No).
Answer messageBox(const QString& text, const QString& title, Buttons buttons, Icon icon);
// A question without a title of its own (the application's title).
Answer question(const QString& text, Buttons buttons, Icon icon = Icon::Question);

// The language of the standard buttons: "Ja", "Nein", "Abbrechen" and "OK" in German.
// With an application object, Qt's own German translations (print and file dialogs) are
// loaded or removed as well, where the system has them.
void setGerman(bool german);
bool german();

// The message of a failed write: `text` (what could not be written, in the user's
// language), then on a line of its own why, from sys::writeErrorText: "Reason: no space is
// left on the disk." / "Grund: kein Platz mehr auf dem Datenträger.". An `error` of 0 (the
// reason is not known) adds nothing.
QString writeFailureText(const QString& text, int error, bool german);

// Test support: the responder answers instead of a real box.
using Responder = std::function<Answer(const Shown&)>;
void setResponder(Responder responder);  // an empty function restores real boxes
bool hasResponder();

// A responder that answers from a queue (default answer when the queue is empty:
// Ok for Ok boxes, Cancel for OkCancel, No for YesNo, Cancel for YesNoCancel) and
// records every box. Installs itself on construction and, on destruction, puts back the
// responder that was installed before it.
class ScriptedResponder {
public:
    ScriptedResponder();
    ~ScriptedResponder();
    ScriptedResponder(const ScriptedResponder&) = delete;
    ScriptedResponder& operator=(const ScriptedResponder&) = delete;

    void push(Answer answer);
    const std::vector<Shown>& shown() const { return shown_; }
    void clear() { shown_.clear(); }

private:
    std::deque<Answer> answers_;
    std::vector<Shown> shown_;
    Responder previous_;
};

// The text shown in a box: '\r' as a line break.
QString displayText(const QString& text);

}  // namespace orvane::dialogs
