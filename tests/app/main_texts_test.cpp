// Main-window texts and web links: every hint in both languages, the manual file choice,
// the browser failure message and the alternating web label.
#include "app/main_texts.h"
#include "app/web_links.h"
#include "support/program_folder.h"
#include "platform/dialogs.h"

#include <gtest/gtest.h>

namespace {

// Texts and links are chosen by language, as a number in the text functions and as a bool in the
// web functions, where true selects German. The text tests compare strings, while the link tests
// replace the file check and the opening of addresses, so neither a manual nor a browser is
// needed.
TEST(MainTexts, EnglishAndGermanHints)
{
    const MainWindowTexts en = MainTexts(0);
    const MainWindowTexts de = MainTexts(1);
    // Each pair holds the actual text first and the expected one second. Both languages stand side
    // by side, so a hint filled from the wrong language fails.
    const std::pair<QString, QString> hints[] = {
        {en.smallDown, QStringLiteral("Table on")},
        {de.smallDown, QStringLiteral("Tabelle einschalten")},
        {en.smallUp, QStringLiteral("Table off")},
        {de.smallUp, QStringLiteral("Tabelle ausschalten")},
        {en.print, QStringLiteral("Print, store and copy main line data")},
        {de.print, QStringLiteral("Drucken, speichern und kopieren der Daten der Hauptlinien")},
        {en.edit, QStringLiteral("Moseley-Plot/Edit data base")},
        {de.edit, QStringLiteral("Moseley-Plot/Datenbasis bearbeiten")},
        {en.pse, QStringLiteral("Periodic chart of elements")},
        {de.pse, QStringLiteral("Periodensystem der Elemente")},
        {en.select, QStringLiteral("Element choice/energies")},
        {de.select, QStringLiteral("Elementauswahl/Energien")},
        {en.search, QStringLiteral("Search for elements and overlaps")},
        {de.search, QStringLiteral("Elemente/Überlagerungen suchen")},
        {en.spect, QStringLiteral("Spectra simulation")},
        {de.spect, QStringLiteral("Simulation als Spektrum")},
        {en.imageLabel2, QStringLiteral("-> Advanced X-ray search")},
        {de.imageLabel2, QStringLiteral("-> Advanced X-ray Suche")},
        {en.panelMenu, QStringLiteral("... use right mouse key click for PopUp menu")},
        {de.panelMenu, QStringLiteral("... rechte Maustaste benutzen für das PupUp-Menü")},
    };
    // EXPECT lets the loop continue after a mismatch; the two printed strings tell which hint it
    // was.
    for (const auto& [actual, expected] : hints)
        EXPECT_EQ(actual, expected);
    // Comparing whole lists pins the count and the order too: first, previous, next, last.
    EXPECT_EQ(en.navigator, (QStringList{"First element data set", "Previous element data set",
                                         "Next element data set", "Last element data set"}));
    EXPECT_EQ(de.navigator, (QStringList{QStringLiteral("Erster Element-Datensatz"),
                                         QStringLiteral("Vorheriger Element-Datensatz"),
                                         QStringLiteral("Nächster Element-Datensatz"),
                                         QStringLiteral("Letzter Element-Datensatz")}));
    // Only the start of the caption is fixed, and that the two languages differ in the rest.
    EXPECT_TRUE(en.caption.startsWith(QStringLiteral("Orvane  (")));
    EXPECT_TRUE(de.caption.startsWith(QStringLiteral("Orvane  (")));
    EXPECT_NE(en.caption, de.caption);
    EXPECT_EQ(MainTexts(2).search, de.search);  // any nonzero value is German
}

// The question is compared in full, so any change of its wording has to be made here as well.
TEST(MainTexts, ManualQuestion)
{
    EXPECT_EQ(ManualUpdateQuestion(0),
              QStringLiteral("Do you like also to look for a new manual and/or program updates web-based?"));
    EXPECT_EQ(ManualUpdateQuestion(1),
              QStringLiteral("Wollen Sie zusätzlich auch nach Programm- und Manual- Updates im Inernet schauen?"));
}

// The site addresses are not written out here. The checks need only the page name at the end, a
// different result per language, and the site as prefix of the label's target.
TEST(WebLinks, PagesOnTheSiteOfTheLanguage)
{
    EXPECT_TRUE(WebPage(true, QStringLiteral("search.html")).endsWith(QStringLiteral("/search.html")));
    EXPECT_NE(WebPage(true, QStringLiteral("search.html")), WebPage(false, QStringLiteral("search.html")));
    EXPECT_EQ(WebLabelTarget(true), WebSite(true) + QStringLiteral("index_d.phtml"));
    EXPECT_EQ(WebLabelTarget(false), WebSite(false) + QStringLiteral("index_e.phtml"));
}

TEST(WebLinks, ManualOfTheLanguageWhenPresent)
{
    const QString dir = QStringLiteral("/opt/orvane/");
    // This check denies every file, the English manual included, yet its path is still the result.
    // A caller therefore cannot take the returned path as proof that the file exists.
    auto none = [](const QString&) { return false; };
    auto both = [](const QString&) { return true; };
    EXPECT_EQ(ManualFile(dir, 0, both), dir + QStringLiteral("Orvane.pdf"));
    EXPECT_EQ(ManualFile(dir, 1, both), dir + QStringLiteral("Orvane_ger.pdf"));
    // German with only the English manual: the English one is offered.
    EXPECT_EQ(ManualFile(dir, 1, none), dir + QStringLiteral("Orvane.pdf"));
}

// Stands in for the system's opening of addresses: it records every request and answers with
// accept, which starts as a refusal. One object can thus play both the failing and the working
// browser.
class RefusingServices : public apptest::FakeServices {
public:
    bool accept = false;
    QStringList opened;
    bool openUrl(const QString& u) override
    {
        opened << u;
        return accept;
    }
};

// The two functions report failure differently: StartWWW shows a message, OpenDocument returns -1,
// or 0 on success. The services object is not passed to either; the count at the end shows that
// their requests reach it.
TEST(WebLinks, BrowserFailureIsReported)
{
    RefusingServices services;
    orvane::dialogs::ScriptedResponder responder;
    StartWWW(QStringLiteral("https://example.org/"));
    // Exactly one message is required, and the ASSERT guards the access to its text.
    ASSERT_EQ(responder.shown().size(), 1u);
    EXPECT_EQ(responder.shown()[0].text, QStringLiteral("Unable to start web browser!"));
    EXPECT_EQ(OpenDocument(QStringLiteral("/tmp/x.pdf")), -1);
    services.accept = true;
    // Clears the message of the refused attempt, which would otherwise fail the emptiness check
    // below.
    responder.clear();
    StartWWW(QStringLiteral("https://example.org/"));
    EXPECT_TRUE(responder.shown().empty());
    EXPECT_EQ(OpenDocument(QStringLiteral("/tmp/x.pdf")), 0);
    // Two refused and two accepted requests, so OpenDocument goes through openUrl as well.
    EXPECT_EQ(services.opened.size(), 4);
}

// The caller owns the counter and WebLabelTick changes it by reference. Nine ticks return false;
// the tenth returns true and sets the counter back to 0, so the next switch comes after ten more.
TEST(WebLinks, LabelSwitchesEveryTenthTick)
{
    int count = 0;
    for (int i = 1; i <= 9; ++i)
        EXPECT_FALSE(WebLabelTick(count));
    EXPECT_TRUE(WebLabelTick(count));
    EXPECT_EQ(count, 0);
    // The colour tells the languages apart, and each hint names the site of its own language.
    const WebLabel de = WebLabelFor(true);
    const WebLabel en = WebLabelFor(false);
    EXPECT_TRUE(de.green);
    EXPECT_FALSE(en.green);
    EXPECT_EQ(de.hint, QStringLiteral("-> ") + WebSite(true));
    EXPECT_EQ(en.hint, QStringLiteral("-> ") + WebSite(false));
}

}  // namespace
