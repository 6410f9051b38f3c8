// The browser's site object as the browser calls it: its four interfaces with one identity and
// one reference count, and the answer of every method.
#include "ui/win32/browser_site.h"

#include <gtest/gtest.h>

#include "ui/win32/com_ids.h"

namespace {

// A site released at the end of the test, whatever references the test still holds.
struct SiteHolder {
    // Create hands back a site holding one reference, which this holder owns; the first test
    // counts from it.
    SiteHolder() : site(BrowserSite::Create()) {}
    ~SiteHolder() {
        // Releases until the count reaches zero, so references a failed check left behind do not
        // outlive the test; a null site from a failed Create is skipped.
        while (site != nullptr && site->Release() != 0) {
        }
    }
    BrowserSite* site;
};

TEST(BrowserSiteTest, QueryInterfaceGivesTheFourInterfacesOfOneObject) {
    SiteHolder holder;
    BrowserSite* site = holder.site;
    ASSERT_NE(site, nullptr);
    // This pointer is the site's identity: a query for IUnknown through any of the four interfaces
    // must give exactly it.
    IOleClientSite* identity = static_cast<IOleClientSite*>(site);
    const struct {
        const IID* iid;
        void* expected;
    } cases[] = {
        {&com_ids::UNKNOWN, identity},
        {&com_ids::OLE_CLIENT_SITE, identity},
        {&com_ids::OLE_IN_PLACE_SITE, static_cast<IOleInPlaceSite*>(site)},
        {&com_ids::OLE_IN_PLACE_FRAME, static_cast<IOleInPlaceFrame*>(site)},
        {&com_ids::DISPATCH, static_cast<IDispatch*>(site)},
    };
    // The one reference from Create; each successful query below adds one more that stays held
    // until the releases at the end.
    ULONG expectedCount = 1;
    for (const auto& c : cases) {
        void* out = nullptr;
        EXPECT_EQ(site->QueryInterface(*c.iid, &out), S_OK);
        EXPECT_EQ(out, c.expected);
        // On the first pass the query raised the count from 1 to 2, so AddRef returns 3 and the
        // Release after it returns 2, the new expectedCount.
        EXPECT_EQ(site->AddRef(), ++expectedCount + 1);  // the query added one, and this one
        EXPECT_EQ(site->Release(), expectedCount);
        // Every interface's QueryInterface leads back to the same identity.
        IUnknown* unknown = nullptr;
        // This query adds a reference of its own, released at once, so the count is back to
        // expectedCount before the next case.
        EXPECT_EQ(static_cast<IUnknown*>(out)->QueryInterface(com_ids::UNKNOWN,
                                                              reinterpret_cast<void**>(&unknown)),
                  S_OK);
        EXPECT_EQ(unknown, identity);
        EXPECT_EQ(unknown->Release(), expectedCount);
    }
    // Interfaces the site does not have, among them the base that two of its interfaces share.
    for (const IID* iid : {&com_ids::OLE_WINDOW, &com_ids::OLE_OBJECT, &com_ids::WEB_BROWSER_2}) {
        // Set to a non-null value first, so the check below shows that a failed query clears the
        // output.
        void* out = site;
        EXPECT_EQ(site->QueryInterface(*iid, &out), E_NOINTERFACE);
        EXPECT_EQ(out, nullptr);
    }
    // A null output pointer is refused with E_POINTER rather than written through.
    EXPECT_EQ(site->QueryInterface(com_ids::UNKNOWN, nullptr), E_POINTER);
    // The references the queries handed out, released through the other interfaces.
    for (ULONG count = expectedCount; count > 1; count--)
        EXPECT_EQ(static_cast<IDispatch*>(site)->Release(), count - 1);
}

TEST(BrowserSiteTest, MethodsAnswerAsAContainerWithoutMenusOrAutomation) {
    SiteHolder holder;
    BrowserSite* site = holder.site;
    ASSERT_NE(site, nullptr);
    IOleClientSite* client = site;
    IOleInPlaceSite* inPlace = site;
    IOleInPlaceFrame* frame = site;
    IDispatch* dispatch = site;
    // Outputs start null or zero so the checks after the table can see what the methods wrote.
    IMoniker* moniker = nullptr;
    IOleContainer* container = nullptr;
    RECT rect = {};
    BORDERWIDTHS widths = {};
    OLEMENUGROUPWIDTHS menuWidths = {};
    MSG message = {};
    UINT typeCount = 0;
    ITypeInfo* typeInfo = nullptr;
    // Every call runs while the array is built, in the listed order, before any of the checks in
    // the loop.
    const struct {
        const char* method;
        HRESULT result;
        HRESULT expected;
    } cases[] = {
        {"SaveObject", client->SaveObject(), E_NOTIMPL},
        {"GetMoniker", client->GetMoniker(OLEGETMONIKER_ONLYIFTHERE, OLEWHICHMK_OBJFULL, &moniker),
         E_NOTIMPL},
        {"GetContainer", client->GetContainer(&container), E_NOINTERFACE},
        {"ShowObject", client->ShowObject(), S_OK},
        {"OnShowWindow", client->OnShowWindow(TRUE), S_OK},
        {"RequestNewObjectLayout", client->RequestNewObjectLayout(), E_NOTIMPL},
        {"ContextSensitiveHelp (site)", inPlace->ContextSensitiveHelp(TRUE), E_NOTIMPL},
        {"ContextSensitiveHelp (frame)", frame->ContextSensitiveHelp(FALSE), E_NOTIMPL},
        {"CanInPlaceActivate", inPlace->CanInPlaceActivate(), S_OK},
        {"OnInPlaceActivate", inPlace->OnInPlaceActivate(), S_OK},
        {"OnUIActivate", inPlace->OnUIActivate(), S_OK},
        {"OnInPlaceDeactivate", inPlace->OnInPlaceDeactivate(), S_OK},
        {"OnPosRectChange", inPlace->OnPosRectChange(&rect), S_OK},
        {"Scroll", inPlace->Scroll(SIZE{1, 1}), E_NOTIMPL},
        {"OnUIDeactivate", inPlace->OnUIDeactivate(FALSE), E_NOTIMPL},
        {"DiscardUndoState", inPlace->DiscardUndoState(), E_NOTIMPL},
        {"DeactivateAndUndo", inPlace->DeactivateAndUndo(), E_NOTIMPL},
        {"GetBorder", frame->GetBorder(&rect), E_NOTIMPL},
        {"RequestBorderSpace", frame->RequestBorderSpace(&widths), E_NOTIMPL},
        {"SetBorderSpace", frame->SetBorderSpace(&widths), E_NOTIMPL},
        {"SetActiveObject", frame->SetActiveObject(nullptr, nullptr), E_NOTIMPL},
        {"InsertMenus", frame->InsertMenus(nullptr, &menuWidths), E_NOTIMPL},
        {"SetMenu", frame->SetMenu(nullptr, nullptr, nullptr), E_NOTIMPL},
        {"RemoveMenus", frame->RemoveMenus(nullptr), E_NOTIMPL},
        {"EnableModeless", frame->EnableModeless(TRUE), E_NOTIMPL},
        {"SetStatusText", frame->SetStatusText(L"status"), S_OK},
        {"TranslateAccelerator", frame->TranslateAccelerator(&message, 0), S_OK},
        {"GetTypeInfoCount", dispatch->GetTypeInfoCount(&typeCount), E_NOTIMPL},
        {"GetTypeInfo", dispatch->GetTypeInfo(0, 0, &typeInfo), E_NOTIMPL},
        {"Invoke",
         dispatch->Invoke(1, IID_NULL, 0, DISPATCH_METHOD, nullptr, nullptr, nullptr, nullptr),
         DISP_E_MEMBERNOTFOUND},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.result, c.expected) << c.method;
    // GetContainer fails with E_NOINTERFACE and also sets its output to null.
    EXPECT_EQ(container, nullptr);

    WCHAR name[] = L"Anything";
    LPOLESTR names[] = {name};
    // Set to 42 first, so the check below shows GetIDsOfNames writes DISPID_UNKNOWN for a name it
    // does not know.
    DISPID ids[1] = {42};
    EXPECT_EQ(dispatch->GetIDsOfNames(IID_NULL, names, 1, 0, ids), DISP_E_UNKNOWNNAME);
    EXPECT_EQ(ids[0], DISPID_UNKNOWN);
}

TEST(BrowserSiteTest, WindowAndContextComeFromTheHostWindow) {
    SiteHolder holder;
    BrowserSite* site = holder.site;
    ASSERT_NE(site, nullptr);
    // Without a valid host window GetWindow answers S_FALSE, through both interfaces.
    HWND window = reinterpret_cast<HWND>(1);
    // The window starts as a non-null value, which proves S_FALSE comes with the output cleared.
    EXPECT_EQ(static_cast<IOleInPlaceSite*>(site)->GetWindow(&window), S_FALSE);
    EXPECT_EQ(window, nullptr);
    // A null output pointer gives E_POINTER through the frame interface as well.
    EXPECT_EQ(static_cast<IOleInPlaceFrame*>(site)->GetWindow(nullptr), E_POINTER);

    IOleInPlaceFrame* frame = nullptr;
    // Set non-null first, so the check below shows the site clears it, having no document window
    // to give.
    IOleInPlaceUIWindow* document = reinterpret_cast<IOleInPlaceUIWindow*>(1);
    // Rectangles start with non-zero sizes, so the checks show both are written with zero width
    // and zero height.
    RECT position = {1, 2, 3, 4}, clip = {5, 6, 7, 8};
    OLEINPLACEFRAMEINFO info = {};
    info.fMDIApp = TRUE;
    info.cAccelEntries = 9;
    // The frame info starts with fields set, proving the call overwrites them: cb becomes 20,
    // fMDIApp false, no frame window, no accelerator table and no entries.
    EXPECT_EQ(site->GetWindowContext(&frame, &document, &position, &clip, &info), S_OK);
    EXPECT_EQ(frame, static_cast<IOleInPlaceFrame*>(site));
    EXPECT_EQ(document, nullptr);
    EXPECT_EQ(info.cb, 20u);
    EXPECT_FALSE(info.fMDIApp);
    EXPECT_EQ(info.hwndFrame, nullptr);
    EXPECT_EQ(info.haccel, nullptr);
    EXPECT_EQ(info.cAccelEntries, 0u);
    EXPECT_EQ(position.right - position.left, 0);
    EXPECT_EQ(clip.bottom - clip.top, 0);
    // The frame came with a reference of its own.
    EXPECT_EQ(frame->Release(), 1u);

    // Without a control the control operations do nothing and there is no control to give.
    site->SetRect(0, 0, 10, 10);
    // With no control, Activate and UIActivate return without any visible effect and leave
    // GetControl null.
    site->Activate(true);
    site->UIActivate(true);
    site->DestroyControl();
    EXPECT_EQ(site->GetControl(), nullptr);
    // CreateControl reports failure for this CLSID, and GetControl is checked again to show a
    // failed creation leaves no control behind.
    EXPECT_FALSE(site->CreateControl(L"{00000000-0000-0000-0000-000000000001}"));
    EXPECT_EQ(site->GetControl(), nullptr);
}

}  // namespace
