// Shared set-up for tests that run the program on the test machine.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/testpc/test_machine.h"

// Starts a fresh test machine and puts the program's own state back to how a
// new process finds it.
void StartPc(int adapterCode = Adapters::VgaColour);

class PcTest : public ::testing::Test {
 protected:
  void SetUp() override { StartPc(); }
  void TearDown() override;
};

// A temporary folder that is drive C: and the current directory while it lives.
class TempDrive {
 public:
  TempDrive();
  ~TempDrive();
  // Writes a file (folders on the way are made); returns its host path.
  std::string Write(const std::string& relative, const std::string& bytes);
  void Folder(const std::string& relative);
  // Sets the file's modification time from local date and time parts.
  void Touch(const std::string& relative, int year, int month, int day, int hour, int minute,
             int second);
  const std::string& Root() const { return root_; }

 private:
  std::string root_;
  std::string oldCwd_;
};

// What the screen shows in a row, as characters (0 shown as a blank).
std::string ScreenRow(int row);
uint8_t AttributeAt(int row, int column);

// Runs the whole program on the test machine with the command tail and keys.
void RunProgram(const std::string& tail, const std::vector<testpc::ScriptedKey>& keys = {});
