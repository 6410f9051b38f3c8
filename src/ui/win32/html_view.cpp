// ui/win32/html_view.cpp - shows an installer or license text as HTML in place of a text window.
//
// The document is built in one global memory block that a stream takes over: "<html>", a charset
// declaration, the text (turned into HTML first when it is plain), converted to UTF-8 with a
// byte-order mark. The browser gets 10 s of GetTickCount time to produce its document object,
// during which the thread keeps dispatching messages instead of sleeping. Every failure on the way
// ends in the plain-text rendering of the text window.
#include "ui/win32/html_view.h"

#include <exdisp.h>
#include <ocidl.h>
#include <cstring>

#include "platform/memory.h"
#include "platform/system.h"
#include "platform/text.h"
#include "ui/html_text.h"
#include "ui/win32/browser_site.h"
#include "ui/win32/com_ids.h"
#include "ui/win32/com_ref.h"

namespace {

constexpr UINT VIEW_CLASS_STYLE = CS_DBLCLKS | CS_OWNDC | CS_SAVEBITS;
static_assert(VIEW_CLASS_STYLE == 0x0828, "the view's class style");
constexpr DWORD DOCUMENT_WAIT_MS = 10000;
constexpr char HTML_START[] = "<html>";
constexpr char HTML_END[] = "</html>";
constexpr char HEAD_START[] =
    "<head><meta http-equiv=\"content-type\" content=\"text/html; charset=";
constexpr char HEAD_END[] = "utf-8\"></head>";
constexpr char CHARSET_NAME[] = "charset=utf-8";
// Bytes the document adds around the text.
constexpr size_t DOCUMENT_WRAPPER_BYTES =
    sizeof(HTML_START) + sizeof(HEAD_START) + sizeof(HEAD_END) + sizeof(HTML_END);
constexpr uint8_t UTF8_BOM[] = {0xEF, 0xBB, 0xBF};
constexpr int BOM_BYTES = sizeof(UTF8_BOM);
// Windows 95 before OSR2 (builds below 1998) reads no UTF-8 document.
constexpr DWORD FIRST_UTF8_BUILD_9X = 1998;

bool BrowserNeedsAnsi() {
    OSVERSIONINFOA version = {};
    version.dwOSVersionInfoSize = sizeof(version);
    if (!GetVersionExA(&version)) return false;
    return version.dwPlatformId == VER_PLATFORM_WIN32_WINDOWS &&
           (version.dwBuildNumber & 0xFFFF) < FIRST_UTF8_BUILD_9X;
}

// Rewrites the ANSI document in block (capacity bytes) as UTF-8 after a byte-order mark. When a
// conversion fails the document stays ANSI and its charset declaration is spoiled so that the
// browser ignores it; without memory for the conversion the block stays as it is.
void ConvertToUtf8(char* block, size_t capacity) {
    const int units = MultiByteToWideChar(CP_ACP, 0, block, -1, nullptr, 0);
    HeapOwner<WCHAR> wide(
        static_cast<WCHAR*>(MemAlloc(static_cast<size_t>(units > 0 ? units : 1) * sizeof(WCHAR))));
    if (!wide) return;
    bool converted = units > 0 && MultiByteToWideChar(CP_ACP, 0, block, -1, wide.Get(), units) > 0;
    if (converted) {
        // Measured first: a UTF-8 form that does not fit must not overwrite the ANSI one.
        const int bytes =
            WideCharToMultiByte(CP_UTF8, 0, wide.Get(), -1, nullptr, 0, nullptr, nullptr);
        converted = bytes > 0 && static_cast<size_t>(bytes) <= capacity - BOM_BYTES &&
                    WideCharToMultiByte(CP_UTF8, 0, wide.Get(), -1, block + BOM_BYTES, bytes,
                                        nullptr, nullptr) > 0;
    }
    if (converted) {
        for (int i = 0; i < BOM_BYTES; i++)
            block[i] = static_cast<char>(UTF8_BOM[i]);
        return;
    }
    char* charset = strstr(block, CHARSET_NAME);
    if (charset != nullptr) charset[sizeof("charset=") - 1] = '_';
}

// The browser control makes its documents with the system's HTML engine. Without the engine the
// control still comes up but never produces a document, and the text would appear only after the
// whole wait (Wine without its browser add-on: 10 s for every text shown, 2026-12-13).
bool HtmlEngineAvailable() {
    ComRef<IClassFactory> factory;
    return SUCCEEDED(CoGetClassObject(com_ids::HTML_DOCUMENT, CLSCTX_INPROC_SERVER, nullptr,
                                      com_ids::CLASS_FACTORY, factory.ReceiveVoid()));
}

// Waits until the browser has a document, then loads stream into it.
bool WaitAndLoad(IWebBrowser2* browser, IStream* stream) {
    const DWORD start = GetTickCount();
    ComRef<IDispatch> document;
    while (FAILED(browser->get_Document(reinterpret_cast<IDispatch**>(document.ReceiveVoid()))) ||
           !document) {
        if (GetTickCount() - start > DOCUMENT_WAIT_MS) return false;
        MSG message;
        if (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&message);
            DispatchMessageA(&message);
        }
    }
    ComRef<IPersistStreamInit> persist;
    if (FAILED(document->QueryInterface(com_ids::PERSIST_STREAM_INIT, persist.ReceiveVoid())))
        return false;
    return SUCCEEDED(persist->InitNew()) && SUCCEEDED(persist->Load(stream));
}

}  // namespace

