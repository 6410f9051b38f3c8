// ui/win32/browser_site.cpp - the container that hosts the system's web browser control.
#include "ui/win32/browser_site.h"

#include <ocidl.h>

#include <new>

#include "platform/memory.h"
#include "ui/win32/com_ids.h"
#include "ui/win32/com_ref.h"

// The site lives in the engine's heap: the C++ allocation functions would pull the exception
// machinery into the module (about 120 KiB, 2026-12).
BrowserSite* BrowserSite::Create() {
    // The site is placed in MemAlloc memory with placement new, and refCount starts at 1 from its
    // initializer, so the creator holds the first reference. Release at zero undoes this with the
    // destructor and then MemFree.
    void* memory = MemAlloc(sizeof(BrowserSite));
    return memory != nullptr ? new (memory) BrowserSite() : nullptr;
}

bool BrowserSite::CreateControl(const wchar_t* progId) {
    CLSID classId;
    // CLSIDFromString accepts both a ProgID and a braced class identifier, so either form of
    // progId resolves to the class to create.
    if (FAILED(CLSIDFromString(const_cast<LPOLESTR>(progId), &classId))) return false;
    // The control is asked for IUnknown from an in-process or a local server. After any failure
    // control is reset to null, so DestroyControl, SetRect, DoVerb, GetControl and Release all
    // treat the site as empty.
    if (FAILED(CoCreateInstance(classId, nullptr, CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER,
                                com_ids::UNKNOWN, reinterpret_cast<void**>(&control))) ||
        control == nullptr) {
        control = nullptr;
        return false;
    }
    // The site is handed over before InitNew, so the control already knows its site when it
    // initializes. A control without IOleObject is still kept, and the method reports success.
    ComRef<IOleObject> object;
    if (SUCCEEDED(control->QueryInterface(com_ids::OLE_OBJECT, object.ReceiveVoid()))) {
        object->SetClientSite(static_cast<IOleClientSite*>(this));
        ComRef<IPersistStreamInit> persist;
        if (SUCCEEDED(control->QueryInterface(com_ids::PERSIST_STREAM_INIT, persist.ReceiveVoid())))
            persist->InitNew();
    }
    return true;
}

void BrowserSite::DestroyControl() {
    // Calling this twice, or before CreateControl, does nothing.
    if (control == nullptr) return;
    {
        ComRef<IOleObject> object;
        if (SUCCEEDED(control->QueryInterface(com_ids::OLE_OBJECT, object.ReceiveVoid()))) {
            // Closing without saving and then clearing the client site keeps the control from
            // calling back into this site later. UI deactivation comes before in-place
            // deactivation.
            object->Close(OLECLOSE_NOSAVE);
            object->SetClientSite(nullptr);
        }
        ComRef<IOleInPlaceObject> inPlace;
        if (SUCCEEDED(
                control->QueryInterface(com_ids::OLE_IN_PLACE_OBJECT, inPlace.ReceiveVoid()))) {
            inPlace->UIDeactivate();
            inPlace->InPlaceDeactivate();
        }
    }
    control->Release();
    // Cleared so that Release at zero does not release the control a second time.
    control = nullptr;
}

void BrowserSite::SetRect(LONG left, LONG top, LONG right, LONG bottom) {
    // The rectangle is stored even when there is no control yet, so a later Activate passes it
    // with its verbs.
    rect = {left, top, right, bottom};
    if (control == nullptr) return;
    ComRef<IOleInPlaceObject> inPlace;
    if (SUCCEEDED(control->QueryInterface(com_ids::OLE_IN_PLACE_OBJECT, inPlace.ReceiveVoid())))
        inPlace->SetObjectRects(&rect, &rect);
}

void BrowserSite::DoVerb(LONG verb, bool withRect) {
    if (control == nullptr) return;
    ComRef<IOleObject> object;
    if (FAILED(control->QueryInterface(com_ids::OLE_OBJECT, object.ReceiveVoid()))) return;
    // This site is the client site, with no message and index 0, hostWindow as parent and rect or
    // null. For example, Activate(false) sends OLEIVERB_HIDE with a null rectangle.
    object->DoVerb(verb, nullptr, static_cast<IOleClientSite*>(this), 0, hostWindow,
                   withRect ? &rect : nullptr);
}

