// The maker's web sites and the program's shell helpers: opening a page (with a message
// when no browser takes it), opening a document, choosing the manual file, and the
// alternating web label of the main window.
#pragma once

#include <QString>
#include <functional>

// Base addresses of the maker's German and English sites, with trailing '/'.
QString WebSite(bool german);
// A page of the German site when `german`, else of the English site.
QString WebPage(bool german, const QString& page);
// Pages the main window opens.
inline constexpr const char* kPageStartGerman = "index_d.phtml";
inline constexpr const char* kPageStartEnglish = "index_e.phtml";
inline constexpr const char* kPageWebSearch = "websearch.html";
inline constexpr const char* kPageXraySearch = "search.html";
inline constexpr const char* kPageManual = "manual.html#link2";

// Opens `address` with the desktop's handler; when that fails, shows
// "Unable to start web browser!".
void StartWWW(const QString& address);
// Opens a document or address; 0 when the desktop accepted it, -1 otherwise. No message.
int OpenDocument(const QString& pathOrAddress);

// The manual: programDir + "Orvane.pdf", or "Orvane_ger.pdf" in German when that exists.
QString ManualFile(const QString& programDir, int languageGerman,
                   const std::function<bool(const QString&)>& exists);

// The web label shows one site at a time; every 10th tick of its 1 s timer it switches.
struct WebLabel {
    QString text;     // the site's name
    bool green = true;// green for the German site, red for the English one
    QString hint;     // "-> " + the site's address
    bool german = true;
};
WebLabel WebLabelFor(bool germanSite);
// Counts one tick; returns true (and resets the count) on every 10th.
bool WebLabelTick(int& count);
// The start page of the site a label shows.
QString WebLabelTarget(bool germanSite);