HtmlView::~HtmlView() {
    if (oleStarted) OleUninitialize();
}

void HtmlView::Show(HINSTANCE moduleInstance, HWND textWindow, const char* shownText) {
    if (!oleStarted) {
        // A failed initialization is not balanced by OleUninitialize; the browser then cannot be
        // created and the text shows as plain text.
        // The common controls were initialized at start (LoadCommonControls), once the library
        // search was safe; calling them here would bring back the import of comctl32.
        oleStarted = SUCCEEDED(OleInitialize(nullptr));
    }
    loaded = false;
    ShowWindow(textWindow, SW_HIDE);

    WNDCLASSEXA viewClass = {};
    viewClass.cbSize = sizeof(viewClass);
    viewClass.style = VIEW_CLASS_STYLE;
    viewClass.lpfnWndProc = WindowProc;
    viewClass.hInstance = moduleInstance;
    viewClass.hCursor = LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_ARROW));
    viewClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    viewClass.lpszClassName = HTML_VIEW_CLASS;
    RegisterClassExA(&viewClass);  // fails harmlessly once the class exists
    instance = moduleInstance;
    text = shownText;

    HWND parent = GetParent(textWindow);
    RECT rect;
    GetWindowRect(textWindow, &rect);
    MapWindowPoints(HWND_DESKTOP, parent, reinterpret_cast<POINT*>(&rect), 2);
    Close();
    // The window procedure's create step builds the browser and loads the text (OnCreate).
    HWND created = CreateWindowExA(0, HTML_VIEW_CLASS, nullptr, WS_CHILD, rect.left + 1, rect.top,
                                   rect.right - rect.left - 2, rect.bottom - rect.top, parent,
                                   nullptr, instance, this);
    if (created != nullptr && viewWindow == nullptr) viewWindow = created;
    if (viewWindow != nullptr) {
        ShowWindow(viewWindow, SW_SHOW);
        UpdateWindow(viewWindow);
    }
    if (!loaded) ShowPlainText(textWindow);
}

void HtmlView::Close() {
    if (viewWindow == nullptr) return;
    HWND window = viewWindow;
    viewWindow = nullptr;
    DestroyWindow(window);
}

void HtmlView::ShowPlainText(HWND textWindow) {
    Close();
    ShowWindow(textWindow, SW_SHOW);
    char* plain = RenderPlainText(text);
    if (plain == nullptr) return;  // memory is short: the window keeps what it holds
    SetWindowTextA(textWindow, plain);
    MemFree(plain);
}