void BrowserSite::Activate(bool show) {
    if (show) {
        // In-place activation comes first, then the control is shown in the same rectangle.
        DoVerb(OLEIVERB_INPLACEACTIVATE, true);
        DoVerb(OLEIVERB_SHOW, true);
    } else {
        DoVerb(OLEIVERB_HIDE, false);
    }
}

void BrowserSite::UIActivate(bool activate) {
    if (activate) DoVerb(OLEIVERB_UIACTIVATE, true);
}

IUnknown* BrowserSite::GetControl() {
    // The caller receives its own reference and must Release it.
    if (control != nullptr) control->AddRef();
    return control;
}

// ---- IUnknown
// ------------------------------------------------------------------------------------

STDMETHODIMP BrowserSite::QueryInterface(REFIID iid, void** out) {
    if (out == nullptr) return E_POINTER;
    // IUnknown maps to the IOleClientSite base, so every query for IUnknown yields the same
    // pointer. Only these five identifiers are answered; any other, such as IOleWindow or
    // IOleInPlaceUIWindow, gets E_NOINTERFACE.
    if (IsEqualIID(iid, com_ids::UNKNOWN) || IsEqualIID(iid, com_ids::OLE_CLIENT_SITE))
        *out = static_cast<IOleClientSite*>(this);
    else if (IsEqualIID(iid, com_ids::OLE_IN_PLACE_SITE))
        *out = static_cast<IOleInPlaceSite*>(this);
    else if (IsEqualIID(iid, com_ids::OLE_IN_PLACE_FRAME))
        *out = static_cast<IOleInPlaceFrame*>(this);
    else if (IsEqualIID(iid, com_ids::DISPATCH))
        *out = static_cast<IDispatch*>(this);
    else
        *out = nullptr;
    if (*out == nullptr) return E_NOINTERFACE;
    AddRef();
    return S_OK;
}

STDMETHODIMP_(ULONG) BrowserSite::AddRef() {
    return static_cast<ULONG>(++refCount);
}

STDMETHODIMP_(ULONG) BrowserSite::Release() {
    // The count is copied before the object may be destroyed, so the return value never reads
    // freed memory.
    const LONG count = --refCount;
    if (count == 0) {
        // A control still held at this point is released here, then the object is destroyed and
        // its memory freed as Create allocated it.
        if (control != nullptr) control->Release();
        this->~BrowserSite();
        MemFree(this);
    }
    return static_cast<ULONG>(count);
}

// ---- IOleClientSite
// ------------------------------------------------------------------------------

STDMETHODIMP BrowserSite::SaveObject() {
    return E_NOTIMPL;
}

STDMETHODIMP BrowserSite::GetMoniker(DWORD, DWORD, IMoniker** out) {
    // The out parameter is cleared so the caller never sees an uninitialized moniker.
    if (out != nullptr) *out = nullptr;
    return E_NOTIMPL;
}

STDMETHODIMP BrowserSite::GetContainer(IOleContainer** out) {
    if (out != nullptr) *out = nullptr;
    return E_NOINTERFACE;
}

STDMETHODIMP BrowserSite::ShowObject() {
    return S_OK;
}
STDMETHODIMP BrowserSite::OnShowWindow(BOOL) {
    return S_OK;
}
STDMETHODIMP BrowserSite::RequestNewObjectLayout() {
    return E_NOTIMPL;
}

// ---- IOleWindow
// ----------------------------------------------------------------------------------

STDMETHODIMP BrowserSite::GetWindow(HWND* out) {
    if (out == nullptr) return E_POINTER;
    *out = hostWindow;
    // The handle is stored even when the window is gone, in which case the result is S_FALSE.
    return IsWindow(hostWindow) ? S_OK : S_FALSE;
}

STDMETHODIMP BrowserSite::ContextSensitiveHelp(BOOL) {
    return E_NOTIMPL;
}

// ---- IOleInPlaceSite
// -----------------------------------------------------------------------------

STDMETHODIMP BrowserSite::CanInPlaceActivate() {
    return S_OK;
}
STDMETHODIMP BrowserSite::OnInPlaceActivate() {
    return S_OK;
}
STDMETHODIMP BrowserSite::OnUIActivate() {
    return S_OK;
}

