// Web sites and shell helpers; every open goes through the process services so tests see
// the address without a browser.
#include "app/web_links.h"

#include "platform/dialogs.h"
#include "platform/system.h"

// Builds addresses on two fixed web sites from a language flag and passes addresses and documents
// to the process services for opening. Pages, the label's hint and its target share one base
// address, while the label's visible text is written separately. No state is kept here: the tick
// count belongs to the caller.
QString WebSite(bool german)
{
    return german ? QStringLiteral("https://www.kestrun.de/") : QStringLiteral("https://www.kestrun.com/");
}

QString WebPage(bool german, const QString& page)
{
    return WebSite(german) + page;
}

void StartWWW(const QString& address)
{
    if (!orvane::sys::services().openUrl(address))
        orvane::dialogs::showMessage(QStringLiteral("Unable to start web browser!"));
}

int OpenDocument(const QString& pathOrAddress)
{
    return orvane::sys::services().openUrl(pathOrAddress) ? 0 : -1;
}

QString ManualFile(const QString& programDir, int languageGerman,
                   const std::function<bool(const QString&)>& exists)
{
    if (languageGerman != 0) {
        // The names are joined as they stand, so programDir must already end with a separator.
        const QString german = programDir + QStringLiteral("Orvane_ger.pdf");
        // An empty predicate counts as "not found" and leads to the English file, whose existence
        // is not checked.
        if (exists && exists(german))
            return german;
    }
    return programDir + QStringLiteral("Orvane.pdf");
}

WebLabel WebLabelFor(bool germanSite)
{
    WebLabel l;
    l.german = germanSite;
    l.text = germanSite ? QStringLiteral("www.kestrun.de") : QStringLiteral("www.kestrun.com");
    l.green = germanSite;
    l.hint = QStringLiteral("-> ") + WebSite(germanSite);
    return l;
}

bool WebLabelTick(int& count)
{
    // Starting from 0, nine calls leave 1 to 9 and return false; the tenth returns true.
    ++count;
    if (count < 10)
        return false;
    count = 0;
    return true;
}

QString WebLabelTarget(bool germanSite)
{
    return WebPage(germanSite, QString::fromLatin1(germanSite ? kPageStartGerman : kPageStartEnglish));
}