LRESULT CALLBACK HtmlView::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    HtmlView* view = reinterpret_cast<HtmlView*>(GetWindowLongPtrA(window, GWLP_USERDATA));
    switch (message) {
    case WM_NCCREATE:
        view = static_cast<HtmlView*>(reinterpret_cast<CREATESTRUCTA*>(lParam)->lpCreateParams);
        SetWindowLongPtrA(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(view));
        break;
    case WM_CREATE:
        if (view != nullptr) view->OnCreate(window);
        break;
    case WM_SIZE:
        if (view != nullptr && view->site != nullptr)
            view->site->SetRect(0, 0, LOWORD(lParam), HIWORD(lParam));
        break;
    case WM_DESTROY:
        if (view != nullptr) view->OnDestroy();
        break;
    default:
        break;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

void HtmlView::OnCreate(HWND window) {
    // NT 4 and older have no browser control that can be hosted this way.
    const int ntMajor = NtPlatformMajor();
    if (ntMajor >= 1 && ntMajor <= 4) return;
    if (!HtmlEngineAvailable()) return;
    viewWindow = window;
    site = BrowserSite::Create();
    if (site == nullptr) return;
    site->SetHostWindow(window);
    if (!site->CreateControl(L"Shell.Explorer")) return;
    site->Activate(true);
    site->UIActivate(true);
    IUnknown* control = site->GetControl();
    if (control != nullptr) {
        if (SUCCEEDED(control->QueryInterface(com_ids::WEB_BROWSER_2,
                                              reinterpret_cast<void**>(&browser))))
            browser->put_Offline(VARIANT_TRUE);
        else
            browser = nullptr;
        control->Release();
    }
    LoadDocument(text);
}

void HtmlView::OnDestroy() {
    if (browser != nullptr) {
        browser->Release();
        browser = nullptr;
    }
    if (site != nullptr) {
        site->DestroyControl();
        site->Release();
        site = nullptr;
    }
    viewWindow = nullptr;
}

void HtmlView::LoadDocument(const char* documentText) {
    if (browser == nullptr) return;
    // The view window may go while messages are dispatched below; the browser stays until then.
    browser->AddRef();
    ComRef<IWebBrowser2> held(browser);

    BSTR blank = SysAllocString(L"about:blank");
    VARIANT none = {};  // VT_EMPTY
    const bool navigated =
        blank != nullptr && SUCCEEDED(held->Navigate(blank, &none, &none, &none, &none));
    SysFreeString(blank);
    // Without a navigation no document ever comes: waiting for one would only delay the text.
    if (!navigated) return;

    const bool isHtml = IsHtmlText(documentText);
    const size_t capacity = HtmlBufferBytes(TextLength(documentText) + DOCUMENT_WRAPPER_BYTES);
    if (capacity == 0) return;
    HGLOBAL block = GlobalAlloc(GMEM_ZEROINIT, capacity);
    if (block == nullptr) return;
    char* document = static_cast<char*>(block);  // fixed memory: the handle is the address

    const bool utf8 = !BrowserNeedsAnsi();
    TextCopy(document, HTML_START);
    if (utf8) {
        TextAppend(document, HEAD_START);
        TextAppend(document, HEAD_END);
    }
    const char* rest = documentText;
    while (*rest == ' ')
        rest++;
    if (CompareNoCaseN(rest, HTML_START, sizeof(HTML_START) - 1) == 0) {
        TextAppend(document, rest + sizeof(HTML_START) - 1);
    } else {
        TextAppend(document, documentText);
        TextAppend(document, HTML_END);
    }
    if (!isHtml) TextToHtml(document);
    if (utf8) ConvertToUtf8(document, capacity);

    IStream* stream = nullptr;
    if (FAILED(CreateStreamOnHGlobal(block, TRUE, &stream))) {
        GlobalFree(block);
        return;
    }
    loaded = WaitAndLoad(held.Get(), stream);
    stream->Release();
}
