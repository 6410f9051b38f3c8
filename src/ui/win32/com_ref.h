// ui/win32/com_ref.h - owns one COM interface pointer and releases it when it goes.
#pragma once

template <typename Interface>
class ComRef {
public:
    ComRef() = default;
    // Takes over a reference the caller holds.
    explicit ComRef(Interface* adopted) : pointer(adopted) {}
    ~ComRef() {
        if (pointer != nullptr) pointer->Release();
    }
    ComRef(const ComRef&) = delete;
    ComRef& operator=(const ComRef&) = delete;
    Interface* operator->() const { return pointer; }
    Interface* Get() const { return pointer; }
    explicit operator bool() const { return pointer != nullptr; }
    void** ReceiveVoid() { return reinterpret_cast<void**>(&pointer); }

private:
    Interface* pointer = nullptr;
};