STDMETHODIMP BrowserSite::GetWindowContext(IOleInPlaceFrame** frame, IOleInPlaceUIWindow** document,
                                           LPRECT position, LPRECT clip,
                                           LPOLEINPLACEFRAMEINFO frameInfo) {
    if (frame != nullptr) {
        *frame = static_cast<IOleInPlaceFrame*>(this);
        // The frame is this same object, so the reference handed out is one more on refCount.
        AddRef();
    }
    if (document != nullptr) *document = nullptr;
    RECT client = {0, 0, 0, 0};
    // Position and clip are the host's whole client area, not rect. For a 640 by 480 client area
    // both become {0, 0, 640, 480}, and a failed GetClientRect leaves them all zero.
    GetClientRect(hostWindow, &client);
    if (position != nullptr) *position = client;
    if (clip != nullptr) *clip = client;
    if (frameInfo != nullptr) {
        // The frame is described as a non-MDI window, the host itself, with no accelerator table.
        frameInfo->cb = sizeof(OLEINPLACEFRAMEINFO);
        frameInfo->fMDIApp = FALSE;
        frameInfo->hwndFrame = hostWindow;
        frameInfo->haccel = nullptr;
        frameInfo->cAccelEntries = 0;
    }
    return S_OK;
}

STDMETHODIMP BrowserSite::Scroll(SIZE) {
    return E_NOTIMPL;
}
STDMETHODIMP BrowserSite::OnUIDeactivate(BOOL) {
    return E_NOTIMPL;
}
STDMETHODIMP BrowserSite::OnInPlaceDeactivate() {
    return S_OK;
}
STDMETHODIMP BrowserSite::DiscardUndoState() {
    return E_NOTIMPL;
}
STDMETHODIMP BrowserSite::DeactivateAndUndo() {
    return E_NOTIMPL;
}
STDMETHODIMP BrowserSite::OnPosRectChange(LPCRECT) {
    return S_OK;
}

// ---- IOleInPlaceUIWindow and IOleInPlaceFrame
// ----------------------------------------------------

STDMETHODIMP BrowserSite::GetBorder(LPRECT) {
    return E_NOTIMPL;
}
STDMETHODIMP BrowserSite::RequestBorderSpace(LPCBORDERWIDTHS) {
    return E_NOTIMPL;
}
STDMETHODIMP BrowserSite::SetBorderSpace(LPCBORDERWIDTHS) {
    return E_NOTIMPL;
}
STDMETHODIMP BrowserSite::SetActiveObject(IOleInPlaceActiveObject*, LPCOLESTR) {
    return E_NOTIMPL;
}
STDMETHODIMP BrowserSite::InsertMenus(HMENU, LPOLEMENUGROUPWIDTHS) {
    return E_NOTIMPL;
}
STDMETHODIMP BrowserSite::SetMenu(HMENU, HOLEMENU, HWND) {
    return E_NOTIMPL;
}
STDMETHODIMP BrowserSite::RemoveMenus(HMENU) {
    return E_NOTIMPL;
}
STDMETHODIMP BrowserSite::SetStatusText(LPCOLESTR) {
    // Status text is accepted and dropped.
    return S_OK;
}
STDMETHODIMP BrowserSite::EnableModeless(BOOL) {
    return E_NOTIMPL;
}
STDMETHODIMP BrowserSite::TranslateAccelerator(LPMSG, WORD) {
    return S_OK;
}

// ---- IDispatch
// -----------------------------------------------------------------------------------

STDMETHODIMP BrowserSite::GetTypeInfoCount(UINT*) {
    return E_NOTIMPL;
}
STDMETHODIMP BrowserSite::GetTypeInfo(UINT, LCID, ITypeInfo**) {
    return E_NOTIMPL;
}

STDMETHODIMP BrowserSite::GetIDsOfNames(REFIID, LPOLESTR*, UINT count, LCID, DISPID* ids) {
    // Only the first id is marked unknown, and every name lookup fails.
    if (ids != nullptr && count > 0) ids[0] = DISPID_UNKNOWN;
    return DISP_E_UNKNOWNNAME;
}

STDMETHODIMP BrowserSite::Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*,
                                 UINT*) {
    // No dispatch member exists, so every Invoke on the site fails with DISP_E_MEMBERNOTFOUND.
    return DISP_E_MEMBERNOTFOUND;
}
