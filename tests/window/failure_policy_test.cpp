// SPDX-FileCopyrightText: 2026 The Nemivar developers
//
// SPDX-License-Identifier: MIT

// The one policy for failures inside events: which run traps, and the box.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/failure.h"
#include "platform/failure_policy.h"
#include "platform/portable/portable_services.h"

namespace nemivar {
namespace {

struct Box {
  std::u16string text;
  std::int32_t style;
  std::u16string title;
};

class RecordingServices final : public portable::PortableServices {
 public:
  RecordingServices() {
    SetMessageSink([this](const std::u16string& text, std::int32_t style, const std::u16string& title) {
      boxes.push_back({text, style, title});
    });
  }
  std::vector<Box> boxes;
};

TEST(FailurePolicy, TheBoxSaysWhatFailedThenTheNumberAndDescription) {
  const Failure failure(FailureKind::PathNotFound, u"/x");
  EXPECT_EQ(FailureBoxText(u"フォルダ /x を開けませんでした。", failure),
            u"フォルダ /x を開けませんでした。\r\nエラー番号 76 パスが見つかりません。 (/x)");
  EXPECT_EQ(FailureBoxText(u"", failure), u"処理を続けられませんでした。\r\nエラー番号 76 パスが見つかりません。 (/x)");
  EXPECT_EQ(FailureBoxText(u"a", 0, u"bad_alloc"), u"a\r\nbad_alloc");  // no Failure: no number
  RecordingServices services;
  ReportFailure(services, u"a", failure);
  ASSERT_EQ(services.boxes.size(), 1u);
  EXPECT_EQ(services.boxes[0].style, kStyleExclamation);
  EXPECT_EQ(services.boxes[0].title, u"");
}

TEST(FailurePolicy, TheOutermostRunTrapsAndNestedRunsPassTheFailureOn) {
  RecordingServices services;
  EventTrap trap(services);
  const auto fail = [] { throw Failure(FailureKind::FileNotFound); };

  // Outermost: trapped, one box.
  EXPECT_FALSE(trap.Run(u"outer", fail));
  ASSERT_EQ(services.boxes.size(), 1u);
  EXPECT_EQ(services.boxes[0].text.rfind(u"outer\r\nエラー番号 53 ", 0), 0u);

  // Nested: passes to the run that started it, which reports it once.
  bool passed = false;
  EXPECT_FALSE(trap.Run(u"outer", [&] {
    try {
      trap.Run(u"inner", fail);
    } catch (const Failure&) {
      passed = true;
      throw;
    }
  }));
  EXPECT_TRUE(passed);
  ASSERT_EQ(services.boxes.size(), 2u);
  EXPECT_EQ(services.boxes[1].text.rfind(u"outer\r\n", 0), 0u);

  // A run of the system's dispatch traps even inside another run.
  EXPECT_TRUE(trap.Run(u"outer", [&] { EXPECT_FALSE(trap.RunFromDispatch(u"dispatched", fail)); }));
  ASSERT_EQ(services.boxes.size(), 3u);
  EXPECT_EQ(services.boxes[2].text.rfind(u"dispatched\r\n", 0), 0u);

  // After all that, a run that succeeds is not trapped and shows nothing.
  EXPECT_TRUE(trap.Run(u"", [] {}));
  EXPECT_EQ(services.boxes.size(), 3u);
}

}  // namespace
}  // namespace nemivar
