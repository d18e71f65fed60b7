// The console's held text: nothing reaches standard output until it is sent,
// then all of it in one write and in order; what does not fit is refused, not
// cut; and a handler of an ending signal sends what is held.
#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "platform/host/process/console_hold.h"

namespace {

// Standard output is a pipe for the length of a test.
class HeldOutput : public ::testing::Test {
 protected:
  void SetUp() override {
    int fds[2];
    ASSERT_EQ(::pipe2(fds, O_CLOEXEC), 0);
    read_ = fds[0];
    saved_ = ::dup(STDOUT_FILENO);
    ::dup2(fds[1], STDOUT_FILENO);
    ::close(fds[1]);
    host::console::SetHolding(true);
  }
  void TearDown() override {
    host::console::SetHolding(false);
    ::dup2(saved_, STDOUT_FILENO);
    ::close(saved_);
    ::close(read_);
  }
  int Waiting() const {
    int unread = 0;
    ::ioctl(read_, FIONREAD, &unread);
    return unread;
  }
  std::string ReadOnce() const {
    char buffer[8192];
    const ssize_t n = ::read(read_, buffer, sizeof buffer);
    return n > 0 ? std::string(buffer, static_cast<size_t>(n)) : std::string();
  }
  static bool Hold(const std::string& text) {
    return host::console::Hold(reinterpret_cast<const uint8_t*>(text.data()), text.size());
  }

  int read_ = -1, saved_ = -1;
};

TEST_F(HeldOutput, GoesOutWholeAndInOrderOnlyWhenSent) {
  for (const char* piece : {"\r\n", "TEXT.TXT", "     ", "  200495 bytes"}) ASSERT_TRUE(Hold(piece));
  EXPECT_EQ(Waiting(), 0);
  EXPECT_TRUE(host::console::Send());
  EXPECT_EQ(ReadOnce(), "\r\nTEXT.TXT       200495 bytes");
  EXPECT_TRUE(host::console::Send());  // nothing held: nothing written
  EXPECT_EQ(Waiting(), 0);
}

TEST_F(HeldOutput, WhatDoesNotFitIsRefusedAndNothingHeldIsLost) {
  const std::string first(3000, 'a'), second(2000, 'b');
  ASSERT_TRUE(Hold(first));
  EXPECT_FALSE(Hold(second));
  EXPECT_EQ(Waiting(), 0);
  EXPECT_TRUE(host::console::Send());
  ASSERT_TRUE(Hold(second));
  host::console::SetHolding(false);  // stopping sends
  std::string got;
  while (Waiting() > 0) got += ReadOnce();
  EXPECT_EQ(got, first + second);
}

void SendAtSignal(int) {
  host::console::SendFromHandler();
}

TEST_F(HeldOutput, AHandlerSendsWhatIsHeld) {
  struct sigaction action {}, before{};
  action.sa_handler = SendAtSignal;
  ::sigaction(SIGUSR1, &action, &before);
  ASSERT_TRUE(Hold("listed before the end"));
  ::raise(SIGUSR1);
  ::sigaction(SIGUSR1, &before, nullptr);
  EXPECT_EQ(ReadOnce(), "listed before the end");
  EXPECT_TRUE(host::console::Send());
  EXPECT_EQ(Waiting(), 0);  // sent once, not again
}

}  // namespace
