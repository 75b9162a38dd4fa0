// SPDX-FileCopyrightText: 2026 The Nemivar developers
//
// SPDX-License-Identifier: MIT

// The horizontal scroll bar.

#include <algorithm>

#include "platform/windows/win32_controls.h"

namespace nemivar::win32 {

namespace {

// Steps of the scroll bar: the arrows move by the small change, the trough by
// the large change. Dragging the thumb raises the scroll event at each new
// position and the change event once the thumb is let go at another value.
class ScrollBarControl final : public Control, public ScrollBar {
 public:
  // The members are set before the window exists, since Update reads them to give the new bar its
  // range and position.
  ScrollBarControl(const ControlContext& context, const ControlSpec& layout)
      : Control(context.events, layout),
        minimum_(layout.minimum),
        maximum_(layout.maximum),
        value_(layout.value),
        large_(layout.large_change),
        small_(layout.small_change) {
    hwnd_ = CreateChild(L"SCROLLBAR", u"", WS_TABSTOP | SBS_HORZ, 0, layout, PixelsOf(layout.height),
                        ControlContext{context.events, context.browsing, context.parent, context.id, nullptr});
    Update();
  }

  MadeControl Interface() override { return {layout_.name, static_cast<ScrollBar*>(this)}; }
  bool Enabled() const override { return IsWindowEnabled(hwnd_) != FALSE; }
  void SetEnabled(bool enabled) override { EnableWindow(hwnd_, enabled ? TRUE : FALSE); }
  std::int16_t Max() const override { return maximum_; }

  void SetMax(std::int16_t maximum) override {
    maximum_ = maximum;
    Update();
    // Brings the value into the new range. With value 80 and the maximum lowered from 100 to 50
    // (minimum 0), it becomes 50 and a change event follows; a value that still fits returns early
    // without one.
    SetValue(value_);
  }

  std::int16_t Value() const override { return value_; }

  void SetValue(std::int16_t value) override {
    value = Clamp(value);
    if (value == value_) return;
    value_ = value;
    Update();
    events_.Raise([](WindowEvents& events) { events.HScroll1_Change(); });
  }

  void OnScroll(WORD code, std::int16_t position) override {
    switch (code) {
      case SB_THUMBTRACK: {
        // Only the first tracking message of a drag records the starting value, because value_
        // itself follows the thumb from here on.
        if (!dragging_) {
          dragging_ = true;
          before_drag_ = value_;
        }
        const std::int16_t value = Clamp(position);
        if (value == value_) return;
        value_ = value;
        // Windows does not keep the thumb at a new position by itself; the position has to be set.
        Update();
        events_.Deliver([](WindowEvents& events) { events.HScroll1_Scroll(); });
        return;
      }
      case SB_THUMBPOSITION: {
        // Compared with the start of the drag, not the last tracked value: a drag from 10 to 40
        // and back to 10 raises scroll events but no change event.
        const std::int16_t start = dragging_ ? before_drag_ : value_;
        // Cleared before the event, so the SB_ENDSCROLL that follows finds no drag and raises no
        // second change.
        dragging_ = false;
        value_ = Clamp(position);
        Update();
        if (value_ != start) RaiseChange();
        return;
      }
      // Also arrives after arrow and trough clicks, where dragging_ is false and nothing is left
      // to do.
      case SB_ENDSCROLL:
        // The thumb let go without a final position: the drag ends where it is.
        if (dragging_) {
          dragging_ = false;
          if (value_ != before_drag_) RaiseChange();
        }
        return;
      case SB_LINELEFT: return Step(-small_);
      case SB_LINERIGHT: return Step(small_);
      case SB_PAGELEFT: return Step(-large_);
      case SB_PAGERIGHT: return Step(large_);
      case SB_LEFT: return MoveTo(minimum_);
      case SB_RIGHT: return MoveTo(maximum_);
      default: return;
    }
  }

 private:
  // The minimum may be larger than the maximum, while std::clamp needs its bounds in ascending
  // order.
  std::int16_t Lowest() const { return std::min(minimum_, maximum_); }
  std::int16_t Highest() const { return std::max(minimum_, maximum_); }
  // Takes an int so that a sum beyond 16 bits is limited rather than wrapped: 32760 + 100 with a
  // maximum of 32767 gives 32767.
  std::int16_t Clamp(int value) const {
    return static_cast<std::int16_t>(std::clamp<int>(value, Lowest(), Highest()));
  }

  void Update() {
    SCROLLINFO info{};
    info.cbSize = sizeof info;
    // No page size is passed, so the position can reach nMax itself; with one, Windows would stop
    // it short by the page size less one.
    info.fMask = SIF_RANGE | SIF_POS;
    info.nMin = Lowest();
    info.nMax = Highest();
    info.nPos = value_;
    SetScrollInfo(hwnd_, SB_CTL, &info, TRUE);
  }

  void Step(int delta) { MoveTo(value_ + (maximum_ >= minimum_ ? delta : -delta)); }

  // A step past the end stops there: from 98 by 10 with a maximum of 100 gives 100 and one change
  // event, and a further step raises none.
  void MoveTo(int target) {
    const std::int16_t value = Clamp(target);
    if (value == value_) return;
    value_ = value;
    Update();
    RaiseChange();
  }

  void RaiseChange() {
    events_.Deliver([](WindowEvents& events) { events.HScroll1_Change(); });
  }

  std::int16_t minimum_;
  std::int16_t maximum_;
  std::int16_t value_;
  std::int16_t large_;
  std::int16_t small_;
  bool dragging_ = false;
  // Meaningful only while dragging_ is true.
  std::int16_t before_drag_ = 0;
};

}  // namespace

std::unique_ptr<Control> CreateScrollBar(const ControlContext& context, const ControlSpec& layout) {
  return std::make_unique<ScrollBarControl>(context, layout);
}

}  // namespace nemivar::win32
