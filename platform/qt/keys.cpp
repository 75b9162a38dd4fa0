// SPDX-FileCopyrightText: 2026 The Nemivar developers
//
// SPDX-License-Identifier: MIT

#include "platform/qt/keys.h"

namespace nemivar::qt {

namespace {

// Turns Qt key events into 16-bit key codes and a modifier mask, keeping no state between calls. A
// key passes through a fixed series of steps, and the first that knows it decides: keypad codes if
// the keypad modifier is set, then the ASCII ranges, the function keys and last the table, with 0
// when none matches. The modifier mask is worked out separately, so the two results can be asked
// for in either order.
struct KeyCode {
  int key;
  std::int16_t code;
};

// Keys whose code is not their ASCII character.
constexpr KeyCode kCodes[] = {
    {Qt::Key_Backspace, 8},   {Qt::Key_Tab, 9},         {Qt::Key_Backtab, 9},
    {Qt::Key_Clear, 12},      {Qt::Key_Return, 13},     {Qt::Key_Enter, 13},
    {Qt::Key_Shift, 16},      {Qt::Key_Control, 17},    {Qt::Key_Alt, 18},
    {Qt::Key_Pause, 19},      {Qt::Key_CapsLock, 20},   {Qt::Key_Escape, 27},
    {Qt::Key_Space, 32},      {Qt::Key_PageUp, 33},     {Qt::Key_PageDown, 34},
    {Qt::Key_End, 35},        {Qt::Key_Home, 36},       {Qt::Key_Left, 37},
    {Qt::Key_Up, 38},         {Qt::Key_Right, 39},      {Qt::Key_Down, 40},
    {Qt::Key_Print, 44},      {Qt::Key_Insert, 45},     {Qt::Key_Delete, 46},
    {Qt::Key_Help, 47},       {Qt::Key_Meta, 91},       {Qt::Key_Menu, 93},
    {Qt::Key_NumLock, 144},   {Qt::Key_ScrollLock, 145},
    {Qt::Key_Semicolon, 186}, {Qt::Key_Colon, 186},     {Qt::Key_Equal, 187},
    {Qt::Key_Plus, 187},      {Qt::Key_Comma, 188},     {Qt::Key_Less, 188},
    {Qt::Key_Minus, 189},     {Qt::Key_Underscore, 189}, {Qt::Key_Period, 190},
    {Qt::Key_Greater, 190},   {Qt::Key_Slash, 191},     {Qt::Key_Question, 191},
    {Qt::Key_QuoteLeft, 192}, {Qt::Key_AsciiTilde, 192}, {Qt::Key_BracketLeft, 219},
    {Qt::Key_BraceLeft, 219}, {Qt::Key_Backslash, 220}, {Qt::Key_Bar, 220},
    {Qt::Key_BracketRight, 221}, {Qt::Key_BraceRight, 221}, {Qt::Key_Apostrophe, 222},
    {Qt::Key_QuoteDbl, 222},
};

// The keypad's own codes: digits 96 to 105, then * + (separator) - . /.
std::int16_t KeypadCode(int key) {
  // Qt numbers the digit keys consecutively, so keypad 7 gives 96 + 7 = 103.
  if (key >= Qt::Key_0 && key <= Qt::Key_9) return static_cast<std::int16_t>(96 + (key - Qt::Key_0));
  switch (key) {
    case Qt::Key_Asterisk: return 106;
    case Qt::Key_Plus: return 107;
    case Qt::Key_Minus: return 109;
    case Qt::Key_Period: return 110;
    case Qt::Key_Slash: return 111;
    // Not a failure: the caller goes on to the ordinary codes, so keypad Enter still becomes 13
    // and a keypad arrow keeps its arrow code.
    default: return 0;
  }
}

}  // namespace

std::int16_t VirtualKeyCode(int key, Qt::KeyboardModifiers modifiers) {
  if (modifiers.testFlag(Qt::KeypadModifier)) {
    // Must precede the ASCII test, which would return 53 for keypad 5 instead of 101.
    if (const std::int16_t code = KeypadCode(key)) return code;
  }
  if ((key >= Qt::Key_0 && key <= Qt::Key_9) || (key >= Qt::Key_A && key <= Qt::Key_Z))
    return static_cast<std::int16_t>(key);  // Qt's codes are the ASCII ones
  // F5 gives 112 + 4 = 116, and F24, the last accepted, 135.
  if (key >= Qt::Key_F1 && key <= Qt::Key_F24) return static_cast<std::int16_t>(112 + (key - Qt::Key_F1));
  for (const KeyCode& entry : kCodes)
    if (entry.key == key) return entry.code;
  return 0;
}

std::int16_t ShiftState(Qt::KeyboardModifiers modifiers) {
  // Each modifier has its own bit, so Shift with Alt gives 1 | 4 = 5; Meta and the keypad flag add
  // nothing.
  std::int16_t state = 0;
  if (modifiers.testFlag(Qt::ShiftModifier)) state |= 1;
  if (modifiers.testFlag(Qt::ControlModifier)) state |= 2;
  if (modifiers.testFlag(Qt::AltModifier)) state |= 4;
  return state;
}

}  // namespace nemivar::qt
