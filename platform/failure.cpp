// SPDX-FileCopyrightText: 2026 The Nemivar developers
//
// SPDX-License-Identifier: MIT

#include "platform/failure.h"

#include "platform/text.h"

namespace nemivar {

// Turns a kind of failure into what a catcher reads: the enumerator's value as number, a fixed
// Japanese sentence as description, and both joined as UTF-8 for what(). All strings are built in
// the constructor, so the noexcept accessors only hand out what is stored.
std::u16string FailureText(FailureKind kind) {
  switch (kind) {
    case FailureKind::Overflow: return u"オーバーフローしました。";
    case FailureKind::Bounds: return u"インデックスが有効範囲にありません。";
    case FailureKind::FileNotFound: return u"ファイルが見つかりません。";
    case FailureKind::DiskFull: return u"ディスクの空き容量が不足しています。";
    case FailureKind::PermissionDenied: return u"書き込みできません。";
    case FailureKind::FileAccess: return u"パス名が無効です。";
    case FailureKind::PathNotFound: return u"パスが見つかりません。";
    case FailureKind::BadPicture: return u"ピクチャが不正です。";
    case FailureKind::DeviceUnavailable: return u"デバイスが準備されていません。";
  }
  return u"アプリケーション定義またはオブジェクト定義のエラーです。";
}

Failure::Failure(FailureKind kind) : Failure(kind, std::u16string()) {}

Failure::Failure(FailureKind kind, std::u16string detail)
    : number_(static_cast<std::int32_t>(kind)), description_(FailureText(kind)) {
  // The detail must be added before what_ is built from the description, or what() would lack it.
  if (!detail.empty()) description_ += u" (" + detail + u")";
  what_ = std::to_string(number_) + " " + Utf16ToUtf8(description_);
}

}  // namespace nemivar
