// platform/memory.h - heap allocation, the growable array and a move-only owner of heap blocks.
//
// All memory of the engine comes from MemAlloc (the process heap on Windows, malloc elsewhere).
// The allocation functions return null when the heap is exhausted; GrowableArray and every other
// caller that cannot go on without the memory ends the run through ReportOutOfMemory. Elements of
// a GrowableArray are trivially copyable: they move with memcpy and are never constructed.
#pragma once

#include <cstddef>
#include <cstring>
#include <type_traits>

#include "platform/base.h"
#include "platform/fault_report.h"

// Null on failure. A request of 0 bytes yields a valid block of at least one byte.
void* MemAlloc(size_t sizeBytes);
// A null block is ignored.
void MemFree(void* block);
// MemAlloc when block is null; null on failure, the old block then stays valid.
void* MemRealloc(void* block, size_t sizeBytes);

// The capacity a growable buffer moves to when it must hold neededCount elements: a quarter of
// the current capacity plus 32, or exactly neededCount if that is more.
size_t NextCapacity(size_t capacity, size_t neededCount);

// Resizes block to count elements of elementBytes each; ends the run through ReportOutOfMemory
// when the product overflows or the heap is exhausted. Never returns null.
void* ReallocOrDie(void* block, size_t count, size_t elementBytes);

// A heap array of trivially copyable elements that grows on demand.
template <typename T>
class GrowableArray {
    static_assert(std::is_trivially_copyable<T>::value, "elements are moved with memcpy");

public:
    GrowableArray() = default;
    ~GrowableArray() { MemFree(items); }
    GrowableArray(const GrowableArray&) = delete;
    GrowableArray& operator=(const GrowableArray&) = delete;
    GrowableArray(GrowableArray&& other) noexcept
        : items(other.items), count(other.count), capacity(other.capacity) {
        other.items = nullptr;
        other.count = other.capacity = 0;
    }
    GrowableArray& operator=(GrowableArray&& other) noexcept {
        if (this != &other) {
            MemFree(items);
            items = other.items;
            count = other.count;
            capacity = other.capacity;
            other.items = nullptr;
            other.count = other.capacity = 0;
        }
        return *this;
    }

    size_t Size() const { return count; }
    size_t Capacity() const { return capacity; }
    bool Empty() const { return count == 0; }
    T* Data() { return items; }
    const T* Data() const { return items; }
    T& operator[](size_t index) {
        KVO_ASSERT(index < count);
        return items[index];
    }
    const T& operator[](size_t index) const {
        KVO_ASSERT(index < count);
        return items[index];
    }

    // Makes room for at least neededCount elements by the growth rule.
    void Reserve(size_t neededCount) {
        if (neededCount > capacity) SetCapacity(NextCapacity(capacity, neededCount));
    }
    // Sets the capacity to exactly neededCount if that is more than the current one.
    void ReserveExact(size_t neededCount) {
        if (neededCount > capacity) SetCapacity(neededCount);
    }
    void Push(const T& value) {
        if (count == capacity) Reserve(count + 1);
        items[count++] = value;
    }
    void Append(const T* values, size_t valueCount) {
        if (valueCount == 0) return;
        if (valueCount > static_cast<size_t>(-1) - count) ReportOutOfMemory();
        Reserve(count + valueCount);
        memcpy(items + count, values, valueCount * sizeof(T));
        count += valueCount;
    }
    // Grows with zero-filled elements or drops elements from the end.
    void Resize(size_t newCount) {
        if (newCount > count) {
            Reserve(newCount);
            memset(static_cast<void*>(items + count), 0, (newCount - count) * sizeof(T));
        }
        count = newCount;
    }
    void Clear() { count = 0; }
    // Frees the memory as well.
    void Reset() {
        MemFree(items);
        items = nullptr;
        count = capacity = 0;
    }

private:
    void SetCapacity(size_t newCapacity) {
        items = static_cast<T*>(ReallocOrDie(items, newCapacity, sizeof(T)));
        capacity = newCapacity;
    }

    T* items = nullptr;
    size_t count = 0;
    size_t capacity = 0;
};

// Owns one block from MemAlloc; the block is freed when the owner goes. Move-only.
template <typename T>
class HeapOwner {
public:
    HeapOwner() = default;
    explicit HeapOwner(T* block) : owned(block) {}
    ~HeapOwner() { MemFree(owned); }
    HeapOwner(const HeapOwner&) = delete;
    HeapOwner& operator=(const HeapOwner&) = delete;
    HeapOwner(HeapOwner&& other) noexcept : owned(other.owned) { other.owned = nullptr; }
    HeapOwner& operator=(HeapOwner&& other) noexcept {
        if (this != &other) Reset(other.Release());
        return *this;
    }

    // Allocates count elements (uninitialized); ends the run through ReportOutOfMemory on failure.
    static HeapOwner AllocateOrDie(size_t count) {
        return HeapOwner(static_cast<T*>(ReallocOrDie(nullptr, count, sizeof(T))));
    }

    T* Get() const { return owned; }
    explicit operator bool() const { return owned != nullptr; }
    T* Release() {
        T* block = owned;
        owned = nullptr;
        return block;
    }
    void Reset(T* block = nullptr) {
        if (block != owned) MemFree(owned);
        owned = block;
    }

private:
    T* owned = nullptr;
};
