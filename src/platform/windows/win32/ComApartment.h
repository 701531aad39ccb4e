#pragma once

#include <objbase.h>

namespace kestrava::win32 {

/// COM for this thread as a single-threaded apartment, for as long as the object lives: the
/// shell's notification and dialog objects expect the UI thread to be one.
class ComApartment
{
public:
    ComApartment()
        : _result(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))
    {}
    ~ComApartment()
    {
        if (SUCCEEDED(_result))
            CoUninitialize();
    }
    ComApartment(const ComApartment &) = delete;
    ComApartment &operator=(const ComApartment &) = delete;

    HRESULT result() const { return _result; }

private:
    HRESULT _result;
};

} // namespace kestrava::win32
