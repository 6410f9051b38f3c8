// ui/win32/browser_site.h - the container that hosts the system's web browser control.
//
// One COM object with four interfaces and one reference count: the browser asks its site for the
// window it lives in, the frame and the rectangles of its in-place activation, and finds the
// rest (menus, borders, undo, automation) politely refused. The site starts with one reference,
// held by whoever created it; the last Release frees it and the control it still holds.
#pragma once

#include <windows.h>

#include <ole2.h>

class BrowserSite final : public IOleClientSite,
                          public IOleInPlaceSite,
                          public IOleInPlaceFrame,
                          public IDispatch {
public:
    // A new site with one reference; null when memory is short.
    static BrowserSite* Create();

    // Creates the control of progId (a ProgID or a class identifier in braces), gives it this
    // site and initializes it. False when it cannot be created.
    bool CreateControl(const wchar_t* progId);
    // Closes, deactivates and releases the control.
    void DestroyControl();
    void SetHostWindow(HWND window) { hostWindow = window; }
    // Stores the control's rectangle in the host window and passes it to the control.
    void SetRect(LONG left, LONG top, LONG right, LONG bottom);
    // In-place activates and shows the control, or hides it.
    void Activate(bool show);
    // UI-activates the control (false does nothing).
    void UIActivate(bool activate);
    // The control with one added reference, or null.
    IUnknown* GetControl();

    // IUnknown, for all four interfaces.
    STDMETHODIMP QueryInterface(REFIID iid, void** out) override;
    STDMETHODIMP_(ULONG) AddRef() override;
    STDMETHODIMP_(ULONG) Release() override;

    // IOleClientSite
    STDMETHODIMP SaveObject() override;
    STDMETHODIMP GetMoniker(DWORD assign, DWORD which, IMoniker** out) override;
    STDMETHODIMP GetContainer(IOleContainer** out) override;
    STDMETHODIMP ShowObject() override;
    STDMETHODIMP OnShowWindow(BOOL show) override;
    STDMETHODIMP RequestNewObjectLayout() override;

    // IOleWindow, for the site and the frame alike.
    STDMETHODIMP GetWindow(HWND* out) override;
    STDMETHODIMP ContextSensitiveHelp(BOOL enterMode) override;

    // IOleInPlaceSite
    STDMETHODIMP CanInPlaceActivate() override;
    STDMETHODIMP OnInPlaceActivate() override;
    STDMETHODIMP OnUIActivate() override;
    STDMETHODIMP GetWindowContext(IOleInPlaceFrame** frame, IOleInPlaceUIWindow** document,
                                  LPRECT position, LPRECT clip,
                                  LPOLEINPLACEFRAMEINFO frameInfo) override;
    STDMETHODIMP Scroll(SIZE extent) override;
    STDMETHODIMP OnUIDeactivate(BOOL undoable) override;
    STDMETHODIMP OnInPlaceDeactivate() override;
    STDMETHODIMP DiscardUndoState() override;
    STDMETHODIMP DeactivateAndUndo() override;
    STDMETHODIMP OnPosRectChange(LPCRECT position) override;

    // IOleInPlaceUIWindow and IOleInPlaceFrame
    STDMETHODIMP GetBorder(LPRECT border) override;
    STDMETHODIMP RequestBorderSpace(LPCBORDERWIDTHS widths) override;
    STDMETHODIMP SetBorderSpace(LPCBORDERWIDTHS widths) override;
    STDMETHODIMP SetActiveObject(IOleInPlaceActiveObject* object, LPCOLESTR name) override;
    STDMETHODIMP InsertMenus(HMENU shared, LPOLEMENUGROUPWIDTHS widths) override;
    STDMETHODIMP SetMenu(HMENU shared, HOLEMENU descriptor, HWND activeObject) override;
    STDMETHODIMP RemoveMenus(HMENU shared) override;
    STDMETHODIMP SetStatusText(LPCOLESTR text) override;
    STDMETHODIMP EnableModeless(BOOL enable) override;
    STDMETHODIMP TranslateAccelerator(LPMSG message, WORD id) override;

    // IDispatch
    STDMETHODIMP GetTypeInfoCount(UINT* count) override;
    STDMETHODIMP GetTypeInfo(UINT index, LCID locale, ITypeInfo** out) override;
    STDMETHODIMP GetIDsOfNames(REFIID iid, LPOLESTR* names, UINT count, LCID locale,
                               DISPID* ids) override;
    STDMETHODIMP Invoke(DISPID id, REFIID iid, LCID locale, WORD flags, DISPPARAMS* params,
                        VARIANT* result, EXCEPINFO* exception, UINT* badArgument) override;

private:
    BrowserSite() = default;
    ~BrowserSite() = default;
    // Sends verb to the control's IOleObject with this site, hostWindow and rect (none for hide).
    void DoVerb(LONG verb, bool withRect);

    LONG refCount = 1;
    HWND hostWindow = nullptr;
    IUnknown* control = nullptr;
    RECT rect = {0, 0, 0, 0};
};
