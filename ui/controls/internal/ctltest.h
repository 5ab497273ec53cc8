// A test terminal with the screen manager started, and helpers that make
// controls and read the screen back, for the control layer's tests.
#pragma once

#include <gtest/gtest.h>
#include <string.h>

#include <string>
#include <vector>

#include "ui/controls/internal/control.h"
#include "ui/internal/testterminal.h"
#include "ui/term/internal/common.h"
#include "zakterm/control.h"
#include "zakterm/scrinit.h"
#include "zakterm/termbase.h"
#include "zakterm/uivars.h"

class ControlScreen : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(terminal_.open(
        "t-ctl|control test terminal:cm=<%d,%d>:cl=<cl>:ce=<ce>:cd=<cd>:NS:li#24:co#80:\n", "t-ctl", 24, 80, true));
    ASSERT_EQ(w_init(""), 0) << Aui_w_errmsg();
    Wdefault_main();
  }
  void TearDown() override {
    if (*Aui_w_initialized()) w_exit(0);
    terminal_.close();
  }
  // A control at (line, column) in cells, size in cells (0: default).
  static AHandle make(int kind, int line, int column, int height, int width, const char *title,
                      uint64_t style = 0, int64_t number = 0, const char *text = nullptr) {
    CONTROL_INFO info;
    memset(&info, 0, sizeof info);
    info.version = 1;
    info.kind = static_cast<int16_t>(kind);
    info.line = static_cast<int16_t>(line * 100);
    info.column = static_cast<int16_t>(column * 100);
    info.height = height * 100;
    info.width = width * 100;
    info.style = style;
    info.title = title;
    info.title_length = -1;
    info.value.number = number;
    info.value.text = const_cast<char *>(text);
    info.value.length = text ? static_cast<int32_t>(strlen(text)) : 0;
    info.extra_size = 8;  // room for the extra-data tests
    return static_cast<AHandle>(w_control(CONTROL_CREATE, 0, &info));
  }
  static int set_prop(AHandle h, int code, int64_t number, const char *text = nullptr) {
    CONTROL_PROP p{};
    p.index = 1;
    p.code = code;
    p.number = number;
    p.text = const_cast<char *>(text);
    p.text_length = text ? static_cast<int32_t>(strlen(text)) : 0;
    return w_control(CONTROL_SET_PROP, h, &p);
  }
  // The screen's text of a row from a column on; brackets as '[' and ']',
  // other special cells as '?'.
  static std::string row(int line, int column, int length) {
    std::vector<int64_t> cells(static_cast<size_t>(length));
    std::vector<unsigned char> attrs(static_cast<size_t>(length));
    Wabs_get_map(cells.data(), attrs.data(), line, column, length, 1);
    std::string s;
    for (int64_t c : cells) {
      if (c == wb_gui_special[12]) s += '[';
      else if (c == wb_gui_special[13]) s += ']';
      else s += c >= 32 && c < 127 ? static_cast<char>(c) : '?';
    }
    return s;
  }
  // The attribute byte of one screen cell.
  static int attribute(int line, int column) {
    int64_t cell = 0;
    unsigned char attr = 0;
    Wabs_get_map(&cell, &attr, line, column, 1, 1);
    return attr;
  }
  TestTerminal terminal_;
};
