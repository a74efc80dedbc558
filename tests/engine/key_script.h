// Runs engine code on the coroutine and answers its key waits from a script of key
// events, one event per wait, as the window side does. Requests are recorded and served
// the simple way (request 12 picks the list's default item).
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <deque>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "engine/args.h"
#include "engine/command_file.h"
#include "engine/coroutine.h"
#include "engine/gui_request.h"
#include "engine/input.h"
#include "engine/keyboard.h"
#include "engine/line_editor.h"
#include "engine/output.h"
#include "engine/ports.h"
#include "engine/screen.h"
#include "engine/state_file.h"
#include "engine/strings.h"
#include "engine/wait.h"
#include "wiring/state_registry.h"

namespace zl::test {

inline InputEvent Key(uint8_t c, int16_t shift = 0) {
  return InputEvent{c, 0, shift, 0, 0};
}
inline InputEvent Ctrl(char letter) {
  return Key(static_cast<uint8_t>(letter & 0x1F), kShiftCtrl);
}
inline InputEvent Special(uint16_t special, int16_t shift = 0) {
  return InputEvent{0, special, shift, 0, 0};
}
inline std::vector<InputEvent> Text(const std::string& text) {
  std::vector<InputEvent> out;
  for (char c : text) out.push_back(Key(static_cast<uint8_t>(c)));
  return out;
}

inline std::function<void()>& EngineBody() {
  static std::function<void()> body;
  return body;
}
inline void EngineTrampoline() {
  EngineBody()();
  g_gui_request.CoreRequest = kReqClose;
  FinishEngine();
}

// The window side of a key script: its clock can be driven by the test, and it counts
// the beeps.
class ScriptWindow : public WindowPort {
 public:
  std::function<uint64_t()> clock;  // unset: the real clock
  int beeps = 0;
  uint64_t Milliseconds() override { return clock ? clock() : WindowPort::Milliseconds(); }
  void Beep() override { ++beeps; }
};

// A temporary current directory for the test, and every engine state reset.
class EngineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    old_dir_ = std::filesystem::current_path();
    dir_ = std::filesystem::temp_directory_path() /
           ("zl_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) +
            "_" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
    std::filesystem::current_path(dir_);
    window = ScriptWindow{};
    ResetAllState(&window);
    SelectCommandPane();
    LocateCursor(0, static_cast<int16_t>(g_screen.ConsoleLastRow - 1));
  }
  void TearDown() override {
    ResetAllState();
    std::filesystem::current_path(old_dir_);
    std::filesystem::remove_all(dir_);
  }

  // Runs body inside the engine; each key wait takes the next scripted event. When the
  // script is used up, `stop` is set and the engine resumed without a key.
  void Run(std::function<void()> body, std::vector<InputEvent> keys) {
    for (const InputEvent& e : keys) script_.push_back(e);
    EngineBody() = std::move(body);
    stop = false;
    idle_waits = 0;
    polls = 0;
    g_gui_request.CoreRequest = kReqNone;
    SeedEngine(EngineTrampoline);
    for (int resumes = 0; resumes < 200000; ++resumes) {
      ++g_window_input.tick;
      ResumeCore();
      if (g_core.CoreStatus == kCorePolling) ++polls;
      uint16_t request = g_gui_request.CoreRequest;
      if (request == kReqClose || g_core.CoreStatus == kCoreParked) {
        g_gui_request.CoreRequest = kReqNone;
        return;
      }
      if (request != kReqNone) {
        requests.push_back(request);
        if (request == kReqHistoryList) ServeList();
        if (serve_request) serve_request(request);
        g_gui_request.CoreRequest = kReqNone;
        continue;
      }
      bool event_free = CoreInputEvent.character == 0 && CoreInputEvent.special == 0;
      if (g_core.CoreStatus == kCorePolling && event_free && !script_.empty()) {
        CoreInputEvent = script_.front();  // typed while a long operation polls
        script_.pop_front();
        continue;
      }
      if (g_core.CoreStatus != kCoreWaiting) continue;
      if (script_.empty()) {
        if (stop) ++idle_waits;
        stop = true;
        if (idle_waits > 3) break;
        continue;
      }
      CoreInputEvent = script_.front();
      script_.pop_front();
    }
    ADD_FAILURE() << "the engine did not finish its work";
  }

  void ServeList() {
    uint32_t count = g_gui_request.p2;
    list_items.clear();
    for (uint32_t i = 0; i < count; ++i) {
      ResumeCore();
      list_items.emplace_back(g_gui_request.item_text ? g_gui_request.item_text : "");
    }
    if (!pick_from_list || list_items.empty()) {
      g_gui_request.item_text = nullptr;
      return;
    }
    std::string chosen = g_gui_request.p1 ? list_items.back() : list_items.front();
    std::snprintf(g_gui_request.item_text, 1024, "%s", chosen.c_str());
  }

  static void WriteFile(const std::string& name, const std::string& bytes) {
    std::FILE* f = std::fopen(name.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
  }
  static std::string ReadFile(const std::string& name) {
    std::string out;
    if (std::FILE* f = std::fopen(name.c_str(), "rb")) {
      char buf[4096];
      size_t n;
      while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
      std::fclose(f);
    }
    return out;
  }

  static inline bool stop = false;
  ScriptWindow window;
  std::vector<uint16_t> requests;
  int polls = 0;  // turns the engine gave the window side while it polled (status 9)
  std::vector<std::string> list_items;
  bool pick_from_list = true;
  std::function<void(uint16_t)> serve_request;  // set: serves each request the engine leaves

 private:
  std::deque<InputEvent> script_;
  int idle_waits = 0;
  std::filesystem::path old_dir_, dir_;
};

}  // namespace zl::test
