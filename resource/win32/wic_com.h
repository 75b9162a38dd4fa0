// SPDX-FileCopyrightText: 2026 The Nemivar developers
//
// SPDX-License-Identifier: MIT

#pragma once
// The COM objects of the Windows imaging codecs (WIC), owned: private to the
// PNG reader and writer of the Windows build.

#include <objbase.h>

namespace nemivar::resource::wic {

// Releases a COM object when it goes out of scope.
template <typename T>
struct Com {
  T* p = nullptr;
  ~Com() {
    if (p) p->Release();
  }
  T** out() { return &p; }
  T* operator->() const { return p; }
};

// COM started for the calling thread for as long as it lives (where it was
// not already started in another mode).
struct ComScope {
  bool started = SUCCEEDED(::CoInitializeEx(nullptr, COINIT_MULTITHREADED));
  ~ComScope() {
    if (started) ::CoUninitialize();
  }
};

}  // namespace nemivar::resource::wic
