// The line editor every typed text passes through, and the entry that may not be
// left empty.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "common/ui/line_editor.h"
#include "common/ui/prompted_entry.h"
#include "common/ui/window_stack.h"
#include "platform/console.h"
#include "platform/keyboard.h"
#include "tests/support/harness.h"

namespace {

// The field stands at (10, 2) of a window whose text area is columns 7-57, rows 6-8;
// on the screen that is column 16 of row 7.
constexpr int kFieldX = 10, kFieldY = 2;
constexpr int kScreenX = 16, kScreenY = 7;
constexpr int kAreaRight = 57;
const std::string kThirtyOne = "abcdefghijklmnopqrstuvwxyz01234";

class LineEditor : public HeadlessTest {
 protected:
  void SetUp() override {
    HeadlessTest::SetUp();
    put_window(14, 1, 5, 5, 60, 10, " ENTRY ", "");
  }
  // What the caller has shown: a mark before the field and the value being edited.
  static void show_old_value() {
    gotoxy(kFieldX - 1, kFieldY);
    cputs(":OLDVALUE");
    gotoxy(kFieldX, kFieldY);
  }
  // The field's cells from its first column to the end of the text area.
  static std::string field() { return text_at(kScreenX, kScreenY, kAreaRight - kScreenX + 1); }
  static std::string padded(const std::string& s) { return s + std::string(field().size() - s.size(), ' '); }
};

struct EntryCase {
  const char* what;
  std::function<void(HeadlessBackend&)> type;
  bool cancelled;
  std::string entry;  // when not cancelled
  std::string shown;  // the field afterwards
};

TEST_F(LineEditor, WhatIsTypedIsWhatIsStoredAndShown) {
  const std::string upper31 = "ABCDEFGHIJKLMNOPQRSTUVWXYZ01234";
  const EntryCase cases[] = {
      {"letters are upper-cased, inner spaces kept", [](auto& k) { k.type("xy z").key(13); }, false, "XY Z", "XY Z"},
      {"leading spaces are dropped", [](auto& k) { k.type("  xy").key(13); }, false, "XY", "XY"},
      {"digits and signs stay as typed", [](auto& k) { k.type("a1-b.$").key(13); }, false, "A1-B.$", "A1-B.$"},
      {"the key after 31 characters ends the entry unshown",
       [&](auto& k) { k.type(kThirtyOne).type("x"); }, false, upper31, upper31},
      {"ESC after 31 characters cancels", [&](auto& k) { k.type(kThirtyOne).key(27); }, true, "", upper31},
      {"ESC after some letters cancels", [](auto& k) { k.type("abc").key(27); }, true, "", "ABC"},
      {"ESC first cancels and clears the field", [](auto& k) { k.key(27); }, true, "", ""},
      {"Enter first gives an empty entry and clears the field", [](auto& k) { k.key(13); }, false, "", ""},
      {"extended keys enter their scan codes as letters",
       [](auto& k) { k.extended(key::kLeft).extended(key::kUp).extended(key::kDown).key(13); }, false, "KHP", "KHP"},
      {"other control keys are ignored",
       [](auto& k) { k.type("a").key(4).key(9).key(127).key(200).key(26).type("b").key(13); }, false, "AB", "AB"},
      {"backspace erases the last character", [](auto& k) { k.type("abc").key(8).type("d").key(13); }, false, "ABD",
       "ABD"},
      {"backspace stops at the field's start",
       [](auto& k) { k.type("ab").key(8).key(8).key(8).type("c").key(13); }, false, "C", "C"},
      {"spaces after erasing everything are kept", [](auto& k) { k.type("a").key(8).type(" b").key(13); }, false,
       " B", " B"},
  };
  for (const EntryCase& c : cases) {
    SCOPED_TRACE(c.what);
    keys.frames.clear();
    show_old_value();
    c.type(keys);
    char* entry = get_user_entry();
    EXPECT_EQ(entry, user_entry);
    EXPECT_EQ(cancelled(entry), c.cancelled);
    if (!c.cancelled) {
      EXPECT_EQ(std::string(entry), c.entry);
    }
    EXPECT_EQ(field(), padded(c.shown));
    EXPECT_EQ(text_at(kScreenX - 1, kScreenY, 1), ":") << "nothing left of the field is touched";
    EXPECT_EQ(cell_at(kAreaRight + 2, kScreenY).ch, 179) << "the clear stays inside the text area";
    EXPECT_EQ(keys.keys_left(), 0u);
    // The old value stays in view until the first key has been read.
    ASSERT_FALSE(keys.frames.empty());
    EXPECT_EQ(keys.frames.front().cells[kScreenY - 1][kScreenX - 1].ch, 'O');
  }
}

TEST_F(LineEditor, EchoUsesTheCurrentColours) {
  textcolor(11);
  gotoxy(kFieldX, kFieldY);
  keys.type("ok").key(13);
  get_user_entry();
  EXPECT_EQ(fore_at(kScreenX, kScreenY), 11);
  EXPECT_EQ(back_at(kScreenX, kScreenY), 1);
  EXPECT_EQ(fore_at(kScreenX + 1, kScreenY), 11);
}

TEST_F(LineEditor, BackspaceOnAnEmptyFieldChangesNothingOnTheScreen) {
  show_old_value();
  keys.key(8).key(8).key(8).key(13);
  get_user_entry();
  // Frames at the second, third and fourth key: after the first key's clear, the
  // backspaces leave every cell and the cursor as they were.
  ASSERT_EQ(keys.frames.size(), 4u);
  for (size_t i = 2; i < 4; ++i) {
    EXPECT_EQ(std::memcmp(keys.frames[i].cells, keys.frames[1].cells, sizeof keys.frames[1].cells), 0) << i;
    EXPECT_EQ(keys.frames[i].cursor_x, kScreenX);
    EXPECT_EQ(keys.frames[i].cursor_y, kScreenY);
  }
  EXPECT_EQ(text_at(kScreenX - 1, kScreenY, 1), ":");
}

TEST_F(LineEditor, EachEntryReplacesTheLast) {
  gotoxy(kFieldX, kFieldY);
  keys.type("longer name").key(13).type("ab").key(13);
  std::string first = get_user_entry();
  gotoxy(kFieldX, kFieldY);
  std::string second = get_user_entry();
  EXPECT_EQ(first, "LONGER NAME");
  EXPECT_EQ(second, "AB");
  EXPECT_EQ(field(), padded("AB"));
}

class PromptedEntry : public LineEditor {};

TEST_F(PromptedEntry, AnEmptyEntryIsRefusedWithABeepAndAskedAgain) {
  show_old_value();
  // Enter on nothing, only leading spaces, and a letter erased again: three refusals.
  keys.key(13).type("  ").key(13).type("q").key(8).key(13).type("ab").key(13);
  char* entry = get_prompt_info(kFieldX, kFieldY);
  EXPECT_EQ(std::string(entry), "AB");
  EXPECT_EQ(beeps(), 3);
  EXPECT_EQ(field(), padded("AB"));
  EXPECT_EQ(keys.keys_left(), 0u);
}

TEST_F(PromptedEntry, ACancelledEntryIsReturnedAtOnce) {
  gotoxy(kFieldX, kFieldY);
  keys.key(13).key(27);
  EXPECT_TRUE(cancelled(get_prompt_info(kFieldX, kFieldY)));
  EXPECT_EQ(beeps(), 1);
  EXPECT_EQ(keys.keys_left(), 0u);
}

TEST_F(PromptedEntry, AfterARefusalTheFieldStartsAgainAtItsPosition) {
  // The caller's cursor stands after a label on another row; the refusal brings the
  // entry back to the given field.
  gotoxy(1, 3);
  keys.key(13).type("z").key(13);
  EXPECT_EQ(std::string(get_prompt_info(kFieldX, kFieldY)), "Z");
  EXPECT_EQ(text_at(kScreenX, kScreenY, 1), "Z");
}

}  // namespace
