// SPDX-FileCopyrightText: 2026 The Nemivar developers
//
// SPDX-License-Identifier: MIT

#include "window/layout.h"

#include <array>

namespace nemivar {

namespace {

constexpr std::u16string_view kFontFace = u"ＭＳ Ｐゴシック";
constexpr FontSpec kWindowFont{kFontFace, 12.0, 400, 128};
constexpr FontSpec kSmallFont{kFontFace, 9.0, 400, 128};
constexpr FontSpec kButtonFont{kFontFace, 9.75, 400, 128};

// Sits directly under Dir1, with the same left edge and width: Dir1 starts at 120 and is 2400
// high, so this top is 2520.
constexpr ControlSpec Drive1{.kind = ControlKind::DriveList, .name = u"Drive1", .tab_index = 0,
                             .left = 120, .top = 2520, .width = 3135, .height = 300,
                             .font_use = FontUse::Own, .font = kSmallFont};
constexpr ControlSpec Dir1{.kind = ControlKind::FolderList, .name = u"Dir1", .tab_index = 1,
                           .left = 120, .top = 120, .width = 3135, .height = 2400,
                           .font_use = FontUse::Own, .font = kSmallFont};
// The semicolon separates two patterns, so files of other types reach the window through
// OpenGivenFile instead.
constexpr ControlSpec File1{.kind = ControlKind::FileList, .name = u"File1", .tab_index = 2,
                            .left = 3360, .top = 120, .width = 2175, .height = 2790,
                            .font_use = FontUse::Own, .font = kSmallFont,
                            .pattern = u"*.exe;*.dll"};
// Enabled from the start, since Command1_Click returns at once while File1 has no selection.
constexpr ControlSpec Command1{.kind = ControlKind::Button, .name = u"Command1", .tab_index = 3,
                               .left = 5640, .top = 120, .width = 1575, .height = 495,
                               .caption = u"抽出！", .font_use = FontUse::Window,
                               .click = &WindowEvents::Command1_Click};
// The value is a 1-based icon number: IconNumbered subtracts one, so 1 gives index 0, while a
// value of 0 would give -1 and no icon. The range 1 to 1 holds until ShowExtractedIcons sets the
// maximum to the icon count.
constexpr ControlSpec HScroll1{.kind = ControlKind::ScrollBar, .name = u"HScroll1", .tab_index = 4,
                               .left = 240, .top = 4200, .width = 5175, .height = 255,
                               .enabled = false, .minimum = 1, .maximum = 1, .value = 1,
                               .large_change = 3, .small_change = 1};
constexpr ControlSpec Picture1{.kind = ControlKind::PictureBox, .name = u"Picture1", .tab_index = 5,
                               .left = 5640, .top = 3360, .width = 1575, .height = 1095,
                               .persistent_drawing = true, .scale_mode = ScaleMode::Twip,
                               .border_pixels = 2};
// HScroll1_Scroll replaces this caption with the number and the count, such as 3 / 12; a file
// without icons puts kNoIconsCaption here instead.
constexpr ControlSpec Label1{.kind = ControlKind::Label, .name = u"Label1", .tab_index = 6,
                             .left = 480, .top = 3000, .width = 4575, .height = 375,
                             .caption = u"0 / 0", .font_use = FontUse::Window,
                             .alignment = Alignment::Centre};
constexpr ControlSpec Label2{.kind = ControlKind::Label, .name = u"Label2", .tab_index = 7,
                             .left = 480, .top = 3360, .width = 4575, .height = 375,
                             .caption = u"ファイル名－", .font_use = FontUse::Window,
                             .alignment = Alignment::Centre};
// Disabled, like Command3, until an extraction yields icons, and again after one that yields none.
constexpr ControlSpec Command2{.kind = ControlKind::Button, .name = u"Command2", .tab_index = 8,
                               .left = 5640, .top = 720, .width = 1575, .height = 495,
                               .caption = u"再描画", .font_use = FontUse::Window, .enabled = false,
                               .click = &WindowEvents::Command2_Click};
constexpr ControlSpec Command3{.kind = ControlKind::Button, .name = u"Command3", .tab_index = 9,
                               .left = 5640, .top = 1320, .width = 1575, .height = 495,
                               .caption = u"保存", .font_use = FontUse::Window, .enabled = false,
                               .click = &WindowEvents::Command3_Click};
constexpr ControlSpec Command4{.kind = ControlKind::Button, .name = u"Command4", .tab_index = 10,
                               .left = 5640, .top = 1920, .width = 1575, .height = 495,
                               .caption = u"バージョン情報", .font_use = FontUse::Own,
                               .font = kButtonFont,
                               .click = &WindowEvents::Command4_Click};
// Has no caption: HScroll1_Change gives it the icon as its picture. It starts enabled, so
// Command5_Click itself checks that an icon and a file name exist.
constexpr ControlSpec Command5{.kind = ControlKind::PictureButton, .name = u"Command5",
                               .tab_index = 11, .left = 6240, .top = 2520, .width = 615,
                               .height = 645, .font_use = FontUse::Own, .font = kButtonFont,
                               .click = &WindowEvents::Command5_Click};
// A hidden drawing surface: HScroll1_Change draws the icon here and passes the resulting image to
// Command5, which would have no picture without it.
constexpr ControlSpec Picture2{.kind = ControlKind::PictureBox, .name = u"Picture2", .tab_index = 12,
                               .left = 5640, .top = 2640, .width = 540, .height = 540,
                               .visible = false, .persistent_drawing = true,
                               .scale_mode = ScaleMode::Pixel, .border_pixels = 2};

// Each control's position equals its tab_index, from Drive1 at 0 to Picture2 at 12. A new control
// needs an entry here, the next index and a larger array size.
constexpr std::array<ControlSpec, 13> kControls = {Drive1,   Dir1,     File1,    Command1, HScroll1,
                                                   Picture1, Label1,   Label2,   Command2, Command3,
                                                   Command4, Command5, Picture2};

// The controls must fit the client size: Command1 ends at 5640 + 1575 = 7215 of 7350, Picture1 at
// 3360 + 1095 = 4455 of 4575. The version in the caption is repeated in kVersionText.
constexpr WindowSpec kMainWindow{.name = u"main",
                                 .caption = u"アイコン抽出＆保存ソフト Nemivar v1.0",
                                 .client_width = 7350,
                                 .client_height = 4575,
                                 .left = 930,
                                 .top = 2055,
                                 .font = kWindowFont,
                                 .persistent_drawing = true,
                                 .scale_mode = ScaleMode::Pixel,
                                 .controls = kControls};

}  // namespace

const WindowSpec& MainWindowLayout() { return kMainWindow; }

// Compares names exactly, case included, and gives the first match. The pointer refers to the
// layout's own entry, so it is valid only as long as that storage.
const ControlSpec* FindControl(const WindowSpec& layout, std::u16string_view name) {
  // Taken by reference, because the address of a loop copy would dangle after the return.
  for (const ControlSpec& control : layout.controls)
    if (control.name == name) return &control;
  return nullptr;
}

}  // namespace nemivar
