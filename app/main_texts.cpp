// The main window's bilingual texts in one table, so a missing or mistyped translation
// shows up in a test rather than on the screen.
#include "app/main_texts.h"

// Fills one struct with all captions and hints of the main window in a single language, chosen by
// the number passed in. Nothing is cached or applied to a widget here, so a change of language
// takes a new call and the caller has to set the texts again. Each branch assigns the same fields;
// a field added to one branch only would stay at its default in the other language.
MainWindowTexts MainTexts(int languageGerman)
{
    MainWindowTexts t;
    // 0 selects English and every other value German, so the argument need not be exactly 1.
    if (languageGerman == 0) {
        t.caption = QStringLiteral("Orvane  (Kestrun - X-ray line energies and EDX spectra simulation)");
        t.smallDown = QStringLiteral("Table on");
        t.smallUp = QStringLiteral("Table off");
        t.print = QStringLiteral("Print, store and copy main line data");
        t.edit = QStringLiteral("Moseley-Plot/Edit data base");
        t.pse = QStringLiteral("Periodic chart of elements");
        t.select = QStringLiteral("Element choice/energies");
        t.search = QStringLiteral("Search for elements and overlaps");
        t.spect = QStringLiteral("Spectra simulation");
        t.setting = QStringLiteral("Settings: language, method, detector, fonts, update and demo");
        // The four hints are told apart by position only: first, previous, next, last. Both
        // languages must keep this order, or a button would describe another one's move.
        t.navigator = {QStringLiteral("First element data set"),
                       QStringLiteral("Previous element data set"),
                       QStringLiteral("Next element data set"),
                       QStringLiteral("Last element data set")};
        t.imageLabel1 = QStringLiteral("-> Kestrun web search");
        t.imageLabel2 = QStringLiteral("-> Advanced X-ray search");
        t.panelMenu = QStringLiteral("... use right mouse key click for PopUp menu");
    } else {
        // The umlauts stand directly in the source and are turned into UTF-16 at compile time, so
        // the file has to stay in the encoding the compiler expects.
        t.caption = QStringLiteral("Orvane  (Kestrun - Röntgenlinienenergien und EDX-Spektrensimulation)");
        t.smallDown = QStringLiteral("Tabelle einschalten");
        t.smallUp = QStringLiteral("Tabelle ausschalten");
        t.print = QStringLiteral("Drucken, speichern und kopieren der Daten der Hauptlinien");
        t.edit = QStringLiteral("Moseley-Plot/Datenbasis bearbeiten");
        t.pse = QStringLiteral("Periodensystem der Elemente");
        t.select = QStringLiteral("Elementauswahl/Energien");
        t.search = QStringLiteral("Elemente/Überlagerungen suchen");
        t.spect = QStringLiteral("Simulation als Spektrum");
        t.setting = QStringLiteral("Einstellungen: Sprache, Methode, Detektor, Schriften, Update und Demo");
        t.navigator = {QStringLiteral("Erster Element-Datensatz"),
                       QStringLiteral("Vorheriger Element-Datensatz"),
                       QStringLiteral("Nächster Element-Datensatz"),
                       QStringLiteral("Letzter Element-Datensatz")};
        t.imageLabel1 = QStringLiteral("-> Kestrun Web-Suche");
        t.imageLabel2 = QStringLiteral("-> Advanced X-ray Suche");
        t.panelMenu = QStringLiteral("... rechte Maustaste benutzen für das PupUp-Menü");
    }
    return t;
}

// Uses the same test as MainTexts(), so for any value the question appears in the language of the
// window's other texts.
QString ManualUpdateQuestion(int languageGerman)
{
    return languageGerman == 0
        ? QStringLiteral("Do you like also to look for a new manual and/or program updates web-based?")
        : QStringLiteral("Wollen Sie zusätzlich auch nach Programm- und Manual- Updates im Inernet schauen?");
}
