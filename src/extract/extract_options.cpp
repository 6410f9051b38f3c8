// extract/extract_options.cpp - name lists and the per-run session.
#include "extract/extract_options.h"

#include "crypt/wipe.h"
#include "platform/text.h"

// Each wide form is appended with its narrow offset pushed onto wideOwners, so the owners stay in
// ascending order and Next can pair them in one forward pass.
size_t NameList::Add(const char* name, const WideChar* wideName) {
    size_t offset = narrow.Size();
    narrow.Append(name, TextLength(name) + 1);
    if (wideName != nullptr && wideName[0] != 0) {
        wide.Append(wideName, WideLength(wideName) + 1);
        wideOwners.Push(offset);
    }
    entryCount++;
    return offset;
}

void NameList::Rewind() {
    readOffset = 0;
    wideIndex = 0;
    wideOffset = 0;
}

void NameList::Clear() {
    narrow.Clear();
    wide.Clear();
    wideOwners.Clear();
    entryCount = 0;
    Rewind();
}

// Wide forms are read in sequence: a name owns the next one only when the next owner offset equals
// its own. For example, "a" with a wide form, "bc" without and "d" with one sit at offsets 0, 2
// and 5, with owners {0, 5}. Reading "bc" leaves wideIndex on 5 for "d".
const char* NameList::Next(const WideChar** wideName) {
    *wideName = nullptr;
    if (readOffset >= narrow.Size()) return nullptr;
    const char* name = narrow.Data() + readOffset;
    if (wideIndex < wideOwners.Size() && wideOwners[wideIndex] == readOffset) {
        *wideName = wide.Data() + wideOffset;
        wideOffset += WideLength(*wideName) + 1;
        wideIndex++;
    }
    readOffset += TextLength(name) + 1;
    return name;
}

ExtractSession::ExtractSession() {
    decoder.Create(stream.Io());
    decoder.SetWindow(nullptr);
}

ExtractSession::~ExtractSession() {
    decoder.Destroy();
    WipeSecret(password, sizeof(password));
}
