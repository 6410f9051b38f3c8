// ui/win32/html_view.h - shows an installer or license text as HTML in place of a text window.
//
// The view lays a child window of its own class over the dialog's text window and hosts the
// system's web browser control in it, loading the text from memory. Wherever the browser cannot
// be used (no control, no document in time, a refused stream) the text window itself shows the
// text as plain text, at once. Two views exist while the dialogs run, one for the start dialog and
// one for the license dialog; OLE stays initialized from a view's first Show to its destruction.
#pragma once

#include <windows.h>

class BrowserSite;
struct IWebBrowser2;

// The window class of the view window.
constexpr char HTML_VIEW_CLASS[] = "KvoHtmlClassName";

class HtmlView {
public:
    HtmlView() = default;
    ~HtmlView();
    HtmlView(const HtmlView&) = delete;
    HtmlView& operator=(const HtmlView&) = delete;

    // Shows text (kept alive by the caller while Show runs) over textWindow, or as plain text in
    // it. Messages are dispatched while the browser prepares its document: Show may be re-entered.
    void Show(HINSTANCE instance, HWND textWindow, const char* text);
    // Destroys the view window, if any; the text window stays as it is.
    void Close();

    // True when the last Show put the text into the browser.
    bool Loaded() const { return loaded; }

private:
    static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    void OnCreate(HWND window);
    void OnDestroy();
    void LoadDocument(const char* documentText);
    void ShowPlainText(HWND textWindow);

    HINSTANCE instance = nullptr;
    HWND viewWindow = nullptr;
    BrowserSite* site = nullptr;
    IWebBrowser2* browser = nullptr;
    const char* text = nullptr;
    bool oleStarted = false;
    bool loaded = false;
};
