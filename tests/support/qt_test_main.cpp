// main of the window tests: a QApplication on the offscreen platform, and
// messages answered by the tests.
#include <gtest/gtest.h>

#include <QApplication>
#include <cstdlib>
#include <filesystem>

#include "test_messages.h"

namespace {

class ScriptedMessages : public MessageSink {
 public:
  int Show(const MessageRequest& message) override { return handler ? handler(message) : kIdOk; }
  MessageHandler handler;
};

ScriptedMessages testMessages;

}  // namespace

MessageSink* TestMessages() {
  return &testMessages;
}

void SetMessageHandler(MessageHandler handler) {
  testMessages.handler = std::move(handler);
}

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  setenv("LANG", "en_US.UTF-8", 0);
  // Desktop files written by the settings window go to a folder of the tests.
  char data[] = "/tmp/vzi-xdg-XXXXXX";
  bool made = mkdtemp(data) != nullptr;
  if (made) setenv("XDG_DATA_HOME", data, 1);
  ::testing::InitGoogleTest(&argc, argv);
  int result;
  {
    QApplication app(argc, argv);
    result = RUN_ALL_TESTS();
  }
  std::error_code ignored;
  if (made) std::filesystem::remove_all(data, ignored);
  return result;
}
